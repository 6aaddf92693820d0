// The category tree operations of the catalogue: finding and creating
// categories from keys (parents, automatic flags, the pre-order place, the
// subfolder scan of folder locations), the special categories, giving and
// taking categories with the filing under "Modified", subtree flags, paths
// and renames, removing categories with their photos, and finding photos.
// The catalogue's invariants are checked after every step.
#include "catalogue_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <wx/evtloop.h>
#include <wx/filename.h>

#include "catalogue/renames.h"
#include "catalogue/watch.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::TempDir;
using Paths = std::vector<std::string>;

constexpr uint32_t kSpecialLost = CAT_SPECIAL | CAT_SYSTEM | CAT_LOST | CAT_AUTO;

// The position of `category` in the list of `kivora` (its size when absent).
int IndexIn(const MyKivora &kivora, const MyCategory *category)
{
  const auto at = std::find(kivora.m_categories.begin(), kivora.m_categories.end(), category);
  return static_cast<int>(at - kivora.m_categories.begin());
}
constexpr uint32_t kSpecialModified = CAT_SPECIAL | CAT_SYSTEM | CAT_MODIFIED | CAT_AUTO;

// ---------------------------------------------------------------------------
// FindOrAddCategory without folders: one catalogue, the rows in order.

struct FindCase {
  const char *key;
  const char *found; // full path of the category given, null for -1
  uint32_t flags;    // its flags afterwards
  int created;       // growth of m_dataVersion
};

const FindCase kFindRows[] = {
    {"dirs||Locations", "Locations", CAT_SYSTEM | CAT_LOCATIONS, 1},
    {"", nullptr, 0, 0},
    {"/", nullptr, 0, 0},
    {"dir||", nullptr, 0, 0},
    {"||", nullptr, 0, 0},
    // Parents first, each by its own call.
    {"||Places/Paris", "Places/Paris", 0, 2},
    // Case, one trailing slash and the kind take no part in the lookup.
    {"||places/PARIS/", "Places/Paris", 0, 0},
    {"-%photo||Places/Paris", "Places/Paris", 0, 0},
    // The parent key keeps the prefix: a missing parent is made with it.
    {"+||Films/Rome", "Films/Rome", CAT_FILTER, 2},
    // Without the separator the whole key is the path part, and the kind.
    {"Places/Lyon", "Places/Lyon", 0, 1},
    // The parser keeps the whole key as the path part, "+" included: a top
    // category "+Places" is made, with CAT_FILTER like its child.
    {"+Places/Nice", "+Places/Nice", CAT_FILTER, 2},
    // A plain category read from a file becomes automatic again through an
    // "auto" key, with its ancestors up to the first automatic one.
    {"=%||Date/2003", "Date/2003", CAT_SORTED, 2},
    {"||Date/2003", "Date/2003", CAT_SORTED, 0},
    {"%auto||Date/2003", "Date/2003", CAT_SORTED | CAT_SYSTEM | CAT_AUTO, 2},
    {"auto||Date/2003/05", "Date/2003/05", CAT_SYSTEM | CAT_AUTO, 1},
    {"=||Camera/Canon", "Camera/Canon", 0, 2},
    {"auto||Camera", "Camera", CAT_SYSTEM | CAT_AUTO, 1},
    {"+auto||Camera/Canon", "Camera/Canon", CAT_SYSTEM | CAT_AUTO, 1}, // stops at Camera
    {"AUTO||Camera/Canon", "Camera/Canon", CAT_SYSTEM | CAT_AUTO, 0},
    // Two trailing slashes leave an empty name below the parent.
    {"||Tags//", "Tags/", 0, 2},
    // All leading slashes of the parent path go.
    {"||//Top", "Top", 0, 1},
    // A '/' in the kind part of a malformed key makes no parent.
    {"a/b||c", "c", 0, 1},
    // Folder locations whose folders do not exist are made, not queued.
    {"dir||Locations/no-such-folder-kivora/x", "Locations/no-such-folder-kivora/x", CAT_SYSTEM | CAT_FOLDER, 2},
};

TEST_F(CatalogueTest, FindOrAddCategoryRows)
{
  for (const FindCase &row : kFindRows) {
    SCOPED_TRACE(row.key);
    const int before = kivora.m_dataVersion;
    const unsigned renames = CategoryRenames();
    const size_t categories = kivora.m_categories.size();
    const int index = kivora.FindOrAddCategory(row.key, false, nullptr);
    if (!row.found) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0);
      const MyCategory *category = kivora.m_sortedCategories[index];
      EXPECT_EQ(category->GetPath(), wxString::FromUTF8(row.found));
      EXPECT_EQ(category->m_flags, row.flags);
    }
    EXPECT_EQ(kivora.m_dataVersion - before, row.created);
    EXPECT_LE(kivora.m_categories.size() - categories, size_t(row.created));
    EXPECT_EQ(CategoryRenames(), renames) << "making a category renames none";
    EXPECT_TRUE(kivora.m_folderQueue.empty());
    EXPECT_FALSE(kivora.m_filterModified);
    EXPECT_FALSE(kivora.m_dataModified);
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
  // Parents made through a prefixed key carry the prefix.
  EXPECT_EQ(Find("||Films")->m_flags, CAT_FILTER);
  EXPECT_EQ(Find("||Date")->m_flags, CAT_SORTED | CAT_SYSTEM | CAT_AUTO);
}

TEST_F(CatalogueTest, NewChildrenGoAfterTheirParentsSubtree)
{
  for (const char *key : {"||A", "||B", "||A/x", "||B/y", "||A/x/deep", "||A/z", "||C", "||B/y/w", "||A/x/deep/er"}) {
    Add(key);
    ASSERT_TRUE(CatalogueIsConsistent(kivora)) << key;
  }
  EXPECT_EQ(PreOrder(), (Paths{"A", "A/x", "A/x/deep", "A/x/deep/er", "A/z", "B", "B/y", "B/y/w", "C"}));
}

TEST_F(CatalogueTest, ManyChildrenOfAnEarlyParentKeepThePreOrder)
{
  // Children of an early parent interleaved with later top categories: the
  // insertion point is searched, not taken from the end.
  Add("||First");
  for (int i = 0; i < 300; ++i) {
    Add(wxString::Format("||Top%03d", i));
    Add(wxString::Format("||First/c%03d", i));
    Add(wxString::Format("||Top%03d/d", i / 2));
  }
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  const Paths order = PreOrder();
  EXPECT_EQ(order[0], "First");
  EXPECT_EQ(order[1], "First/c000");
  EXPECT_EQ(order[300], "First/c299");
  EXPECT_EQ(order[301], "Top000");
  EXPECT_EQ(order[302], "Top000/d");
}

