// The category tree's commands mixed in runs of a few hundred, on a real tree
// control under X over a real catalogue: new categories named in the real
// edit box, renames (odd names among them: blanks at the ends, '&', '=',
// brackets, a tab, a line break, '/', '|', '\', names differing only in
// case, very long ones), deletes answered Yes or No, moves, sorts, drops on
// any item, find texts, filter and exclude, giving and taking photos, and
// the catalogue's own filing of photos into automatic categories between
// them.  Each run is fixed by its seed.  After every step the tree must match
// the catalogue's list and the catalogue pass its invariant checker.
#include "treecat_fixture.h"

#include <random>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace {

using kivora::test::PumpUntil;
using kivora::test::ShowAndWait;
using kivora::test::TreeCatTest;

// Answers every message box without showing it: the questions with Yes or No
// as the run decides, the duplicate notice with OK.
class AnswerAll : public wxModalDialogHook {
 public:
  AnswerAll() { Register(); }
  ~AnswerAll() override { Unregister(); }

  bool m_yes = true;
  int m_asked = 0;

 protected:
  int Enter(wxDialog *dialog) override
  {
    auto *box = dynamic_cast<wxMessageDialog *>(dialog);
    EXPECT_NE(box, nullptr) << "only message boxes are expected";
    ++m_asked;
    if (box && (box->GetMessageDialogStyle() & wxYES_NO))
      return m_yes ? wxID_YES : wxID_NO;
    return wxID_OK;
  }
  void Exit(wxDialog *) override {}
};

