// Editing a category's name in place on a real tree control under X: the
// names refused and accepted (a table of end events), the start of an edit
// (system categories refused, the bare name offered), the idempotent end,
// the tree's accelerators leaving the edit box its keys (real keys through
// the X server), and items deleted while their label is edited.  The
// tree/list invariant is checked after every step that settles.
#include "treecat_fixture.h"

#include <string>

#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace {

using kivora::test::PressKey;
using kivora::test::PumpUntil;
using kivora::test::ShowAndWait;
using kivora::test::TreeCatTest;
using kivora::test::TreeMatchesList;

// Answers a message box with OK and records its text and caption.
struct Shown {
  wxString message, caption;
  long style = 0;
  int count = 0;
};
class Record : public wxExpectModalBase<wxMessageDialog, Record> {
 public:
  explicit Record(Shown *shown) : m_shown(shown) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    m_shown->message = dialog->GetMessage();
    m_shown->caption = dialog->GetTitle();
    m_shown->style = dialog->GetMessageDialogStyle();
    ++m_shown->count;
    return wxID_OK;
  }

 private:
  Shown *m_shown;
};

class TreeCatEditTest : public TreeCatTest {
 protected:
  // The edit box is placed over its item: the tree must be on the screen.
  void SetUp() override
  {
    TreeCatTest::SetUp();
    ASSERT_TRUE(ShowAndWait(m_frame));
    // The focus settles on the tree before any edit box opens: a focus that
    // arrives late (the frame's activation gives it to its first control)
    // would take it from the box and end the edit under the test's feet.
    m_tree->SetFocus();
    ASSERT_TRUE(kivora::test::PumpUntil([this] { return wxWindow::FindFocus() == m_tree; }));
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    ASSERT_EQ(wxWindow::FindFocus(), m_tree);
  }

  // Gives `category` `count` photos of its own.
  void GivePhotos(MyCategory *category, int count)
  {
    for (int i = 0; i < count; ++i)
      m_kivora->AssignCategory(category, AddPhoto(wxString::Format("%s%d.jpg", category->m_name, i)), true);
  }

  // Sends the tree's end-of-edit event for `item` as the generic tree does;
  // true when the handler let the edit stand.
  bool EndEdit(const wxTreeItemId &item, const wxString &label, bool cancelled)
  {
    wxTreeEvent event(wxEVT_TREE_END_LABEL_EDIT, m_tree, item);
    event.SetLabel(label);
    event.SetEditCanceled(cancelled);
    m_tree->GetEventHandler()->ProcessEvent(event);
    return event.IsAllowed();
  }

  // Starts the in-place edit of `category`'s item: the edit box, or null
  // when the begin handler refused.
  wxTextCtrl *StartEdit(MyCategory *category) { return m_tree->EditLabel(category->GetId()); }

  size_t Categories() const { return m_kivora->m_categories.size(); }
};