// FindItem finds exactly one file; FindRecordOfFile, for a database's record
// of a file, falls back to the one name of the folder that differs in case
// alone.  m_photos: 0 /p/a/img_1.jpg, 1 /p/a/img_2.JPG, 2 /p/b/IMG_2.jpg,
// 3 /p/t/X.jpg, 4 /p/t/x.jpg (twins), 5 /p/c/zzz.jpg.
TEST_F(CatalogueTest, FindItemFindsTheExactFileAndARecordFallsBackToCase)
{
  AddPhoto("/p/b", "IMG_2.jpg");
  AddPhoto("/p/a", "img_2.JPG");
  AddPhoto("/p/a", "img_1.jpg");
  AddPhoto("/p/c", "zzz.jpg");
  AddPhoto("/p/t", "x.jpg");
  AddPhoto("/p/t", "X.jpg");
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  const struct {
    const char *folder, *name;
    int item, record;
  } rows[] = {
      {"/p/a", "img_1.jpg", 0, 0},  {"/p/a", "IMG_1.JPG", -1, 0},  {"/P/A", "img_1.jpg", -1, -1},
      {"/p/a", "img_2.JPG", 1, 1},  {"/p/a", "img_2.jpg", -1, 1},  {"/p/b", "img_2.jpg", -1, 2},
      {"/p/t", "X.jpg", 3, 3},      {"/p/t", "x.jpg", 4, 4},       {"/p/t", "x.JPG", -1, -1},
      {"/p/c", "ZZZ.jpg", -1, 5},   {"/p/a", "zzz.jpg", -1, -1},   {"/p/b", "img_1.jpg", -1, -1},
      {"", "", -1, -1},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(kivora.FindItem(row.folder, row.name), row.item) << row.folder << " " << row.name;
    EXPECT_EQ(kivora.FindRecordOfFile(row.folder, row.name), row.record) << row.folder << " " << row.name;
  }
}

// ---------------------------------------------------------------------------
// Folder locations and the subfolder scan, on a tree made by the test.

class FolderScanTest : public CatalogueTest {
 protected:
  void SetUp() override
  {
    m_root = m_tree.Path();
    Dir("a");
    File("a/x.JPG");
    Dir("b/c");
    File("b/c/y.jpeg");                   // b holds no picture itself
    Link("../..", "b/c/up");              // a loop back to the root
    Dir("d");
    File("d/readme.txt");
    Dir("_KIVORA_");
    File("_KIVORA_/t.jpg");               // the catalogue's own folder
    Dir("e/_kivora_");
    File("e/_kivora_/t.jpg");             // skipped below the top too
    Link(".", "loop");                    // a link to a folder is never followed
    Dir("f");
    Link("../a/x.JPG", "f/link.jpg");     // a link to a picture file counts
    Dir("g");
    Link("../a", "g/pictures");           // a link to a folder of pictures does not
    Dir(".hidden");
    File(".hidden/z.jpg");
    Dir("h|bad");
    File("h|bad/p.jpg");                  // cannot stand in a key
  }

  void Dir(const std::string &relative)
  {
    ASSERT_TRUE(wxFileName::Mkdir(m_root + "/" + relative, 0755, wxPATH_MKDIR_FULL)) << relative;
  }
  void File(const std::string &relative)
  {
    ASSERT_TRUE(kivora::test::WriteBytes(m_root + "/" + wxString::FromUTF8(relative),
                                         "not really a picture"));
  }
  void Link(const std::string &target, const std::string &relative)
  {
    ASSERT_EQ(symlink(target.c_str(), (std::string(m_root.utf8_str()) + "/" + relative).c_str()), 0) << relative;
  }

  // The key of the test's tree, or of a folder below it.
  wxString Key(const wxString &below = wxString()) const
  {
    return "dir||Locations/" + FolderToCategoryPath(below.empty() ? m_root : m_root + "/" + below);
  }
  // The path of a category below the root as text relative to the root.
  std::string Relative(const MyCategory *category) const
  {
    const wxString prefix = "Locations/" + FolderToCategoryPath(m_root);
    const wxString path = category->GetPath();
    if (path == prefix)
      return ".";
    if (!path.StartsWith(prefix + "/"))
      return "";
    return std::string(path.substr(prefix.length() + 1).utf8_str());
  }
  // The categories below the root in pre-order, relative to it.
  Paths Below() const
  {
    Paths paths;
    for (const MyCategory *category : kivora.m_categories) {
      const std::string relative = Relative(category);
      if (!relative.empty() && relative != ".")
        paths.push_back(relative);
    }
    return paths;
  }
  Paths Queue() const
  {
    Paths paths;
    for (const MyCategory *category : kivora.m_folderQueue)
      paths.push_back(std::string(category->GetPath().utf8_str()));
    return paths;
  }

  TempDir m_tree;
  wxString m_root;
};

