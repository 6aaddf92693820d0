// The category tree's quick find on a real tree control under X, over a real
// catalogue, typed into the real find box: the narrowed tree (locations and
// listed categories always there, matches with their ancestors), the first
// ten matches highlighted and the first selected, later synchronisations
// applying the same rule, the full tree coming back, and Enter.  The
// tree/list invariant is checked after every step.
#include "treecat_fixture.h"

#include <clocale>
#include <map>
#include <memory>
#include <string>

#include <wx/filename.h>

#include "support/pictures.h"

namespace {

using kivora::test::TreeCatTest;

class TreeFindTest : public TreeCatTest {
 protected:
  // Whether `category` has an item, highlighted or not.
  bool Shown(MyCategory *category) { return category->GetId().IsOk(); }
  bool Highlighted(MyCategory *category)
  {
    return Shown(category) && m_tree->GetItemBackgroundColour(category->GetId()) == FindHighlight();
  }
  bool Selected(MyCategory *category) { return Shown(category) && m_tree->IsSelected(category->GetId()); }
  bool Expanded(MyCategory *category) { return Shown(category) && m_tree->IsExpanded(category->GetId()); }

  // The records of the selected items, top down.
  std::vector<MyCategory *> SelectedRecords()
  {
    wxArrayTreeItemIds selected;
    m_tree->GetSelections(selected);
    std::vector<MyCategory *> records;
    for (const wxTreeItemId item : selected)
      records.push_back(static_cast<MyCategory *>(m_tree->GetItemData(item)));
    return records;
  }

  // Every item that is not highlighted shows its record's style; the
  // highlighted ones differ from it in the background alone.
  ::testing::AssertionResult ItemsInStyleOrHighlighted()
  {
    wxString problems;
    for (MyCategory *category : m_kivora->m_categories) {
      if (!Shown(category))
        continue;
      const wxTreeItemId item = category->GetId();
      const CategoryStyle &style = m_kivora->m_styles[TreeCatStyle(category->m_flags)];
      if (m_tree->GetItemText(item) != TreeCatLabel(*category))
        problems << "'" << m_tree->GetItemText(item) << "' should read '" << TreeCatLabel(*category) << "'\n";
      if (m_tree->GetItemTextColour(item) != style.m_foreground || m_tree->IsBold(item) != style.m_bold)
        problems << category->GetPath() << " is not in its style\n";
      const wxColour background = m_tree->GetItemBackgroundColour(item);
      if (background != style.m_background && background != FindHighlight())
        problems << category->GetPath() << " has a background of neither its style nor the find\n";
    }
    if (problems.empty())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.utf8_string();
  }

  // The narrowed tree: the items form a part of the list in its order, each
  // below its parent's item, each in its style or highlighted.
  bool Narrowed()
  {
    const bool ok = Consistent(false);
    const auto styled = ItemsInStyleOrHighlighted();
    EXPECT_TRUE(styled);
    return ok && styled;
  }
};

TEST_F(TreeFindTest, TypingParShowsTheMatchesWithTheirAncestorsAndSelectsTheFirst)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *rome = Add("Places/Rome");
  MyCategory *parents = Add("People/Parents");
  MyCategory *ann = Add("People/Ann");
  MyCategory *silent = Add("Films/Silent");
  MyCategory *talkie = Add("Films/Talkie");
  MyCategory *photos = Add("dir||Locations/tmp/photos");
  MyCategory *lyon = Add("Places/France/Lyon");
  ASSERT_TRUE(paris && rome && parents && ann && silent && talkie && photos && lyon);
  silent->m_flags |= CAT_EXCLUDE;
  MyCategory *places = paris->m_parent, *people = parents->m_parent, *films = silent->m_parent;
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  m_tree->SelectItem(rome->GetId());

