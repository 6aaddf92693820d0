// The category tree's drag and drop on a real tree control under X, over a
// real catalogue: the drags that may not start, the drops that change
// nothing, a drop that moves a category before its sibling with the
// catalogue's list following, a drop under a sorted parent undone by the
// sort, and drags made with the real mouse, one released beside the tree.
// The tree/list invariant is checked after every step.
#include "treecat_fixture.h"

#include <functional>

#include <wx/uiaction.h>

namespace {

using kivora::test::TreeCatTest;

class TreeDragTest : public TreeCatTest {
 protected:
  void SetUp() override
  {
    TreeCatTest::SetUp();
    for (const char *key : {"Places/A", "Places/B", "Places/C", "Places/C/x", "Places/C/y", "People/Ann",
                            "Single/Only/Below", "Films"})
      ASSERT_NE(Add(key), nullptr) << key;
    m_sorted = Add("Sorted");
    ASSERT_NE(m_sorted, nullptr);
    m_sorted->m_flags |= CAT_SORTED;
    for (const char *key : {"Sorted/b", "Sorted/a", "Sorted/c"})
      ASSERT_NE(Add(key), nullptr) << key;
    Idle();
    ASSERT_TRUE(Consistent());
  }

  // A begin-drag event for `item` as the generic tree sends it: vetoed before
  // the handler is asked.  Whether the handler allowed it.
  bool BeginDrag(const wxTreeItemId &item)
  {
    wxTreeEvent event(wxEVT_TREE_BEGIN_DRAG, m_tree, item);
    event.Veto();
    m_tree->GetEventHandler()->ProcessEvent(event);
    return event.IsAllowed();
  }

  void EndDrag(const wxTreeItemId &target)
  {
    wxTreeEvent event(wxEVT_TREE_END_DRAG, m_tree, target);
    m_tree->GetEventHandler()->ProcessEvent(event);
  }

  std::vector<wxString> Keys()
  {
    std::vector<wxString> keys;
    for (const MyCategory *category : m_kivora->m_categories)
      keys.push_back(category->GetPath());
    return keys;
  }

  std::vector<MyCategory *> SelectedRecords()
  {
    wxArrayTreeItemIds selected;
    m_tree->GetSelections(selected);
    std::vector<MyCategory *> records;
    for (const wxTreeItemId item : selected)
      records.push_back(static_cast<MyCategory *>(m_tree->GetItemData(item)));
    return records;
  }

