// The category tree's context menu, built for a selection and inspected
// without popping it up: a table of selection kinds (a normal category, a
// folder location, a CD database, the "Locations" root, "Lost", several,
// mixed, none) against the items present, enabled and checked, and the
// selection a right click leaves.
#include "treecat_fixture.h"

#include <map>
#include <memory>

#include <wx/menu.h>

#include "support/translation.h"

namespace {

using kivora::test::TreeCatTest;

// The menu's commands in the order they stand, with their labels.
// The identifiers are read when the tests run: they are allocated during
// static initialisation, in an order across files that nothing fixes.
struct Item {
  const long *idOf;
  const char *label;
  long id() const { return *idOf; }
};
const Item kItems[] = {
    {&MyTreeCat::ID_ADDPHOTOS, "Add selected &photos"},
    {&MyTreeCat::ID_REMOVEPHOTOS, "Re&move selected photos"},
    {&MyTreeCat::ID_FILTER, "&Filter"},
    {&MyTreeCat::ID_EXCLUDE, "E&xclude"},
    {&MyTreeCat::ID_NEWSUBCATEGORY, "&New subcategory"},
    {&MyTreeCat::ID_MOVEUP, "Move &up\tAlt+Up"},
    {&MyTreeCat::ID_MOVEDOWN, "Move &down\tAlt+Dn"},
    {&MyTreeCat::ID_SORTCHILDREN, "&Sort children"},
    {&MyTreeCat::ID_DELETECATEGORY, "&Delete category"},
    {&MyTreeCat::ID_FINDFOLDERS, "Find folders &with photos"},
    {&MyTreeCat::ID_ADDFOLDER, "&Add folder"},
    {&MyTreeCat::ID_REMOVEFOLDER, "Re&move folder"},
    {&MyTreeCat::ID_NEWROOT, "New &root category"},
};

class TreeCatMenuTest : public TreeCatTest {
 protected:
  // The state of every command of kItems in `menu`, in kItems' order, as
  // letters: '-' absent, 'd' disabled, 'e' enabled, 'c' checked (enabled).
  static std::string States(wxMenu &menu)
  {
    std::string states;
    for (const Item &item : kItems) {
      wxMenuItem *found = menu.FindItem(item.id());
      if (!found) {
        states += '-';
        continue;
      }
      // GTK keeps the text after a tab only when it names a key it knows:
      // "Alt+Up" stays, "Alt+Dn" goes.
      EXPECT_EQ(found->GetItemLabel().BeforeFirst('\t'), wxString(item.label).BeforeFirst('\t'));
      if (found->IsCheckable() && found->IsChecked())
        states += found->IsEnabled() ? 'c' : 'C';
      else
        states += found->IsEnabled() ? 'e' : 'd';
    }
    return states;
  }

  // The commands in the order the menu holds them, separators as "|".
  static std::string Order(wxMenu &menu)
  {
    std::string order;
    for (wxMenuItem *item : menu.GetMenuItems()) {
      if (item->IsSeparator()) {
        order += '|';
        continue;
      }
      for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i)
        if (kItems[i].id() == item->GetId())
          order += static_cast<char>('a' + i);
    }
    // A title may bring a separator of its own at the top.
    while (!order.empty() && order[0] == '|')
      order.erase(0, 1);
    return order;
  }
};

TEST_F(TreeCatMenuTest, ItemsFollowTheKindsAndNumberOfTheSelectedCategories)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *rome = Add("Places/Rome");
  MyCategory *oslo = Add("Places/Oslo");
  MyCategory *shown = Add("Shown");
  shown->m_flags |= CAT_FILTER;
  MyCategory *excluded = Add("Excluded");
  excluded->m_flags |= CAT_EXCLUDE;
  MyCategory *root = Add("dirs||Locations"); // built in, before any location
  MyCategory *folder = Add("dir||Locations/tmp/photos");
  MyCategory *cd = Add("cds||Locations/CDs/DISC#1A2B3C4D");
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(lost, nullptr);
  MyKivoraItem *photo = AddPhoto("a.jpg");
  Idle();
  ASSERT_TRUE(Consistent());

  // Letters in kItems' order: add photos, remove photos, filter, exclude,
  // new subcategory, up, down, sort, delete, find folders, add folder,
  // remove folder, new root.
  const struct {
    const char *what;
    std::vector<MyCategory *> selection;
    bool photos;
    bool finding;
    const char *title;
    const char *states;
  } rows[] = {
      {"normal, photos selected", {paris}, true, false, "Category Paris", "eeeeeeeee---e"},
      {"normal, no photo selected", {paris}, false, false, "Category Paris", "ddeeeeeee---e"},
      {"normal during a find", {paris}, true, true, "Category Paris", "eeeeeddde---e"},
      {"folder location", {folder}, true, false, "Category photos", "--ee-----eeee"},
      {"CD database", {cd}, true, false, "Category DISC#1A2B3C4D", "--ee-----ddee"},
      {"Locations root", {root}, true, false, "Category Locations", "--ee-----eede"},
      {"Lost", {lost}, true, false, "Category Lost", "--eedeeed---e"},
      {"several normal", {paris, rome, oslo}, true, false, "Category <multiple> [3]", "eeeeddddd---e"},
      {"mixed normal and location", {paris, folder}, true, false, "Category <multiple> [2]", "--ee-----ddde"},
      {"shown", {shown}, false, false, "Category Shown", "ddceeeeee---e"},
      {"excluded", {excluded}, false, false, "Category Excluded", "ddeceeeee---e"},
      {"shown and excluded", {shown, excluded}, false, false, "Category <multiple> [2]", "ddeeddddd---e"},
      {"shown and neither", {shown, paris}, false, false, "Category <multiple> [2]", "ddceddddd---e"},
      {"nothing", {}, true, false, "Category <none>", "eeeeddddd---e"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    m_tree->UnselectAll();
    for (MyCategory *category : row.selection)
      m_tree->SelectItem(category->GetId(), true);
    m_kivora->m_selectedPhotos.Empty();
    if (row.photos)
      m_kivora->m_selectedPhotos.Add(photo);
    m_treeCat->m_findText = row.finding ? "x" : "";
    std::unique_ptr<wxMenu> menu(m_treeCat->MakeContextMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetTitle(), row.title);
    EXPECT_EQ(States(*menu), row.states);
  }
  m_treeCat->m_findText.clear();
  m_kivora->m_selectedPhotos.Empty();
}