  // Typed with capitals: the find ignores case.
  ASSERT_TRUE(kivora::test::TypeInto(m_qfind, "PAR"));
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_treeCat->m_findText == "par"; }));
  EXPECT_EQ(m_qfind->GetValue(), "PAR");
  ASSERT_TRUE(Narrowed());

  const struct {
    const char *what;
    MyCategory *category;
    bool shown, highlighted, selected;
  } rows[] = {
      {"Paris, the first match", paris, true, true, true},
      {"Parents, the second match", parents, true, true, false},
      {"Places, ancestor of a match", places, true, false, false},
      {"People, ancestor of a match", people, true, false, false},
      {"Rome, no match", rome, false, false, false},
      {"Ann, no match", ann, false, false, false},
      {"Lyon and France, no match", lyon, false, false, false},
      {"Silent, excluded", silent, true, false, false},
      {"Films, ancestor of an excluded category", films, true, false, false},
      {"Talkie, no match", talkie, false, false, false},
      {"a location", photos, true, false, false},
      {"the root of the locations", photos->m_parent, true, false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Shown(row.category), row.shown);
    EXPECT_EQ(Highlighted(row.category), row.highlighted);
    EXPECT_EQ(Selected(row.category), row.selected);
  }
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{paris});
  // Both matches were made visible: their ancestors are open.
  EXPECT_TRUE(Expanded(places));
  EXPECT_TRUE(Expanded(people));
  EXPECT_TRUE(Expanded(films)); // listed: made visible too
  kivora::test::SaveScreenshot(m_frame, "treecat_find_par");

  // The idle pass applies the same rule and takes the selection.
  Idle();
  ASSERT_TRUE(Narrowed());
  EXPECT_TRUE(Highlighted(paris));
  EXPECT_TRUE(Highlighted(parents));
  EXPECT_EQ(m_kivora->m_selectedCategories, std::vector<MyCategory *>{paris});
}

TEST_F(TreeFindTest, OfTwelveMatchesOnlyTheFirstTenInTheListsOrderAreHighlighted)
{
  std::vector<MyCategory *> matches;
  for (int i = 1; i <= 12; ++i) {
    // Alternately under two parents, so the list's order is not the names'.
    matches.push_back(Add(wxString::Format("%s/Spark %02d", i % 2 ? "Odd" : "Even", i)));
    ASSERT_NE(matches.back(), nullptr);
  }
  MyCategory *listed = matches[11];
  listed->m_flags |= CAT_FILTER;
  Idle();
  ASSERT_TRUE(Consistent());

  m_treeCat->SetFindText("park");
  ASSERT_TRUE(Narrowed());
  // The list's order: the Odd matches first (their parent came first).
  std::vector<MyCategory *> order;
  for (MyCategory *category : m_kivora->m_categories)
    if (category->m_name.Lower().Contains("park"))
      order.push_back(category);
  ASSERT_EQ(order.size(), 12u);
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]->GetPath().utf8_string());
    EXPECT_TRUE(Shown(order[i]));
    EXPECT_EQ(Highlighted(order[i]), i < 10);
    EXPECT_EQ(Selected(order[i]), i == 0);
  }
  // The eleventh and twelfth keep their style's background.
  EXPECT_EQ(m_tree->GetItemBackgroundColour(order[11]->GetId()),
            m_kivora->m_styles[TreeCatStyle(order[11]->m_flags)].m_background);

  // A new match at idle time appears; the first ten are highlighted again
  // and the first is selected again, the user's selection aside.
  m_tree->UnselectAll();
  MyCategory *late = Add("Aardvark park");
  ASSERT_NE(late, nullptr);
  Idle();
  ASSERT_TRUE(Narrowed());
  EXPECT_TRUE(Shown(late));
  EXPECT_FALSE(Highlighted(late)); // thirteenth in the list's order
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(Highlighted(order[i]), i < 10) << order[i]->GetPath();
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{order[0]});

  // Relabelling at a filter change gives every item its style back.
  m_kivora->ApplyFilter();
  Idle();
  for (MyCategory *category : order)
    EXPECT_FALSE(Highlighted(category)) << category->GetPath();
  ASSERT_TRUE(Narrowed());
}

