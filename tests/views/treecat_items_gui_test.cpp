// The category tree's items on a real tree control under X: labels and
// styles, the case-blind total order of sorted children, synchronisation at
// idle time, the label edit holding synchronisation back, and writing the
// tree's order back into the catalogue's list without ever losing or
// doubling a record.
#include "treecat_fixture.h"
#include "catalogue/model_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

namespace {

using kivora::test::TreeCatTest;
using kivora::test::TreeMatchesList;

// Gives the categories named `name` an icon of their own: a file in the
// program folder `programDir` and the setting that names it, which the
// catalogue reads when it computes a category's icon.
void GiveIcon(const kivora::test::TempDir &programDir, const wxString &name)
{
  kivora::test::WriteIco(programDir.File("icons/" + name + ".ico"), {{16, 0, 0, 255}});
  wxConfigBase::Get()->Write("Icons/" + name, "icons/" + name + ".ico");
}

// The position of `category` in the catalogue's list (its size when absent).
int IndexOf(const MyKivora &kivora, const MyCategory *category)
{
  const auto at = std::find(kivora.m_categories.begin(), kivora.m_categories.end(), category);
  return static_cast<int>(at - kivora.m_categories.begin());
}

TEST(TreeCatLabelTest, NameThenOwnAndBelowCounts)
{
  const struct {
    int count, subCount;
    const char *label;
  } rows[] = {
      {0, 0, "Paris []"},
      {0, 5, "Paris [+5]"},
      {3, 0, "Paris [3]"},
      {3, 5, "Paris [3+5]"},
      {12, 0, "Paris [12]"},
      {0, 12, "Paris [+12]"},
  };
  for (const auto &row : rows) {
    MyCategory category("Places/Paris", nullptr);
    category.m_count = row.count;
    category.m_subCount = row.subCount;
    EXPECT_EQ(TreeCatLabel(category), row.label);
  }
}

TEST(TreeCatStyleTest, FirstRuleThatHoldsChoosesTheStyle)
{
  const struct {
    const char *what;
    uint32_t flags;
    int style;
  } rows[] = {
      {"plain", 0, STYLE_NORMAL},
      {"sorted plain", CAT_SORTED, STYLE_NORMAL},
      {"shown plain", CAT_FILTER, STYLE_FILTER},
      {"excluded plain", CAT_EXCLUDE, STYLE_EXCLUDE},
      {"location", CAT_SYSTEM | CAT_FOLDER, STYLE_LOCATION},
      {"locations root", CAT_SYSTEM | CAT_LOCATIONS, STYLE_LOCATION},
      {"shown location", CAT_SYSTEM | CAT_FOLDER | CAT_FILTER, STYLE_FILTER},
      {"automatic", CAT_SYSTEM | CAT_AUTO, STYLE_AUTO},
      {"lost", CAT_SYSTEM | CAT_AUTO | CAT_SPECIAL | CAT_LOST, STYLE_LOST},
      {"excluded lost", CAT_SYSTEM | CAT_AUTO | CAT_SPECIAL | CAT_LOST | CAT_EXCLUDE, STYLE_EXCLUDE},
      {"new", CAT_SYSTEM | CAT_AUTO | CAT_SPECIAL | CAT_NEW, STYLE_AUTO},
      {"shown and excluded", CAT_FILTER | CAT_EXCLUDE, STYLE_FILTER},
  };
  for (const auto &row : rows)
    EXPECT_EQ(TreeCatStyle(row.flags), row.style) << row.what;
}

TEST(TreeCtrlCatOrderTest, NameWithoutCaseThenLabelWithoutCaseThenWithCase)
{
  const struct {
    const char *a, *b;
    int sign;
  } rows[] = {
      {"apple [3]", "Zebra []", -1},
      {"A []", "apple []", -1},    // the name first: "a" < "apple"
      {"Paris [9]", "paris [1]", 1}, // same name: "[9]" > "[1]"
      {"Paris [1]", "paris [1]", -1}, // the same without case: with case
      {"Paris [1]", "Paris [1]", 0},
      {"Paris Nord [2]", "Paris [3]", 1}, // the name is "Paris Nord"
      {"b []", "C []", -1},
      {"Z []", "_ []", 1},   // "z" after "_", which lies between the cases
      {"@ []", "` []", -1},  // the neighbours of the letters fold to nothing
      {"[a] []", "{a} []", -1},
      {"item2 []", "ITEM10 []", 1}, // digits by their characters
  };
  for (const auto &row : rows) {
    const int order = MyTreeCtrlCat::CompareLabels(row.a, row.b);
    EXPECT_EQ((order > 0) - (order < 0), row.sign) << row.a << " vs " << row.b;
    const int back = MyTreeCtrlCat::CompareLabels(row.b, row.a);
    EXPECT_EQ((back > 0) - (back < 0), -row.sign) << row.b << " vs " << row.a;
  }
}

TEST_F(TreeCatTest, ItemsShowTheLabelAndTheRealColoursBoldAndImageOfTheirStyle)
{
  MyCategory *plain = Add("Places/Paris");
  MyCategory *shownLocation = Add("dir||Locations/tmp/shown");
  MyCategory *location = Add("dir||Locations/tmp/plain");
  MyCategory *automatic = Add("auto||Camera/Make");
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  ASSERT_TRUE(plain && shownLocation && location && automatic && lost);
  shownLocation->m_flags |= CAT_FILTER;
  lost->m_flags |= CAT_EXCLUDE;
  plain->m_icon = m_kivora->m_rootIcon;
  MyKivoraItem *photo = AddPhoto("a.jpg");
  m_kivora->AssignCategory(plain, photo, true);
  Idle();
  ASSERT_TRUE(Consistent());

  const struct {
    const char *what;
    MyCategory *category;
    int style;
    const char *label;
  } rows[] = {
      {"plain", plain, STYLE_NORMAL, "Paris [1]"},
      {"its parent", plain->m_parent, STYLE_NORMAL, "Places [+1]"},
      {"location on the show list", shownLocation, STYLE_FILTER, "shown []"},
      {"location", location, STYLE_LOCATION, "plain []"},
      {"automatic", automatic, STYLE_AUTO, "Make []"},
      {"Lost on the excluding list", lost, STYLE_EXCLUDE, "Lost []"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxTreeItemId item = row.category->GetId();
    ASSERT_TRUE(item.IsOk());
    const CategoryStyle &style = m_kivora->m_styles[row.style];
    EXPECT_EQ(m_tree->GetItemText(item), row.label);
    EXPECT_EQ(m_tree->GetItemTextColour(item), style.m_foreground);
    EXPECT_EQ(m_tree->GetItemBackgroundColour(item), style.m_background);
    EXPECT_EQ(m_tree->IsBold(item), style.m_bold);
    EXPECT_EQ(m_tree->GetItemImage(item), row.category->m_icon);
    EXPECT_EQ(m_tree->GetItemImage(item, wxTreeItemIcon_Selected), -1);
  }
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  kivora::test::SaveScreenshot(m_frame, "treecat_styles");
}

TEST_F(TreeCatTest, SortedParentOrdersChildrenWithoutCaseAndTheListFollows)
{
  MyCategory *parent = Add("Sorted");
  ASSERT_NE(parent, nullptr);
  parent->m_flags |= CAT_SORTED;
  for (const char *name : {"b", "A", "c", "Zebra", "apple"})
    ASSERT_NE(Add(wxString("Sorted/") + name), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(parent->GetId()),
            (std::vector<wxString>{"A []", "apple []", "b []", "c []", "Zebra []"}));

  // A later category arrives at the end of the children and is sorted in.
  ASSERT_NE(Add("Sorted/Mango"), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(parent->GetId()),
            (std::vector<wxString>{"A []", "apple []", "b []", "c []", "Mango []", "Zebra []"}));

  // An unsorted parent keeps the order of arrival.
  for (const char *name : {"b", "A", "c"})
    ASSERT_NE(Add(wxString("Unsorted/") + name), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(Find("Unsorted")->GetId()), (std::vector<wxString>{"b []", "A []", "c []"}));
}

TEST_F(TreeCatTest, NewChildOfASortedParentLandsAtItsPlaceAmongItsSiblings)
{
  const std::vector<wxString> start{"A []", "apple []", "b []", "c []", "Zebra []"};
  const struct {
    const char *what;
    std::vector<const char *> names; // added together, before one idle pass
    int photos;                      // given to each new one before the pass
    std::vector<wxString> children;
  } rows[] = {
      {"first of all", {"0"}, 0, {"0 []", "A []", "apple []", "b []", "c []", "Zebra []"}},
      {"between A and apple", {"aardvark"}, 0, {"A []", "aardvark []", "apple []", "b []", "c []", "Zebra []"}},
      {"after b, case blind", {"Banana"}, 0, {"A []", "apple []", "b []", "Banana []", "c []", "Zebra []"}},
      {"last of all", {"zz"}, 0, {"A []", "apple []", "b []", "c []", "Zebra []", "zz []"}},
      {"with its counts", {"Mango"}, 2, {"A []", "apple []", "b []", "c []", "Mango [2]", "Zebra []"}},
      {"two at once", {"Kiwi", "B2"}, 0, {"A []", "apple []", "b []", "B2 []", "c []", "Kiwi []", "Zebra []"}},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString parentKey = wxString::Format("Sorted%d", n++);
    MyCategory *parent = Add(parentKey);
    ASSERT_NE(parent, nullptr);
    parent->m_flags |= CAT_SORTED;
    for (const char *name : {"b", "A", "c", "Zebra", "apple"})
      ASSERT_NE(Add(parentKey + "/" + name), nullptr);
    Idle();
    ASSERT_TRUE(Consistent());
    ASSERT_EQ(ChildLabels(parent->GetId()), start);

    for (const char *name : row.names) {
      MyCategory *added = Add(parentKey + "/" + name);
      ASSERT_NE(added, nullptr);
      for (int i = 0; i < row.photos; ++i)
        m_kivora->AssignCategory(added, AddPhoto(wxString::Format("%s%s%d.jpg", parentKey, name, i)), true);
    }
    Idle();
    ASSERT_TRUE(Consistent());
    EXPECT_EQ(ChildLabels(parent->GetId()), row.children);
  }
}

TEST_F(TreeCatTest, ManyNewChildrenOfASortedParentInOnePassAreSortedAllTheSame)
{
  MyCategory *parent = Add("Sorted");
  ASSERT_NE(parent, nullptr);
  parent->m_flags |= CAT_SORTED;
  for (const char *name : {"b", "A", "c", "Zebra", "apple"})
    ASSERT_NE(Add(wxString("Sorted/") + name), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  // More than are placed one by one in a pass: the rest is sorted at its end.
  std::vector<wxString> expected{"A []", "apple []", "b []", "c []", "Zebra []"};
  for (int i = 0; i < 100; ++i) {
    const wxString name = wxString::Format(i % 2 ? "n%03d" : "N%03d", (i * 37) % 100);
    ASSERT_NE(Add("Sorted/" + name), nullptr);
    expected.push_back(name + " []");
  }
  std::sort(expected.begin(), expected.end(),
            [](const wxString &a, const wxString &b) { return MyTreeCtrlCat::CompareLabels(a, b) < 0; });
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(parent->GetId()), expected);
}

TEST_F(TreeCatTest, RenamedChildrenOfASortedParentMoveToTheirPlaceAndTheListFollows)
{
  // After a synchronisation the children stand sorted and the list follows;
  // renames then move one child down, one up, or several at once.
  const struct {
    const char *what;
    std::vector<std::pair<const char *, const char *>> renames;
    std::vector<wxString> children;
  } rows[] = {
      {"nothing renamed", {}, {"b []", "d []", "f []", "h []", "k []"}},
      {"the first becomes the last", {{"b", "z"}}, {"d []", "f []", "h []", "k []", "z []"}},
      {"the last becomes the first", {{"k", "a"}}, {"a []", "b []", "d []", "f []", "h []"}},
      {"one in the middle moves down", {{"d", "i"}}, {"b []", "f []", "h []", "i []", "k []"}},
      {"one in the middle moves up, case blind", {{"h", "C"}}, {"b []", "C []", "d []", "f []", "k []"}},
      {"two swap", {{"b", "j"}, {"h", "c"}}, {"c []", "d []", "f []", "j []", "k []"}},
      {"a long name", {{"d", "a name longer than a short one"}},
       {"a name longer than a short one []", "b []", "f []", "h []", "k []"}},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString parentKey = wxString::Format("Sorted%d", n++);
    MyCategory *parent = Add(parentKey);
    ASSERT_NE(parent, nullptr);
    parent->m_flags |= CAT_SORTED;
    for (const char *name : {"h", "b", "k", "f", "d"}) {
      MyCategory *child = Add(parentKey + "/" + name);
      ASSERT_NE(child, nullptr);
      ASSERT_NE(Add(parentKey + "/" + name + "/below"), nullptr); // each child has a subtree
    }
    Idle();
    ASSERT_TRUE(Consistent());
    m_kivora->m_dataVersion++; // nothing changed: everything stays
    Idle();
    ASSERT_TRUE(Consistent());

    for (const auto &rename : row.renames) {
      MyCategory *child = Find(parentKey + "/" + rename.first);
      ASSERT_NE(child, nullptr);
      m_kivora->RenameCategory(child, rename.second);
    }
    m_kivora->m_dataVersion++;
    Idle();
    ASSERT_TRUE(Consistent());
    EXPECT_EQ(ChildLabels(parent->GetId()), row.children);
  }
}

TEST_F(TreeCatTest, SortedParentSortsAgainWhateverChangedItsChildrenSinceTheyStoodInOrder)
{
  // A sorted parent whose children stood in order is not compared again
  // while nothing touched them; each row touches them another way.
  const struct {
    const char *what;
    std::function<void(const wxString &parentKey, MyCategory *parent)> change;
    std::vector<wxString> children;
  } rows[] = {
      {"nothing", [](const wxString &, MyCategory *) {}, {"b []", "d []", "f []"}},
      {"a new child with photos",
       [this](const wxString &key, MyCategory *) {
         m_kivora->AssignCategory(Add(key + "/c"), AddPhoto(key + "c.jpg"), true);
       },
       {"b []", "c [1]", "d []", "f []"}},
      {"a child appended by another with the label it would get",
       [this](const wxString &key, MyCategory *parent) {
         MyCategory *added = Add(key + "/a");
         m_tree->AppendItem(parent->GetId(), "a []", added->m_icon, -1, added);
       },
       {"a []", "b []", "d []", "f []"}},
      {"a child's label written by another",
       [this](const wxString &key, MyCategory *) { m_tree->SetItemText(Find(key + "/b")->GetId(), "z []"); },
       {"b []", "d []", "f []"}},
      {"the children sorted by another",
       [this](const wxString &, MyCategory *parent) { m_tree->SortChildren(parent->GetId()); },
       {"b []", "d []", "f []"}},
      {"a child's item deleted by another",
       [this](const wxString &key, MyCategory *) {
         const wxTreeItemId item = Find(key + "/b")->GetId();
         m_treeCat->ClearItems(item);
         Find(key + "/b")->SetId(wxTreeItemId());
         m_tree->SetItemData(item, nullptr);
         m_tree->Delete(item);
       },
       {"b []", "d []", "f []"}},
      {"a child renamed, then one more added",
       [this](const wxString &key, MyCategory *) {
         m_kivora->RenameCategory(Find(key + "/f"), "a");
         ASSERT_NE(Add(key + "/e"), nullptr);
       },
       {"a []", "b []", "d []", "e []"}},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString parentKey = wxString::Format("Sorted%d", n++);
    MyCategory *parent = Add(parentKey);
    ASSERT_NE(parent, nullptr);
    parent->m_flags |= CAT_SORTED;
    for (const char *name : {"f", "b", "d"})
      ASSERT_NE(Add(parentKey + "/" + name), nullptr);
    Idle();
    ASSERT_TRUE(Consistent());
    m_kivora->m_dataVersion++; // nothing changed: the children are known to stand in order
    Idle();
    ASSERT_TRUE(Consistent());

    row.change(parentKey, parent);
    m_kivora->m_dataVersion++;
    Idle();
    ASSERT_TRUE(Consistent());
    EXPECT_EQ(ChildLabels(parent->GetId()), row.children);
    m_kivora->m_dataVersion++; // and a pass after it changes nothing
    Idle();
    ASSERT_TRUE(Consistent());
    EXPECT_EQ(ChildLabels(parent->GetId()), row.children);
  }
}

TEST_F(TreeCatTest, SortedParentsInsideSortedParentsAreAllSortedInOnePass)
{
  MyCategory *outer = Add("Outer");
  ASSERT_NE(outer, nullptr);
  outer->m_flags |= CAT_SORTED;
  for (const char *name : {"m", "c", "x"}) {
    MyCategory *inner = Add(wxString("Outer/") + name);
    ASSERT_NE(inner, nullptr);
    inner->m_flags |= CAT_SORTED;
    for (const char *below : {"3", "1", "2"})
      ASSERT_NE(Add(wxString("Outer/") + name + "/" + below), nullptr);
  }
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(outer->GetId()), (std::vector<wxString>{"c []", "m []", "x []"}));
  // New children at both levels in one pass.
  ASSERT_NE(Add("Outer/a/0"), nullptr);
  ASSERT_NE(Add("Outer/m/0"), nullptr);
  ASSERT_NE(Add("Outer/x/15"), nullptr);
  Find("Outer/a")->m_flags |= CAT_SORTED;
  m_kivora->m_dataVersion++;
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(ChildLabels(outer->GetId()), (std::vector<wxString>{"a []", "c []", "m []", "x []"}));
  for (const char *name : {"c", "m", "x"}) {
    SCOPED_TRACE(name);
    std::vector<wxString> expected{"1 []", "2 []", "3 []"};
    if (name[0] == 'm')
      expected.insert(expected.begin(), "0 []");
    if (name[0] == 'x')
      expected.insert(expected.begin() + 1, "15 []");
    EXPECT_EQ(ChildLabels(Find(wxString("Outer/") + name)->GetId()), expected);
  }
}

TEST_F(TreeCatTest, SyncRelabelsWhatChangedAndWhatSomeoneElseWroteOnAnItem)
{
  // Each change, made after a synchronisation, must show after the next one
  // (or after the relabelling of a filter change): the tree may skip an item
  // only when neither its record nor the item itself changed.
  const CategoryStyle normal = m_kivora->m_styles[STYLE_NORMAL];
  const struct {
    const char *what;
    std::function<void(MyCategory *)> change;
    bool filterChange;
  } rows[] = {
      {"a photo given", [this](MyCategory *c) { m_kivora->AssignCategory(c, AddPhoto("p.jpg"), true); }, false},
      {"renamed", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Lyon"); }, false},
      {"renamed to a long name", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Paris and its suburbs"); },
       false},
      {"renamed to a name of the same length", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Parjs"); },
       false},
      {"renamed, only an accent added", [this](MyCategory *c) { m_kivora->RenameCategory(c, L"P\u00e4ris"); },
       false},
      {"renamed to a name with a letter above U+00FF",
       [this](MyCategory *c) { m_kivora->RenameCategory(c, L"\u0141\u00f3d\u017a"); }, false},
      {"renamed to sixteen letters", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Paris Arrondisse"); },
       false},
      {"renamed to seventeen letters", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Paris Arrondissem"); },
       false},
      {"renamed twice",
       [this](MyCategory *c) {
         m_kivora->RenameCategory(c, "Lyon");
         m_kivora->RenameCategory(c, "Nice");
       },
       false},
      {"renamed and back to the name it shows",
       [this](MyCategory *c) {
         m_kivora->RenameCategory(c, "Lyon");
         m_kivora->RenameCategory(c, "Paris");
       },
       false},
      {"its sibling renamed",
       [this](MyCategory *c) {
         for (MyCategory *other : m_kivora->m_categories)
           if (other != c && other->m_parent == c->m_parent)
             m_kivora->RenameCategory(other, "Roma");
       },
       false},
      {"its sibling renamed, then a photo given to it",
       [this](MyCategory *c) {
         for (MyCategory *other : m_kivora->m_categories)
           if (other != c && other->m_parent == c->m_parent)
             m_kivora->RenameCategory(other, "Roma");
         m_kivora->AssignCategory(c, AddPhoto("q.jpg"), true);
       },
       false},
      {"a style's colour set to the same value",
       [this](MyCategory *) {
         const wxColour same = m_kivora->m_styles[STYLE_NORMAL].m_foreground;
         m_kivora->m_styles[STYLE_NORMAL].m_foreground = wxColour(same.Red(), same.Green(), same.Blue());
       },
       true},
      {"another icon",
       [this](MyCategory *c) {
         GiveIcon(m_programDir, c->m_name);
         m_kivora->ReloadIcons(IndexOf(*m_kivora, c));
       },
       false},
      {"another icon, then the filter applied",
       [this](MyCategory *c) {
         GiveIcon(m_programDir, c->m_name);
         m_kivora->ReloadIcons(IndexOf(*m_kivora, c));
       },
       true},
      {"renamed, then the filter applied", [this](MyCategory *c) { m_kivora->RenameCategory(c, "Lyon"); }, true},
      // The relabelling of a filter change, which writes what changed from
      // what the tree last set without reading the item back.
      {"a photo given, then the filter applied",
       [this](MyCategory *c) { m_kivora->AssignCategory(c, AddPhoto("r.jpg"), true); }, true},
      {"a photo given and taken back, then the filter applied",
       [this](MyCategory *c) {
         MyKivoraItem *photo = AddPhoto("s.jpg");
         m_kivora->AssignCategory(c, photo, true);
         m_kivora->UnassignCategory(c, photo);
       },
       true},
      {"a photo given and another icon, then the filter applied",
       [this](MyCategory *c) {
         m_kivora->AssignCategory(c, AddPhoto("t.jpg"), true);
         GiveIcon(m_programDir, c->m_name);
         m_kivora->ReloadIcons(IndexOf(*m_kivora, c));
       },
       true},
      {"a photo given and on the show list, then the filter applied",
       [this](MyCategory *c) {
         m_kivora->AssignCategory(c, AddPhoto("u.jpg"), true);
         c->m_flags |= CAT_FILTER;
       },
       true},
      {"a photo given and renamed, then the filter applied",
       [this](MyCategory *c) {
         m_kivora->AssignCategory(c, AddPhoto("v.jpg"), true);
         m_kivora->RenameCategory(c, "Lyon");
       },
       true},
      {"a photo given and its text written by another, then the filter applied",
       [this](MyCategory *c) {
         m_kivora->AssignCategory(c, AddPhoto("w.jpg"), true);
         m_tree->SetItemText(c->GetId(), "x");
       },
       true},
      {"its text written by another, then the filter applied",
       [this](MyCategory *c) { m_tree->SetItemText(c->GetId(), "x"); }, true},
      {"on the show list", [](MyCategory *c) { c->m_flags |= CAT_FILTER; }, true},
      {"the style's colour",
       [this](MyCategory *) { m_kivora->m_styles[STYLE_NORMAL].m_foreground = wxColour(1, 2, 3); }, true},
      {"the style's boldness", [this](MyCategory *) { m_kivora->m_styles[STYLE_NORMAL].m_bold ^= true; }, true},
      {"its text written by another", [this](MyCategory *c) { m_tree->SetItemText(c->GetId(), "x"); }, false},
      {"its colour written by another", [this](MyCategory *c) { m_tree->SetItemTextColour(c->GetId(), *wxRED); },
       false},
      {"its background written by another",
       [this](MyCategory *c) { m_tree->SetItemBackgroundColour(c->GetId(), *wxRED); }, false},
      {"its boldness written by another",
       [this](MyCategory *c) { m_tree->SetItemBold(c->GetId(), !m_tree->IsBold(c->GetId())); }, false},
      {"its image written by another", [this](MyCategory *c) { m_tree->SetItemImage(c->GetId(), 1); }, false},
      {"its drop highlight", [this](MyCategory *c) { m_tree->SetItemDropHighlight(c->GetId(), true); }, false},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString top = wxString::Format("Places%d", n++);
    MyCategory *paris = Add(top + "/Paris");
    ASSERT_NE(paris, nullptr);
    ASSERT_NE(Add(top + "/Rome"), nullptr);
    Idle();
    ASSERT_TRUE(Consistent());
    m_kivora->m_dataVersion++; // a synchronisation with nothing to change
    Idle();
    ASSERT_TRUE(Consistent());

    row.change(paris);
    if (row.filterChange)
      m_kivora->ApplyFilter();
    else
      m_kivora->m_dataVersion++;
    Idle();
    EXPECT_TRUE(Consistent());

    paris->m_flags &= ~CAT_FILTER;
    m_kivora->m_styles[STYLE_NORMAL] = normal;
    m_kivora->ApplyFilter();
    Idle();
    ASSERT_TRUE(Consistent());
  }
  // For the eye: every row's two categories, renamed ones among them.
  m_tree->ExpandAll();
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  const MyCategory *last = Find("Places11/Roma"); // after the rows of two renames and of a sibling's
  ASSERT_NE(last, nullptr);
  m_tree->ScrollTo(last->GetId());
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  kivora::test::SaveScreenshot(m_frame, "treecat_after_changes");
}

// What one item shows, with its depth, for comparing whole trees.
struct ShownItem {
  int depth;
  wxString label;
  wxColour foreground, background;
  bool bold;
  int image;
  bool operator==(const ShownItem &other) const
  {
    return depth == other.depth && label == other.label && foreground == other.foreground &&
           background == other.background && bold == other.bold && image == other.image;
  }
};

std::ostream &operator<<(std::ostream &out, const ShownItem &item)
{
  return out << item.depth << " '" << item.label.utf8_string() << "' "
             << item.foreground.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << "/"
             << item.background.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << (item.bold ? " bold" : "")
             << " image " << item.image;
}

// Every item below `parent` in pre-order.
void CollectShown(const wxTreeCtrl &tree, const wxTreeItemId &parent, int depth, std::vector<ShownItem> &out)
{
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk(); item = tree.GetNextChild(parent, cookie)) {
    out.push_back({depth, tree.GetItemText(item), tree.GetItemTextColour(item), tree.GetItemBackgroundColour(item),
                   tree.IsBold(item), tree.GetItemImage(item)});
    CollectShown(tree, item, depth + 1, out);
  }
}

TEST_F(TreeCatTest, IncrementalSyncAfterChangesInManyPlacesLeavesTheTreeAFullSyncMakes)
{
  // Each row changes the catalogue in some places after a synchronisation,
  // through the catalogue's own operations (or the views' way of setting the
  // filter's lists, with the filter applied); the next synchronisation at
  // idle time must leave every item's label, colours, boldness, image and
  // place exactly as a synchronisation into an empty tree does, and the list
  // alike.  That synchronisation visits only the records the catalogue
  // listed as changed (every kind of change the tree relies on the list for
  // has a row here), except after a removal, whose deleted items the tree
  // takes for someone else's writes.
  const auto remove = [this](const wxString &key) {
    MyCategory *gone = Find(key);
    ASSERT_NE(gone, nullptr) << key;
    const wxTreeItemId item = gone->GetId();
    m_treeCat->ClearItems(item); // as the delete command does
    m_kivora->RemoveCategory(gone, true);
    m_tree->Delete(item);
  };
  const auto photoOf = [this](const wxString &key) -> MyKivoraItem * {
    MyCategory *category = Find(key);
    for (size_t i = 0; category && i < m_kivora->m_photos.GetCount(); ++i) {
      const auto &held = m_kivora->m_photos[i]->m_categories;
      if (std::find(held.begin(), held.end(), category) != held.end())
        return m_kivora->m_photos[i];
    }
    return nullptr;
  };
  const auto give = [this](const wxString &key, const wxString &photo, bool quiet = true) {
    MyCategory *category = Find(key);
    ASSERT_NE(category, nullptr) << key;
    m_kivora->AssignCategory(category, AddPhoto(photo), quiet);
  };
  const auto rename = [this](const wxString &key, const wxString &name) {
    MyCategory *category = Find(key);
    ASSERT_NE(category, nullptr) << key;
    m_kivora->RenameCategory(category, name);
  };
  const auto indexOf = [this](const wxString &key) { return IndexOf(*m_kivora, Find(key)); };
  const auto iconFor = [this](const wxString &name) { GiveIcon(m_programDir, name); };
  const kivora::test::TempDir disk;
  const wxString folder = disk.File("photos");
  const wxString folderKey = "dir||Locations/" + FolderToCategoryPath(folder);
  const struct {
    const char *what;
    std::function<void()> change;
    bool listed;
    std::function<void()> before;
  } rows[] = {
      {"nothing", [] {}, true, nullptr},
      {"a new category deep down", [this] { ASSERT_NE(Add("Events/2024/Summer/Beach/Sunset"), nullptr); }, true,
       nullptr},
      {"a new first child of the sorted parent", [this] { ASSERT_NE(Add("People/Aaron"), nullptr); }, true, nullptr},
      {"a new child of the sorted parent between two",
       [this] { ASSERT_NE(Add("People/Bea"), nullptr); }, true, nullptr},
      {"a new last child of the sorted parent", [this] { ASSERT_NE(Add("People/Zed"), nullptr); }, true, nullptr},
      {"a new child of the sorted parent with one of its own",
       [this] { ASSERT_NE(Add("People/Ben/Kid"), nullptr); }, true, nullptr},
      {"two new children of the sorted parent",
       [this] {
         ASSERT_NE(Add("People/Zed"), nullptr);
         ASSERT_NE(Add("People/Aaron"), nullptr);
       },
       true, nullptr},
      {"one renamed", [&] { rename("Places/Italy/Milan", "Milano"); }, true, nullptr},
      {"a child of the sorted parent renamed", [&] { rename("People/Anna", "Zoe"); }, true, nullptr},
      {"a child of the sorted parent given a photo", [&] { give("People/Bob", "bob.jpg"); }, true, nullptr},
      {"one removed", [&] { remove("People/Bob"); }, false, nullptr},
      {"a count changed", [&] { give("Places/France/Paris", "paris.jpg"); }, true, nullptr},
      {"a photo taken away", [&] { m_kivora->UnassignCategory(Find("Places/Italy/Rome"), photoOf("Places/Italy/Rome")); },
       true, nullptr},
      {"a photo given, not quietly: filed under a new Modified",
       [&] { give("Places/France/Lyon", "lyon.jpg", false); }, true, nullptr},
      {"a photo removed from the catalogue, its automatic category emptied",
       [&] { m_kivora->RemoveItem(photoOf("Auto/Camera/Nikon"), false); }, true, nullptr},
      {"an automatic category emptied by taking its photo",
       [&] { m_kivora->UnassignCategory(Find("Auto/Camera/Nikon"), photoOf("Auto/Camera/Nikon")); }, true,
       nullptr},
      {"an icon changed", [&] {
         iconFor("Italy");
         m_kivora->ReloadIcons(indexOf("Places/Italy"));
       },
       true, nullptr},
      {"every icon reloaded", [&] {
         iconFor("Events");
         m_kivora->ReloadIcons(-1);
       },
       true, nullptr},
      {"renamed to a name that has an icon", [&] {
         iconFor("Pictures");
         rename("Places", "Pictures");
       },
       true, nullptr},
      {"a subtree made automatic",
       [&] { m_kivora->SetSubtreeFlags(indexOf("Events/2024"), CAT_AUTO | CAT_SYSTEM, 0); }, true, nullptr},
      {"automatic no more, up the tree while every child is",
       [&] { m_kivora->PropagateSubtreeFlags(indexOf("Auto/Camera/Nikon"), 0, CAT_AUTO | CAT_SYSTEM); }, true,
       nullptr},
      {"the automatic kind given back by a key",
       [this] { ASSERT_NE(Add("auto||Places/France/Paris"), nullptr); }, true, nullptr},
      {"a plain category of the special name becomes the special one",
       [this] { ASSERT_NE(m_kivora->GetSpecialCategory(SPECIAL_MODIFIED), nullptr); }, true,
       [this] { ASSERT_NE(Add("Modified"), nullptr); }},
      {"a folder found gone when it is loaded: read-only, the CD icon",
       [&] {
         ASSERT_TRUE(wxFileName::Rmdir(folder));
         for (int step = 0; step < 100 && !m_kivora->m_folderQueue.empty(); ++step)
           m_kivora->DoIdleWork();
         ASSERT_TRUE(m_kivora->m_folderQueue.empty());
         ASSERT_TRUE(Find(folderKey)->m_flags & CAT_READONLY);
       },
       true,
       [&] {
         ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
         ASSERT_NE(Add(folderKey), nullptr);
         ASSERT_FALSE(m_kivora->m_folderQueue.empty()); // with the folders above it
       }},
      {"put on the show list, the filter applied",
       [this] {
         Find("Events/2024")->m_flags |= CAT_FILTER;
         m_kivora->ApplyFilter();
       },
       true, nullptr},
      {"all of these but the removal at once",
       [&] {
         ASSERT_NE(Add("Events/2024/Summer/Beach/Sunset"), nullptr);
         ASSERT_NE(Add("People/Aaron"), nullptr);
         ASSERT_NE(Add("People/Bea"), nullptr);
         rename("Places/Italy/Milan", "Milano");
         rename("People/Anna", "Zoe");
         give("People/Carl", "carl.jpg");
         give("Places/France/Paris", "paris.jpg");
         give("Events/2024/Winter", "snow.jpg", false);
         m_kivora->UnassignCategory(Find("Auto/Camera/Nikon"), photoOf("Auto/Camera/Nikon"));
         iconFor("Italy");
         m_kivora->ReloadIcons(indexOf("Places/Italy"));
         m_kivora->SetSubtreeFlags(indexOf("Events/2024/Summer"), CAT_AUTO | CAT_SYSTEM, 0);
         Find("Events/2024")->m_flags |= CAT_FILTER;
         m_kivora->ApplyFilter();
       },
       true, nullptr},
      {"all of these at once",
       [&] {
         ASSERT_NE(Add("Events/2024/Summer/Beach/Sunset"), nullptr);
         ASSERT_NE(Add("People/Aaron"), nullptr);
         rename("Places/Italy/Milan", "Milano");
         rename("People/Anna", "Zoe");
         give("People/Carl", "carl.jpg");
         remove("People/Bob");
         give("Places/France/Paris", "paris.jpg");
         give("Events/2024/Winter", "snow.jpg", false);
         m_kivora->UnassignCategory(Find("Auto/Camera/Nikon"), photoOf("Auto/Camera/Nikon"));
         iconFor("Italy");
         m_kivora->ReloadIcons(indexOf("Places/Italy"));
         m_kivora->SetSubtreeFlags(indexOf("Events/2024/Summer"), CAT_AUTO | CAT_SYSTEM, 0);
         Find("Events/2024")->m_flags |= CAT_FILTER;
         m_kivora->ApplyFilter();
       },
       false, nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    for (const char *key : {"Places/France/Paris", "Places/France/Lyon", "Places/Italy/Rome", "Places/Italy/Milan",
                            "Events/2024/Summer/Beach", "Events/2024/Winter", "People/Bob", "People/Anna",
                            "People/Carl/Kids", "auto||Auto/Camera/Nikon"})
      ASSERT_NE(Add(key), nullptr) << key;
    Find("People")->m_flags |= CAT_SORTED;
    give("Places/Italy/Rome", "rome.jpg");
    give("Auto/Camera/Nikon", "nikon.jpg");
    if (row.before)
      row.before();
    if (HasFatalFailure())
      return;
    Idle();
    ASSERT_TRUE(Consistent());
    m_kivora->m_dataVersion++; // a synchronisation that finds nothing listed
    Idle();
    ASSERT_TRUE(Consistent());

    const unsigned walks = m_treeCat->GetWholeWalks();
    row.change();
    if (HasFatalFailure())
      return;
    m_kivora->m_dataVersion++;
    Idle();
    ASSERT_TRUE(Consistent());
    if (row.listed) {
      EXPECT_EQ(m_treeCat->GetWholeWalks(), walks) << "the list of changes was not used";
    }
    std::vector<ShownItem> incremental;
    CollectShown(*m_tree, m_tree->GetRootItem(), 0, incremental);
    const MyCategoryArray listAfterIncremental = m_kivora->m_categories;

    m_treeCat->ClearItems(m_tree->GetRootItem());
    m_treeCat->SyncItems(wxTreeItemId(), false);
    ASSERT_TRUE(Consistent());
    std::vector<ShownItem> full;
    CollectShown(*m_tree, m_tree->GetRootItem(), 0, full);
    EXPECT_EQ(incremental, full);
    EXPECT_TRUE(listAfterIncremental == m_kivora->m_categories);
    EXPECT_EQ(full.size(), m_kivora->m_categories.size());
  }
}

TEST_F(TreeCatTest, SyncWalksEveryRecordWhenTheListOfChangesCannotBeTrusted)
{
  // A change the catalogue does not list (an icon written straight into the
  // record, which no operation of the program does) stands for whatever the
  // list would miss: a synchronisation that walks every record shows it, one
  // that trusts the list does not.  Each row is a reason not to trust the
  // list; the first row is none.
  const struct {
    const char *what;
    std::function<void()> meanwhile;
    bool trusted;
  } rows[] = {
      {"nothing happened besides", [] {}, true},
      {"someone else wrote a label", [this] { m_tree->SetItemText(Find("Places/Rome")->GetId(), "Roma"); }, false},
      {"someone else deleted an item",
       [this] { m_tree->Delete(m_tree->AppendItem(m_tree->GetRootItem(), "stray")); }, false},
      {"someone else took the list",
       [this] {
         std::vector<MyCategory *> taken;
         m_kivora->m_categoryChanges.Take(taken);
       },
       false},
      {"a style changed in place",
       [this] { m_kivora->m_styles[STYLE_NORMAL].m_foreground = wxColour(1, 2, 3); }, false},
      {"the first synchronisation is asked for", [this] { m_treeCat->m_dataVersion = 0; }, false},
      {"a quick find came and went",
       [this] {
         m_treeCat->SetFindText("rom");
         m_treeCat->SetFindText("");
       },
       false},
      {"more changes listed than visiting them is worth",
       [this] {
         for (int i = 0; i < 300; ++i)
           ASSERT_NE(Add(wxString::Format("Many/m%d", i)), nullptr);
       },
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    MyCategory *paris = Add("Places/Paris");
    ASSERT_NE(Add("Places/Rome"), nullptr);
    ASSERT_NE(paris, nullptr);
    Idle();
    m_kivora->m_dataVersion++;
    Idle();
    ASSERT_TRUE(Consistent());

    const unsigned walks = m_treeCat->GetWholeWalks();
    paris->m_icon = m_kivora->m_rootIcon + 1; // not listed
    row.meanwhile();
    if (HasFatalFailure())
      return;
    m_kivora->m_dataVersion++;
    Idle();
    EXPECT_EQ(m_treeCat->GetWholeWalks(), row.trusted ? walks : walks + 1);
    EXPECT_EQ(m_tree->GetItemImage(paris->GetId()), row.trusted ? m_kivora->m_rootIcon : paris->m_icon);
    // The filter's relabelling reaches every item whatever was listed.
    m_kivora->ApplyFilter();
    Idle();
    EXPECT_TRUE(Consistent());
  }
}

TEST_F(TreeCatTest, TreeControlCountsItsItemsHoweverTheyAreMadeOrDeleted)
{
  // The relabelling trusts the count to tell whether the list met every
  // item: after each step it must be what a walk over the tree counts.
  const auto walked = [this] {
    const wxTreeItemId root = m_tree->GetRootItem();
    return root.IsOk() ? 1 + m_tree->GetChildrenCount(root, true) : size_t{0};
  };
  wxTreeItemId a, b, c;
  const struct {
    const char *what;
    std::function<void()> step;
    size_t items;
  } rows[] = {
      {"the fixture's root deleted", [&] { m_tree->DeleteAllItems(); }, 0},
      {"a root", [&] { m_tree->AddRoot("Root"); }, 1},
      {"appended", [&] { a = m_tree->AppendItem(m_tree->GetRootItem(), "a []"); }, 2},
      {"prepended", [&] { b = m_tree->PrependItem(m_tree->GetRootItem(), "b []"); }, 3},
      {"inserted at an index", [&] { c = m_tree->InsertItem(a, 0, "c []"); }, 4},
      {"inserted after a sibling", [&] { m_tree->InsertItem(a, c, "d []"); }, 5},
      {"appended below", [&] { m_tree->AppendItem(c, "e []"); }, 6},
      {"a leaf deleted", [&] { m_tree->Delete(b); }, 5},
      {"the children of an item deleted", [&] { m_tree->DeleteChildren(c); }, 4},
      {"a subtree deleted", [&] { m_tree->Delete(a); }, 1},
      {"made again", [&] { a = m_tree->AppendItem(m_tree->GetRootItem(), "a []"); m_tree->AppendItem(a, "b []"); }, 3},
      {"everything deleted", [&] { m_tree->DeleteAllItems(); }, 0},
      {"a root again", [&] { m_tree->AddRoot("Root"); }, 1},
  };
  ASSERT_EQ(m_tree->GetItemCount(), walked());
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    row.step();
    EXPECT_EQ(m_tree->GetItemCount(), row.items);
    EXPECT_EQ(m_tree->GetItemCount(), walked());
  }
}

TEST_F(TreeCatTest, TreeControlGivesTheChildAtAnIndexAsAWalkDoes)
{
  // The sorted placement reads children by index (a cookie of the generic
  // tree is the index of the child it gives next); after every kind of
  // change of a child array each index must give what a walk gives.
  const wxTreeItemId root = m_tree->GetRootItem();
  const wxTreeItemId parent = m_tree->AppendItem(root, "parent");
  const auto check = [&](const char *what) {
    SCOPED_TRACE(what);
    std::vector<wxTreeItemId> walked;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie))
      walked.push_back(child);
    for (size_t i = 0; i < walked.size(); ++i)
      EXPECT_EQ(m_tree->GetChildAt(parent, i), walked[i]) << i;
    EXPECT_FALSE(m_tree->GetChildAt(parent, walked.size()).IsOk());
    EXPECT_FALSE(m_tree->GetChildAt(parent, walked.size() + 7).IsOk());
  };
  check("no children");
  for (const char *label : {"m", "c", "x", "a"})
    m_tree->AppendItem(parent, label);
  check("appended");
  m_tree->InsertItem(parent, 2, "k");
  m_tree->PrependItem(parent, "z");
  check("inserted and prepended");
  m_tree->SortChildren(parent);
  check("sorted");
  m_tree->Delete(m_tree->GetChildAt(parent, 1));
  check("one deleted");
}

