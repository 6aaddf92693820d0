// The category tree's filter commands, activation and assigning on a real
// tree control under X, over a real catalogue: the conflicts each command
// clears, a double click that shows exactly one category and closes the
// photo pages, and giving and taking categories with the counts that follow.
#include "treecat_fixture.h"

#include <wx/uiaction.h>

namespace {

using kivora::test::TreeCatTest;

// Sends the menu event straight to the tree and returns once its handlers have run, so a caller
// can check the outcome on the next line. The check state travels in the event's int, where
// `IsChecked()` reads it. The event names no category: what it acts on is the selection in the
// tree and, for giving and taking, the selected photos, so both must be set first.
void Command(MyTreeCat &tree, long id, bool checked)
{
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetInt(checked ? 1 : 0);
  tree.ProcessEvent(event);
}

// Masks everything but the two list bits, so other flags of a record never disturb a comparison. A
// record with both bits set reads "both", which no test expects, so that state fails by name.
const char *Flags(uint32_t flags)
{
  switch (flags & (CAT_FILTER | CAT_EXCLUDE)) {
  case CAT_FILTER:
    return "shown";
  case CAT_EXCLUDE:
    return "excluded";
  case 0:
    return "off";
  default:
    return "both";
  }
}

TEST_F(TreeCatTest, FilterCommandsClearTheConflictsOfAncestorsAndDescendants)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("A/B");
  MyCategory *c = Add("A/B/C");
  Idle();
  ASSERT_TRUE(Consistent());
  // Three start states for each of three categories under three commands make 3 * 27 = 81 rounds.
  // The state with both bits set is not among the starts.
  const uint32_t states[] = {0, CAT_FILTER, CAT_EXCLUDE};
  enum { FILTER_ON, EXCLUDE_ON, OFF };
  for (int command : {FILTER_ON, EXCLUDE_ON, OFF})
    for (uint32_t sa : states)
      for (uint32_t sb : states)
        for (uint32_t sc : states) {
          SCOPED_TRACE(wxString::Format("command %d, ancestor %s, category %s, descendant %s", command, Flags(sa),
                                        Flags(sb), Flags(sc))
                           .utf8_string());
          // Only the two list bits are replaced; the record's other flags carry over from round to
          // round.
          a->m_flags = (a->m_flags & ~(CAT_FILTER | CAT_EXCLUDE)) | sa;
          b->m_flags = (b->m_flags & ~(CAT_FILTER | CAT_EXCLUDE)) | sb;
          c->m_flags = (c->m_flags & ~(CAT_FILTER | CAT_EXCLUDE)) | sc;
          m_treeCat->UpdateAllItems(wxTreeItemId()); // the items show the start
          // Reset in every round, or the true left by the round before would satisfy the check
          // below.
          m_kivora->m_filterModified = false;
          Select({b});
          const int filterBefore = m_kivora->m_filterVersion;
          // OFF travels as an unchecked Filter, even when the category starts out excluded, and is
          // still expected to take it off both lists.
          Command(*m_treeCat, command == EXCLUDE_ON ? MyTreeCat::ID_EXCLUDE : MyTreeCat::ID_FILTER, command != OFF);

          // Filter: the category shown, nothing below shown, nothing above
          // on a list.  Exclude: the category excluded, nothing below on a
          // list, nothing above excluded.  Off: the category off both.
          uint32_t ea = sa, eb = 0, ec = sc;
          // For example, with the ancestor and the descendant both excluded, Filter gives ea = 0
          // and eb = CAT_FILTER, while ec stays CAT_EXCLUDE: a shown category may have an excluded
          // one below it, but not above it.
          if (command == FILTER_ON) {
            ea = 0;
            eb = CAT_FILTER;
            ec = sc & ~CAT_FILTER;
          } else if (command == EXCLUDE_ON) {
            // The mirror case: a shown ancestor stays shown over an excluded category, while the
            // descendant loses either bit.
            ea = sa & ~CAT_EXCLUDE;
            eb = CAT_EXCLUDE;
            ec = 0;
          }
          EXPECT_STREQ(Flags(a->m_flags), Flags(ea));
          EXPECT_STREQ(Flags(b->m_flags), Flags(eb));
          EXPECT_STREQ(Flags(c->m_flags), Flags(ec));
          EXPECT_TRUE(m_kivora->m_filterModified);
          EXPECT_NE(m_kivora->m_filterVersion, filterBefore);
          // Equal versions mean that the tree has already caught up with the filter change it
          // caused.
          EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
          // The items were restyled at once, without an idle pass.
          EXPECT_TRUE(Consistent());
        }
}