TEST_F(TreeFindTest, TheSelectedFirstMatchEndsInViewWhenTheOthersLieFarBelow)
{
  MyCategory *first = Add("Places/Paris");
  // Sixty listed categories (always shown) between the first match and the
  // next nine, more lines than the window has.
  for (int i = 0; i < 60; ++i) {
    MyCategory *listed = Add(wxString::Format("Filler/f%02d", i));
    ASSERT_NE(listed, nullptr);
    listed->m_flags |= CAT_EXCLUDE;
  }
  for (int i = 0; i < 9; ++i)
    ASSERT_NE(Add(wxString::Format("Later/Part %d", i)), nullptr);
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));

  ASSERT_TRUE(kivora::test::TypeInto(m_qfind, "par"));
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_treeCat->m_findText == "par"; }));
  ASSERT_TRUE(Narrowed());
  kivora::test::PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Selected(first));
  EXPECT_TRUE(Highlighted(Find("Later/Part 8")));
  EXPECT_TRUE(Expanded(Find("Later")));
  wxRect rect;
  ASSERT_TRUE(m_tree->GetBoundingRect(first->GetId(), rect, true));
  const wxRect client(m_tree->GetClientSize());
  EXPECT_TRUE(client.Contains(rect.GetTopLeft()) && client.Contains(rect.GetBottomRight()))
      << "first match at " << rect.y << ", client height " << client.height;
  kivora::test::SaveScreenshot(m_frame, "treecat_find_first_in_view");
}

TEST_F(TreeFindTest, AMatchingLocationIsShownButNotHighlightedNorSelected)
{
  MyCategory *parking = Add("dir||Locations/tmp/parking");
  MyCategory *other = Add("dir||Locations/tmp/other");
  MyCategory *spare = Add("Places/Spare");
  MyCategory *rome = Add("Places/Rome");
  ASSERT_TRUE(parking && other && spare && rome);
  Idle();
  ASSERT_TRUE(Consistent());

  const struct {
    const char *text;
    std::vector<MyCategory *> highlighted;
  } rows[] = {
      {"par", {spare}},  // "Spare" holds it, "parking" is a location
      {"park", {}},      // only the location
      {"xyz", {}},       // nothing at all
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.text);
    m_treeCat->SetFindText(row.text);
    ASSERT_TRUE(Narrowed());
    EXPECT_TRUE(Shown(parking));
    EXPECT_TRUE(Shown(other));
    EXPECT_FALSE(Highlighted(parking));
    EXPECT_FALSE(Selected(parking));
    EXPECT_FALSE(Shown(rome));
    std::vector<MyCategory *> highlighted;
    for (MyCategory *category : m_kivora->m_categories)
      if (Highlighted(category))
        highlighted.push_back(category);
    EXPECT_EQ(highlighted, row.highlighted);
    EXPECT_EQ(SelectedRecords(), row.highlighted);
  }
}