TEST_F(FolderScanTest, ScanMakesLocationsForSubfoldersWithPictures)
{
  Add("dirs||Locations");
  const int before = kivora.m_dataVersion;
  const int index = kivora.FindOrAddCategory(Key(), true, nullptr);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  // The present index of the scanned category, though later ones moved it.
  EXPECT_EQ(Relative(kivora.m_sortedCategories[index]), ".");
  EXPECT_EQ(Below(), (Paths{".hidden", "a", "b", "b/c", "f"}));

  // Every new folder location whose folder exists is queued once: the
  // parents of the root (their folders exist too) and the subfolders.
  const wxString rootPath = "Locations/" + FolderToCategoryPath(m_root);
  const std::string root(rootPath.utf8_str());
  Paths expected;
  for (wxString up = rootPath.BeforeLast('/'); up.Contains("/"); up = up.BeforeLast('/'))
    expected.insert(expected.begin(), std::string(up.utf8_str()));
  for (const char *below : {"", "/.hidden", "/a", "/b", "/b/c", "/f"})
    expected.push_back(root + below);
  EXPECT_EQ(Queue(), expected);
  // Locations existed; each other category is one step.
  EXPECT_EQ(kivora.m_dataVersion - before, int(expected.size()));
  for (const MyCategory *category : kivora.m_folderQueue)
    EXPECT_EQ(category->m_flags, CAT_SYSTEM | CAT_FOLDER) << category->GetPath().utf8_str();

  // Found again: nothing is made or queued twice.
  const int again = kivora.m_dataVersion;
  EXPECT_GE(kivora.FindOrAddCategory(Key(), true, nullptr), 0);
  EXPECT_EQ(kivora.m_dataVersion, again);
  EXPECT_EQ(Queue(), expected);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(FolderScanTest, WithoutScanOnlyTheFolderIsQueued)
{
  EXPECT_GE(kivora.FindOrAddCategory(Key("a"), false, nullptr), 0);
  EXPECT_TRUE(Below().size() == 1 && Below()[0] == "a");
  ASSERT_FALSE(kivora.m_folderQueue.empty());
  EXPECT_EQ(Relative(kivora.m_folderQueue.back()), "a");
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(FolderScanTest, PictureExtensionsComeFromTheSettings)
{
  Dir("p");
  File("p/shot.PNG");
  Config().Write("Default/ImageExt", "png");
  EXPECT_GE(kivora.FindOrAddCategory(Key(), true, nullptr), 0);
  EXPECT_EQ(Below(), (Paths{"p"}));
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// The setting as the Options dialog stores it, as typed: blanks around an
// entry do not hide its folders, and an empty entry makes no folder of
// files without an extension a picture folder.
TEST_F(FolderScanTest, PictureExtensionsAsTypedFindTheirFolders)
{
  struct Case {
    const char *setting;
    Paths below; // below the case's own folder
  };
  const Case cases[] = {
      {"jpg; png", {"j", "p"}},
      {" PNG ", {"p"}},
      {"*.png; .JPG", {"j", "p"}},
      {"png;;", {"p"}},
      {";;", {}},
      {" ; ", {}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting);
    // Each case scans a folder of its own: j holds a JPEG, p a PNG, n only
    // files without an extension (or an empty one).
    const std::string top = "case" + std::to_string(n++);
    for (const char *sub : {"/j", "/p", "/n"})
      Dir(top + sub);
    File(top + "/j/x.jpg");
    File(top + "/p/shot.png");
    File(top + "/n/README");
    File(top + "/n/notes.");
    Config().Write("Default/ImageExt", c.setting);
    EXPECT_GE(kivora.FindOrAddCategory(Key(top), true, nullptr), 0);
    Paths below;
    for (const std::string &path : Below())
      if (path.rfind(top + "/", 0) == 0)
        below.push_back(path.substr(top.size() + 1));
    EXPECT_EQ(below, c.below);
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
}

TEST_F(FolderScanTest, ScanWithLinkMirrorsSubfoldersUnderTheCdDatabase)
{
  Add("dirs||Locations");
  ASSERT_TRUE(wxFileName::Mkdir(Program().File("CDs/DISK#0000ABCD"), 0755, wxPATH_MKDIR_FULL));
  MyCategory *cd = Add("cds||Locations/CDs/DISK#0000ABCD");
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->m_flags, CAT_SYSTEM | CAT_FOLDER | CAT_CD);
  // The database folder is relative to the program folder and was found.
  EXPECT_NE(std::find(kivora.m_folderQueue.begin(), kivora.m_folderQueue.end(), cd), kivora.m_folderQueue.end());

  ASSERT_GE(kivora.FindOrAddCategory(Key(), true, cd), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  MyCategory *root = Find(Key());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_flags, CAT_SYSTEM | CAT_FOLDER | CAT_READONLY);
  EXPECT_EQ(root->m_link, cd);
  // The root's parent is tied to the database's parent.
  EXPECT_EQ(root->m_parent->m_link, cd->m_parent);
  for (const char *below : {"a", "b", "b/c", "f", ".hidden"}) {
    SCOPED_TRACE(below);
    MyCategory *folder = Find(Key(below));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->m_flags & CAT_READONLY);
    ASSERT_NE(folder->m_link, nullptr);
    EXPECT_EQ(folder->m_link->GetPath(), cd->GetPath() + "/" + below);
    EXPECT_EQ(folder->m_link->m_flags, CAT_SYSTEM | CAT_FOLDER | CAT_CD);
  }
  EXPECT_EQ(Find(Key("b/c"))->m_link->m_parent, Find(Key("b"))->m_link);
}

TEST_F(FolderScanTest, MissingFolderIsMadeButNeitherQueuedNorScanned)
{
  const wxString key = Key("no-such-folder");
  EXPECT_GE(kivora.FindOrAddCategory(key, true, nullptr), 0);
  ASSERT_NE(Find(key), nullptr);
  for (const MyCategory *category : kivora.m_folderQueue)
    EXPECT_NE(category, Find(key));
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// Special categories.

TEST_F(CatalogueTest, SpecialCategoryEntersTheTreeOnFirstUse)
{
  const int before = kivora.m_dataVersion;
  MyCategory *modified = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  ASSERT_NE(modified, nullptr);
  EXPECT_TRUE(kivora.IsSpecialInTree(SPECIAL_MODIFIED));
  EXPECT_EQ(modified->m_flags, kSpecialModified);
  EXPECT_EQ(modified->GetPath(), "Modified");
  EXPECT_EQ(kivora.m_categories.size(), 1u);
  EXPECT_EQ(kivora.m_dataVersion - before, 1);
  // Later uses give the same category and change nothing.
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_MODIFIED), modified);
  EXPECT_EQ(kivora.m_dataVersion - before, 1);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, PlainCategoryBearingTheSpecialNameBecomesTheSpecialOne)
{
  MyCategory *lost = Add("||Lost");
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_LOST), lost);
  EXPECT_EQ(lost->m_flags, kSpecialLost);
  EXPECT_EQ(kivora.m_categories.size(), 1u);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, AutomaticSlotFindsAPlainCategoryAndMakesItAutomatic)
{
  MyCategory *date = Add("=%||Date");
  kivora.SetSpecialDetached(SPECIAL_DATE, MyKivora::MakeSpecialCategory(SPECIAL_DATE));
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_DATE), date);
  EXPECT_EQ(date->m_flags, CAT_SORTED | CAT_SYSTEM | CAT_AUTO);

  // File/Type is made with its parent, both automatic.
  kivora.SetSpecialDetached(SPECIAL_FILE_TYPE, MyKivora::MakeSpecialCategory(SPECIAL_FILE_TYPE));
  MyCategory *type = kivora.GetSpecialCategory(SPECIAL_FILE_TYPE);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetPath(), "File/Type");
  EXPECT_EQ(type->m_parent->m_flags & CAT_AUTO, CAT_AUTO);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, EmptyAndExifSlotsAndBadSlotNumbersStayOutOfTheTree)
{
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_DATE), nullptr);
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_EXIF), nullptr);
  EXPECT_EQ(kivora.GetSpecialCategory(-1), nullptr);
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_COUNT), nullptr);
  MyCategory *exif = MyKivora::MakeSpecialCategory(SPECIAL_EXIF);
  kivora.SetSpecialDetached(SPECIAL_EXIF, exif);
  EXPECT_EQ(kivora.GetSpecialCategory(SPECIAL_EXIF), exif);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_EXIF));
  EXPECT_TRUE(kivora.m_categories.empty());
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// Giving and taking categories; the filing under "Modified".