TEST_F(TreeCatTest, TreeControlMeasuresItsBoldFaceAheadAndDrawsLikeAPlainTree)
{
  // The control measures its bold face when made and when its font is set;
  // that must change nothing the user sees: the font, each label's
  // boldness and its measured width are a plain tree control's, and no item
  // counts as written.
  auto *plain = new wxTreeCtrl(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(380, 500),
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS |
                                   wxTR_HIDE_ROOT);
  plain->SetImageList(m_tree->GetImageList()); // the handler's, as it sets it on ours
  plain->AddRoot("Root");
  const wxFont given = m_tree->GetFont();
  const struct {
    const char *what;
    wxFont font; // not set when not Ok
  } rows[] = {
      {"the toolkit's font", wxFont()},
      {"a larger font", given.Larger().Larger()},
      {"an italic font", given.Italic()},
      {"the first font again", given},
  };
  const wxString label = "Subject 0123 [27]";
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    if (row.font.IsOk()) {
      const unsigned writes = m_tree->GetItemWrites();
      EXPECT_EQ(m_tree->SetFont(row.font), plain->SetFont(row.font));
      EXPECT_EQ(m_tree->GetItemWrites(), writes);
    }
    EXPECT_EQ(m_tree->GetFont(), plain->GetFont());
    const wxTreeItemId ours = m_tree->AppendItem(m_tree->GetRootItem(), label);
    const wxTreeItemId theirs = plain->AppendItem(plain->GetRootItem(), label);
    for (const bool bold : {true, false}) {
      m_tree->SetItemBold(ours, bold);
      plain->SetItemBold(theirs, bold);
      EXPECT_EQ(m_tree->IsBold(ours), bold);
      wxRect ourText, theirText;
      ASSERT_TRUE(m_tree->GetBoundingRect(ours, ourText, true));
      ASSERT_TRUE(plain->GetBoundingRect(theirs, theirText, true));
      EXPECT_EQ(ourText.GetSize(), theirText.GetSize()) << (bold ? "bold" : "plain");
    }
    m_tree->Delete(ours);
    plain->Delete(theirs);
  }
  plain->Destroy();
}