class TreeCatMixedTest : public TreeCatTest {
 protected:
  void SetUp() override
  {
    TreeCatTest::SetUp();
    ASSERT_TRUE(ShowAndWait(m_frame));
    m_tree->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == m_tree; }));
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    m_treeCat->m_chooseFolder = [](wxWindow *, const wxString &, const wxString &) { return wxString(); };
  }

  void Command(long id, bool checked = false)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(checked ? 1 : 0);
    m_treeCat->ProcessEvent(event);
  }

  template <class T>
  T Pick(const std::vector<T> &from)
  {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(m_random)];
  }
  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(m_random) < percent; }

  // The records that have an item, in the list's order.
  std::vector<MyCategory *> WithItems()
  {
    std::vector<MyCategory *> shown;
    for (MyCategory *category : m_kivora->m_categories)
      if (category->GetId().IsOk())
        shown.push_back(category);
    return shown;
  }

  wxString OddName()
  {
    static const char *const names[] = {
        "Paris", "paris", "PARIS", "Rome", "R&D", "Tom & Jerry", "a=b", "[x]", "x [3]", "Tab\tbed",
        "Places ", " lead", "x/y", "a|b", "C:\\x", "Two\nLines", "Caf\xC3\xA9", "%sorted", "+plus",
        "-minus", "=eq", "New Root 1", "Lost", "Comments", "  ", "", ".", "..", "#hash", ";semi"};
    if (Chance(3))
      return wxString(static_cast<size_t>(std::uniform_int_distribution<int>(200, 1200)(m_random)), 'L');
    return wxString::FromUTF8(Pick(std::vector<const char *>(std::begin(names), std::end(names))));
  }

  // Ends the open edit box with `name`, as Return in the box does; a name
  // refused there leaves the box open, which Escape then closes.
  void EndOpenEdit(const wxTreeItemId &item, const wxString &name)
  {
    wxTextCtrl *edit = m_tree->GetEditControl();
    if (!edit)
      return;
    edit->SetValue(name);
    m_tree->EndEditLabel(item, false);
    if (m_tree->GetEditControl())
      m_tree->EndEditLabel(item, true);
    EXPECT_TRUE(PumpUntil([this] { return m_tree->GetEditControl() == nullptr; }));
  }

  void Step(AnswerAll &answers)
  {
    std::vector<MyCategory *> shown = WithItems();
    MyCategory *one = shown.empty() ? nullptr : Pick(shown);
    const int what = std::uniform_int_distribution<int>(0, 13)(m_random);
    switch (what) {
    case 0: // a new subcategory or top category, named in its edit box
    case 1: {
      if (what == 0 && one)
        Select({one});
      Command(what == 0 ? MyTreeCat::ID_NEWSUBCATEGORY : MyTreeCat::ID_NEWROOT);
      // The generic tree ends its one edit whatever item it is given.
      if (m_tree->GetEditControl())
        EndOpenEdit(wxTreeItemId(), Chance(20) ? wxString() : OddName());
      break;
    }
    case 2: // a rename in the edit box
      if (one && !(one->m_flags & CAT_SYSTEM)) {
        const wxTreeItemId item = one->GetId();
        if (m_tree->EditLabel(item))
          EndOpenEdit(item, OddName());
      }
      break;
    case 3: // delete, answered as the run decides
      if (one) {
        Select({one});
        answers.m_yes = Chance(70);
        Command(MyTreeCat::ID_DELETECATEGORY);
      }
      break;
    case 4:
    case 5:
      if (one) {
        Select({one});
        Command(what == 4 ? MyTreeCat::ID_MOVEUP : MyTreeCat::ID_MOVEDOWN);
      }
      break;
    case 6:
      if (one) {
        Select({one});
        Command(MyTreeCat::ID_SORTCHILDREN);
      }
      break;
    case 7: // a drop on any item
      if (one && shown.size() > 1) {
        Select({one});
        wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, m_tree, one->GetId());
        begin.Veto();
        m_tree->GetEventHandler()->ProcessEvent(begin);
        MyCategory *target = Pick(shown);
        if (Chance(60) && one->m_parent && one->m_parent->GetId().IsOk()) {
          // A sibling, most of the time: the drops that move something.
          std::vector<MyCategory *> siblings;
          for (MyCategory *category : shown)
            if (category->m_parent == one->m_parent)
              siblings.push_back(category);
          target = Pick(siblings);
        }
        wxTreeEvent end(wxEVT_TREE_END_DRAG, m_tree, target->GetId());
        m_tree->GetEventHandler()->ProcessEvent(end);
      }
      break;
    case 8: // a find text, or none
      m_qfind->SetValue(Chance(50) ? wxString() : OddName().Left(2));
      break;
    case 9: // filter or exclude, on or off, over one or two categories
      if (one) {
        Select({one});
        if (Chance(30))
          m_tree->SelectItem(Pick(shown)->GetId(), true);
        Command(Chance(50) ? MyTreeCat::ID_FILTER : MyTreeCat::ID_EXCLUDE, Chance(70));
      }
      break;
    case 10: // give or take the selected categories to some photos
      if (one) {
        Select({one});
        m_kivora->m_selectedPhotos.Empty();
        for (size_t i = 0; i < m_kivora->m_photos.GetCount(); ++i)
          if (Chance(30))
            m_kivora->m_selectedPhotos.Add(m_kivora->m_photos[i]);
        Command(Chance(60) ? MyTreeCat::ID_ADDPHOTOS : MyTreeCat::ID_REMOVEPHOTOS);
      }
      break;
    case 11: { // the catalogue files a photo into an automatic category
      if (m_kivora->m_photos.GetCount() == 0)
        break;
      const wxString key = wxString::Format("%%auto||Date/%d/%02d", 2000 + Chance(50), 1 + Chance(50));
      const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
      if (index >= 0)
        m_kivora->AssignCategory(m_kivora->m_sortedCategories[static_cast<size_t>(index)],
                                 m_kivora->m_photos[std::uniform_int_distribution<size_t>(
                                     0, m_kivora->m_photos.GetCount() - 1)(m_random)],
                                 true);
      break;
    }
    case 12: // a category made elsewhere (a database read)
      m_kivora->FindOrAddCategory("||" + Pick(std::vector<wxString>{"Places", "People", "Films"}) + "/" +
                                      Plain(OddName()),
                                  false, nullptr);
      break;
    case 13: // the catalogue rebuilds the shown photos
      m_kivora->ApplyFilter();
      break;
    }
  }

  // The invariant of a tree narrowed by a find text.  A category that comes
  // to match while the find lasts (made by the catalogue, or renamed) gets
  // its item, and its ancestors theirs, at the end of their parents'
  // children, so the narrowed tree may show them out of the list's order;
  // the end of the find makes every item again in that order.  Everything
  // else holds as always.
  bool NarrowedConsistent()
  {
    const ::testing::AssertionResult tree = kivora::test::TreeMatchesList(*m_tree, *m_kivora, false);
    bool ok = tree;
    if (!ok) {
      ok = true;
      wxString problems = wxString::FromUTF8(tree.message());
      for (const wxString &line : wxSplit(problems.Trim(), '\n'))
        ok = ok && line.StartsWith("the items' pre-order is not the list's order");
      EXPECT_TRUE(ok) << problems;
    }
    const auto catalogue = kivora::test::CatalogueIsConsistent(*m_kivora);
    EXPECT_TRUE(catalogue);
    return ok && catalogue;
  }

  // `name` as a database line can carry it: one line, no separator.
  static wxString Plain(wxString name)
  {
    for (const char *bad : {"/", "|", "\\", "\n"})
      name.Replace(bad, "_");
    return name;
  }

  std::mt19937 m_random;
};

TEST_F(TreeCatMixedTest, RunsOfMixedCommandsKeepTheTreeAndTheListInStep)
{
  AnswerAll answers;
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    m_random.seed(seed);
    m_qfind->SetValue(wxString());
    Idle();
    for (const char *key : {"Places/France/Paris", "Places/Italy", "People/Ann", "Films/2003/Holiday"})
      Add(wxString::Format("%s%u", key, seed));
    for (int i = 0; i < 6; ++i)
      AddPhoto(wxString::Format("p%u_%d.jpg", seed, i));
    Idle();
    ASSERT_TRUE(Consistent());
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      Step(answers);
      Idle();
      Idle();
      if (m_treeCat->m_findText.empty())
        ASSERT_TRUE(Consistent());
      else
        ASSERT_TRUE(NarrowedConsistent());
      // No name the keys or the settings cannot hold was ever given.
      for (const MyCategory *category : m_kivora->m_categories) {
        if (category->m_flags & CAT_SYSTEM)
          continue;
        ASSERT_EQ(category->m_name.find_first_of("/|\\\n"), wxString::npos) << category->m_name;
      }
    }
    m_qfind->SetValue(wxString());
    Idle();
    Idle();
    ASSERT_TRUE(Consistent());
  }
  EXPECT_GT(answers.m_asked, 0);
}

} // namespace