struct ModifiedCase {
  const char *kind;
  const char *key;
  bool assignFiles;   // giving it (not quietly) files the photo under Modified
  bool unassignFiles; // taking it away does
};

const ModifiedCase kModifiedRows[] = {
    {"plain", "||Places/Paris", true, true},
    {"automatic", "auto||Camera/Canon", true, true},
    {"locations root", "dirs||Locations", true, true},
    {"folder location", "dir||Locations/media/photos", false, false},
    {"CD database", "cds||Locations/CDs/DISK#1", true, false},
    {"Lost", "lost||Lost", false, false},
    {"New", "new||New", false, false},
    {"Comments", "comments||Comments", true, false},
};

TEST_F(CatalogueTest, ModifiedFilingByKindAssignOrUnassignAndQuiet)
{
  for (const ModifiedCase &row : kModifiedRows) {
    for (const bool unassign : {false, true}) {
      for (const bool quiet : {false, true}) {
        if (unassign && quiet)
          continue; // taking away has no quiet form
        SCOPED_TRACE(std::string(row.kind) + (unassign ? " unassign" : " assign") + (quiet ? " quiet" : ""));
        MyKivora fresh;
        MyCategory *modified = fresh.GetSpecialCategory(SPECIAL_MODIFIED);
        const int index = fresh.FindOrAddCategory(row.key, false, nullptr);
        ASSERT_GE(index, 0);
        MyCategory *category = fresh.m_sortedCategories[index];
        auto *photo = new MyKivoraItem("/p", "a.jpg");
        fresh.m_photos.Add(photo);
        if (unassign)
          fresh.AssignCategory(category, photo, true);
        const int before = fresh.m_dataVersion;

        const bool files = unassign ? row.unassignFiles : row.assignFiles && !quiet;
        if (unassign)
          EXPECT_EQ(fresh.UnassignCategory(category, photo), 0);
        else
          EXPECT_EQ(fresh.AssignCategory(category, photo, quiet), -1);
        EXPECT_EQ(Holds(photo, modified), files);
        EXPECT_EQ(modified->m_count, files ? 1 : 0);
        EXPECT_EQ(fresh.m_dataModified, files);
        EXPECT_EQ(fresh.m_needsRelayout, files);
        EXPECT_EQ(fresh.m_dataVersion - before, files ? 2 : 1);
        EXPECT_EQ(Holds(photo, category), !unassign);
        ASSERT_TRUE(CatalogueIsConsistent(fresh));
      }
    }
  }
}