  MyCategory *m_sorted = nullptr;
};

TEST_F(TreeDragTest, DragsThatMayNotStart)
{
  const struct {
    const char *what;
    std::function<wxTreeItemId()> prepare; // selects, sets the find text; the dragged item
    bool allowed;
  } rows[] = {
      {"one selected item with siblings",
       [&] {
         Select({Find("Places/B")});
         return Find("Places/B")->GetId();
       },
       true},
      {"two selected items",
       [&] {
         Select({Find("Places/A"), Find("Places/B")});
         return Find("Places/B")->GetId();
       },
       false},
      {"nothing selected",
       [&] {
         m_tree->UnselectAll();
         return Find("Places/B")->GetId();
       },
       false},
      {"a find text set",
       [&] {
         m_treeCat->SetFindText("b");
         Select({Find("Places/B")});
         return Find("Places/B")->GetId();
       },
       false},
      {"an only child without children",
       [&] {
         Select({Find("People/Ann")});
         return Find("People/Ann")->GetId();
       },
       false},
      {"an only child with a child",
       [&] {
         Select({Find("Single/Only")});
         return Find("Single/Only")->GetId();
       },
       true},
      {"a top category",
       [&] {
         Select({Find("Films")});
         return Find("Films")->GetId();
       },
       true},
      {"no item",
       [&] {
         Select({Find("Films")});
         return wxTreeItemId();
       },
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxTreeItemId item = row.prepare();
    EXPECT_EQ(BeginDrag(item), row.allowed);
    EXPECT_EQ(m_treeCat->m_dragItem.IsOk(), row.allowed);
    if (row.allowed) {
      EXPECT_EQ(m_treeCat->m_dragItem, item);
    }
    // A drop ends every drag; here it goes nowhere.
    EndDrag(wxTreeItemId());
    EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
    m_treeCat->SetFindText(wxString());
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeDragTest, DropsThatChangeNothing)
{
  const struct {
    const char *what;
    const char *dragged; // null: no drag was allowed
    std::function<wxTreeItemId()> target;
  } rows[] = {
      {"on itself", "Places/B", [&] { return Find("Places/B")->GetId(); }},
      {"on a category under another parent", "Places/B", [&] { return Find("People/Ann")->GetId(); }},
      {"on its own child", "Places/C", [&] { return Find("Places/C/x")->GetId(); }},
      {"on its parent", "Places/B", [&] { return Find("Places")->GetId(); }},
      {"on nothing", "Places/B", [&] { return wxTreeItemId(); }},
      {"without a drag", nullptr, [&] { return Find("Places/A")->GetId(); }},
  };
  m_tree->Expand(Find("Places/C")->GetId());
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<wxString> before = Keys();
    const std::vector<wxString> labels = ChildLabels(Find("Places")->GetId());
    const int dataVersion = m_kivora->m_dataVersion;
    if (row.dragged) {
      Select({Find(row.dragged)});
      ASSERT_TRUE(BeginDrag(Find(row.dragged)->GetId()));
    } else {
      Select({Find("Places/B")});
    }
    const wxTreeItemId item = Find(row.dragged ? row.dragged : "Places/B")->GetId();
    EndDrag(row.target());
    EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
    EXPECT_EQ(Keys(), before);
    EXPECT_EQ(ChildLabels(Find("Places")->GetId()), labels);
    EXPECT_EQ(Find(row.dragged ? row.dragged : "Places/B")->GetId(), item); // not made again
    EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{Find(row.dragged ? row.dragged : "Places/B")});
    EXPECT_TRUE(m_tree->IsExpanded(Find("Places/C")->GetId()));
    EXPECT_EQ(m_kivora->m_dataVersion, dataVersion) << "no view need look again";
    ASSERT_TRUE(Consistent());
  }
  EXPECT_FALSE(m_kivora->m_filterModified);
}

TEST_F(TreeDragTest, DropWhileAFindTextIsSetChangesNothing)
{
  Select({Find("Places/C")});
  ASSERT_TRUE(BeginDrag(Find("Places/C")->GetId()));
  // Nothing the user can do sets a find during a drag; a caller might.
  m_treeCat->m_findText = "a";
  const std::vector<wxString> before = Keys();
  EndDrag(Find("Places/A")->GetId());
  EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
  EXPECT_EQ(Keys(), before);
  m_treeCat->m_findText.clear();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeDragTest, ADraggedItemThatIsDeletedEndsTheDrag)
{
  const struct {
    const char *what, *dragged, *deleted;
  } rows[] = {
      {"the dragged item itself", "Places/C/y", "Places/C/y"},
      {"its parent", "Places/C/y", "Places/C"},
      {"another item", "Places/C/x", "Places/C/y"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<wxString> before = Keys();
    MyCategory *dragged = Find(row.dragged);
    Select({dragged});
    ASSERT_TRUE(BeginDrag(dragged->GetId()));
    // As a command that removes a category does: its items go, the records
    // stay with the catalogue here.
    const wxTreeItemId gone = Find(row.deleted)->GetId();
    m_treeCat->ClearItems(gone);
    m_tree->Delete(gone);
    const bool draggedGone = !dragged->GetId().IsOk();
    EXPECT_EQ(m_treeCat->m_dragItem.IsOk(), !draggedGone);
    EndDrag(Find("Places/C/x")->GetId().IsOk() ? Find("Places/C/x")->GetId() : Find("Places/A")->GetId());
    EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
    EXPECT_EQ(Keys(), before);
    m_treeCat->SyncItems(wxTreeItemId(), false); // the items come back
    ASSERT_TRUE(Consistent());
  }
}

TEST_F(TreeDragTest, TheThirdChildDroppedOnTheFirstBecomesTheFirstAndTheListFollows)
{
  MyCategory *c = Find("Places/C");
  m_tree->Expand(c->GetId());
  Select({c});
  const int dataVersion = m_kivora->m_dataVersion;
  ASSERT_TRUE(BeginDrag(c->GetId()));
  EndDrag(Find("Places/A")->GetId());
  // The views that list categories in the list's order (the information
  // pane's lists) look again.
  EXPECT_NE(m_kivora->m_dataVersion, dataVersion);

  EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
  std::vector<wxString> names;
  for (const wxString &label : ChildLabels(Find("Places")->GetId()))
    names.push_back(label.BeforeLast(' '));
  EXPECT_EQ(names, (std::vector<wxString>{"C", "A", "B"}));
  // The catalogue's list takes the new order, the subcategories with their
  // parent; everything else stays where it was.
  const std::vector<wxString> expected = {"Places", "Places/C", "Places/C/x", "Places/C/y", "Places/A", "Places/B"};
  const std::vector<wxString> keys = Keys();
  ASSERT_GE(keys.size(), expected.size());
  EXPECT_EQ(std::vector<wxString>(keys.begin(), keys.begin() + 6), expected);
  // The subcategories came back, collapsed; the moved item is selected.
  EXPECT_TRUE(Find("Places/C/x")->GetId().IsOk());
  EXPECT_FALSE(m_tree->IsExpanded(c->GetId()));
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{c});
  // The new order is a change to save: closing asks about it.
  EXPECT_TRUE(m_kivora->m_filterModified);
  EXPECT_TRUE(Consistent());
  Idle();
  EXPECT_TRUE(Consistent());
  EXPECT_EQ(m_kivora->m_selectedCategories, std::vector<MyCategory *>{c});
}

TEST_F(TreeDragTest, ATopCategoryDroppedOnAnotherMovesInTheWholeList)
{
  MyCategory *films = Find("Films");
  Select({films});
  ASSERT_TRUE(BeginDrag(films->GetId()));
  EndDrag(Find("Places")->GetId());
  EXPECT_EQ(m_kivora->m_categories.front(), films);
  wxTreeItemIdValue cookie;
  EXPECT_EQ(m_tree->GetFirstChild(m_tree->GetRootItem(), cookie), films->GetId());
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeDragTest, UnderASortedParentTheSortUndoesTheDrop)
{
  const std::vector<wxString> before = Keys();
  const std::vector<wxString> labels = ChildLabels(m_sorted->GetId());
  ASSERT_EQ(labels, (std::vector<wxString>{"a []", "b []", "c []"}));
  MyCategory *c = Find("Sorted/c");
  Select({c});
  ASSERT_TRUE(BeginDrag(c->GetId()));
  EndDrag(Find("Sorted/a")->GetId());
  EXPECT_EQ(ChildLabels(m_sorted->GetId()), labels);
  EXPECT_EQ(Keys(), before);
  EXPECT_FALSE(m_kivora->m_filterModified); // the order is what it was
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{c});
  EXPECT_TRUE(Consistent());
}