TEST_F(TreeFindTest, DeletingTheTextGivesBackTheFullTreeWithOnlyListedBranchesOpen)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *parents = Add("People/Parents");
  MyCategory *silent = Add("Films/Old/Silent");
  MyCategory *shown = Add("Events/Party/Late");
  ASSERT_TRUE(paris && parents && silent && shown);
  silent->m_flags |= CAT_EXCLUDE;
  shown->m_flags |= CAT_FILTER;
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));

  ASSERT_TRUE(kivora::test::TypeInto(m_qfind, "par"));
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_treeCat->m_findText == "par"; }));
  ASSERT_TRUE(Narrowed());
  EXPECT_TRUE(Expanded(paris->m_parent));
  // Each backspace narrows again, the last one gives back the full tree.
  const char *texts[] = {"pa", "p", ""};
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    kivora::test::PressKey(WXK_BACK);
    ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_treeCat->m_findText == text; }));
    if (*text) {
      ASSERT_TRUE(Narrowed());
    }
  }
  EXPECT_TRUE(Consistent()); // every item, in the list's order and style
  for (MyCategory *category : m_kivora->m_categories)
    EXPECT_FALSE(Highlighted(category)) << category->GetPath();
  const std::map<wxString, bool> open = {
      {"Places", false}, {"People", false}, {"Films", true},  {"Films/Old", true},
      {"Events", true},  {"Events/Party", true},
  };
  for (const auto &[key, expanded] : open)
    EXPECT_EQ(Expanded(Find(key)), expanded) << key;
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeFindTest, EnterInAnEmptyBoxDoesNothing)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *rome = Add("Places/Rome");
  ASSERT_TRUE(paris && rome);
  rome->m_flags |= CAT_FILTER;
  m_kivora->ApplyFilter();
  Idle();
  ASSERT_TRUE(Consistent());
  m_tree->SelectItem(paris->GetId());
  Idle();
  int closeAll = 0;
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent &) { ++closeAll; }, MyFrameIds::ID_CLOSEALL);
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  const int filterBefore = m_kivora->m_filterVersion;
  const wxTreeItemId parisItem = paris->GetId();

  m_qfind->SetFocus();
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return wxWindow::FindFocus() == m_qfind; }));
  kivora::test::PressKey(WXK_RETURN);
  kivora::test::PumpFor(std::chrono::milliseconds(200));

  EXPECT_EQ(closeAll, 0);
  EXPECT_EQ(m_kivora->m_filterVersion, filterBefore);
  EXPECT_TRUE(rome->m_flags & CAT_FILTER);
  EXPECT_FALSE(paris->m_flags & CAT_FILTER);
  EXPECT_FALSE(m_kivora->m_filterModified);
  EXPECT_EQ(paris->GetId(), parisItem); // the items were not made again
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{paris});
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeFindTest, EnterAfterAFindShowsTheFirstMatchClosesThePagesAndEndsTheFind)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *parents = Add("People/Parents");
  MyCategory *rome = Add("Places/Rome");
  ASSERT_TRUE(paris && parents && rome);
  rome->m_flags |= CAT_FILTER;
  MyKivoraItem *inParis = AddPhoto("paris.jpg");
  MyKivoraItem *inRome = AddPhoto("rome.jpg");
  m_kivora->AssignCategory(paris, inParis, true);
  m_kivora->AssignCategory(rome, inRome, true);
  m_kivora->ApplyFilter();
  Idle();
  ASSERT_TRUE(Consistent());
  int closeAll = 0;
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent &) { ++closeAll; }, MyFrameIds::ID_CLOSEALL);
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));

  ASSERT_TRUE(kivora::test::TypeInto(m_qfind, "par"));
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_treeCat->m_findText == "par"; }));
  ASSERT_TRUE(Narrowed());
  kivora::test::PressKey(WXK_RETURN);
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return closeAll > 0; }));

  EXPECT_EQ(closeAll, 1);
  EXPECT_TRUE(paris->m_flags & CAT_FILTER);
  EXPECT_FALSE(parents->m_flags & CAT_FILTER);
  EXPECT_FALSE(rome->m_flags & CAT_FILTER);
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 1u);
  EXPECT_EQ(m_kivora->m_shownPhotos[0], inParis);
  EXPECT_TRUE(m_qfind->IsEmpty());
  EXPECT_TRUE(m_treeCat->m_findText.empty());
  EXPECT_EQ(m_treeCat->m_filterVersion, m_kivora->m_filterVersion);
  // The full tree again, the shown category's branch open.
  EXPECT_TRUE(Consistent());
  EXPECT_TRUE(Expanded(paris->m_parent));
  EXPECT_FALSE(Expanded(parents->m_parent));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeFindTest, ANameMatchesWhenItHoldsTheTextAnywhereWithoutRegardToCase)
{
  const struct {
    const char *name;
    bool matches;
  } rows[] = {
      {"Paris", true},  {"SPARE", true}, {"xPaR", true}, {"par", true},   {"pa", false},
      {"Rap", false},   {"p a r", false}, {"ppar", true}, {"papar", true}, {"Pa r", false},
  };
  for (const auto &row : rows)
    ASSERT_NE(Add(wxString("Names/") + row.name), nullptr) << row.name;
  Idle();
  m_treeCat->SetFindText("pAR");
  ASSERT_TRUE(Narrowed());
  for (const auto &row : rows)
    EXPECT_EQ(Shown(Find(wxString("Names/") + row.name)), row.matches) << row.name;
}