TEST_F(CatalogueTest, PhotoAlreadyModifiedSetsNoFlagAgain)
{
  MyCategory *paris = Add("||Places/Paris");
  MyCategory *rome = Add("||Places/Rome");
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");
  kivora.AssignCategory(paris, photo, false);
  EXPECT_TRUE(kivora.m_dataModified);
  kivora.m_dataModified = false;
  kivora.m_needsRelayout = false;
  const int before = kivora.m_dataVersion;
  kivora.AssignCategory(rome, photo, false);
  EXPECT_FALSE(kivora.m_dataModified);
  EXPECT_FALSE(kivora.m_needsRelayout);
  EXPECT_EQ(kivora.m_dataVersion - before, 1);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, AssignAndUnassignKeepCountsUpTheTree)
{
  MyCategory *places = Add("||Places");
  MyCategory *france = Add("||Places/France");
  MyCategory *paris = Add("||Places/France/Paris");
  MyKivoraItem *a = AddPhoto("/p", "a.jpg");
  MyKivoraItem *b = AddPhoto("/p", "b.jpg");
  const struct {
    const char *step;
    MyCategory *category;
    MyKivoraItem *photo;
    bool give;
    int result;
    int places, placesSub, franceSub, paris;
  } rows[] = {
      {"give a Paris", paris, a, true, -1, 0, 1, 1, 1},
      {"give a Paris again", paris, a, true, 0, 0, 1, 1, 1},
      {"give b France", france, b, true, -1, 0, 2, 1, 1},
      {"give a Places", places, a, true, -1, 1, 2, 1, 1},
      {"take b Paris (not held)", paris, b, false, -1, 1, 2, 1, 1},
      {"take a Paris", paris, a, false, 0, 1, 1, 0, 0},
      {"take a Places", places, a, false, 0, 0, 1, 0, 0},
  };
  // Giving is quiet here; taking away files the photo under Modified, a top
  // category that counts nowhere below Places.
  for (const auto &row : rows) {
    SCOPED_TRACE(row.step);
    const int result = row.give ? kivora.AssignCategory(row.category, row.photo, true)
                                : kivora.UnassignCategory(row.category, row.photo);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(places->m_count, row.places);
    EXPECT_EQ(places->m_subCount, row.placesSub);
    EXPECT_EQ(paris->m_count, row.paris);
    EXPECT_EQ(france->m_subCount, row.franceSub);
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
}

TEST_F(CatalogueTest, EmptiedAutomaticCategoryBecomesPlain)
{
  MyCategory *month = Add("%auto||Date/2003/05");
  MyCategory *year = month->m_parent;
  MyCategory *user = Add("||Places/Paris");
  MyCategory *lost = kivora.GetSpecialCategory(SPECIAL_LOST);
  MyCategory *folder = Add("dir||Locations/media/p");
  MyKivoraItem *photo = AddPhoto("/media/p", "a.jpg", {month, user, lost, folder});
  ASSERT_TRUE(month->m_flags & CAT_AUTO);

  kivora.UnassignCategory(month, photo);
  EXPECT_EQ(month->m_flags & (CAT_SYSTEM | CAT_AUTO), 0u) << "emptied month";
  EXPECT_EQ(year->m_flags & (CAT_SYSTEM | CAT_AUTO), CAT_SYSTEM | CAT_AUTO) << "ancestors stay";
  kivora.UnassignCategory(user, photo);
  EXPECT_EQ(user->m_flags, 0u);
  kivora.UnassignCategory(lost, photo);
  EXPECT_EQ(lost->m_flags, kSpecialLost) << "special categories keep their flags";
  kivora.UnassignCategory(folder, photo);
  EXPECT_EQ(folder->m_flags, CAT_SYSTEM | CAT_FOLDER);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));

  // An automatic category with assignments below it is not empty.
  MyCategory *june = Add("%auto||Date/2004/06");
  MyCategory *y2004 = june->m_parent;
  kivora.AssignCategory(y2004, photo, true);
  kivora.AssignCategory(june, photo, true);
  kivora.UnassignCategory(y2004, photo);
  EXPECT_EQ(y2004->m_flags & CAT_AUTO, CAT_AUTO);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, CopyCategoriesGivesWhatTheTargetLacks)
{
  MyCategory *paris = Add("||Places/Paris");
  MyCategory *ann = Add("||People/Ann");
  MyCategory *bob = Add("||People/Bob");
  MyKivoraItem *source = AddPhoto("/p", "a.jpg", {paris, ann});
  MyKivoraItem *target = AddPhoto("/q", "a.jpg", {bob, ann});
  EXPECT_EQ(kivora.CopyCategories(source, target, true), 0);
  EXPECT_EQ(target->m_categories, (std::vector<MyCategory *>{bob, ann, paris}));
  EXPECT_FALSE(kivora.m_dataModified) << "quiet";
  EXPECT_EQ(kivora.CopyCategories(source, source, false), 0);
  EXPECT_EQ(source->m_categories, (std::vector<MyCategory *>{paris, ann}));
  ASSERT_TRUE(CatalogueIsConsistent(kivora));

  kivora.CopyCategories(target, source, false);
  EXPECT_TRUE(Holds(source, bob));
  EXPECT_TRUE(kivora.m_dataModified) << "not quiet";
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CatalogueTest, PutIntoCategoryLeavesOneCategoryBelowTheParent)
{
  MyCategory *size = Add("||File/Size");
  MyCategory *small = Add("||File/Size/Small");
  MyCategory *deep = Add("||File/Size/Large/Huge");
  MyCategory *medium = Add("||File/Size/Medium");
  MyCategory *other = Add("||File/Type/JPEG");
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg", {paris, small, other, deep});

  EXPECT_EQ(kivora.PutIntoCategory(size, medium, photo), -1);
  MyCategory *modified = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  EXPECT_EQ(photo->m_categories, (std::vector<MyCategory *>{paris, other, medium, modified}));
  // Already there: its index, and nothing else changes.
  EXPECT_EQ(kivora.PutIntoCategory(size, medium, photo), 2);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// Subtree flags.

class SubtreeTest : public CatalogueTest {
 protected:
  void SetUp() override
  {
    for (const char *key : {"||R", "||R/a", "||R/a/x", "||R/b", "||S"})
      Add(key);
    ASSERT_EQ(PreOrder(), (Paths{"R", "R/a", "R/a/x", "R/b", "S"}));
  }
  std::vector<uint32_t> Flags() const
  {
    std::vector<uint32_t> flags;
    for (const MyCategory *category : kivora.m_categories)
      flags.push_back(category->m_flags);
    return flags;
  }
};

TEST_F(SubtreeTest, SetSubtreeFlagsChangesTheSubtreeAndGivesItsEnd)
{
  EXPECT_EQ(kivora.SetSubtreeFlags(1, CAT_FILTER, 0), 3);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, CAT_FILTER, CAT_FILTER, 0, 0}));
  EXPECT_EQ(kivora.SetSubtreeFlags(0, CAT_EXCLUDE, CAT_FILTER), 4);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{CAT_EXCLUDE, CAT_EXCLUDE, CAT_EXCLUDE, CAT_EXCLUDE, 0}));
  EXPECT_EQ(kivora.SetSubtreeFlags(4, CAT_SORTED, 0), 5);
  EXPECT_EQ(kivora.SetSubtreeFlags(5, CAT_SORTED, 0), 5) << "out of range: nothing";
  EXPECT_EQ(kivora.SetSubtreeFlags(-1, CAT_SORTED, 0), -1);
  EXPECT_FALSE(kivora.m_filterModified);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(SubtreeTest, PropagateRisesWhileEveryChildCarriesTheChange)
{
  kivora.PropagateSubtreeFlags(2, CAT_FILTER, 0);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, CAT_FILTER, CAT_FILTER, 0, 0})) << "a's only child: a too";
  kivora.PropagateSubtreeFlags(3, CAT_FILTER, 0);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{CAT_FILTER, CAT_FILTER, CAT_FILTER, CAT_FILTER, 0}));

  // Clearing: b alone does not clear R, whose child a keeps the bit.
  kivora.PropagateSubtreeFlags(3, 0, CAT_FILTER);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{CAT_FILTER, CAT_FILTER, CAT_FILTER, 0, 0}));
  // Only direct children count: x keeps the bit, a loses it, R follows.
  kivora.m_categories[1]->m_flags = 0;
  kivora.PropagateSubtreeFlags(3, 0, CAT_FILTER);
  EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, 0, CAT_FILTER, 0, 0}));
  // Index 0 rises no further.
  kivora.PropagateSubtreeFlags(0, CAT_SORTED, 0);
  EXPECT_EQ(Flags()[4], 0u);
  EXPECT_EQ(kivora.PropagateSubtreeFlags(9, CAT_SORTED, 0), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(SubtreeTest, RenameCategoryMovesTheSubtreesPaths)
{
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg", {Find("||R/a/x")});
  const unsigned renames = CategoryRenames();
  const int index = kivora.RenameCategory(Find("||R"), "Q");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(CategoryRenames(), renames + 1) << "the renames are counted";
  EXPECT_EQ(PreOrder(), (Paths{"Q", "Q/a", "Q/a/x", "Q/b", "S"}));
  EXPECT_EQ(Find("||R"), nullptr);
  ASSERT_NE(Find("||Q/a/x"), nullptr);
  EXPECT_TRUE(Holds(photo, Find("||Q/a/x")));
  EXPECT_TRUE(kivora.m_filterModified);
  EXPECT_TRUE(kivora.m_dataModified);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));

  // A middle category; its sorted place changes with its name.
  EXPECT_EQ(kivora.RenameCategory(Find("||Q/a"), "zz"), 1);
  EXPECT_EQ(PreOrder(), (Paths{"Q", "Q/zz", "Q/zz/x", "Q/b", "S"}));
  EXPECT_EQ(CategoryRenames(), renames + 2);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(kivora.UpdateSubtreePaths(3), 4);
  EXPECT_EQ(kivora.UpdateSubtreePaths(0), 4);
}

// ---------------------------------------------------------------------------
// Removing categories.

