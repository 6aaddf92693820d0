// The category tree's commands on a real tree control under X over a real
// catalogue: new subcategories and top categories with their free names and
// keys, moving among siblings, sorting once, deleting with subcategories,
// the folder dialog's start folder and its cancel, removing folder
// locations and CD databases with their questions, every command
// refusing quietly when its needs are unmet, and the tree's keys.  The tree/list invariant is
// checked after each command.
#include "treecat_fixture.h"

#include <algorithm>

#include <wx/dirdlg.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "files/programdir.h"

namespace {

using kivora::test::ShowAndWait;
using kivora::test::TempDir;
using kivora::test::TreeCatTest;

// Answers message boxes in turn with the given buttons and records each
// text and caption.
struct Asked {
  // The texts pile up over several boxes that share one Asked, while caption and style hold those
  // of the last box. A size of 2 after two commands therefore means one question for each.
  std::vector<wxString> messages;
  wxString caption;
  long style = 0;
};
class Answer : public wxExpectModalBase<wxMessageDialog, Answer> {
 public:
  // The id is handed back as the dialog's result unchanged, so it has to be a button id such as
  // wxID_YES and not the style flag wxYES.
  Answer(int id, Asked *asked) : m_id(id), m_asked(asked) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    m_asked->messages.push_back(dialog->GetMessage());
    m_asked->caption = dialog->GetTitle();
    m_asked->style = dialog->GetMessageDialogStyle();
    return m_id;
  }

 private:
  int m_id;
  Asked *m_asked;
};

// Shows the tree with a settled focus and replaces the folder dialog by a function that records
// its arguments, so the commands can run without a user. A test that wants the real dialog has to
// set m_chooseFolder again.
class TreeCatCommandTest : public TreeCatTest {
 protected:
  void SetUp() override
  {
    TreeCatTest::SetUp();
    // A new category's label is edited at once: the edit box needs the tree
    // on the screen.
    ASSERT_TRUE(ShowAndWait(m_frame));
    // The focus settles on the tree before any edit box opens: a focus that
    // arrives late (the frame's activation gives it to its first control)
    // would take it from the box and end the edit under the test's feet.
    m_tree->SetFocus();
    ASSERT_TRUE(kivora::test::PumpUntil([this] { return wxWindow::FindFocus() == m_tree; }));
    // An activation still on its way gets a tenth of a second to arrive and move the focus; the
    // check after it would then stop the test here instead of in the middle of a label edit.
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    ASSERT_EQ(wxWindow::FindFocus(), m_tree);
    // The replacement opens no window, so an unexpected call would go unnoticed by itself;
    // m_dialogs counts the calls for that reason. The answer starts out empty, which means Cancel
    // until a test sets a folder.
    m_treeCat->m_chooseFolder = [this](wxWindow *parent, const wxString &message, const wxString &start) {
      EXPECT_EQ(parent, m_tree);
      m_dialogMessage = message;
      m_dialogStart = start;
      ++m_dialogs;
      return m_dialogAnswer;
    };
  }

  // Sends the menu event straight to the tree's handler, with no menu involved. ProcessEvent()
  // returns after the command has run, so callers can check its effects on the next line, before
  // any idle work.
  void Command(long id)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    m_treeCat->ProcessEvent(event);
  }

  // Adds new photos named after the category and files them under it: 2 for Paris gives Paris0.jpg
  // and Paris1.jpg. The numbering starts at 0 in each call, so a second call for the same category
  // would repeat the names.
  void GivePhotos(MyCategory *category, int count)
  {
    for (int i = 0; i < count; ++i)
      m_kivora->AssignCategory(category, AddPhoto(wxString::Format("%s%d.jpg", category->m_name, i)), true);
  }

  // Gives the direct children in the order of the catalogue's flat list, not of the tree control.
  // Grandchildren are left out because their m_parent is another category. Comparing the result
  // with an expected vector therefore checks the list's order.
  std::vector<MyCategory *> Children(MyCategory *parent)
  {
    std::vector<MyCategory *> children;
    for (MyCategory *category : m_kivora->m_categories)
      if (category->m_parent == parent)
        children.push_back(category);
    return children;
  }

  wxString m_dialogAnswer; // what the folder dialog gives: empty for Cancel
  wxString m_dialogMessage, m_dialogStart;
  int m_dialogs = 0;
};