// With the real mouse: a release beside the tree, over another window at the
// height of a sibling (the generic tree names that sibling), drops nothing;
// a release on the sibling moves the category before it.
TEST_F(TreeDragTest, ADragWithTheRealMouseMovesTheCategoryOnlyWhenReleasedOnTheTree)
{
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  m_tree->Expand(Find("Places")->GetId());
  kivora::test::PumpFor(std::chrono::milliseconds(100));
  wxUIActionSimulator input;
  // Drags the item of `dragged` to `end` (client coordinates of the tree).
  const auto drag = [&](const char *dragged, const wxPoint &end) {
    wxRect from;
    ASSERT_TRUE(m_tree->GetBoundingRect(Find(dragged)->GetId(), from, true));
    const wxPoint start = m_tree->ClientToScreen(from.GetPosition() + wxPoint(4, from.height / 2));
    const wxPoint stop = m_tree->ClientToScreen(end);
    input.MouseMove(start);
    kivora::test::PumpFor(std::chrono::milliseconds(50));
    input.MouseDown();
    kivora::test::PumpFor(std::chrono::milliseconds(50));
    // The generic tree starts a drag after a few moves with the button down.
    for (int step = 1; step <= 8; ++step) {
      input.MouseMove(start + (stop - start) * step / 8);
      kivora::test::PumpFor(std::chrono::milliseconds(30));
    }
    input.MouseUp();
  };
  wxRect to;
  ASSERT_TRUE(m_tree->GetBoundingRect(Find("Places/A")->GetId(), to, true));
  const wxPoint onA = to.GetPosition() + wxPoint(4, to.height / 2);

  const std::vector<wxString> before = Keys();
  const wxPoint besideA(m_tree->GetClientSize().x + 10, onA.y);
  ASSERT_NE(wxFindWindowAtPoint(m_tree->ClientToScreen(besideA)), m_tree);
  drag("Places/C", besideA);
  EXPECT_TRUE(kivora::test::PumpUntil([&] { return !m_treeCat->m_dragItem.IsOk(); }));
  kivora::test::PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Keys(), before);
  EXPECT_FALSE(m_kivora->m_filterModified);
  ASSERT_TRUE(Consistent());

  drag("Places/C", onA);
  EXPECT_TRUE(kivora::test::PumpUntil(
      [&] { return m_kivora->m_categories.size() > 1 && m_kivora->m_categories[1] == Find("Places/C"); }));
  EXPECT_FALSE(m_treeCat->m_dragItem.IsOk());
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{Find("Places/C")});
  EXPECT_TRUE(Consistent());
  kivora::test::SaveScreenshot(m_frame, "treecat_drag_real");
}

} // namespace