TEST_F(TreeCatEditTest, EndOfAnEditRefusesBadAndDuplicateNamesAndRenamesTheRest)
{
  // Keys the folder databases' reader would not take back (over 1,024
  // bytes): the category's own, or that of a category below it.
  const std::string longName(1100, 'x');
  const std::string longChild = "A/France/" + std::string(1000, 'y');
  const struct {
    const char *what;
    const char *edited;  // path of the edited category below the row's top
    const char *others;  // another category below the row's top, or ""
    const char *input;   // the label the edit ends with
    bool cancelled;
    bool stands;         // the edit is not vetoed
    const char *message; // the duplicate message, or "" for none
    const char *name;    // the category's name afterwards
    bool renamed;        // the catalogue took a new name (modified flags set)
  } rows[] = {
      {"outer blanks trimmed", "A/France", "", "  Europe \t", false, true, "", "Europe", true},
      {"inner blanks kept", "A/France", "", "New York", false, true, "", "New York", true},
      {"blanks only", "A/France", "", "   ", false, false, "", "France", false},
      {"cancelled (empty label)", "A/France", "", "", true, false, "", "France", false},
      {"slash", "A/Places", "", "Places/2010", false, false, "", "Places", false},
      {"bar", "A/France", "", "A|B", false, false, "", "France", false},
      {"backslash", "A/France", "", "C:\\x", false, false, "", "France", false},
      {"line break", "A/France", "", "Two\nLines", false, false, "", "France", false},
      {"tab pasted in", "A/France", "", "Two\tWords", false, false, "", "France", false},
      {"two dots, no folder", "A/France", "", "..", false, true, "", "..", true},
      {"sibling duplicate, other case", "A/France", "A/Rome", "rome", false, false, "Category rome already exists.",
       "France", false},
      {"sibling duplicate, same case", "A/France", "A/Rome", " Rome ", false, false,
       "Category Rome already exists.", "France", false},
      {"cousin's name", "A/France", "B/Rome", "Rome", false, true, "", "Rome", true},
      {"parent's name", "A/France", "", "A", false, true, "", "A", true},
      {"unchanged", "A/France", "", "France", false, true, "", "France", false},
      {"unchanged with blanks", "A/France", "", " France ", false, true, "", "France", false},
      {"case only", "A/places", "", "Places", false, true, "", "Places", true},
      {"a name too long for a database", "A/France", "", longName.c_str(), false, false, "", "France", false},
      {"a child's key made too long for a database", "A/France", longChild.c_str(), "France and more", false,
       false, "", "France", false},
      {"a child's key made shorter", "A/France", longChild.c_str(), "Fr", false, true, "", "Fr", true},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString top = wxString::Format("Top%d", n++);
    MyCategory *edited = Add(top + "/" + row.edited);
    ASSERT_NE(edited, nullptr);
    if (*row.others) {
      ASSERT_NE(Add(top + "/" + row.others), nullptr);
    }
    Idle();
    ASSERT_TRUE(Consistent());
    const wxString parentPath = edited->m_path;
    const size_t categories = Categories();
    m_kivora->m_filterModified = false;
    m_kivora->m_dataModified = false;

    Shown shown;
    bool stands;
    if (*row.message) {
      wxTEST_DIALOG(stands = EndEdit(edited->GetId(), row.input, row.cancelled), Record(&shown));
    } else {
      stands = EndEdit(edited->GetId(), row.input, row.cancelled);
    }

    EXPECT_EQ(stands, row.stands);
    EXPECT_EQ(shown.message, row.message);
    if (*row.message) {
      EXPECT_EQ(shown.caption, "Stop.");
      EXPECT_TRUE(shown.style & wxICON_ERROR);
      EXPECT_TRUE(shown.style & wxOK);
    }
    EXPECT_EQ(edited->m_name, row.name);
    EXPECT_EQ(edited->m_path, parentPath);
    EXPECT_EQ(Categories(), categories);
    EXPECT_EQ(m_kivora->m_filterModified, row.renamed);
    EXPECT_EQ(m_kivora->m_dataModified, row.renamed);
    // Every end leaves the item for the idle handler; a rename its index.
    EXPECT_EQ(m_treeCat->m_pendingItem, edited->GetId());
    EXPECT_EQ(m_treeCat->m_pendingCategory >= 0, row.renamed);
    // The catalogue finds the category by its name, and by no other.
    EXPECT_EQ(Find(top + "/" + wxString(row.edited).BeforeLast('/') + "/" + row.name), edited);

    // What the toolkit does with an edit that stands: the item takes the
    // typed text; the idle handler gives it its full label back.
    if (stands)
      m_tree->SetItemText(edited->GetId(), row.input);
    Idle();
    EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
    EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
    EXPECT_EQ(m_tree->GetItemText(edited->GetId()), TreeCatLabel(*edited));
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

// "Lost", "New", "Modified" and "Comments" enter the tree only when a photo
// first needs them, and then take over a top category of their name: a
// user's category renamed so would become the program's own (never written
// to a folder database) at the first photo filed there, and its photos
// would lose it at the next save.  Such names count as taken at the top,
// shown or not; below another category they are free.
TEST_F(TreeCatEditTest, ATopCategoryMayNotTakeTheNameOfAStateCategory)
{
  const struct {
    const char *edited;
    const char *input;
    bool stands;
  } rows[] = {
      {"Trips", "Lost", false},        {"Trips", "new", false},     {"Trips", " MODIFIED ", false},
      {"Trips", "Comments", false},    {"Trips", "Lost and found", true},
      {"Places/Trips", "Lost", true},  {"Places/Trips", "Modified", true},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.edited) + " -> " + row.input);
    const wxString suffix = wxString::Format("%d", n++);
    MyCategory *edited = Add(wxString(row.edited) + suffix);
    ASSERT_NE(edited, nullptr);
    GivePhotos(edited, 2);
    Idle();
    ASSERT_TRUE(Consistent());
    ASSERT_FALSE(m_kivora->IsSpecialInTree(SPECIAL_MODIFIED));

    Shown shown;
    bool stands;
    if (!row.stands) {
      wxTEST_DIALOG(stands = EndEdit(edited->GetId(), row.input, false), Record(&shown));
    } else {
      stands = EndEdit(edited->GetId(), row.input, false);
    }
    EXPECT_EQ(stands, row.stands);
    wxString input(row.input);
    input.Trim(true).Trim(false);
    if (!row.stands) {
      EXPECT_EQ(shown.message, "Category " + input + " already exists.");
      EXPECT_EQ(edited->m_name, wxString(row.edited).AfterLast('/') + suffix);
    } else {
      EXPECT_EQ(shown.count, 0);
      EXPECT_EQ(edited->m_name, input);
    }
    if (stands)
      m_tree->SetItemText(edited->GetId(), row.input);
    Idle();
    Idle();
    ASSERT_TRUE(Consistent());

    // A photo given the category by hand keeps it as a category of its own,
    // and the photo is filed under the program's "Modified" beside it.
    MyKivoraItem *photo = AddPhoto(wxString::Format("given%d.jpg", n));
    m_kivora->AssignCategory(edited, photo, false);
    EXPECT_FALSE(edited->m_flags & CAT_SPECIAL);
    ASSERT_TRUE(m_kivora->IsSpecialInTree(SPECIAL_MODIFIED));
    EXPECT_NE(m_kivora->m_specialCategories[SPECIAL_MODIFIED], edited);
    Idle();
    Idle();
    ASSERT_TRUE(Consistent());
    // The next row starts without "Modified" in the tree.
    MyCategory *modified = m_kivora->m_specialCategories[SPECIAL_MODIFIED];
    const wxTreeItemId item = modified->GetId();
    if (item.IsOk())
      m_treeCat->ClearItems(item);
    m_kivora->RemoveCategory(modified, true);
    if (item.IsOk())
      m_tree->Delete(item);
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeCatEditTest, SystemCategoriesCannotBeEditedAndOthersOfferTheirBareName)
{
  MyCategory *paris = Add("Places/Paris");
  GivePhotos(paris, 12);
  MyCategory *location = Add("dir||Locations/tmp/photos");
  MyCategory *automatic = Add("auto||Camera/Acme");
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  ASSERT_NE(lost, nullptr);
  ASSERT_TRUE(location->m_flags & CAT_SYSTEM);
  ASSERT_TRUE(automatic->m_flags & CAT_SYSTEM);
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Paris [12]");

  for (MyCategory *refused : {location, Find("dirs||Locations"), automatic, lost}) {
    ASSERT_NE(refused, nullptr);
    SCOPED_TRACE(refused->GetPath().utf8_string());
    const wxString label = m_tree->GetItemText(refused->GetId());
    EXPECT_EQ(StartEdit(refused), nullptr);
    EXPECT_EQ(m_tree->GetEditControl(), nullptr);
    EXPECT_EQ(m_tree->GetItemText(refused->GetId()), label);
    EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
  }

  wxTextCtrl *box = StartEdit(paris);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(m_treeCat->IsEditingLabel());
  EXPECT_EQ(box->GetValue(), "Paris");
  EXPECT_EQ(m_treeCat->m_pendingCategory, 1);
  // No synchronisation while the box is open.
  MyCategory *rome = Add("Places/Rome");
  Idle();
  EXPECT_FALSE(rome->GetId().IsOk());
  m_tree->EndEditLabel(paris->GetId(), true);
  EXPECT_FALSE(m_treeCat->IsEditingLabel());
  EXPECT_EQ(m_treeCat->m_pendingItem, paris->GetId());
  EXPECT_EQ(paris->m_name, "Paris");
  Idle(); // finishes the edit: the full label back
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Paris [12]");
  EXPECT_FALSE(rome->GetId().IsOk());
  Idle(); // synchronises
  EXPECT_TRUE(rome->GetId().IsOk());
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatEditTest, ACancelledSecondEndKeepsTheRenameAndItsRebuildUnderASortedParent)
{
  MyCategory *parent = Add("%||Sorted");
  ASSERT_TRUE(parent->m_flags & CAT_SORTED);
  MyCategory *alpha = Add("Sorted/Alpha");
  Add("Sorted/Beta");
  Idle();
  ASSERT_TRUE(Consistent());

  ASSERT_NE(StartEdit(alpha), nullptr);
  ASSERT_TRUE(EndEdit(alpha->GetId(), "Zulu", false));
  EXPECT_EQ(alpha->m_name, "Zulu");
  const int pending = m_treeCat->m_pendingCategory;
  EXPECT_GE(pending, 0);
  // The generic tree may end the same edit a second time, cancelled.
  EndEdit(alpha->GetId(), wxString(), true);
  EXPECT_EQ(m_treeCat->m_pendingItem, alpha->GetId());
  EXPECT_EQ(m_treeCat->m_pendingCategory, pending);
  EXPECT_EQ(alpha->m_name, "Zulu");
  m_tree->EndEditLabel(alpha->GetId(), true); // the real box goes
  // The toolkit's own end (cancelled) came for the same item: still pending.
  EXPECT_EQ(m_treeCat->m_pendingCategory, pending);

  Idle();
  EXPECT_EQ(ChildLabels(parent->GetId()), (std::vector<wxString>{"Beta []", "Zulu []"}));
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatEditTest, TheRenamesPlaceIsLookedUpAgainWhenACategoryCameBeforeIt)
{
  Add("First");
  MyCategory *parent = Add("%||Sorted");
  MyCategory *alpha = Add("Sorted/Alpha");
  Add("Sorted/Beta");
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(EndEdit(alpha->GetId(), "Zulu", false));
  ASSERT_GE(m_treeCat->m_pendingCategory, 0);
  // Before the idle event a category enters the list in front of it.
  Add("First/Inserted");
  Idle();
  EXPECT_EQ(ChildLabels(parent->GetId()), (std::vector<wxString>{"Beta []", "Zulu []"}));
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_TRUE(Find("First/Inserted")->GetId().IsOk());
}

TEST_F(TreeCatEditTest, ANewEditFinishesTheEditThatEndedBeforeIt)
{
  MyCategory *parent = Add("%||Sorted");
  MyCategory *alpha = Add("Sorted/Alpha");
  MyCategory *beta = Add("Sorted/Beta");
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(EndEdit(alpha->GetId(), "Zulu", false));
  m_tree->SetItemText(alpha->GetId(), "Zulu");
  // Another edit starts before any idle event: the rename is finished first.
  ASSERT_NE(StartEdit(beta), nullptr);
  EXPECT_EQ(m_treeCat->m_pendingCategory, 1);
  EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
  EXPECT_EQ(ChildLabels(parent->GetId()), (std::vector<wxString>{"Beta", "Zulu []"}));
  m_tree->EndEditLabel(beta->GetId(), true);
  Idle();
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatEditTest, KeysTypedInTheEditBoxReachItAndNotTheTreesCommands)
{
  MyCategory *paris = Add("Places/Paris");
  GivePhotos(paris, 3);
  Idle();
  ASSERT_TRUE(Consistent());
  m_tree->SelectItem(paris->GetId());
  Idle();
  const size_t categories = Categories();

  wxTextCtrl *box = StartEdit(paris);
  ASSERT_NE(box, nullptr);
  box->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; }));
  box->SetInsertionPoint(0);

  // Delete: the accelerator of "Delete category" on the tree.  No question
  // may come (the harness fails the test on an unexpected dialog); the box
  // loses the character after the cursor.
  PressKey(WXK_DELETE);
  EXPECT_TRUE(PumpUntil([&] { return box->GetValue() == "aris"; })) << box->GetValue();
  EXPECT_EQ(Find("Places/Paris"), paris);
  EXPECT_EQ(Categories(), categories);
  // Insert ("New subcategory") and Alt+Down ("Move down") make and move
  // nothing either.
  PressKey(WXK_INSERT);
  PressKey(WXK_DOWN, wxMOD_ALT);
  EXPECT_EQ(Categories(), categories);
  EXPECT_TRUE(m_treeCat->IsEditingLabel());

  // A refused name on Return: the generic tree closes the box all the same
  // (with no second end event); the idle handler gives the label back.
  box->SetValue("A|B");
  PressKey(WXK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return !m_treeCat->IsEditingLabel() && !m_treeCat->m_pendingItem.IsOk(); }));
  EXPECT_EQ(paris->m_name, "Paris");
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Paris [3]");
  EXPECT_EQ(m_treeCat->m_pendingCategory, -1);

  // Return with a good name renames.
  box = StartEdit(paris);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; }));
  box->SetValue("Lyon");
  PressKey(WXK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return !m_treeCat->IsEditingLabel() && !m_treeCat->m_pendingItem.IsOk(); }));
  EXPECT_EQ(paris->m_name, "Lyon");
  EXPECT_EQ(Find("Places/Lyon"), paris);
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Lyon [3]");
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatEditTest, DeletingTheEditedItemLeavesNoPendingItemBehind)
{
  Add("Places");
  MyCategory *paris = Add("Places/Paris");
  Add("Places/Rome");
  Idle();
  ASSERT_TRUE(Consistent());

  // The edited item dies with every item (the way the quick find rebuilds
  // the tree): the tree ends the edit first.
  ASSERT_NE(StartEdit(paris), nullptr);
  m_treeCat->ClearItems(m_tree->GetRootItem());
  EXPECT_FALSE(m_treeCat->IsEditingLabel());
  EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
  EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
  EXPECT_EQ(paris->m_name, "Paris");
  Idle(); // must not touch the dead item
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  // Synchronisation is not held back: the items come again.
  --m_treeCat->m_dataVersion;
  Idle();
  ASSERT_TRUE(Consistent());
  // A new item (the allocator may give it the dead one's address, so the id
  // alone does not tell): the tree holds it with the record, and the label
  // edit that died with the old one is not back.
  ASSERT_TRUE(paris->GetId().IsOk());
  EXPECT_EQ(m_tree->GetItemData(paris->GetId()), paris);
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Paris []");
  EXPECT_FALSE(m_treeCat->IsEditingLabel());

  // The edited item itself deleted with its category.
  ASSERT_NE(StartEdit(paris), nullptr);
  const wxTreeItemId item = paris->GetId();
  m_treeCat->ClearItems(item);
  m_kivora->RemoveCategory(paris, true);
  m_tree->Delete(item);
  EXPECT_FALSE(m_treeCat->IsEditingLabel());
  EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
  EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
  Idle();
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(Find("Places/Paris"), nullptr);
}

TEST_F(TreeCatEditTest, AnEditThatEndedIsDroppedWhenItsItemIsDeletedBeforeTheIdleEvent)
{
  Add("Places");
  MyCategory *paris = Add("Places/Paris");
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(EndEdit(paris->GetId(), "Lyon", false));
  ASSERT_TRUE(m_treeCat->m_pendingItem.IsOk());
  m_treeCat->ClearItems(m_tree->GetRootItem());
  EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
  EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
  Idle();
  --m_treeCat->m_dataVersion;
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(m_tree->GetItemText(paris->GetId()), "Lyon []");
}

} // namespace
