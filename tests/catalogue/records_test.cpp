// Category keys (parser and writer), record paths, the two orders, caption
// templates and the folder <-> category path mapping.
#include "support.h"

#include <clocale>
#include <memory>
#include <string>

#include "catalogue/records.h"

namespace {

struct KeyCase {
  const char *key;
  uint32_t flags;
  const char *path; // parent path
  const char *name;
  const char *keyWithPrefix; // GetKey(true)
};

const KeyCase kKeys[] = {
    {"=dirs||Locations", CAT_SYSTEM | CAT_LOCATIONS, "", "Locations", "=dirs||Locations"},
    {"dirs||Orte", CAT_SYSTEM | CAT_LOCATIONS, "", "Locations", "=dirs||Locations"},
    {"=%dir||Orte/C:/Photos", CAT_SORTED | CAT_SYSTEM | CAT_FOLDER, "Locations/C:", "Photos",
     "=%dir||Locations/C:/Photos"},
    {"=%dir||Locations/home/u/Photos", CAT_SORTED | CAT_SYSTEM | CAT_FOLDER, "Locations/home/u", "Photos",
     "=%dir||Locations/home/u/Photos"},
    {"dir||Orte", CAT_SYSTEM | CAT_FOLDER, "", "Locations", "=dir||Locations"},
    {"dir||Orte/x", CAT_SYSTEM | CAT_FOLDER, "Locations", "x", "=dir||Locations/x"},
    {"=cds||Locations/CDs/HOLIDAY#1A2B3C4D", CAT_SYSTEM | CAT_FOLDER | CAT_CD, "Locations/CDs",
     "HOLIDAY#1A2B3C4D", "=cds||Locations/CDs/HOLIDAY#1A2B3C4D"},
    {"lost||Verloren", 0x31000800u, "", "Lost", "=lost||Lost"},
    {"new||Neu", 0x32000800u, "", "New", "=new||New"},
    {"MODIFIED||x", 0x34000800u, "", "Modified", "=modified||Modified"},
    {"comments||", 0x38000800u, "", "Comments", "=comments||Comments"},
    {"auto||Camera/Canon", CAT_SYSTEM | CAT_AUTO, "Camera", "Canon", "=auto||Camera/Canon"},
    {"+||Places/Paris", CAT_FILTER, "Places", "Paris", "+||Places/Paris"},
    {"-%||People", CAT_EXCLUDE | CAT_SORTED, "", "People", "-%||People"},
    {"=%||Date", CAT_SORTED, "", "Date", "=%||Date"},
    {"*||Places", 0, "", "Places", "=||Places"},
    {"photo||Films", 0, "", "Films", "=||Films"},
    // Without the separator the whole key is the kind part and the path part.
    {"Places/Paris", 0, "Places", "Paris", "=||Places/Paris"},
    // The parser follows its algorithm: the prefix is taken from the kind part,
    // which is the whole key here, so "+Places/Paris" keeps the "+" in its
    // parent path ("+Places") while setting CAT_FILTER.
    {"+Places/Paris", CAT_FILTER, "+Places", "Paris", "+||+Places/Paris"},
    {"||//A", 0, "", "A", "=||A"},
    {"||/", 0, "", "", "=||"},
    {"+-||x", CAT_FILTER, "", "x", "+||x"}, // only one prefix is taken
};

TEST(CategoryKey, ParsesAndWritesEveryKindAndPrefix)
{
  for (const KeyCase &c : kKeys) {
    SCOPED_TRACE(c.key);
    MyCategory category(wxString::FromUTF8(c.key), nullptr);
    EXPECT_EQ(category.m_flags, c.flags);
    EXPECT_EQ(category.m_path, wxString::FromUTF8(c.path));
    EXPECT_EQ(category.m_name, wxString::FromUTF8(c.name));
    EXPECT_EQ(category.GetKey(true), wxString::FromUTF8(c.keyWithPrefix));
    EXPECT_EQ(category.m_icon, -1);
    EXPECT_EQ(category.m_count + category.m_subCount + category.m_selectionCount, 0);
    EXPECT_EQ(category.m_link, nullptr);
  }
}

TEST(CategoryKey, WithoutPrefixAndParent)
{
  MyCategory parent("||Places", nullptr);
  MyCategory child("+%||Places/Paris", &parent);
  EXPECT_EQ(child.m_parent, &parent);
  EXPECT_EQ(child.GetKey(false), "%||Places/Paris");
  MyCategory modified("modified||x", nullptr);
  EXPECT_EQ(modified.GetKey(false), "modified||Modified");
}

TEST(CategoryPaths, FolderOfLocations)
{
  struct {
    const char *key;
    const char *folder;
  } cases[] = {
      {"dirs||Locations", ""},
      {"dir||Orte", ""},
      {"dir||Locations/home/u/Photos", "/home/u/Photos"},
      {"dir||Locations/tmp", "/tmp"},
      {"cds||Locations/CDs/HOLIDAY#1A2B3C4D", "CDs/HOLIDAY#1A2B3C4D"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MyCategory(c.key, nullptr).GetFolderPath(), wxString(c.folder));
  }
  MyCategory folder("dir||Locations/home/u", nullptr);
  wxString sibling = "Other";
  EXPECT_EQ(folder.GetPath(&sibling), "Locations/home/Other");
  EXPECT_EQ(folder.GetFolderPath(&sibling), "/home/Other");
}

TEST(CategoryPaths, FolderRoundTripsThroughKey)
{
  for (const char *folder : {"/home/u/Photos", "/a", "/media/u/CD 1/x y"}) {
    SCOPED_TRACE(folder);
    wxString key = "dir||Locations/" + FolderToCategoryPath(wxString::FromUTF8(folder));
    MyCategory category(key, nullptr);
    EXPECT_EQ(category.GetFolderPath(), wxString::FromUTF8(folder));
    EXPECT_EQ(MyCategory(category.GetKey(false), nullptr).GetFolderPath(), wxString::FromUTF8(folder));
  }
  EXPECT_EQ(FolderToCategoryPath("CDs/X#1"), "CDs/X#1");
  EXPECT_EQ(CategoryPathToFolder("CDs/X#1", true), "CDs/X#1");
  EXPECT_EQ(CategoryPathToFolder("home/u", false), "/home/u");
}

TEST(ItemPaths, FolderAndOtherName)
{
  MyKivoraItem item("/home/u", "a.jpg");
  EXPECT_EQ(item.GetPath(), "/home/u/a.jpg");
  wxString other = "b.jpg";
  EXPECT_EQ(item.GetFilePath(&other), "/home/u/b.jpg");
  MyKivoraItem bare("", "a.jpg");
  EXPECT_EQ(bare.GetPath(), "a.jpg");
  EXPECT_EQ(item.m_flags, 0u);
  EXPECT_EQ(item.m_thumbnail, nullptr);
  EXPECT_EQ(item.m_fileTime.GetValue(), 0);
  EXPECT_EQ(item.m_thumbTime.GetValue(), 0);
}

TEST(Orders, ByNameThenFolderWithoutCaseThenWithCase)
{
  MyKivoraItem a("/x", "A.jpg"), b("/y", "a.JPG"), c("/a", "b.jpg"), d("/X", "a.jpg"), e("/x", "A.jpg");
  EXPECT_LT(CompareItemsByName(&a, &b), 0);
  EXPECT_GT(CompareItemsByName(&c, &a), 0);
  EXPECT_GT(CompareItemsByNameReverse(&a, &b), 0);
  // Case breaks only the ties: two files whose paths differ in case alone
  // are two records, and only the same path compares equal.
  EXPECT_LT(CompareItemsByName(&a, &d), 0);
  EXPECT_GT(CompareItemsByName(&d, &a), 0);
  EXPECT_LT(CompareItemsByName(&d, &b), 0);
  EXPECT_EQ(CompareItemsByName(&a, &e), 0);
  MyCategory p("||B/a", nullptr), q("||A/b", nullptr), r("||b/A", nullptr);
  EXPECT_LT(CompareCategoriesByName(&p, &q), 0);
  EXPECT_EQ(CompareCategoriesByName(&p, &r), 0);
}

// The case-blind compare gives the sign of wxString::CmpNoCase on every pair
// of a table (both ways round): case alone, starts of one another, NUL
// characters inside, letters beyond ASCII whose folding differs from their
// upper-case forms, characters beyond the basic plane and lone surrogates,
// in the C locale and in a UTF-8 one.
TEST(Orders, CaseBlindCompareHasTheSignOfTheToolkits)
{
  const std::wstring texts[] = {
      L"", L"a", L"A", L"b", L"B", L"ab", L"aB", L"Ab", L"abc", L"IMG_0001.jpg", L"img_0001.JPG",
      L"IMG_0002.jpg", L"/tmp/x/f001", L"/tmp/X/f001", L"/tmp/x/f010", std::wstring(L"a\0b", 3),
      std::wstring(L"a\0B", 3), std::wstring(L"a\0", 2), std::wstring(L"\0", 1), L"_", L"[", L"`", L"{",
      L"\u00c4pfel", L"\u00e4pfel", L"\u00dfe", L"sse", L"\u03a3\u03c3", L"\u03c3\u03c2", L"\u0130", L"i",
      L"\u0131", L"I", L"\U0001F600", L"\U0001F601", std::wstring(1, static_cast<wchar_t>(0xD800)),
      std::wstring(1, static_cast<wchar_t>(0xDFFF)), L"\u00ff", L"\u0178",
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const char *locale : {"C", "C.UTF-8"}) {
    const std::string previous = setlocale(LC_CTYPE, nullptr);
    if (!setlocale(LC_CTYPE, locale))
      continue;
    for (const std::wstring &x : texts)
      for (const std::wstring &y : texts) {
        const wxString a(x.data(), x.size()), b(y.data(), y.size());
        EXPECT_EQ(sign(CompareNoCase(a, b)), sign(a.CmpNoCase(b)))
            << locale << " " << a.utf8_str() << " / " << b.utf8_str();
      }
    setlocale(LC_CTYPE, previous.c_str());
  }
}

struct CaptionCase {
  const char *pattern;
  std::vector<const char *> categories; // full paths, given in this order
  const char *expected;
};

TEST(Caption, ExpandsFieldsAgainstParentPaths)
{
  const CaptionCase cases[] = {
      {"%Places/%", {"Places/France/Paris", "Places/Italy/Rome"}, "Paris, Rome"},
      {"%Places/%", {"Places/Paris"}, ""},
      {"%Films%", {"Films/A", "Films/B"}, ", "},
      {"%Films%", {"Films/2003/Holiday"}, "2003"},
      {"%Films%", {"Films/a/b/c"}, "b"},
      {"no fields", {"Places/France/Paris"}, "no fields"},
      {"%%", {}, "img_0001.jpg"},
      {"[%%]", {}, "[img_0001.jpg]"},
      {"a%%b", {}, "aimg_0001.jpgb"},
      {"%Places/% %Films%", {"Places/France/Paris", "Films/2003/Holiday"}, "Paris 2003"},
      {"x%Places/", {"Places/France/Paris"}, "xParis"}, // unclosed field runs to the end
      {"%places/%", {"Places/France/Paris"}, ""},       // case-sensitive
      {"%%%", {}, "img_0001.jpg"},
  };
  for (const CaptionCase &c : cases) {
    SCOPED_TRACE(c.pattern);
    MyKivoraItem item("/p", "IMG_0001.JPG");
    std::vector<std::unique_ptr<MyCategory>> owned;
    for (const char *path : c.categories) {
      owned.push_back(std::make_unique<MyCategory>(wxString("||") + path, nullptr));
      item.m_categories.push_back(owned.back().get());
    }
    EXPECT_EQ(item.ExpandCaption(c.pattern), wxString::FromUTF8(c.expected));
  }
}

} // namespace