TEST_F(TreeCatTest, TreeControlWritesALabelWhenItsBranchIsShown)
{
  // A label written into a collapsed branch is not measured until the
  // branch opens; every reader sees it at once, what the control draws (its
  // own text) only once shown, and nothing pending outlives its item.
  const wxTreeItemId root = m_tree->GetRootItem();
  const wxTreeItemId a = m_tree->AppendItem(root, "a []");
  const wxTreeItemId a1 = m_tree->AppendItem(a, "a1 []");
  const wxTreeItemId a1a = m_tree->AppendItem(a1, "a1a []");
  const wxTreeItemId a2 = m_tree->AppendItem(a, "a2 []");
  const wxTreeItemId b = m_tree->AppendItem(root, "b []");
  const wxTreeItemId b1 = m_tree->AppendItem(b, "b1 []");
  m_tree->Expand(b);
  const auto draws = [this](const wxTreeItemId &item) { return m_tree->wxTreeCtrl::GetItemText(item); };
  const auto pend = [this](const wxTreeItemId &item, const char *label) {
    m_tree->SetLabelWhenShown(item, label);
  };
  const struct {
    const char *what;
    std::function<void()> step;
    size_t pending;
    bool wrote; // counted as a write: an expansion writes only what the last writer set
    std::vector<std::pair<wxTreeItemId, const char *>> drawn; // the control's own text
  } rows[] = {
      {"a shown item is written at once", [&] { pend(b1, "b1 [1]"); }, 0, true, {{b1, "b1 [1]"}}},
      {"one in a collapsed branch waits", [&] { pend(a1, "a1 [1]"); }, 1, true, {{a1, "a1 []"}}},
      {"an expansion inside that branch shows nothing yet",
       [&] { m_tree->Expand(a1); pend(a1a, "a1a [2]"); }, 2, true, {{a1, "a1 []"}, {a1a, "a1a []"}}},
      {"opening the branch writes what it shows, down its expanded items",
       [&] { m_tree->Expand(a); }, 0, false, {{a1, "a1 [1]"}, {a1a, "a1a [2]"}}},
      {"a write of somebody else's replaces a pending label",
       [&] { m_tree->Collapse(a); pend(a1, "a1 [3]"); m_tree->SetItemText(a1, "a1 [4]"); }, 0, true, {{a1, "a1 [4]"}}},
      {"the sort orders by the pending labels",
       [&] {
         pend(a2, "a0 [1]");
         m_tree->SortChildren(a);
         EXPECT_EQ(m_tree->GetChildAt(a, 0), a2);
       },
       1, true, {{a2, "a2 []"}}},
      {"showing an item writes it", [&] { m_tree->EnsureVisible(a2); }, 0, false, {{a2, "a0 [1]"}}},
      {"an item deleted takes its label and its subtree's",
       [&] { m_tree->Collapse(a); pend(a1a, "x [1]"); pend(a1, "y [1]"); m_tree->Delete(a1); }, 0, true, {}},
      {"as do its children deleted", [&] { pend(a2, "z [1]"); m_tree->DeleteChildren(a); }, 0, true, {}},
      {"and a tree emptied",
       [&] { pend(m_tree->AppendItem(a, "c []"), "c [1]"); m_tree->DeleteAllItems(); }, 0, true, {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const unsigned writes = m_tree->GetItemWrites();
    row.step();
    EXPECT_EQ(m_tree->GetPendingLabels(), row.pending);
    EXPECT_EQ(m_tree->GetItemWrites() > writes, row.wrote);
    for (const auto &[item, label] : row.drawn)
      EXPECT_EQ(draws(item), label);
  }
  // Readers saw every pending label as the item's text.
  const wxTreeItemId r = m_tree->AddRoot("Root");
  const wxTreeItemId p = m_tree->AppendItem(r, "p []");
  const wxTreeItemId c = m_tree->AppendItem(p, "c []");
  pend(c, "c [7]");
  EXPECT_EQ(m_tree->GetItemText(c), "c [7]");
  EXPECT_EQ(draws(c), "c []");
  const unsigned writes = m_tree->GetItemWrites();
  m_tree->ExpandAllChildren(r);
  EXPECT_EQ(draws(c), "c [7]");
  EXPECT_EQ(m_tree->GetItemWrites(), writes); // the last writer's label, nobody else's write
}

TEST_F(TreeCatTest, CountsChangedInACollapsedBranchAreWrittenWhenItOpens)
{
  // The catalogue's counts move below a closed branch (a folder loaded at
  // the start moves hundreds of them): the tree is consistent at every
  // pass, and nothing shown is left with an old label.
  MyCategory *day = Add("Date/2024/05/17");
  MyCategory *shown = Add("Subject");
  ASSERT_TRUE(day && shown);
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_FALSE(m_tree->IsExpanded(Find("Date")->GetId()));
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    const wxString name = wxString::Format("p%d.jpg", pass);
    m_kivora->AssignCategory(day, AddPhoto(name), true);
    m_kivora->AssignCategory(shown, AddPhoto("s" + name), true);
    Idle();
    EXPECT_TRUE(Consistent());
    // The year, the month and the day wait; "Date" and "Subject" are shown.
    EXPECT_EQ(m_tree->GetPendingLabels(), 3u);
  }
  // The user opens "Date" by its button: the year is written, the month and
  // the day, in the year's closed branch, still wait.
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  MyCategory *year = Find("Date/2024");
  const wxTreeItemId date = Find("Date")->GetId();
  wxRect row;
  ASSERT_TRUE(m_tree->GetBoundingRect(date, row));
  wxPoint button(-1, -1);
  for (int x = 0; x < row.GetRight() && button.x < 0; ++x) {
    int flags = 0;
    const wxPoint at(x, row.y + row.height / 2);
    if (m_tree->HitTest(at, flags) == date && (flags & wxTREE_HITTEST_ONITEMBUTTON))
      button = at;
  }
  ASSERT_GE(button.x, 0) << "no button on the row of Date";
  wxUIActionSimulator input;
  input.MouseMove(m_tree->ClientToScreen(button));
  kivora::test::PumpFor(std::chrono::milliseconds(50));
  input.MouseClick();
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_tree->IsExpanded(date); }));
  EXPECT_EQ(m_tree->GetPendingLabels(), 2u);
  EXPECT_EQ(m_tree->wxTreeCtrl::GetItemText(year->GetId()), TreeCatLabel(*year));
  EXPECT_TRUE(Consistent());
  m_tree->EnsureVisible(day->GetId());
  EXPECT_EQ(m_tree->GetPendingLabels(), 0u);
  EXPECT_EQ(m_tree->wxTreeCtrl::GetItemText(day->GetId()), TreeCatLabel(*day));
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, RelabellingReachesAnItemWhoseRecordIsNotInTheList)
{
  // Refreshing the whole tree goes through the list; an item carrying a
  // record the list does not hold is met by the walk over the tree.
  MyCategory *paris = Add("Places/Paris");
  ASSERT_NE(paris, nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  MyCategory stray("Stray", nullptr);
  stray.m_count = 5;
  const wxTreeItemId item = m_tree->AppendItem(m_tree->GetRootItem(), "x", -1, -1, &stray);
  paris->m_icon = 0;
  m_kivora->ApplyFilter();
  Idle();
  EXPECT_EQ(m_tree->GetItemText(item), "Stray [5]");
  EXPECT_EQ(m_tree->GetItemImage(paris->GetId()), 0);
  m_treeCat->ClearItems(item); // the record must outlive no item that holds it
  m_tree->Delete(item);
  EXPECT_FALSE(stray.GetId().IsOk());
  m_kivora->ApplyFilter();
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeCatTest, FirstSyncOpensOnlyTheBranchesOfListedCategories)
{
  MyCategory *deep = Add("Places/France/Paris");
  MyCategory *other = Add("Films/Old/Silent");
  ASSERT_TRUE(deep && other);
  deep->m_flags |= CAT_FILTER;
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_TRUE(m_tree->IsExpanded(Find("Places")->GetId()));
  EXPECT_TRUE(m_tree->IsExpanded(Find("Places/France")->GetId()));
  EXPECT_FALSE(m_tree->IsExpanded(deep->GetId()));
  EXPECT_FALSE(m_tree->IsExpanded(Find("Films")->GetId()));
  EXPECT_FALSE(m_tree->IsExpanded(Find("Films/Old")->GetId()));

  // Later synchronisations open nothing.
  MyCategory *late = Add("Films/Old/Talkie");
  late->m_flags |= CAT_EXCLUDE;
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_FALSE(m_tree->IsExpanded(Find("Films")->GetId()));
}

TEST_F(TreeCatTest, IdleFollowsTheCountersAndDoesNothingWhenNothingMoved)
{
  MyCategory *paris = Add("Places/Paris");
  Idle();
  ASSERT_TRUE(Consistent());
  EXPECT_EQ(m_treeCat->m_dataVersion, m_kivora->m_dataVersion);

  // Nothing moved: a label that went stale stays as it is.
  paris->m_flags |= CAT_FILTER;
  Idle();
  EXPECT_EQ(m_tree->GetItemTextColour(paris->GetId()), m_kivora->m_styles[STYLE_NORMAL].m_foreground);
  // The filter version moved: every item is relabelled.
  m_kivora->ApplyFilter();
  Idle();
  EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
  EXPECT_EQ(m_tree->GetItemTextColour(paris->GetId()), m_kivora->m_styles[STYLE_FILTER].m_foreground);
  ASSERT_TRUE(Consistent());

  // The data version moved: new categories get items.
  Add("Places/Rome");
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, IdleCopiesTheSelectionAndSetsTheAssignButtons)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("B");
  Idle();
  ASSERT_TRUE(Consistent());
  const struct {
    const char *what;
    std::vector<MyCategory *> selected;
    bool photo;
    bool enabled;
  } rows[] = {
      {"nothing", {}, false, false},
      {"a category, no photo", {b}, false, false},
      {"a photo, no category", {}, true, false},
      {"both", {a, b}, true, true},
  };
  MyKivoraItem *photo = AddPhoto("p.jpg");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    m_tree->UnselectAll();
    for (MyCategory *category : row.selected)
      m_tree->SelectItem(category->GetId(), true);
    m_kivora->m_selectedPhotos.Empty();
    if (row.photo)
      m_kivora->m_selectedPhotos.Add(photo);
    Idle();
    EXPECT_EQ(m_kivora->m_selectedCategories, row.selected);
    EXPECT_EQ(m_assign->IsEnabled(), row.enabled);
    EXPECT_EQ(m_unassign->IsEnabled(), row.enabled);
  }
  m_kivora->m_selectedPhotos.Empty();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, EveryWayOfChangingTheSelectionReachesTheSharedSelection)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("A/B");
  MyCategory *c = Add("C");
  Idle();
  ASSERT_TRUE(Consistent());
  const struct {
    const char *what;
    std::function<void()> change;
    std::vector<MyCategory *> selected;
  } rows[] = {
      {"select", [&] { m_tree->SelectItem(a->GetId()); }, {a}},
      {"select another too", [&] { m_tree->SelectItem(c->GetId(), true); }, {a, c}},
      {"unselect one", [&] { m_tree->SelectItem(a->GetId(), false); }, {c}},
      {"toggle", [&] { m_tree->ToggleItemSelection(b->GetId()); }, {b, c}},
      {"unselect all", [&] { m_tree->UnselectAll(); }, {}},
      {"select a child", [&] { m_tree->SelectItem(b->GetId()); }, {b}},
      {"select the last too", [&] { m_tree->SelectItem(c->GetId()); }, {b, c}},
      {"delete a selected item",
       [&] {
         const wxTreeItemId item = c->GetId();
         m_treeCat->ClearItems(item); // as the commands that remove items do
         m_tree->Delete(item);
         m_kivora->m_dataVersion++; // the next idle pass makes it again
       },
       {b}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    row.change();
    Idle();
    EXPECT_EQ(m_kivora->m_selectedCategories, row.selected);
    // A pass with nothing changed keeps it.
    Idle();
    EXPECT_EQ(m_kivora->m_selectedCategories, row.selected);
  }
  ASSERT_TRUE(Consistent());

  // A click of the user.
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  wxRect rect;
  ASSERT_TRUE(m_tree->GetBoundingRect(c->GetId(), rect, true));
  wxUIActionSimulator input;
  input.MouseMove(m_tree->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2)));
  kivora::test::PumpFor(std::chrono::milliseconds(50));
  input.MouseClick();
  EXPECT_TRUE(kivora::test::PumpUntil([&] {
    return m_kivora->m_selectedCategories == std::vector<MyCategory *>{c};
  }));
}