// Numbers 1 and 2 are both taken, the second in lower case, so the free name has to be looked for
// without regard to case. A search that respected case would stop at "New Places 2".
TEST_F(TreeCatCommandTest, NewSubcategoryTakesTheFirstFreeNameAndOpensItsLabel)
{
  MyCategory *places = Add("Places");
  GivePhotos(Add("Places/New Places 1"), 2);
  GivePhotos(Add("Places/new places 2"), 3);
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_EQ(ChildLabels(places->GetId()), (std::vector<wxString>{"New Places 1 [2]", "new places 2 [3]"}));
  // The flag is cleared just before the command so that its value afterwards tells what the
  // command itself did.
  m_kivora->m_filterModified = false;
  Select({places});
  Command(MyTreeCat::ID_NEWSUBCATEGORY);

  MyCategory *made = Find("Places/New Places 3");
  ASSERT_NE(made, nullptr);
  // Nothing stands before the two bars in the key of a plain category; the path after them names
  // the parent first.
  EXPECT_EQ(made->GetKey(false), "||Places/New Places 3");
  // The new category has to be last both in the catalogue's list and in the tree, as the two
  // orders must agree.
  EXPECT_EQ(Children(places).back(), made);
  ASSERT_TRUE(made->GetId().IsOk());
  EXPECT_EQ(m_tree->GetItemParent(made->GetId()), places->GetId());
  EXPECT_EQ(m_tree->GetLastChild(places->GetId()), made->GetId());
  ASSERT_TRUE(m_treeCat->IsEditingLabel());
  // The edit box holds the bare name, without the photo count that the tree shows behind it.
  // Otherwise the brackets would end up in the category's name.
  EXPECT_EQ(m_tree->GetEditControl()->GetValue(), "New Places 3");
  EXPECT_EQ(m_treeCat->m_pendingCategory, 1);
  EXPECT_FALSE(m_kivora->m_filterModified); // only the rename sets it

  // Cancelled, the made-up name stays.
  m_tree->EndEditLabel(made->GetId(), true);
  Idle();
  EXPECT_EQ(made->m_name, "New Places 3");
  // With the edit over, the item shows its count again; empty brackets stand for a category
  // without photos.
  EXPECT_EQ(m_tree->GetItemText(made->GetId()), "New Places 3 []");
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, NewSubcategoryOfASortedCategoryIsSortedToo)
{
  // The percent sign before the bars marks a category that keeps its children sorted. The new
  // child has to carry both the flag and the sign in its own key.
  MyCategory *sorted = Add("%||Sorted");
  Idle();
  Select({sorted});
  Command(MyTreeCat::ID_NEWSUBCATEGORY);
  MyCategory *made = Find("Sorted/New Sorted 1");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->m_flags & CAT_SORTED);
  EXPECT_EQ(made->GetKey(false), "%||Sorted/New Sorted 1");
  m_tree->EndEditLabel(made->GetId(), true);
  Idle();
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, NewRootCategoryTwiceMakesTwoTopCategoriesAtTheEnd)
{
  Add("Places");
  Add("Places/Paris");
  Idle();
  // The first category stays in the catalogue, so the second round finds "New Root 1" taken and
  // moves on to 2. Each round ends the label edit before the next command opens another.
  for (const char *name : {"New Root 1", "New Root 2"}) {
    SCOPED_TRACE(name);
    Command(MyTreeCat::ID_NEWROOT);
    MyCategory *made = Find(name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_parent, nullptr);
    EXPECT_EQ(made->GetKey(false), wxString("||") + name);
    // A top category goes behind the whole list, after Places and its child Paris, and so also
    // becomes the last child of the tree's hidden or visible root item.
    EXPECT_EQ(m_kivora->m_categories.back(), made);
    EXPECT_EQ(m_tree->GetLastChild(m_tree->GetRootItem()), made->GetId());
    ASSERT_TRUE(m_treeCat->IsEditingLabel());
    m_tree->EndEditLabel(made->GetId(), true);
    Idle();
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeCatCommandTest, CommandsWithUnmetNeedsDoNothingAndAskNothing)
{
  MyCategory *places = Add("Places");
  MyCategory *paris = Add("Places/Paris");
  MyCategory *location = Add("dir||Locations/tmp/photos");
  MyCategory *automatic = Add("auto||Camera/Acme");
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  ASSERT_NE(lost, nullptr);
  // 32 levels, as deep as the folder databases' reader takes a category.
  wxString path = "Deep";
  // "Deep" is level 1 and the loop adds D2 to D32, which makes 32 levels in all. A child of the
  // last one would be the 33rd.
  for (int level = 2; level <= 32; ++level)
    path += wxString::Format("/D%d", level);
  MyCategory *deepest = Add(path);
  // A name that leaves no room for "New ... 1" in a key of 1,024 bytes.
  MyCategory *longest = Add("Long/" + wxString(1010, 'x'));
  // The long category's own key still fits: 2 bars, 5 characters of "Long/" and 1,010 of the name
  // make 1,017 bytes. A child would repeat the name, and 1,017 + 1 + 4 + 1,010 + 2 gives 2,034.
  Idle();
  ASSERT_TRUE(Consistent());
  // The rows add and remove nothing, so one count taken here serves for all of them.
  const size_t categories = m_kivora->m_categories.size();

  const struct {
    const char *what;
    std::vector<MyCategory *> selection;
    long id;
  } rows[] = {
      {"Insert on a location", {location}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Insert on Lost", {lost}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Insert on an automatic category", {automatic}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Insert 32 levels deep", {deepest}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Insert below a name too long for a child", {longest}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Delete on a location", {location}, MyTreeCat::ID_DELETECATEGORY},
      {"Delete on Lost", {lost}, MyTreeCat::ID_DELETECATEGORY},
      {"Delete on an automatic category", {automatic}, MyTreeCat::ID_DELETECATEGORY},
      {"Insert with nothing selected", {}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Delete with nothing selected", {}, MyTreeCat::ID_DELETECATEGORY},
      {"Insert with two selected", {places, paris}, MyTreeCat::ID_NEWSUBCATEGORY},
      {"Delete with two selected", {places, paris}, MyTreeCat::ID_DELETECATEGORY},
      {"Move up with two selected", {places, paris}, MyTreeCat::ID_MOVEUP},
      {"Sort with nothing selected", {}, MyTreeCat::ID_SORTCHILDREN},
      {"Add folder with two selected", {places, paris}, MyTreeCat::ID_ADDFOLDER},
      {"Remove folder on a plain category", {paris}, MyTreeCat::ID_REMOVEFOLDER},
      {"Remove folder with nothing selected", {}, MyTreeCat::ID_REMOVEFOLDER},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // The selection is built item by item on an empty one, so a row with an empty list really runs
    // with nothing selected, and a row with two keeps both.
    m_tree->UnselectAll();
    for (MyCategory *category : row.selection)
      m_tree->SelectItem(category->GetId(), true);
    m_kivora->m_filterModified = false;
    Command(row.id); // a question or dialog would fail the test
    EXPECT_EQ(m_kivora->m_categories.size(), categories);
    EXPECT_FALSE(m_treeCat->IsEditingLabel());
    EXPECT_FALSE(m_kivora->m_filterModified);
    // The folder dialog is replaced in this fixture and would not fail the test by opening, so the
    // Add folder row depends on this counter.
    EXPECT_EQ(m_dialogs, 0);
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

// The rows build on each other: each starts from the order the one before left behind. They can't
// be rearranged or run singly without working out the expected orders again.
TEST_F(TreeCatCommandTest, MovingExchangesSiblingsAndTheListFollows)
{
  MyCategory *top = Add("Top");
  MyCategory *a = Add("Top/A");
  MyCategory *b = Add("Top/B");
  MyCategory *b1 = Add("Top/B/B1");
  MyCategory *c = Add("Top/C");
  MyCategory *other = Add("Other");
  Idle();
  ASSERT_TRUE(Consistent());

  const struct {
    const char *what;
    MyCategory *selected;
    long id;
    bool moves;
    std::vector<MyCategory *> order; // the children of Top afterwards
  } rows[] = {
      {"first up", a, MyTreeCat::ID_MOVEUP, false, {a, b, c}},
      {"last down", c, MyTreeCat::ID_MOVEDOWN, false, {a, b, c}},
      {"middle up", b, MyTreeCat::ID_MOVEUP, true, {b, a, c}},
      {"then down twice", b, MyTreeCat::ID_MOVEDOWN, true, {a, b, c}},
      {"and again", b, MyTreeCat::ID_MOVEDOWN, true, {a, c, b}},
      {"first down", a, MyTreeCat::ID_MOVEDOWN, true, {c, a, b}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Select({row.selected});
    m_kivora->m_filterModified = false;
    Command(row.id);
    EXPECT_EQ(Children(top), row.order);
    // A move that is refused at either end must not mark the filter settings as changed, so the
    // flag has to match the row exactly.
    EXPECT_EQ(m_kivora->m_filterModified, row.moves);
    // The moved category stays selected, and its subcategories came with it.
    wxArrayTreeItemIds selected;
    ASSERT_EQ(m_tree->GetSelections(selected), 1u);
    EXPECT_EQ(selected[0], row.selected->GetId());
    // B1 is checked in the rows that move A or C too, since exchanging two siblings may mean
    // moving B's items in the tree.
    EXPECT_EQ(m_tree->GetItemParent(b1->GetId()), b->GetId());
    // List and tree have to agree directly after the command, and still agree once the idle work
    // has run.
    ASSERT_TRUE(Consistent());
    Idle();
    ASSERT_TRUE(Consistent());
  }

  // Top categories move among the top level.
  Select({other});
  // Other stands behind Top and its four subcategories in the list. One step up takes it past that
  // whole block to the front, not just past the entry before it.
  Command(MyTreeCat::ID_MOVEUP);
  EXPECT_EQ(m_kivora->m_categories.front(), other);
  ASSERT_TRUE(Consistent());

  // Not while the quick find holds text.
  m_treeCat->m_findText = "a";
  // A is in the middle of C, A, B and could move down; the order stays only because of the find
  // text. The text is cleared again before the checks.
  Select({a});
  Command(MyTreeCat::ID_MOVEDOWN);
  m_treeCat->m_findText.clear();
  EXPECT_EQ(Children(top), (std::vector<MyCategory *>{c, a, b}));
  ASSERT_TRUE(Consistent());
}

// The keys of the tree pressed on the real control, each with the command
// it stands for: Alt+Up and Alt+Down move, Insert makes a subcategory and
// opens its label, Delete asks about the selected category; Return, the
// keypad's Enter and Space show exactly the selected categories, as a
// double click does.  A location, a special and an automatic category take
// neither Insert nor Delete, and no question comes for them.
TEST_F(TreeCatCommandTest, TheTreesKeysGiveTheirCommands)
{
  using kivora::test::PressKey;
  using kivora::test::PumpUntil;
  // A gets one photo and Other two further down, so the number of shown photos tells which of them
  // an activating key has chosen.
  MyCategory *top = Add("Top");
  MyCategory *a = Add("Top/A");
  MyCategory *b = Add("Top/B");
  MyCategory *c = Add("Top/C");
  MyCategory *other = Add("Other");
  MyCategory *location = Add("dir||Locations/nowhere/kivora-keys");
  MyCategory *automatic = Add("auto||Date/2001");
  MyCategory *newPhotos = m_kivora->GetSpecialCategory(SPECIAL_NEW);
  ASSERT_NE(newPhotos, nullptr);
  GivePhotos(a, 1);
  GivePhotos(other, 2);
  Idle();
  ASSERT_TRUE(Consistent());

  const struct {
    const char *what;
    MyCategory *selected;
    int key, modifiers;
    std::vector<MyCategory *> order; // the children of Top afterwards
  } moves[] = {
      {"Alt+Down", a, WXK_DOWN, wxMOD_ALT, {b, a, c}},
      {"Alt+Down again", a, WXK_DOWN, wxMOD_ALT, {b, c, a}},
      {"Alt+Up", c, WXK_UP, wxMOD_ALT, {c, b, a}},
  };
  for (const auto &row : moves) {
    SCOPED_TRACE(row.what);
    Select({row.selected});
    PressKey(row.key, row.modifiers);
    // A pressed key reaches the tree through the event queue, so the test waits for the new order
    // instead of checking it at once.
    EXPECT_TRUE(PumpUntil([&] { return Children(top) == row.order; }));
    ASSERT_TRUE(Consistent(false));
    Idle();
    ASSERT_TRUE(Consistent());
  }

  // Insert: a new subcategory, its label open for editing.
  Select({other});
  PressKey(WXK_INSERT);
  // Both conditions are awaited together: the category may exist before its label is open, and
  // ending an edit that has not begun would leave the box to open later.
  ASSERT_TRUE(PumpUntil([&] { return Find("Other/New Other 1") != nullptr && m_treeCat->IsEditingLabel(); }));
  MyCategory *made = Find("Other/New Other 1");
  m_tree->EndEditLabel(made->GetId(), true);
  Idle();
  ASSERT_TRUE(Consistent());
  // The closed edit box may have had the focus last. Without the tree in focus the Delete key
  // below would go elsewhere and no question would come.
  m_tree->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == m_tree; }));

  // Delete: the question, answered No.
  Select({made});
  Asked asked;
  // The wait belongs inside the expression given to wxTEST_DIALOG: the question opens while events
  // are pumped, and Answer is in force only during that expression.
  const auto pressDelete = [&] {
    PressKey(WXK_DELETE);
    EXPECT_TRUE(PumpUntil([&] { return asked.messages.size() == 1; }));
  };
  wxTEST_DIALOG(pressDelete(), Answer(wxID_NO, &asked));
  ASSERT_EQ(asked.messages.size(), 1u);
  EXPECT_EQ(asked.caption, "Stop.");
  EXPECT_EQ(Find("Other/New Other 1"), made);

  // Neither key does anything on a system category.
  const size_t categories = m_kivora->m_categories.size();
  for (MyCategory *system : {location, automatic, newPhotos}) {
    SCOPED_TRACE(system->GetKey(false).utf8_str().data());
    Select({system});
    PressKey(WXK_INSERT);
    PressKey(WXK_DELETE);
    // Nothing is expected to happen, so there is no condition to wait for; the fixed time lets
    // both key presses arrive before the checks.
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    EXPECT_FALSE(m_treeCat->IsEditingLabel());
    EXPECT_EQ(m_kivora->m_categories.size(), categories);
  }

  // The activating keys: the selected category alone on the show list.
  const struct {
    const char *what;
    int key;
    MyCategory *selected;
  } activations[] = {
      {"Return", WXK_RETURN, a},
      {"keypad Enter", WXK_NUMPAD_ENTER, other},
      {"Space", WXK_SPACE, a},
  };
  // The rows alternate between A and Other, so each has to take the previous category off the show
  // list as well as put its own on.
  for (const auto &row : activations) {
    SCOPED_TRACE(row.what);
    Select({row.selected});
    PressKey(row.key);
    // The inner comparison is true for a category whose filter flag disagrees with the row: the
    // selected one without the flag, or another one with it. A single disagreement keeps the wait
    // going.
    EXPECT_TRUE(PumpUntil([&] {
      for (MyCategory *category : m_kivora->m_categories)
        if (((category->m_flags & CAT_FILTER) != 0) != (category == row.selected))
          return false;
      return true;
    }));
    EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), row.selected == a ? 1u : 2u);
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeCatCommandTest, MovingAmongTheChildrenOfASortedCategoryLeavesThemSorted)
{
  MyCategory *sorted = Add("%||Sorted");
  MyCategory *a = Add("Sorted/Alpha");
  MyCategory *b = Add("Sorted/Beta");
  Idle();
  ASSERT_TRUE(Consistent());
  Select({a});
  // Exchanging the two would give Beta, Alpha, which the parent's kept sort does not allow, so
  // both the list and the tree must still read Alpha, Beta.
  Command(MyTreeCat::ID_MOVEDOWN);
  EXPECT_EQ(Children(sorted), (std::vector<MyCategory *>{a, b}));
  EXPECT_EQ(ChildLabels(sorted->GetId()), (std::vector<wxString>{"Alpha []", "Beta []"}));
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, SortChildrenSortsOnceAndKeepsAKeptSortOn)
{
  // The children are added out of order and in mixed case. Without regard to case they sort as
  // alpha, Bravo, Charlie; by character codes alpha would come last.
  MyCategory *top = Add("Top");
  MyCategory *charlie = Add("Top/Charlie");
  MyCategory *alpha = Add("Top/alpha");
  MyCategory *bravo = Add("Top/Bravo");
  // z before y is the wrong order on purpose: it shows whether the sort went deeper than the
  // direct children.
  MyCategory *z = Add("Top/Charlie/z");
  MyCategory *y = Add("Top/Charlie/y");
  Idle();
  ASSERT_TRUE(Consistent());
  Select({top});
  m_kivora->m_filterModified = false;
  const int dataVersion = m_kivora->m_dataVersion;
  Command(MyTreeCat::ID_SORTCHILDREN);
  EXPECT_EQ(Children(top), (std::vector<MyCategory *>{alpha, bravo, charlie}));
  EXPECT_NE(m_kivora->m_dataVersion, dataVersion) << "the information pane's lists follow the new order";
  EXPECT_EQ(Children(charlie), (std::vector<MyCategory *>{z, y})); // grandchildren as they were
  // The command sorts once and must not turn on the kept sort, or the child added next would be
  // sorted in.
  EXPECT_FALSE(top->m_flags & CAT_SORTED);
  EXPECT_TRUE(m_kivora->m_filterModified);
  ASSERT_TRUE(Consistent());

  // A child added later comes last.
  MyCategory *aaa = Add("Top/Aaa");
  Idle();
  // Aaa would sort first, so its place at the end shows that no sorting took place when it was
  // added.
  EXPECT_EQ(Children(top).back(), aaa);
  ASSERT_TRUE(Consistent());

  // Sorting a category that keeps its children sorted leaves it so.
  top->m_flags |= CAT_SORTED;
  // Top is still selected from before. The flag was set directly, without sorting anything, so it
  // is this command that brings Aaa to the front.
  Command(MyTreeCat::ID_SORTCHILDREN);
  EXPECT_TRUE(top->m_flags & CAT_SORTED);
  EXPECT_EQ(Children(top).front(), aaa);
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, DeleteAsksAndTakesTheSubtreeButKeepsThePhotos)
{
  MyCategory *places = Add("Places");
  MyCategory *france = Add("Places/France");
  MyCategory *paris = Add("Places/France/Paris");
  GivePhotos(france, 1);
  GivePhotos(paris, 2);
  Idle();
  ASSERT_TRUE(Consistent());
  // One photo is France's own and two come from Paris below it. The question quotes this label, so
  // the counts are part of the expected text.
  ASSERT_EQ(m_tree->GetItemText(france->GetId()), "France [1+2]");
  const size_t photos = m_kivora->m_photos.GetCount();
  const size_t categories = m_kivora->m_categories.size();

  // No: nothing changes.
  Select({france});
  Asked asked;
  wxTEST_DIALOG(Command(MyTreeCat::ID_DELETECATEGORY), Answer(wxID_NO, &asked));
  ASSERT_EQ(asked.messages.size(), 1u);
  EXPECT_EQ(asked.messages[0], "Are you sure you want to delete category France [1+2]\nand remove all references to it?");
  EXPECT_EQ(asked.caption, "Stop.");
  EXPECT_TRUE(asked.style & wxYES_NO);
  EXPECT_TRUE(asked.style & wxICON_QUESTION);
  EXPECT_EQ(m_kivora->m_categories.size(), categories);

  // Yes: France and Paris go, the photos stay without them.
  const int filterBefore = m_kivora->m_filterVersion;
  wxTEST_DIALOG(Command(MyTreeCat::ID_DELETECATEGORY), Answer(wxID_YES, &asked));
  EXPECT_EQ(Find("Places/France"), nullptr);
  EXPECT_EQ(Find("Places/France/Paris"), nullptr);
  // Taking categories away files the photos under "Modified", which may
  // enter the tree now.
  const size_t modified = m_kivora->IsSpecialInTree(SPECIAL_MODIFIED) ? 1 : 0;
  // Two categories go, but "Modified" may come in. Taking it off the count leaves a difference of
  // exactly two in both cases.
  EXPECT_EQ(m_kivora->m_categories.size() - modified, categories - 2);
  EXPECT_EQ(m_kivora->m_photos.GetCount(), photos);
  // A photo that still pointed to France or Paris would hold a deleted category. The pointers are
  // compared with the list and not followed, so the check works even for such a leftover.
  for (size_t i = 0; i < m_kivora->m_photos.GetCount(); ++i)
    for (MyCategory *category : m_kivora->m_photos[i]->m_categories)
      EXPECT_TRUE(category == places || std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(),
                                                  category) != m_kivora->m_categories.end());
  EXPECT_FALSE(m_tree->ItemHasChildren(places->GetId()));
  EXPECT_NE(m_kivora->m_filterVersion, filterBefore);
  EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
  EXPECT_TRUE(m_kivora->m_filterModified);
  // The state is checked once before the idle work and once after it, as the deletion must not
  // leave the tree wrong in between.
  ASSERT_TRUE(Consistent(false));
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, FolderDialogStartsAtTheCategorysFolderWithoutExpandingAnything)
{
  const wxString program = CatalogueProgramDir();
  // The parent of the locations has to exist before the rows below add categories under it.
  Add("dirs||Locations"); // built in, before any location
  TempDir disk;
  const wxString folder = disk.File("photos");
  // A top category keeps its name in the path, while a subcategory's path leaves out the top name:
  // "Places/France/Paris" gives France/Paris below the program folder. "Places/.." thus leaves
  // just "..", which leads to the folder above it. A folder location gives its real folder.
  // "$HOME" and "~" have to come through as plain names.
  const struct {
    const char *what;
    wxString key;
    wxString start;
  } rows[] = {
      {"top category", "Places", program + "/Places"},
      {"subcategory", "Places/France/Paris", program + "/France/Paris"},
      {"folder location", "dir||Locations/" + FolderToCategoryPath(folder), folder},
      {"locations root", "dirs||Locations", program + "/Locations"},
      {"CD database", "cds||Locations/CDs/DISC#1A2B3C4D", program + "/CDs/DISC#1A2B3C4D"},
      {"environment variable", "$HOME", program + "/$HOME"},
      {"home folder sign", "~", program + "/~"},
      {"dots", "Places/..", program.BeforeLast('/')},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    MyCategory *category = Add(row.key);
    // The category is dereferenced on the next line, so a key that could not be added ends the
    // test here.
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(TreeCatFolderDialogStart(*category), row.start);
  }
}

TEST_F(TreeCatCommandTest, AddFolderAndFindFoldersShowTheDialogAndAddWhatWasChosen)
{
  MyCategory *places = Add("Places");
  Idle();
  TempDir disk;
  const wxString folder = disk.File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  // One byte is enough for the search to count the file as a picture. The temporary wxFile closes
  // at the end of the statement, so the file is complete before any search.
  wxFile(folder + "/sub/a.jpg", wxFile::write).Write("x", 1);

  // Cancelled: nothing added, the filter settings count as changed all the same.
  Select({places});
  const size_t categories = m_kivora->m_categories.size();
  m_kivora->m_filterModified = false;
  // m_dialogAnswer is still empty here, which the tree takes as Cancel.
  Command(MyTreeCat::ID_ADDFOLDER);
  EXPECT_EQ(m_dialogs, 1);
  EXPECT_EQ(m_dialogMessage, "Choose folder");
  EXPECT_EQ(m_dialogStart, CatalogueProgramDir() + "/Places");
  EXPECT_EQ(m_kivora->m_categories.size(), categories);
  EXPECT_TRUE(m_kivora->m_filterModified);

  // Find folders with photos: the folder and its subfolder with a picture.
  m_dialogAnswer = folder;
  m_kivora->m_filterModified = false;
  Command(MyTreeCat::ID_FINDFOLDERS);
  EXPECT_EQ(m_dialogs, 2);
  EXPECT_EQ(m_dialogMessage, "Choose where to start search");
  // The chosen folder holds no picture itself, only its subfolder does, yet both have to become
  // locations.
  MyCategory *location = Find("dir||Locations/" + FolderToCategoryPath(folder));
  ASSERT_NE(location, nullptr);
  EXPECT_NE(Find("dir||Locations/" + FolderToCategoryPath(folder + "/sub")), nullptr);
  EXPECT_TRUE(m_kivora->m_filterModified);
  Idle();
  ASSERT_TRUE(Consistent());

  // From the location, the dialog starts at its folder; Add folder scans
  // nothing below.
  const wxString other = disk.File("other");
  // This subfolder has a picture too and Find folders would have added it, which makes its absence
  // after Add folder meaningful.
  ASSERT_TRUE(wxFileName::Mkdir(other + "/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  wxFile(other + "/sub/b.jpg", wxFile::write).Write("x", 1);
  Select({location});
  m_dialogAnswer = other;
  Command(MyTreeCat::ID_ADDFOLDER);
  EXPECT_EQ(m_dialogStart, folder);
  EXPECT_NE(Find("dir||Locations/" + FolderToCategoryPath(other)), nullptr);
  EXPECT_EQ(Find("dir||Locations/" + FolderToCategoryPath(other + "/sub")), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, TheRealFolderDialogCancelledAddsNothing)
{
  // Puts the real dialog back in place of the fixture's function, so the command opens a
  // wxDirDialog for the expectation to dismiss. The outcome has to be the same as with an empty
  // answer.
  m_treeCat->m_chooseFolder = ChooseFolderByDialog;
  MyCategory *places = Add("Places");
  Idle();
  Select({places});
  const size_t categories = m_kivora->m_categories.size();
  m_kivora->m_filterModified = false;
  wxTEST_DIALOG(Command(MyTreeCat::ID_ADDFOLDER), wxExpectDismissableModal<wxDirDialog>(wxID_CANCEL));
  EXPECT_EQ(m_kivora->m_categories.size(), categories);
  EXPECT_TRUE(m_kivora->m_filterModified);
}

TEST_F(TreeCatCommandTest, RemoveFolderAsksAndTakesTheLocationButNoFileOnDisk)
{
  TempDir disk;
  const wxString folder = disk.File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  wxFile(folder + "/a.jpg", wxFile::write).Write("x", 1);
  MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(folder));
  // The subfolder becomes a location of its own, to show that removing the folder takes the
  // locations below it along.
  Add("dir||Locations/" + FolderToCategoryPath(folder + "/sub"));
  Idle();
  ASSERT_TRUE(Consistent());
  // The label is read while the item still exists; the question quotes it together with its
  // counts.
  const wxString label = m_tree->GetItemText(location->GetId());

  Select({location});
  Asked asked;
  wxTEST_DIALOG(Command(MyTreeCat::ID_REMOVEFOLDER), Answer(wxID_NO, &asked));
  ASSERT_EQ(asked.messages.size(), 1u);
  EXPECT_EQ(asked.messages[0], "Are you sure you want to remove folder " + label +
                                   "\nand all files in this folder from catalog?\n\nNote: pictures and database "
                                   "will be NOT deleted.");
  EXPECT_EQ(asked.caption, "Stop.");
  EXPECT_NE(Find("dir||Locations/" + FolderToCategoryPath(folder)), nullptr);

  // The same Asked is used again, so its list grows from one text to two.
  wxTEST_DIALOG(Command(MyTreeCat::ID_REMOVEFOLDER), Answer(wxID_YES, &asked));
  EXPECT_EQ(asked.messages.size(), 2u); // no keep question for a plain folder
  EXPECT_EQ(Find("dir||Locations/" + FolderToCategoryPath(folder)), nullptr);
  EXPECT_EQ(Find("dir||Locations/" + FolderToCategoryPath(folder + "/sub")), nullptr);
  EXPECT_TRUE(wxFileExists(folder + "/a.jpg"));
  EXPECT_TRUE(wxDirExists(folder + "/sub"));
  EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatCommandTest, RemovingACdDatabaseDeletesOrKeepsItsFolderAsAnswered)
{
  const wxString cds = CatalogueProgramDir() + "/CDs";
  // Each round has a folder name of its own, so the one kept in the first round can't be mistaken
  // for the second round's.
  for (int keep : {wxYES, wxNO}) {
    SCOPED_TRACE(keep == wxYES ? "kept" : "deleted");
    const wxString id = keep == wxYES ? "KEEP#00000001" : "GONE#00000002";
    const wxString database = cds + "/" + id;
    // The database folder gets a file inside a subfolder, so deleting it takes more than removing
    // an empty directory.
    ASSERT_TRUE(wxFileName::Mkdir(database + "/_kivora_", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    wxFile(database + "/_kivora_/_kivora_.ini", wxFile::write).Write("x", 1);
    MyCategory *cd = Add("cds||Locations/CDs/" + id);
    ASSERT_NE(cd, nullptr);
    ASSERT_TRUE(cd->m_flags & CAT_CD);
    Idle();
    ASSERT_TRUE(Consistent());
    const wxString label = m_tree->GetItemText(cd->GetId());

    Select({cd});
    Asked asked;
    Asked kept;
    // The answers are used in the order given: the removal is confirmed first, then comes the
    // question about keeping. Two separate Asked objects show which text belonged to which
    // question.
    wxTEST_DIALOG(Command(MyTreeCat::ID_REMOVEFOLDER), Answer(wxID_YES, &asked), Answer(keep == wxYES ? wxID_YES : wxID_NO, &kept));
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0], "Are you sure you want to remove CD folder " + label + " from catalog?");
    ASSERT_EQ(kept.messages.size(), 1u);
    EXPECT_EQ(kept.messages[0],
              "Do you want to keep local thumbnails and database?\n\nNote: you can reuse them later if necessary.");
    EXPECT_EQ(kept.caption, "Stop.");
    EXPECT_EQ(Find("cds||Locations/CDs/" + id), nullptr);
    // The folder on disk follows the second answer alone; the category is gone from the catalogue
    // in both rounds.
    EXPECT_EQ(wxDirExists(database), keep == wxYES);
    EXPECT_TRUE(wxDirExists(cds)); // never more than the database's own folder
    Idle();
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeCatCommandTest, RemovingADrivesLocationForgetsTheDriveAndADeeperOneDoesNot)
{
  TempDir disk;
  const wxString mount = disk.File("media/DISC");
  MyCategory *deeper = Add("dir||Locations/" + FolderToCategoryPath(mount + "/photos"));
  // Adding the deeper location also created one for the mount point above it, so that one can be
  // looked up without being added.
  MyCategory *drive = Find("dir||Locations/" + FolderToCategoryPath(mount));
  ASSERT_NE(drive, nullptr);
  Idle();
  // The drive and its volume name go into two arrays at the same position, so removing a drive has
  // to shorten both.
  m_treeCat->m_cdDrives.Add(mount);
  m_treeCat->m_cdVolumes.Add("DISC#00000001");

  Select({deeper});
  // wxExpectModal for message boxes takes the flag wxYES and turns it into the button id itself,
  // unlike Answer above.
  wxTEST_DIALOG(Command(MyTreeCat::ID_REMOVEFOLDER), wxExpectModal<wxMessageDialog>(wxYES));
  // The removed folder lies below the mount point but is not the mount point, so the drive stays
  // known. A test for a common beginning of the paths would have dropped it.
  EXPECT_EQ(m_treeCat->m_cdDrives.GetCount(), 1u);
  Idle();
  Select({drive});
  wxTEST_DIALOG(Command(MyTreeCat::ID_REMOVEFOLDER), wxExpectModal<wxMessageDialog>(wxYES));
  EXPECT_TRUE(m_treeCat->m_cdDrives.IsEmpty());
  EXPECT_TRUE(m_treeCat->m_cdVolumes.IsEmpty());
  Idle();
  ASSERT_TRUE(Consistent());
}

} // namespace