// The order of work decides the result. Taken in the list's order, A is shown first, then B is
// shown and clears its ancestor A. The other way round, A would clear B and be the one left.
TEST_F(TreeCatTest, FilterOnACategoryAndItsSubcategoryLeavesTheSubcategory)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("A/B");
  Idle();
  Select({a, b});
  Command(*m_treeCat, MyTreeCat::ID_FILTER, true);
  EXPECT_FALSE(a->m_flags & CAT_FILTER);
  EXPECT_TRUE(b->m_flags & CAT_FILTER);
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, FilterCommandsWithoutASelectionChangeNothing)
{
  MyCategory *a = Add("A");
  // A starts on the show list so that a command reaching it without a selection would be seen, as
  // a cleared or changed flag.
  a->m_flags |= CAT_FILTER;
  Idle();
  m_tree->UnselectAll();
  const int filterBefore = m_kivora->m_filterVersion;
  for (long id : {MyTreeCat::ID_FILTER, MyTreeCat::ID_EXCLUDE})
    for (bool checked : {true, false})
      Command(*m_treeCat, id, checked);
  EXPECT_TRUE(a->m_flags & CAT_FILTER);
  EXPECT_EQ(m_kivora->m_filterVersion, filterBefore);
  EXPECT_FALSE(m_kivora->m_filterModified);
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, DoubleClickShowsExactlyTheClickedCategoryAndClosesThePhotoPages)
{
  MyCategory *clicked = Add("Places/Paris");
  MyCategory *excluded = Add("Films");
  // Rome is a sibling of Paris, neither above nor below it, so clearing conflicts alone would
  // leave it shown. It goes only if the whole show list is emptied first.
  MyCategory *shown[] = {Add("People/Ann"), Add("People/Bob"), Add("Places/Rome")};
  for (MyCategory *category : shown)
    category->m_flags |= CAT_FILTER;
  excluded->m_flags |= CAT_EXCLUDE;
  // One photo in the clicked category, one in another.
  MyKivoraItem *inParis = AddPhoto("paris.jpg");
  MyKivoraItem *inRome = AddPhoto("rome.jpg");
  m_kivora->AssignCategory(clicked, inParis, true);
  m_kivora->AssignCategory(shown[2], inRome, true);
  Idle();
  ASSERT_TRUE(Consistent());
  int closeAll = 0;
  // The handler does not skip the event, so a close request ends here and is merely counted.
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent &) { ++closeAll; }, MyFrameIds::ID_CLOSEALL);
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  // Another category is selected beforehand, so the double click has to move the selection to
  // Paris as well as activate it.
  Select({shown[0]});
  // An item inside a closed branch has no rectangle, so the branch is opened and scrolled to
  // before its position is asked for.
  m_tree->EnsureVisible(clicked->GetId());
  kivora::test::PumpFor(std::chrono::milliseconds(100));

  wxRect rect;
  ASSERT_TRUE(m_tree->GetBoundingRect(clicked->GetId(), rect, true));
  wxUIActionSimulator input;
  // The simulator takes screen coordinates. The rectangle covers the label alone, so the point
  // lies 4 pixels into the text at half its height: a label at (40, 60) that is 20 high is clicked
  // at (44, 70) of the client area.
  input.MouseMove(m_tree->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2)));
  kivora::test::PumpFor(std::chrono::milliseconds(50));
  input.MouseDblClick();
  EXPECT_TRUE(kivora::test::PumpUntil([&] { return closeAll > 0; }));

  EXPECT_EQ(closeAll, 1);
  EXPECT_TRUE(clicked->m_flags & CAT_FILTER);
  for (MyCategory *category : shown)
    EXPECT_FALSE(category->m_flags & CAT_FILTER) << category->GetPath();
  EXPECT_TRUE(excluded->m_flags & CAT_EXCLUDE);
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 1u);
  EXPECT_EQ(m_kivora->m_shownPhotos[0], inParis);
  EXPECT_TRUE(m_kivora->m_filterModified);
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, ActivationWithNothingSelectedEmptiesTheShowListAndAppliesTheFilter)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("B");
  a->m_flags |= CAT_FILTER;
  b->m_flags |= CAT_EXCLUDE;
  MyKivoraItem *photo = AddPhoto("p.jpg");
  // The photo carries neither category, so A on the show list hides it. Once that list is empty it
  // passes, and B's exclusion does not touch it: the count goes from 0 to 1.
  m_kivora->ApplyFilter(); // nothing carries A: nothing shown
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 0u);
  Idle();
  m_tree->UnselectAll();
  int closeAll = 0;
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent &) { ++closeAll; }, MyFrameIds::ID_CLOSEALL);

  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, m_tree, wxTreeItemId());
  // Called directly with an invalid item: the selection, not the event's item, says what to show,
  // and here it is empty.
  m_treeCat->OnItemActivated(activated);
  EXPECT_FALSE(a->m_flags & CAT_FILTER);
  EXPECT_TRUE(b->m_flags & CAT_EXCLUDE);
  EXPECT_TRUE(m_kivora->m_filterModified);
  EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 1u); // the grid follows the tree
  EXPECT_EQ(m_kivora->m_shownPhotos[0], photo);
  EXPECT_EQ(closeAll, 0); // posted, not sent
  EXPECT_TRUE(kivora::test::PumpUntil([&] { return closeAll == 1; }));
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, AssigningTwoCategoriesToThreePhotosMakesSixChanges)
{
  MyCategory *ann = Add("People/Ann");
  MyCategory *bob = Add("People/Bob");
  MyKivoraItem *photos[] = {AddPhoto("1.jpg"), AddPhoto("2.jpg"), AddPhoto("3.jpg")};
  Idle();
  ASSERT_TRUE(Consistent());
  for (MyKivoraItem *photo : photos)
    m_kivora->m_selectedPhotos.Add(photo);
  Select({ann, bob});
  const int filterBefore = m_kivora->m_filterVersion;
  const int copyBefore = m_treeCat->m_dataVersion;

  Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
  // Each pair of photo and category that changes takes one off the tree's version: 3 * 2 = 6. The
  // "Modified" category the photos gain as well is not counted, or it would be 9.
  EXPECT_EQ(m_treeCat->m_dataVersion, copyBefore - 6);
  for (MyKivoraItem *photo : photos)
    EXPECT_EQ(photo->m_categories.size(), 3u); // Ann, Bob and "Modified"
  EXPECT_EQ(ann->m_count, 3);
  EXPECT_EQ(bob->m_count, 3);
  // Neither is on a list: the shown photos stay, so does the selection.
  EXPECT_EQ(m_kivora->m_filterVersion, filterBefore);
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), 3u);
  EXPECT_TRUE(m_kivora->m_dataModified);
  Idle();
  EXPECT_EQ(m_tree->GetItemText(ann->GetId()), "Ann [3]");
  // People holds no photo itself, so only the sum from below appears, 3 + 3. A photo counts once
  // for each category, which turns three photos into 6.
  EXPECT_EQ(m_tree->GetItemText(Find("People")->GetId()), "People [+6]");
  ASSERT_TRUE(Consistent());

  // Again: nothing changes, nothing counts.
  const int copyAfter = m_treeCat->m_dataVersion;
  Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
  EXPECT_EQ(m_treeCat->m_dataVersion, copyAfter);

  // Taking one of them away from all three: three changes.
  Select({bob});
  Command(*m_treeCat, MyTreeCat::ID_REMOVEPHOTOS, false);
  // Only Bob is selected, so there are three pairs to take; the repeat below finds none left and
  // the version stands still.
  EXPECT_EQ(m_treeCat->m_dataVersion, copyAfter - 3);
  EXPECT_EQ(bob->m_count, 0);
  Command(*m_treeCat, MyTreeCat::ID_REMOVEPHOTOS, false);
  EXPECT_EQ(m_treeCat->m_dataVersion, copyAfter - 3);
  m_kivora->m_selectedPhotos.Empty();
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, AssigningSkipsSystemCategoriesAndNeedsBothSelections)
{
  MyCategory *location = Add("dir||Locations/tmp/treecat");
  MyCategory *automatic = Add("auto||Camera/Make");
  MyCategory *plain = Add("Plain");
  MyKivoraItem *photo = AddPhoto("p.jpg");
  Idle();
  const int copy = m_treeCat->m_dataVersion;
  Select({location, automatic});
  m_kivora->m_selectedPhotos.Add(photo);
  Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
  // Empty also means without "Modified": an assignment that is passed over does not mark the
  // photo.
  EXPECT_TRUE(photo->m_categories.empty());
  EXPECT_EQ(m_treeCat->m_dataVersion, copy);
  // No photo selected.
  m_kivora->m_selectedPhotos.Empty();
  Select({plain});
  Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
  EXPECT_TRUE(photo->m_categories.empty());
  // No category selected.
  m_kivora->m_selectedPhotos.Add(photo);
  m_tree->UnselectAll();
  Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
  EXPECT_TRUE(photo->m_categories.empty());
  m_kivora->m_selectedPhotos.Empty();
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, AssigningRebuildsTheShownPhotosOnlyForAFilterHit)
{
  const struct {
    const char *what;
    bool categoryShown, ancestorExcluded, modifiedOnAList;
    bool rebuilt;
  } rows[] = {
      {"no list involved", false, false, false, false},
      {"the category shown", true, false, false, true},
      {"an ancestor excluded", false, true, false, true},
      {"Modified on the excluding list", false, false, true, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    MyCategory *parent = Add("Films");
    // A new category and a new photo in each row make every assignment a real change; a pair
    // already joined would rebuild nothing, whatever the lists say.
    MyCategory *category = Add("Films/" + wxString(row.what));
    // The parent is shared by the rows and is not reset at their end, so without this the
    // exclusion of the third row would also cause the rebuild of the fourth.
    parent->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
    if (row.categoryShown)
      category->m_flags |= CAT_FILTER;
    if (row.ancestorExcluded)
      parent->m_flags |= CAT_EXCLUDE;
    MyCategory *modified = m_kivora->GetSpecialCategory(SPECIAL_MODIFIED);
    ASSERT_NE(modified, nullptr);
    modified->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
    if (row.modifiedOnAList)
      modified->m_flags |= CAT_EXCLUDE;
    MyKivoraItem *photo = AddPhoto(wxString(row.what) + ".jpg");
    Idle();
    Select({category});
    m_kivora->m_selectedPhotos.Add(photo);
    const int filterBefore = m_kivora->m_filterVersion;
    Command(*m_treeCat, MyTreeCat::ID_ADDPHOTOS, false);
    // Compares two truth values, so a needless rebuild fails just as a missing one does.
    EXPECT_EQ(m_kivora->m_filterVersion != filterBefore, row.rebuilt);
    EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
    // A rebuild empties the photo selection.
    EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), row.rebuilt ? 0u : 1u);
    m_kivora->m_selectedPhotos.Empty();
    category->m_flags &= ~CAT_FILTER;
    modified->m_flags &= ~CAT_EXCLUDE;
    Idle();
    EXPECT_TRUE(Consistent());
  }
}

TEST_F(TreeCatTest, AssignButtonsGiveAndTakeTheSelectedCategories)
{
  MyCategory *ann = Add("People/Ann");
  MyKivoraItem *photo = AddPhoto("p.jpg");
  Idle();
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  Select({ann});
  m_kivora->m_selectedPhotos.Add(photo);
  Idle();
  // A click on a disabled button does nothing, and the wait below would then run out without
  // saying why.
  ASSERT_TRUE(m_assign->IsEnabled());
  kivora::test::ClickOn(m_assign);
  // The count must be seen at 1 before the second click; a count of 0 is also the starting state,
  // so the later wait would otherwise prove nothing.
  EXPECT_TRUE(kivora::test::PumpUntil([&] { return ann->m_count == 1; }));
  kivora::test::ClickOn(m_unassign);
  EXPECT_TRUE(kivora::test::PumpUntil([&] { return ann->m_count == 0; }));
  m_kivora->m_selectedPhotos.Empty();
  Idle();
  EXPECT_TRUE(Consistent());
}

} // namespace