TEST_F(TreeCatTest, DataChangeDuringALabelEditWaitsForTheEditsEnd)
{
  MyCategory *paris = Add("Places/Paris");
  Idle();
  ASSERT_TRUE(Consistent());
  // The edit starts (the begin-edit handler sets the editing state).
  m_treeCat->m_pendingCategory = 1;
  MyCategory *rome = Add("Places/Rome");
  Idle();
  EXPECT_FALSE(rome->GetId().IsOk());
  Idle();
  EXPECT_FALSE(rome->GetId().IsOk());
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  // The edit ended without a rename: this idle event relabels the item only.
  m_treeCat->m_pendingCategory = -1;
  m_treeCat->m_pendingItem = paris->GetId();
  Idle();
  EXPECT_FALSE(rome->GetId().IsOk());
  EXPECT_FALSE(m_treeCat->m_pendingItem.IsOk());
  EXPECT_EQ(m_treeCat->m_pendingCategory, -1);
  // The next one synchronises.
  Idle();
  EXPECT_TRUE(rome->GetId().IsOk());
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, RenameFinishedAtIdleRebuildsTheSubtreeFromItsIndex)
{
  MyCategory *parent = Add("Sorted");
  parent->m_flags |= CAT_SORTED;
  MyCategory *a = Add("Sorted/Alpha");
  Add("Sorted/Beta");
  Idle();
  ASSERT_TRUE(Consistent());
  // "Alpha" renamed to "Zulu": its place among the sorted siblings follows.
  const int index = m_kivora->RenameCategory(a, "Zulu");
  ASSERT_GE(index, 0);
  m_tree->SetItemText(a->GetId(), "Zulu []");
  m_treeCat->m_pendingItem = parent->GetId();
  m_treeCat->m_pendingCategory = static_cast<int>(
      std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(), parent) -
      m_kivora->m_categories.begin());
  Idle();
  EXPECT_EQ(ChildLabels(parent->GetId()), (std::vector<wxString>{"Beta []", "Zulu []"}));
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, FindChildItemComparesTheNameBeforeTheLastBlankWithoutCase)
{
  MyCategory *nord = Add("Places/Paris Nord");
  MyCategory *paris = Add("Places/Paris");
  Idle();
  ASSERT_TRUE(Consistent());
  const wxTreeItemId places = Find("Places")->GetId();
  EXPECT_EQ(m_treeCat->FindChildItem(places, "paris"), paris->GetId());
  EXPECT_EQ(m_treeCat->FindChildItem(places, "PARIS NORD"), nord->GetId());
  EXPECT_FALSE(m_treeCat->FindChildItem(places, "Rome").IsOk());
  EXPECT_FALSE(m_treeCat->FindChildItem(wxTreeItemId(), "paris").IsOk());
}