TEST_F(TreeFindTest, KeysTypedBeforeTheNextIdleEventCostOneRebuild)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *parents = Add("People/Parents");
  MyCategory *pat = Add("People/Pat");
  ASSERT_TRUE(paris && parents && pat);
  Idle();
  ASSERT_TRUE(Consistent());
  const wxTreeItemId before = paris->GetId();
  // Counted past the test's end too (the tree dies in TearDown).
  auto deletions = std::make_shared<int>(0);
  m_tree->Bind(wxEVT_TREE_DELETE_ITEM, [deletions](wxTreeEvent &event) {
    ++*deletions;
    event.Skip();
  });
  const int &deleted = *deletions;

  // Three text events with no idle event between them, as keys queued
  // while the tree is busy arrive: nothing is rebuilt yet.
  for (const char *text : {"p", "pa", "par"})
    m_qfind->SetValue(text);
  EXPECT_TRUE(m_treeCat->m_findText.empty());
  EXPECT_EQ(paris->GetId(), before);
  EXPECT_EQ(deleted, 0);
  Idle();
  EXPECT_EQ(m_treeCat->m_findText, "par");
  EXPECT_EQ(deleted, 5); // the five items, once
  ASSERT_TRUE(Narrowed());
  EXPECT_TRUE(Highlighted(paris));
  EXPECT_FALSE(Shown(pat));

  // Enter right after a key, before any idle event: the find of the last
  // text is made first, and its first match is shown.
  m_qfind->SetValue("pare");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, MyFrameIds::ID_TEXTCTRLQFIND);
  enter.SetEventObject(m_qfind);
  m_qfind->GetEventHandler()->ProcessEvent(enter);
  EXPECT_FALSE(paris->m_flags & CAT_FILTER);
  EXPECT_TRUE(parents->m_flags & CAT_FILTER);
  EXPECT_TRUE(m_qfind->IsEmpty());
  EXPECT_TRUE(m_treeCat->m_findText.empty());
  EXPECT_TRUE(Consistent());
  kivora::test::PumpFor(std::chrono::milliseconds(50)); // the posted close
}

TEST_F(TreeFindTest, AFindThatMatchesNothingLeavesOnlyLocationsAndListedCategories)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *excluded = Add("Films/Old");
  MyCategory *location = Add("dir||Locations/tmp/photos");
  ASSERT_TRUE(paris && excluded && location);
  excluded->m_flags |= CAT_EXCLUDE;
  Idle();
  m_tree->SelectItem(paris->GetId());
  m_treeCat->SetFindText("nothing like it");
  ASSERT_TRUE(Narrowed());
  EXPECT_FALSE(Shown(paris));
  EXPECT_FALSE(Shown(paris->m_parent));
  EXPECT_TRUE(Shown(excluded));
  EXPECT_TRUE(Shown(location));
  EXPECT_TRUE(SelectedRecords().empty());
  Idle();
  EXPECT_TRUE(m_kivora->m_selectedCategories.empty());
  m_treeCat->SetFindText(wxString());
  EXPECT_TRUE(Consistent());
}

// The tree under a locale whose character type knows more than ASCII, as
// the program runs once its interface language is set (the toolkit's locale
// sets every category); the test's process starts in "C".  Set before the
// catalogue is made, so that every comparison of the run folds alike.
class TreeFindLocaleTest : public TreeFindTest {
 protected:
  void SetUp() override
  {
    if (const char *old = setlocale(LC_CTYPE, nullptr))
      m_oldCtype = old;
    if (!setlocale(LC_CTYPE, "C.UTF-8") && !setlocale(LC_CTYPE, "C.utf8") && !setlocale(LC_CTYPE, "en_US.UTF-8"))
      GTEST_SKIP() << "no UTF-8 locale on this system";
    m_localeSet = true;
    TreeFindTest::SetUp();
  }
  void TearDown() override
  {
    if (!m_localeSet)
      return;
    TreeFindTest::TearDown();
    setlocale(LC_CTYPE, m_oldCtype.c_str());
  }