TEST_F(CatalogueTest, RemovingAPlainSubtreeKeepsThePhotos)
{
  MyCategory *places = Add("||Places");
  MyCategory *paris = Add("||Places/France/Paris");
  MyCategory *rome = Add("||Places/Rome");
  MyCategory *ann = Add("||People/Ann");
  MyKivoraItem *a = AddPhoto("/p", "a.jpg", {paris, ann});
  MyKivoraItem *b = AddPhoto("/p", "b.jpg", {rome, places});
  kivora.m_selectedCategories = {paris, ann};
  const int before = kivora.m_dataVersion;

  EXPECT_EQ(kivora.RemoveCategory(places, true), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(PreOrder(), (Paths{"People", "People/Ann", "Modified"}));
  EXPECT_EQ(kivora.m_photos.GetCount(), 2u);
  MyCategory *modified = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  EXPECT_EQ(a->m_categories, (std::vector<MyCategory *>{ann, modified}));
  EXPECT_EQ(b->m_categories, (std::vector<MyCategory *>{modified}));
  EXPECT_EQ(kivora.m_selectedCategories, (std::vector<MyCategory *>{ann}));
  EXPECT_TRUE(kivora.m_filterModified);
  // Four categories removed, three unassignments, two photos into
  // Modified, and Modified made on the way.
  EXPECT_EQ(kivora.m_dataVersion - before, 4 + 3 + 2 + 1);
}

TEST_F(CatalogueTest, RemovingAFolderLocationRemovesItsFoldersAndPhotos)
{
  TempDir disk;
  ASSERT_TRUE(wxFileName::Mkdir(disk.File("sub"), 0755));
  const wxString rootKey = "dir||Locations/" + FolderToCategoryPath(disk.Path());
  MyCategory *root = Add(rootKey);
  MyCategory *sub = Add(rootKey + "/sub");
  MyCategory *ann = Add("||People/Ann");
  // The folder, sub and every folder above the folder (each exists, so
  // each is a queued location too).
  size_t above = 0;
  for (wxString up = wxPathOnly(disk.Path()); !up.empty() && up != "/"; up = wxPathOnly(up))
    ++above;
  ASSERT_EQ(kivora.m_folderQueue.size(), above + 2);
  ASSERT_TRUE(kivora::test::WriteBytes(disk.File("a.jpg"), ""));
  MyKivoraItem *inRoot = AddPhoto(disk.Path(), "a.jpg", {root, ann});
  AddPhoto(disk.Path() + "/sub", "b.jpg", {sub});
  MyKivoraItem *elsewhere = AddPhoto("/other", "c.jpg", {ann});
  kivora.m_shownPhotos.Add(inRoot);
  kivora.m_selectedPhotos.Add(inRoot);
  kivora.m_autoQueue.Add(inRoot);

  EXPECT_EQ(kivora.RemoveCategory(root, true), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(kivora.m_photos.GetCount(), 1u);
  EXPECT_EQ(kivora.m_photos[0], elsewhere);
  EXPECT_EQ(ann->m_count, 1);
  EXPECT_TRUE(kivora.m_shownPhotos.IsEmpty());
  EXPECT_TRUE(kivora.m_selectedPhotos.IsEmpty());
  EXPECT_TRUE(kivora.m_autoQueue.IsEmpty());
  EXPECT_EQ(Find(rootKey), nullptr);
  EXPECT_EQ(Find(rootKey + "/sub"), nullptr);
  for (const MyCategory *queued : kivora.m_folderQueue)
    EXPECT_FALSE(queued->GetPath().StartsWith("Locations/" + FolderToCategoryPath(disk.Path())));
  EXPECT_TRUE(wxFileName::FileExists(disk.File("a.jpg"))) << "files stay";
  EXPECT_TRUE(kivora.m_filterModified);
}

TEST_F(CatalogueTest, RemovingAWatchedFolderStopsWatchingIt)
{
  TempDir disk;
  ASSERT_TRUE(kivora::test::WriteBytes(disk.File("a.jpg"), ""));
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  kivora.m_watch = new MyWatch(&kivora.m_changes, "jpg");
  MyCategory *root = Add("dir||Locations/" + FolderToCategoryPath(disk.Path()));
  const wxString folder = root->GetFolderPath();
  EXPECT_EQ(kivora.m_watch->AddFolder(folder, 0), 0);
  EXPECT_EQ(kivora.m_changes.size(), 1u);
  kivora.m_watch->AddFolder(folder, 0);
  EXPECT_EQ(kivora.m_changes.size(), 1u) << "watched already: not listed again";

  kivora.RemoveCategory(root, true);
  // No longer watched: adding lists it again.
  kivora.m_watch->AddFolder(folder, 0);
  EXPECT_EQ(kivora.m_changes.size(), 2u);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

class CdTest : public CatalogueTest {
 protected:
  void SetUp() override
  {
    Add("dirs||Locations");
    m_cd = Add("cds||Locations/CDs/DISK#0000ABCD");
    const int index = kivora.FindOrAddCategory("dir||Locations/media/cdrom", false, m_cd);
    ASSERT_GE(index, 0);
    m_folder = kivora.m_sortedCategories[index];
    ASSERT_EQ(m_folder->m_link, m_cd);
    m_ann = Add("||People/Ann");
    // A picture on the medium, tied to its database, and a record of the
    // database whose file is not on the medium now.
    m_live = AddPhoto("/media/cdrom", "a.jpg", {m_folder, m_cd, m_ann});
    m_live->m_flags = ITEM_READONLY | ITEM_CDRECORD;
    m_live->m_comment = "Ann in the garden";
    m_record = AddPhoto("CDs/DISK#0000ABCD", "z.jpg", {m_cd});
    m_record->m_flags = ITEM_CDRECORD;
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
  MyCategory *m_cd = nullptr, *m_folder = nullptr, *m_ann = nullptr;
  MyKivoraItem *m_live = nullptr, *m_record = nullptr;
};

TEST_F(CdTest, RemovingTheCdDatabaseUntiesTheMediumsPhotos)
{
  kivora.RemoveCategory(m_cd, true);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(m_folder->m_link, nullptr);
  EXPECT_EQ(kivora.m_photos.GetCount(), 1u) << "the database record left with its location";
  ASSERT_TRUE(InCatalogue(m_live));
  EXPECT_EQ(m_live->m_flags, ITEM_READONLY);
  EXPECT_EQ(m_live->m_categories, (std::vector<MyCategory *>{m_folder, m_ann}));
}

TEST_F(CdTest, RemovingTheCdFolderReturnsCategoriesAndCommentToTheDatabase)
{
  kivora.RemoveCategory(m_folder, true);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_FALSE(InCatalogue(m_live));
  const int index = kivora.FindItem("CDs/DISK#0000ABCD", "a.jpg");
  ASSERT_GE(index, 0);
  const MyKivoraItem *back = kivora.m_photos[index];
  EXPECT_EQ(back->m_flags, ITEM_CDRECORD);
  EXPECT_EQ(back->m_categories, (std::vector<MyCategory *>{m_cd, m_ann}));
  EXPECT_EQ(back->m_comment, "Ann in the garden");
  EXPECT_EQ(kivora.m_photos.GetCount(), 2u);
}

TEST_F(CdTest, ReturningToAnExistingRecordMergesIntoIt)
{
  for (const char *comment : {"", "old note", "Ann in the garden, 2003"}) {
    SCOPED_TRACE(comment);
    MyKivora fresh;
    fresh.FindOrAddCategory("dirs||Locations", false, nullptr);
    MyCategory *cd = fresh.m_sortedCategories[fresh.FindOrAddCategory("cds||Locations/CDs/D#1", false, nullptr)];
    MyCategory *folder =
        fresh.m_sortedCategories[fresh.FindOrAddCategory("dir||Locations/media/cdrom", false, cd)];
    MyCategory *bob = fresh.m_sortedCategories[fresh.FindOrAddCategory("||People/Bob", false, nullptr)];
    auto *live = new MyKivoraItem("/media/cdrom", "a.jpg");
    fresh.m_photos.Add(live);
    fresh.AssignCategory(folder, live, true);
    fresh.AssignCategory(bob, live, true);
    live->m_flags = ITEM_READONLY | ITEM_CDRECORD;
    live->m_comment = "Ann in the garden";
    auto *record = new MyKivoraItem("CDs/D#1", "a.jpg");
    fresh.m_photos.Add(record);
    fresh.AssignCategory(cd, record, true);
    record->m_flags = ITEM_CDRECORD;
    record->m_comment = comment;

    fresh.RemoveCategory(folder, true);
    ASSERT_TRUE(CatalogueIsConsistent(fresh));
    ASSERT_EQ(fresh.m_photos.GetCount(), 1u) << "one record of the file";
    EXPECT_EQ(fresh.m_photos[0], record);
    EXPECT_EQ(record->m_categories, (std::vector<MyCategory *>{cd, bob}));
    const wxString expected = *comment == 0 ? wxString("Ann in the garden")
                              : wxString(comment).Contains("Ann in the garden")
                                  ? wxString(comment)
                                  : wxString(comment) + "\nAnn in the garden";
    EXPECT_EQ(record->m_comment, expected);
  }
}

TEST_F(CdTest, FolderWithoutLinkOnlyRemovesItsPhotos)
{
  m_folder->m_link = nullptr;
  kivora.RemoveCategory(m_folder, true);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_FALSE(InCatalogue(m_live));
  EXPECT_EQ(kivora.FindItem("CDs/DISK#0000ABCD", "a.jpg"), -1);
}

TEST_F(CatalogueTest, RemovingASpecialCategoryFreesItsSlot)
{
  MyCategory *modified = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");
  kivora.AssignCategory(paris, photo, false);
  ASSERT_TRUE(Holds(photo, modified));
  kivora.RemoveCategory(modified, true);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_MODIFIED));
  ASSERT_NE(kivora.m_specialCategories[SPECIAL_MODIFIED], nullptr);
  EXPECT_TRUE(photo->m_categories == std::vector<MyCategory *>{paris});
  ASSERT_TRUE(CatalogueIsConsistent(kivora));

  // It comes back on the next use.
  kivora.UnassignCategory(paris, photo);
  MyCategory *again = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  EXPECT_TRUE(kivora.IsSpecialInTree(SPECIAL_MODIFIED));
  EXPECT_TRUE(Holds(photo, again));
  ASSERT_TRUE(CatalogueIsConsistent(kivora));

  // An automatic root removed with its parent.
  kivora.SetSpecialDetached(SPECIAL_FILE_TYPE, MyKivora::MakeSpecialCategory(SPECIAL_FILE_TYPE));
  MyCategory *type = kivora.GetSpecialCategory(SPECIAL_FILE_TYPE);
  ASSERT_NE(type, nullptr);
  kivora.RemoveCategory(type->m_parent, true);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_FILE_TYPE));
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// The list of changed categories (m_categoryChanges): what the category tree
// relies on to visit only the records whose items must change.

// The full paths of the categories listed, taken from `kivora`'s list.
std::set<std::string> TakeListed(MyKivora &kivora)
{
  std::vector<MyCategory *> taken;
  kivora.m_categoryChanges.Take(taken);
  std::set<std::string> paths;
  for (const MyCategory *category : taken)
    if (category)
      paths.insert(std::string(category->GetPath().utf8_str()));
  return paths;
}

class ChangeListTest : public CatalogueTest {
 protected:
  // A new photo record of `k` (owned by it).
  static MyKivoraItem *AddPhotoTo(MyKivora &k, const wxString &name)
  {
    auto *photo = new MyKivoraItem("/p", name);
    k.m_photos.Add(photo);
    return photo;
  }
  // Gives the categories named `name` an icon of their own: a file in the
  // program folder and the setting that names it.
  void GiveIcon(const wxString &name)
  {
    kivora::test::WriteIco(Program().File("icons/" + name + ".ico"), {{16, 0, 0, 255}});
    Config().Write("Icons/" + name, "icons/" + name + ".ico");
  }
};

TEST_F(ChangeListTest, EveryOperationListsTheCategoriesWhoseNameCountsFlagsOrIconItChanges)
{
  using Listed = std::set<std::string>;
  // A catalogue of its own for each row, with the tree below and a photo in
  // Paris and one in Nikon, the list taken; the row's operation must list
  // exactly the categories whose name, counts, flags or icon it changed and
  // those it made.
  const struct {
    const char *what;
    std::function<void(MyKivora &, std::function<MyCategory *(const char *)>)> operation;
    Listed listed;
  } rows[] = {
      {"nothing", [](MyKivora &, auto) {}, {}},
      {"a photo given: the category and its ancestors",
       [this](MyKivora &k, auto find) { k.AssignCategory(find("||Places/Italy"), AddPhotoTo(k, "b.jpg"), true); },
       {"Places", "Places/Italy"}},
      {"a photo given again: nothing changes",
       [](MyKivora &k, auto find) { k.AssignCategory(find("||Places/France/Paris"), k.m_photos[0], true); },
       {}},
      {"a photo taken, which files it under Modified",
       [](MyKivora &k, auto find) {
         MyCategory *paris = find("||Places/France/Paris");
         for (size_t i = 0; i < k.m_photos.GetCount(); ++i)
           k.UnassignCategory(paris, k.m_photos[i]);
       },
       {"Places", "Places/France", "Places/France/Paris", "Modified"}}, // taking files it there
      {"a photo given, not quietly: filed under Modified, made for it",
       [this](MyKivora &k, auto find) { k.AssignCategory(find("||Places/Italy"), AddPhotoTo(k, "b.jpg"), false); },
       {"Places", "Places/Italy", "Modified"}},
      {"an automatic category emptied turns plain",
       [](MyKivora &k, auto find) {
         MyCategory *nikon = find("||Auto/Cam/Nikon");
         for (size_t i = 0; i < k.m_photos.GetCount(); ++i)
           k.UnassignCategory(nikon, k.m_photos[i]);
         EXPECT_FALSE(nikon->m_flags & CAT_AUTO);
       },
       {"Auto", "Auto/Cam", "Auto/Cam/Nikon", "Modified"}},
      {"a photo removed from the catalogue",
       [](MyKivora &k, auto) { k.RemoveItem(k.m_photos[0], false); },
       {"Places", "Places/France", "Places/France/Paris"}},
      {"a category made with its parent",
       [](MyKivora &k, auto) { k.FindOrAddCategory("||Films/Rome", false, nullptr); }, {"Films", "Films/Rome"}},
      {"a category found: nothing changes",
       [](MyKivora &k, auto) { k.FindOrAddCategory("||places/ITALY", false, nullptr); }, {}},
      {"the automatic kind given back by a key, up to the first automatic one",
       [](MyKivora &k, auto) { k.FindOrAddCategory("auto||Places/Italy", false, nullptr); },
       {"Places", "Places/Italy"}},
      {"renamed", [](MyKivora &k, auto find) { k.RenameCategory(find("||Places/Italy"), "Italia"); },
       {"Places/Italia"}},
      {"renamed to a name with an icon of its own: the icons below follow",
       [this](MyKivora &k, auto find) {
         GiveIcon("Lieux");
         k.RenameCategory(find("||Places"), "Lieux");
       },
       {"Lieux", "Lieux/France", "Lieux/France/Paris", "Lieux/Italy"}},
      {"an icon of its own",
       [this](MyKivora &k, auto find) {
         GiveIcon("Italy");
         k.ReloadIcons(IndexIn(k, find("||Places/Italy")));
       },
       {"Places/Italy"}},
      {"every icon reloaded, none of them another",
       [](MyKivora &k, auto) { k.ReloadIcons(-1); }, {}},
      {"flags set on a subtree",
       [](MyKivora &k, auto find) { k.SetSubtreeFlags(IndexIn(k, find("||Places/France")), CAT_FILTER, 0); },
       {"Places/France", "Places/France/Paris"}},
      {"flags a subtree has already",
       [](MyKivora &k, auto find) { k.SetSubtreeFlags(IndexIn(k, find("||Places")), 0, CAT_EXCLUDE); }, {}},
      {"flags propagated up while every child carries them",
       [](MyKivora &k, auto find) {
         k.PropagateSubtreeFlags(IndexIn(k, find("||Places/France/Paris")), CAT_EXCLUDE, 0);
       },
       {"Places/France", "Places/France/Paris"}},
      {"a special slot entering the tree", [](MyKivora &k, auto) { k.GetSpecialCategory(SPECIAL_LOST); },
       {"Lost"}},
      {"a plain category of the special name becoming the special one",
       [](MyKivora &k, auto) {
         k.FindOrAddCategory("||Comments", false, nullptr);
         TakeListed(k);
         k.GetSpecialCategory(SPECIAL_COMMENTS);
       },
       {"Comments"}},
      {"a category removed with its subtree: the ancestors whose counts fell, Modified",
       [](MyKivora &k, auto find) { k.RemoveCategory(find("||Places/France"), true); }, {"Places", "Modified"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    MyKivora k;
    for (const char *key : {"||Places/France/Paris", "||Places/Italy", "auto||Auto/Cam/Nikon"})
      ASSERT_GE(k.FindOrAddCategory(key, false, nullptr), 0) << key;
    const auto find = [&k](const char *key) -> MyCategory * {
      MyCategory probe(key, nullptr);
      const int index = k.m_sortedCategories.Index(&probe);
      return index >= 0 ? k.m_sortedCategories[index] : nullptr;
    };
    k.AssignCategory(find("||Places/France/Paris"), AddPhotoTo(k, "a.jpg"), true);
    k.AssignCategory(find("||Auto/Cam/Nikon"), AddPhotoTo(k, "n.jpg"), true);
    k.ReloadIcons(-1);
    TakeListed(k);
    ASSERT_TRUE(CatalogueIsConsistent(k));

    row.operation(k, find);
    ASSERT_TRUE(CatalogueIsConsistent(k)); // the list names no removed record
    EXPECT_EQ(TakeListed(k), row.listed);
  }
}

TEST(CategoryChangesTest, ListsEachRecordOnceInTheOrderFirstListedUntilTaken)
{
  MyCategory a("||A", nullptr), b("||B", nullptr), c("||C", nullptr);
  CategoryChanges changes;
  changes.Note(&b);
  changes.Note(&a);
  changes.Note(&b);
  changes.Note(&c);
  changes.Forget(&a);
  changes.Forget(&a); // twice: nothing more
  EXPECT_EQ(changes.Records(), (std::vector<MyCategory *>{&b, nullptr, &c}));
  EXPECT_EQ(a.m_changeMark, 0u);
  EXPECT_EQ(changes.Takes(), 0u);

  std::vector<MyCategory *> taken{&a}; // what it held before goes
  changes.Take(taken);
  EXPECT_EQ(taken, (std::vector<MyCategory *>{&b, nullptr, &c}));
  EXPECT_EQ(changes.Size(), 0u);
  EXPECT_EQ(changes.Takes(), 1u);
  EXPECT_EQ(b.m_changeMark, 0u);
  EXPECT_EQ(c.m_changeMark, 0u);

  // Listed again after the take, from the start.
  changes.Note(&c);
  changes.Note(&a);
  EXPECT_EQ(changes.Records(), (std::vector<MyCategory *>{&c, &a}));
  changes.Take(taken);
  EXPECT_EQ(taken, (std::vector<MyCategory *>{&c, &a}));
  EXPECT_EQ(changes.Takes(), 2u);
}

} // namespace