TEST_F(TreeCatTest, SyncOfASubtreeThatEndsBeforeTheListMakesItemsButSortsNothing)
{
  MyCategory *first = Add("First");
  first->m_flags |= CAT_SORTED;
  Add("First/b");
  Add("Last");
  Idle();
  ASSERT_TRUE(Consistent());
  Add("First/a");
  m_treeCat->SyncItems(first->GetId(), false);
  EXPECT_EQ(ChildLabels(first->GetId()), (std::vector<wxString>{"b []", "a []"}));
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  // The full synchronisation sorts it.
  Idle();
  EXPECT_EQ(ChildLabels(first->GetId()), (std::vector<wxString>{"a []", "b []"}));
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, RebuildWithCategoriesStillWithoutItemsKeepsEveryRecordOnce)
{
  // What automatic filing does between two moves of the data version: new
  // categories in the list without tree items.
  MyCategory *days = Add("Date/2024/May");
  days->m_flags |= CAT_SORTED;
  Add("Date/2024/May/20");
  Add("Other");
  Idle();
  ASSERT_TRUE(Consistent());
  for (const char *day : {"31", "02", "15"})
    Add(wxString("Date/2024/May/") + day);
  Add("Date/2024/June");
  const std::vector<MyCategory *> before = m_kivora->m_categories;

  // A move or a sort in that window rebuilds the subtree of the parent.
  const int next = m_treeCat->RebuildSubtree(Find("Date")->GetId(), -1);
  EXPECT_EQ(next, static_cast<int>(std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(),
                                             Find("Other")) -
                                   m_kivora->m_categories.begin()));
  std::vector<MyCategory *> a = before, b = m_kivora->m_categories;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(ChildLabels(days->GetId()), (std::vector<wxString>{"02 []", "15 []", "20 []", "31 []"}));
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  Idle();
  ASSERT_TRUE(Consistent());

  // The whole tree at once, as after a move of a top category.
  Add("Date/2024/May/01");
  EXPECT_EQ(m_treeCat->RebuildSubtree(wxTreeItemId(), -1), static_cast<int>(m_kivora->m_categories.size()));
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, RebuildOfASubtreeThatHoldsAStrangeRecordWritesNothing)
{
  MyCategory *places = Add("Places");
  Add("Places/Paris");
  MyCategory *film = Add("Films/Metropolis");
  Idle();
  ASSERT_TRUE(Consistent());
  // A record shown under another parent than its own.
  const wxTreeItemId old = film->GetId();
  m_tree->SetItemData(old, nullptr);
  film->SetId(wxTreeItemId());
  m_tree->Delete(old);
  m_tree->AppendItem(places->GetId(), "Metropolis []", -1, -1, film);
  const std::vector<MyCategory *> before = m_kivora->m_categories;

  m_treeCat->RebuildSubtree(places->GetId(), -1);
  EXPECT_EQ(m_kivora->m_categories, before);
  EXPECT_TRUE(TreeMatchesList(*m_tree, *m_kivora, false));
  Idle(); // nothing moved: the next data change brings the film back
  m_kivora->m_dataVersion++;
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, RebuildWhileAFindTextIsSetOnlyRelabels)
{
  MyCategory *parent = Add("Sorted");
  parent->m_flags |= CAT_SORTED;
  Add("Sorted/b");
  Add("Sorted/a");
  const std::vector<MyCategory *> before = m_kivora->m_categories;
  m_treeCat->m_findText = "b";
  m_treeCat->AddCategoryItems(Find("Sorted/b"));
  m_treeCat->RebuildSubtree(parent->GetId(), -1);
  EXPECT_EQ(m_kivora->m_categories, before);
  EXPECT_FALSE(Find("Sorted/a")->GetId().IsOk());
  m_treeCat->m_findText.clear();
  m_kivora->m_dataVersion++;
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, AddCategoryItemsMakesTheAncestorsFromTheTopAndARootWhenMissing)
{
  m_tree->DeleteAllItems();
  MyCategory *paris = Add("Places/France/Paris");
  const wxTreeItemId item = m_treeCat->AddCategoryItems(paris);
  ASSERT_TRUE(item.IsOk());
  EXPECT_EQ(m_tree->GetItemText(m_tree->GetRootItem()), "Root");
  EXPECT_EQ(m_tree->GetItemData(m_tree->GetRootItem()), nullptr);
  EXPECT_EQ(m_tree->GetItemParent(item), Find("Places/France")->GetId());
  EXPECT_EQ(m_tree->GetItemParent(Find("Places/France")->GetId()), Find("Places")->GetId());
  EXPECT_EQ(m_treeCat->AddCategoryItems(paris), item); // found, not made again
  Idle();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatTest, ClearingDeletesTheItemsBelowLastMadeFirstAndKeepsTheRest)
{
  // The items below the cleared one go last made first (so that the memory
  // they free comes back in the order it was first handed out), except the
  // cleared item's own children, which go together, and the children of a
  // parent of more than 64, which go together after their subtrees.  The
  // order is read from the tree's delete events, names without counts.
  std::vector<wxString> deleted;
  const auto onDelete = [&](wxTreeEvent &event) {
    const wxString label = m_tree->GetItemText(event.GetItem());
    deleted.push_back(label.BeforeLast(' '));
    event.Skip();
  };
  m_tree->Bind(wxEVT_TREE_DELETE_ITEM, onDelete);
  std::vector<wxString> wideKeys{"W/w", "W/w/c00", "W/w/c00/g"}, wideOrder{"g"};
  for (int i = 1; i <= 64; ++i)
    wideKeys.push_back(wxString::Format("W/w/c%02d", i));
  for (int i = 0; i <= 64; ++i)
    wideOrder.push_back(wxString::Format("c%02d", i));
  wideOrder.push_back("w");
  const struct {
    const char *what;
    std::vector<wxString> keys; // made in this order
    const char *cleared;        // "" for the hidden root
    const char *selected;       // "" for none
    std::vector<wxString> order;
  } rows[] = {
      {"the whole tree", {"A/p", "B"}, "", "A/p", {"p", "A", "B"}},
      {"a leaf", {"L", "L/a"}, "L/a", "L/a", {}},
      {"a chain", {"C/a/b/c"}, "C", "C/a/b/c", {"c", "b", "a"}},
      {"two levels", {"T/a/x", "T/a/y", "T/b/z"}, "T", "T/a/y", {"z", "y", "x", "a", "b"}},
      {"a parent of four below", {"F/p/a", "F/p/b", "F/p/c", "F/p/d"}, "F", "", {"d", "c", "b", "a", "p"}},
      {"a parent of 65 below", wideKeys, "W", "W/w/c40", wideOrder},
  };
  ASSERT_TRUE(m_kivora->m_categories.empty());
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    for (const wxString &key : row.keys)
      ASSERT_NE(Add(key), nullptr) << key;
    Idle();
    ASSERT_TRUE(Consistent());
    const wxString cleared = row.cleared;
    MyCategory *record = cleared.empty() ? nullptr : Find(cleared);
    const wxTreeItemId item = record ? record->GetId() : m_tree->GetRootItem();
    ASSERT_TRUE(item.IsOk());
    m_tree->UnselectAll();
    if (*row.selected)
      m_tree->SelectItem(Find(row.selected)->GetId(), true);
    std::vector<MyCategory *> kept;
    for (MyCategory *category : m_kivora->m_categories)
      if (category != record && !(record && category->GetPath().StartsWith(record->GetPath() + "/")) &&
          !cleared.empty())
        kept.push_back(category);
    const size_t before = m_tree->GetItemCount();
    const size_t below = m_tree->GetChildrenCount(item, true);

    deleted.clear();
    m_treeCat->ClearItems(item);
    EXPECT_EQ(deleted, row.order);
    EXPECT_EQ(m_tree->GetChildrenCount(item, true), 0u);
    EXPECT_EQ(m_tree->GetItemCount(), before - below);
    EXPECT_EQ(m_tree->GetItemCount(), 1 + m_tree->GetChildrenCount(m_tree->GetRootItem(), true));
    EXPECT_EQ(m_tree->GetItemData(item), nullptr);
    for (MyCategory *category : m_kivora->m_categories) {
      const bool keeps = std::find(kept.begin(), kept.end(), category) != kept.end();
      EXPECT_EQ(category->GetId().IsOk(), keeps) << category->GetPath();
    }
    wxArrayTreeItemIds selections;
    m_tree->GetSelections(selections);
    for (const wxTreeItemId selected : selections)
      EXPECT_TRUE(selected == item || static_cast<MyCategory *>(m_tree->GetItemData(selected)) != nullptr);
    // The next synchronisation makes the items again.
    if (record)
      m_tree->SetItemData(item, record);
    m_kivora->m_dataVersion++;
    Idle();
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(Consistent());
    // The next row on categories of its own (their items gone first, as
    // the commands that remove categories do).
    m_treeCat->ClearItems(m_tree->GetRootItem());
    while (!m_kivora->m_categories.empty())
      m_kivora->RemoveCategory(m_kivora->m_categories.front(), true);
    m_kivora->m_dataVersion++;
    Idle();
    ASSERT_TRUE(Consistent());
  }
  m_tree->Unbind(wxEVT_TREE_DELETE_ITEM, onDelete);
}