  // The find box given `text` (UTF-8) as the user's typing gives it, and the
  // idle event that follows; the matches, highlighted, in the list's order.
  std::vector<wxString> MatchesOf(const char *text)
  {
    m_qfind->SetValue(wxString::FromUTF8(text));
    Idle();
    EXPECT_TRUE(Narrowed());
    std::vector<wxString> names;
    for (MyCategory *category : m_kivora->m_categories)
      if (Highlighted(category))
        names.push_back(category->m_name);
    return names;
  }

 private:
  std::string m_oldCtype = "C";
  bool m_localeSet = false;
};

TEST_F(TreeFindLocaleTest, ANameMatchesAsEachOfItsCharactersLowerCased)
{
  for (const char *key : {"Places/Über", "Places/München", "Places/Straße", "Places/İzmir", "Places/Işık",
                          "Places/ÉCOLE", "People/über mich", "People/Ann"})
    ASSERT_NE(Add(wxString::FromUTF8(key)), nullptr) << key;
  Idle();
  ASSERT_TRUE(Consistent());
  const auto names = [](std::initializer_list<const char *> list) {
    std::vector<wxString> result;
    for (const char *name : list)
      result.push_back(wxString::FromUTF8(name));
    return result;
  };
  const struct {
    const char *text;
    std::vector<wxString> matches;
  } rows[] = {
      {"ü", names({"Über", "München", "über mich"})},
      {"Ü", names({"Über", "München", "über mich"})},
      {"ÜBER", names({"Über", "über mich"})},
      {"ß", names({"Straße"})},
      {"ẞ", names({"Straße"})}, // the capital sharp s lower-cases to ß
      {"STRASSE", names({})},   // one character for one: ß is not "ss"
      {"é", names({"ÉCOLE"})},
      {"École", names({"ÉCOLE"})},
      {"İZMİR", names({"İzmir"})}, // the dotted capital I lower-cases to i
      {"i", names({"İzmir", "Işık", "über mich"})},
      {"ı", names({"Işık"})}, // the dotless i is a letter of its own
      {"ann", names({"Ann"})},
      {"Zürich", names({})},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(MatchesOf(row.text), row.matches);
  }
  EXPECT_EQ(MatchesOf("Ü").size(), 3u);
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  kivora::test::SaveScreenshot(m_frame, "treecat_find_umlaut");
  m_qfind->SetValue(wxString());
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(TreeFindTest, AFindTextIsPlainTextNotAPattern)
{
  for (const char *key : {"Signs/a*b", "Signs/axb", "Signs/a.b", "Signs/a?b", "Signs/[ab]", "Signs/100%",
                          "Signs/%s and %d", "Signs/C:\\Photos", "Signs/(x)+y", "Signs/^start$", "Signs/plain"})
    ASSERT_NE(Add(wxString::FromUTF8(key)), nullptr) << key;
  Idle();
  ASSERT_TRUE(Consistent());
  const struct {
    const char *text;
    std::vector<const char *> matches;
  } rows[] = {
      {"*", {"a*b"}},
      {"a*b", {"a*b"}},
      {".", {"a.b"}},
      {"a.b", {"a.b"}},
      {"?", {"a?b"}},
      {"[ab]", {"[ab]"}},
      {"%", {"100%", "%s and %d"}},
      {"%s", {"%s and %d"}},
      {"\\", {"C:\\Photos"}},
      {"(x)+", {"(x)+y"}},
      {"^", {"^start$"}},
      {"$", {"^start$"}},
      {" ", {"%s and %d"}},
      {".*", {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.text);
    m_qfind->SetValue(wxString::FromUTF8(row.text));
    Idle();
    ASSERT_TRUE(Narrowed());
    std::vector<std::string> highlighted;
    for (MyCategory *category : m_kivora->m_categories)
      if (Highlighted(category))
        highlighted.push_back(category->m_name.utf8_string());
    EXPECT_EQ(highlighted, std::vector<std::string>(row.matches.begin(), row.matches.end()));
    EXPECT_EQ(m_treeCat->m_findText, wxString::FromUTF8(row.text).Lower());
  }
  m_qfind->SetValue(wxString());
  Idle();
  EXPECT_TRUE(Consistent());
}

// Keys typed while the grid's idle steps load a folder whose database brings
// categories that match: each tree idle event after a step narrows the tree
// with what the catalogue holds by then, and Enter shows the photos of the
// first match in the list's order.
TEST_F(TreeFindTest, TypingWhileAFolderLoadsFindsTheCategoriesItBrings)
{
  MyCategory *rome = Add("Places/Rome");
  ASSERT_NE(rome, nullptr);
  ASSERT_NE(Add("dirs||Locations"), nullptr);
  const kivora::test::TempDir disk;
  const wxString folder = disk.File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/_kivora_", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
    ASSERT_TRUE(kivora::test::NoiseImage(8, 8, 1).SaveFile(folder + "/" + name, wxBITMAP_TYPE_JPEG));
  const auto record = [](const std::string &name, const std::string &key) {
    return "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n" + key +
           "\r\n</categories>\r\n<comment>\r\n\r\n</comment>\r\n</file>\r\n";
  };
  // "Places/Parma" joins Places, before the locations in the list; the new
  // top category "Aparte" comes last.
  const std::string database =
      record("a.jpg", "||Places/Parma") + record("b.jpg", "||Aparte") + record("c.jpg", "||Places/Rome");
  ASSERT_TRUE(kivora::test::WriteBytes(folder + "/_kivora_/_kivora_.ini", database));
  MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(folder));
  ASSERT_NE(location, nullptr);
  ASSERT_FALSE(m_kivora->m_folderQueue.empty());
  Idle();
  ASSERT_TRUE(Consistent());

  // One key, then a step of the catalogue's work, and so on: the tree sees
  // the text and the catalogue's changes in whatever order they come.
  int step = 0;
  for (const char *text : {"p", "pa", "par"}) {
    m_qfind->SetValue(text);
    m_kivora->DoIdleWork();
    Idle();
    ASSERT_TRUE(Narrowed()) << "after step " << ++step;
  }
  for (int n = 0; n < 1000 && m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT; ++n) {
    Idle();
    ASSERT_TRUE(Narrowed());
  }
  Idle();
  ASSERT_TRUE(Narrowed());
  MyCategory *parma = Find("Places/Parma"), *aparte = Find("Aparte");
  ASSERT_TRUE(parma && aparte);
  EXPECT_TRUE(Highlighted(parma));
  EXPECT_TRUE(Highlighted(aparte));
  EXPECT_FALSE(Shown(rome));
  EXPECT_TRUE(Shown(location));
  EXPECT_EQ(SelectedRecords(), std::vector<MyCategory *>{parma}) << "the first match of the list";

  int closeAll = 0;
  m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent &) { ++closeAll; }, MyFrameIds::ID_CLOSEALL);
  wxCommandEvent enter(wxEVT_TEXT_ENTER, MyFrameIds::ID_TEXTCTRLQFIND);
  enter.SetEventObject(m_qfind);
  m_qfind->GetEventHandler()->ProcessEvent(enter);
  kivora::test::PumpFor(std::chrono::milliseconds(50)); // the posted close
  EXPECT_EQ(closeAll, 1);
  EXPECT_TRUE(parma->m_flags & CAT_FILTER);
  EXPECT_FALSE(aparte->m_flags & CAT_FILTER);
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 1u);
  EXPECT_EQ(m_kivora->m_shownPhotos[0]->m_name, "a.jpg");
  EXPECT_TRUE(m_treeCat->m_findText.empty());
  Idle();
  EXPECT_TRUE(Consistent());
}

} // namespace