// In German each letter of the menu leads to one item, whatever the menu
// holds for the selection.
TEST_F(TreeCatMenuTest, InGermanEachLetterLeadsToOneItem)
{
  kivora::test::InterfaceLanguage german(wxLANGUAGE_GERMAN, KIVORA_PROGRAM_DIR);
  if (!german.Loaded())
    GTEST_SKIP() << "the system has no German locale";
  MyCategory *paris = Add("Places/Paris");
  MyCategory *root = Add("dirs||Locations");
  MyCategory *folder = Add("dir||Locations/tmp/photos");
  MyCategory *cd = Add("cds||Locations/CDs/DISC#1A2B3C4D");
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(lost, nullptr);
  m_kivora->m_selectedPhotos.Add(AddPhoto("a.jpg"));
  Idle();
  const struct {
    const char *what;
    std::vector<MyCategory *> selection;
  } rows[] = {
      {"normal", {paris}},      {"folder location", {folder}}, {"CD database", {cd}},
      {"Locations root", {root}}, {"Lost", {lost}},             {"normal and location", {paris, folder}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    m_tree->UnselectAll();
    for (MyCategory *category : row.selection)
      m_tree->SelectItem(category->GetId(), true);
    std::unique_ptr<wxMenu> menu(m_treeCat->MakeContextMenu());
    EXPECT_EQ(kivora::test::MnemonicClashes(*menu), "");
  }
  m_kivora->m_selectedPhotos.Empty();
  ASSERT_TRUE(Consistent());
}

TEST_F(TreeCatMenuTest, GroupsStandInTheirOrderBetweenSeparators)
{
  MyCategory *paris = Add("Places/Paris");
  MyCategory *folder = Add("dir||Locations/tmp/photos");
  Idle();
  Select({paris});
  std::unique_ptr<wxMenu> menu(m_treeCat->MakeContextMenu());
  EXPECT_EQ(Order(*menu), "ab|cd|efghi|m");
  Select({folder});
  menu.reset(m_treeCat->MakeContextMenu());
  EXPECT_EQ(Order(*menu), "cd|jkl|m");
  // The two check items are check items; the rest are plain.
  for (const Item &item : kItems) {
    if (wxMenuItem *found = menu->FindItem(item.id())) {
      EXPECT_EQ(found->IsCheckable(), item.id() == MyTreeCat::ID_FILTER || item.id() == MyTreeCat::ID_EXCLUDE);
    }
  }
}

TEST_F(TreeCatMenuTest, ARightClickOnAnUnselectedItemSelectsItAloneAndOnASelectedOneKeepsTheSelection)
{
  MyCategory *a = Add("A");
  MyCategory *b = Add("B");
  MyCategory *c = Add("C");
  MyCategory *d = Add("D");
  Idle();
  Select({a, b, c});
  m_treeCat->SelectForContextMenu(d->GetId());
  wxArrayTreeItemIds selected;
  ASSERT_EQ(m_tree->GetSelections(selected), 1u);
  EXPECT_EQ(selected[0], d->GetId());
  std::unique_ptr<wxMenu> menu(m_treeCat->MakeContextMenu());
  EXPECT_EQ(menu->GetTitle(), "Category D");
  Idle();
  EXPECT_EQ(m_kivora->m_selectedCategories, std::vector<MyCategory *>{d});

  Select({a, b, c});
  m_treeCat->SelectForContextMenu(b->GetId());
  EXPECT_EQ(m_tree->GetSelections(selected), 3u);
  menu.reset(m_treeCat->MakeContextMenu());
  EXPECT_EQ(menu->GetTitle(), "Category <multiple> [3]");
  Idle();
  ASSERT_TRUE(Consistent());
}

// The title is the first item the menu shows, and the toolkit reads a '&'
// in it as a mnemonic's mark and a tab as the start of a shortcut's text:
// what it shows must be the category's name as written.
TEST_F(TreeCatMenuTest, TheTitleShowsTheNameAsWritten)
{
  const struct {
    const char *key;
    const char *shown; // the title item's text as the menu draws it
  } rows[] = {
      {"||R&D", "Category R&D"},
      {"||Tom & Jerry", "Category Tom & Jerry"},
      {"||A && B", "Category A && B"},
      {"||Tab\tCtrl+Q", "Category Tab Ctrl+Q"},
      {"||Plain", "Category Plain"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.key);
    MyCategory *category = Add(row.key);
    ASSERT_NE(category, nullptr);
    Idle();
    Select({category});
    std::unique_ptr<wxMenu> menu(m_treeCat->MakeContextMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->GetMenuItems().empty());
    const wxMenuItem *title = menu->GetMenuItems().GetFirst()->GetData();
    EXPECT_EQ(title->GetItemLabelText(), row.shown);
    EXPECT_EQ(title->GetAccel(), nullptr) << "no shortcut made of a name";
    ASSERT_TRUE(Consistent());
  }
}

} // namespace