#if defined(__GLIBC__)
TEST_F(TreeCatTest, WithTheHandlerMadeFreedSmallChunksWaitInNoFastBin)
{
  // The fixture made the handler, which turned glibc's fast bins off: small
  // chunks freed beyond the per-thread cache merge at once instead of
  // waiting, unmerged, in a fast bin.  (Other threads' arenas may hold what
  // they freed before: only the growth counts.)
  const size_t sizes[] = {16, 40, 72, 100, 120};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const size_t before = mallinfo2().fsmblks;
    std::vector<void *> chunks;
    for (int i = 0; i < 64; ++i)
      chunks.push_back(std::malloc(size));
    for (void *chunk : chunks)
      std::free(chunk);
    EXPECT_EQ(mallinfo2().fsmblks, before);
  }
}
#endif

TEST_F(TreeCatTest, DestroyingTheHandlerLeavesEveryRecordWithoutAnItem)
{
  Add("Places/France/Paris");
  Add("dir||Locations/tmp/photos");
  Idle();
  ASSERT_TRUE(Consistent());
  m_panel->PopEventHandler(false);
  delete m_treeCat;
  m_treeCat = nullptr;
  EXPECT_EQ(m_tree->GetChildrenCount(m_tree->GetRootItem()), 0u);
  for (MyCategory *category : m_kivora->m_categories)
    EXPECT_FALSE(category->GetId().IsOk()) << category->GetPath();
}

} // namespace
