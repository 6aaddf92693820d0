// Category styles from the settings and their defaults; the .ico loader; the
// scan of the icon folder into "Icons"; the choice of each category's icon
// and the reloading of the icon list.
#include "model_fixture.h"

#include <string.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/translation.h>

#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"
#include "imaging/icofile.h"

namespace {

using kivora::test::IcoPicture;
using kivora::test::MainChannel;
using kivora::test::ModelTest;
using kivora::test::WriteIco;

// ---------------------------------------------------------------------------
// Styles

struct StyleDefault {
  bool bold;
  unsigned long foreground, background; // 0xRRGGBB
};

// The defaults as the program's documentation gives them, per kind.
const StyleDefault kStyleDefaults[STYLE_COUNT] = {
    {false, 0xA0A0A0, 0xFFFFFF}, // Location
    {true, 0xFFFF00, 0x00A080},  // Filter
    {false, 0x000000, 0xFFFFFF}, // Normal
    {true, 0xFFFFFF, 0xE00080},  // Exclude
    {false, 0x80A0E0, 0xFFFFFF}, // Auto
    {false, 0xFF4040, 0xFFFFFF}, // Lost
};

// Red is the highest of the three bytes and blue the lowest, so 0x00A080 gives red 0x00, green
// 0xA0 and blue 0x80, the order of wxColour's arguments.
wxColour Rgb(unsigned long rgb)
{
  return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The styles, g_styleKinds and kStyleDefaults are matched by index alone, so a kind put in or
// moved in one of them has to be put in or moved in the others. EXPECT rather than ASSERT lets the
// remaining kinds be reported after a mismatch.
void ExpectDefaults(const CategoryStyle styles[STYLE_COUNT])
{
  for (int i = 0; i < STYLE_COUNT; ++i) {
    SCOPED_TRACE(g_styleKinds[i]);
    EXPECT_EQ(styles[i].m_bold, kStyleDefaults[i].bold);
    EXPECT_EQ(styles[i].m_foreground, Rgb(kStyleDefaults[i].foreground));
    EXPECT_EQ(styles[i].m_background, Rgb(kStyleDefaults[i].background));
  }
}

using StylesTest = ModelTest;

TEST_F(StylesTest, EmptySettingsGiveTheDefaults)
{
  // Spelled out here because these names are part of the settings' keys, as in
  // "Styles/Filter/Foreground": a renamed kind would no longer find what was stored for it.
  const char *const kinds[] = {"Location", "Filter", "Normal", "Exclude", "Auto", "Lost"};
  for (int i = 0; i < STYLE_COUNT; ++i)
    EXPECT_STREQ(g_styleKinds[i], kinds[i]);
  CategoryStyle styles[STYLE_COUNT];
  MyKivora::LoadStyles(styles);
  ExpectDefaults(styles);
  for (int i = 0; i < STYLE_COUNT; ++i) {
    EXPECT_EQ(g_styleDefaultBold[i], kStyleDefaults[i].bold);
    // The comparison is of texts: GetAsString gives "#00A080" for 0x00A080, so the program's table
    // of defaults has to use the same form, with the # and capital hex digits.
    EXPECT_EQ(Rgb(kStyleDefaults[i].foreground).GetAsString(wxC2S_HTML_SYNTAX),
              g_styleDefaultForeground[i]);
    EXPECT_EQ(Rgb(kStyleDefaults[i].background).GetAsString(wxC2S_HTML_SYNTAX),
              g_styleDefaultBackground[i]);
  }
  EXPECT_TRUE(ConfigText().empty()) << "loading writes nothing";
}

TEST_F(StylesTest, StoredValuesWinOverTheDefaults)
{
  Config().Write("Styles/Filter/Foreground", wxString("#102030"));
  Config().Write("Styles/Exclude/Bold", wxString("0"));
  Config().Write("Styles/Normal/Bold", wxString("5"));
  Config().Write("Styles/Lost/Background", wxString("#a0b0c0"));
  Config().Write("Styles/Auto/Foreground", wxString("not a colour"));
  CategoryStyle styles[STYLE_COUNT];
  MyKivora::LoadStyles(styles);
  EXPECT_EQ(styles[STYLE_FILTER].m_foreground, wxColour(0x10, 0x20, 0x30));
  // Filter has a stored foreground but no stored background: the default is chosen value by value,
  // not for the kind as a whole.
  EXPECT_EQ(styles[STYLE_FILTER].m_background, Rgb(0x00A080));
  EXPECT_FALSE(styles[STYLE_EXCLUDE].m_bold);
  EXPECT_TRUE(styles[STYLE_NORMAL].m_bold) << "any non-zero number is true";
  EXPECT_EQ(styles[STYLE_LOST].m_background, wxColour(0xA0, 0xB0, 0xC0));
  // A broken text gives the default, never an invalid colour to paint with.
  EXPECT_EQ(styles[STYLE_AUTO].m_foreground, Rgb(0x80A0E0));
  // LoadStyles has to leave the current path at the root. The relative names used here, such as
  // the "Styles" deleted next, count from the current path and would otherwise miss their group.
  EXPECT_EQ(Config().GetPath(), "");

  // Deleting the group brings the defaults back (the Options dialog's reset).
  Config().DeleteGroup("Styles");
  MyKivora::LoadStyles(styles);
  ExpectDefaults(styles);
}

TEST_F(StylesTest, NoConfigurationGivesTheDefaults)
{
  // The fixture's configuration is taken out for the one call and installed again before the
  // checks, so that what runs after LoadStyles finds it in place.
  wxConfigBase *mine = settings::InstallSettings(nullptr);
  CategoryStyle styles[STYLE_COUNT];
  // The opposite of Normal's default, so that a LoadStyles that returned early and left the array
  // as it was would fail the comparison.
  styles[STYLE_NORMAL].m_bold = true;
  MyKivora::LoadStyles(styles);
  settings::InstallSettings(mine);
  ExpectDefaults(styles);
}

// ---------------------------------------------------------------------------
// The .ico loader and the resources

class IconFileTest : public ModelTest {};

struct IcoCase {
  const char *name;
  // Given as side, red, green, blue, in the order they are handed to WriteIco. Within a case the
  // pictures have different pure colours, so the main channel of the result tells which one was
  // used.
  std::vector<IcoPicture> pictures;
  char channel; // of the picture expected
};

// The order of preference is a picture of exactly 16, then the smallest above it, then the largest
// below it. Of 48, 24 and 8 the 24 is scaled down, though 8 is as far from 16; of 8 and 12 the 12
// is scaled up.
TEST_F(IconFileTest, PicksOrScalesToSixteen)
{
  const IcoCase cases[] = {
      {"16 after 32 is taken as it is", {{32, 0, 0, 255}, {16, 255, 0, 0}}, 'r'},
      {"only 32 is scaled down", {{32, 0, 0, 255}}, 'b'},
      {"smallest above 16 is preferred", {{48, 0, 0, 255}, {24, 0, 255, 0}, {8, 255, 0, 0}},
       'g'},
      {"only smaller ones: the largest is scaled up", {{8, 0, 0, 255}, {12, 0, 255, 0}}, 'g'},
  };
  for (const IcoCase &c : cases) {
    SCOPED_TRACE(c.name);
    const wxString path = Program().File("case.ico");
    WriteIco(path, c.pictures);
    const wxImage image = LoadIcon16(path);
    // ASSERT, because the size and the pixels of an invalid wxImage must not be asked for.
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetHeight(), 16);
    EXPECT_EQ(MainChannel(image), c.channel);
  }
}

TEST_F(IconFileTest, MissingOrBrokenFilesGiveNoImageAndNoMessage)
{
  EXPECT_FALSE(LoadIcon16(Program().File("missing.ico")).IsOk());
  EXPECT_FALSE(LoadIcon16(wxString()).IsOk());
  EXPECT_FALSE(LoadIcon16(Program().Path()).IsOk()) << "a folder";
  // An .ico begins with a 6-byte header and a 16-byte directory entry per picture, 22 bytes for
  // one picture. The second broken text therefore stops 8 bytes after the directory, and the third
  // keeps the directory whole but has 40 bytes of 0xFF after it.
  const std::string header = kivora::test::IcoBytes({{16, 1, 2, 3}});
  const std::string broken[] = {"not an icon at all", header.substr(0, 30),
                                header.substr(0, 22) + std::string(40, '\xFF')};
  for (const std::string &bytes : broken) {
    // Opening with wxFile::write cuts the file to nothing first, so no bytes of the previous text
    // remain behind the new one.
    wxFile file(Program().File("broken.ico"), wxFile::write);
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    file.Close();
    EXPECT_FALSE(LoadIcon16(Program().File("broken.ico")).IsOk());
  }
}

TEST_F(IconFileTest, FindsFileNamesWithoutRegardToCase)
{
  WriteIco(Program().File("icons/People.ICO"), {{16, 0, 0, 0}});
  EXPECT_EQ(FindFileNoCase(Program().File("icons/People.ICO")), Program().File("icons/People.ICO"));
  // The answer has the spelling found on the disk, not the one asked for: where file names differ
  // by case, no other spelling would open the file.
  EXPECT_EQ(FindFileNoCase(Program().File("icons/people.ico")), Program().File("icons/People.ICO"));
  EXPECT_EQ(FindFileNoCase(Program().File("icons/Nobody.ico")), "");
  EXPECT_EQ(FindFileNoCase(Program().File("missing/people.ico")), "");
  EXPECT_EQ(FindFileNoCase(wxString()), "");
}

TEST_F(IconFileTest, ResourcesByNameWithoutRegardToCase)
{
  for (const char *name : {"root", "ROOT", "CD", "cd"}) {
    SCOPED_TRACE(name);
    const wxImage image = LoadIconResource(name);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(LoadIconResource(name, 32).GetWidth(), 32);
  }
  EXPECT_FALSE(LoadIconResource("nothing").IsOk());
  // A size that cannot be given ends like an unknown name, with an invalid image, so callers have
  // one check to make for both.
  EXPECT_FALSE(LoadIconResource("root", 100000).IsOk());
  const wxImage root = LoadIconResource("root"), cd = LoadIconResource("cd");
  // wxImage keeps three bytes per pixel in GetData and any alpha apart from them, hence 16 * 16 *
  // 3 bytes to compare.
  EXPECT_NE(memcmp(root.GetData(), cd.GetData(), 16 * 16 * 3), 0) << "two different pictures";
}

// Categories hold their icon as an index into this list, so Add must use up exactly one index per
// call, even for an image it cannot use; otherwise the indices handed out later would be off by
// one.
TEST(CategoryIconListTest, KeepsOneSixteenSquareEntryPerAddition)
{
  CategoryIconList list;
  // Neither square nor 16 in either direction, so that both the width and the height have to be
  // changed.
  wxImage big(32, 24);
  big.SetRGB(wxRect(0, 0, 32, 24), 0, 0, 255);
  EXPECT_EQ(list.Add(LoadIconResource("root")), 0);
  EXPECT_EQ(list.Add(big), 1);
  EXPECT_EQ(list.Add(wxImage()), 2) << "an invalid icon keeps its index";
  EXPECT_EQ(list.Add(LoadIconResource("cd")), 3);
  ASSERT_EQ(list.GetImageCount(), 4);
  EXPECT_EQ(list.GetImage(1).GetWidth(), 16);
  EXPECT_EQ(list.GetImage(1).GetHeight(), 16);
  EXPECT_EQ(MainChannel(list.GetImage(1)), 'b');
  EXPECT_FALSE(list.GetImage(2).IsOk());
  list.RemoveAll();
  EXPECT_EQ(list.GetImageCount(), 0);
  // After RemoveAll the numbering starts at 0 again; indices handed out before it no longer mean
  // anything.
  EXPECT_EQ(list.Add(big), 0);
}

// ---------------------------------------------------------------------------
// ScanIcons

class ScanIconsTest : public ModelTest {
 protected:
  // Four names are expected from this tree: Places, People, France and Secret. The tests below
  // count the entries under "Icons", so a file added here changes their numbers.
  void SetUp() override
  {
    WriteIco(Program().File("icons/Places.ico"), {{16, 255, 0, 0}});
    WriteIco(Program().File("icons/People.ICO"), {{16, 0, 255, 0}});
    WriteIco(Program().File("icons/flags/France.ico"), {{16, 0, 0, 255}});
    // Deeper down, a base name already assigned above changes nothing.
    WriteIco(Program().File("icons/flags/Places.ico"), {{16, 0, 0, 255}});
    // A folder whose name starts with a dot is scanned like the others, so Secret gets a key.
    WriteIco(Program().File("icons/.hidden/Secret.ico"), {{16, 0, 0, 255}});
    // Nothing stands before the extension, so there is no base name to make a key of.
    WriteIco(Program().File("icons/.ico"), {{16, 0, 0, 255}});
    ASSERT_TRUE(wxFile().Create(Program().File("icons/readme.txt")));
    // The extension has to match as a whole; one that merely begins with "ico" is passed over.
    ASSERT_TRUE(wxFile().Create(Program().File("icons/Films.icon")));
    // A link back up the tree must not make the scan endless.
    ASSERT_EQ(symlink("..", Program().File("icons/flags/up").fn_str()), 0);
  }
};

TEST_F(ScanIconsTest, WritesOneKeyPerBaseNameAndIsIdempotent)
{
  // Stored before the scan, which may add missing keys but must not replace one that is there,
  // although People.ICO is found on the disk.
  Config().Write("Icons/People", wxString("icons/mine.ico"));
  MyKivora::ScanIcons(Program().Path(), "icons");
  EXPECT_EQ(Config().Read("Icons/Places", ""), "icons/Places.ico");
  EXPECT_EQ(Config().Read("Icons/People", ""), "icons/mine.ico") << "the user's choice stays";
  EXPECT_EQ(Config().Read("Icons/France", ""), "icons/flags/France.ico");
  EXPECT_EQ(Config().Read("Icons/Secret", ""), "icons/.hidden/Secret.ico");
  // The two counts below are of the current path and do not look into deeper groups. No groups
  // means that the subfolder flags left no trace in the keys, only in the value for France. The
  // path is set back afterwards for the relative names that follow.
  Config().SetPath("/Icons");
  EXPECT_EQ(Config().GetNumberOfEntries(), 4u);
  EXPECT_EQ(Config().GetNumberOfGroups(), 0u);
  Config().SetPath("/");

  const std::string first = ConfigText();
  MyKivora::ScanIcons(Program().Path(), "icons");
  EXPECT_EQ(ConfigText(), first);
}

TEST_F(ScanIconsTest, FindsUpperCaseExtensions)
{
  MyKivora::ScanIcons(Program().Path(), "icons");
  EXPECT_EQ(Config().Read("Icons/People", ""), "icons/People.ICO");
}

// The bytes of a message catalogue (.mo) translating each `pairs` original.
std::string MoBytes(std::vector<std::pair<std::string, std::string>> pairs)
{
  // The entry with the empty original carries the catalogue's header, which names the character
  // set of the texts. The format wants the originals sorted, and the empty one sorts first; the
  // other pairs stay in the order given, so a caller with several must sort them.
  pairs.insert(pairs.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
  const uint32_t count = static_cast<uint32_t>(pairs.size());
  // Seven 32-bit words come first, then two tables with 8 bytes, a length and an offset, per text.
  // With one pair passed in, count is 2: the originals' table is at 28, the translations' at 44
  // and the strings start at 60.
  const uint32_t originals = 28, translations = originals + 8 * count;
  uint32_t at = translations + 8 * count;
  // In order: the magic number, the revision, the count, the offsets of the two tables, and the
  // size and offset of a hash table, which is left out by giving it size 0. The words are in the
  // machine's own byte order, which a reader recognises by the magic number.
  std::vector<uint32_t> words = {0x950412de, 0, count, originals, translations, 0, at};
  std::string strings;
  std::vector<uint32_t> table[2];
  for (int side = 0; side < 2; ++side)
    for (const auto &pair : pairs) {
      const std::string &text = side == 0 ? pair.first : pair.second;
      // The length leaves out the closing zero byte, and the offset is taken before the text is
      // appended. For Places and Orte, the empty original is at 60, "Places" at 61 with length 6,
      // the header text at 68 and "Orte" at 109 with length 4.
      table[side].push_back(static_cast<uint32_t>(text.size()));
      table[side].push_back(at + static_cast<uint32_t>(strings.size()));
      strings += text;
      strings += '\0';
    }
  // The tables must follow in this order, since the offsets above are fixed already: with count 2
  // there are 7 + 4 + 4 words, 60 bytes, exactly where the strings were said to start.
  words.insert(words.end(), table[0].begin(), table[0].end());
  words.insert(words.end(), table[1].begin(), table[1].end());
  std::string bytes(reinterpret_cast<const char *>(words.data()), words.size() * 4);
  return bytes + strings;
}

TEST_F(ScanIconsTest, AlsoAssignsTheTranslatedName)
{
  const wxString locales = Program().File("locales");
  ASSERT_TRUE(wxFileName::Mkdir(locales + "/de", 0755, wxPATH_MKDIR_FULL));
  const std::string mo = MoBytes({{"Places", "Orte"}});
  wxFile file(locales + "/de/kivora.mo", wxFile::write);
  ASSERT_TRUE(file.Write(mo.data(), mo.size()));
  file.Close();
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(locales);
  auto *translations = new wxTranslations;
  // Set takes ownership of the object; the Set(nullptr) after the scan deletes it, so that German
  // names do not reach the tests that run later in the same process.
  wxTranslations::Set(translations);
  translations->SetLanguage("de");
  ASSERT_TRUE(translations->AddCatalog("kivora"));
  ASSERT_EQ(wxGetTranslation("Places"), "Orte");

  MyKivora::ScanIcons(Program().Path(), "icons");
  wxTranslations::Set(nullptr);
  EXPECT_EQ(Config().Read("Icons/Places", ""), "icons/Places.ico");
  EXPECT_EQ(Config().Read("Icons/Orte", ""), "icons/Places.ico");
  Config().SetPath("/Icons");
  // The four names of the tree and Orte. France, People and Secret have no entry in the catalogue,
  // so their translation is the name itself and adds no second key.
  EXPECT_EQ(Config().GetNumberOfEntries(), 5u) << "an untranslated name is written once";
  Config().SetPath("/");
}

// File names a settings key cannot hold as they are: a blank before the
// extension is dropped from the key (the settings file's reader would drop
// it at the next start, and the scan then wrote the key again beside the
// user's own choice for the name without it); a line break gives no key at
// all, where it split the settings file's line.
TEST_F(ScanIconsTest, FileNamesAreTakenAsTheSettingsFileGivesThemBack)
{
  WriteIco(Program().File("icons/Trail .ico"), {{16, 255, 0, 0}});
  WriteIco(Program().File("icons/Two\nLines.ico"), {{16, 255, 0, 0}});
  WriteIco(Program().File("icons/Films .ico"), {{16, 255, 0, 0}});
  Config().Write("Icons/Films", wxString("icons/mine.ico"));
  MyKivora::ScanIcons(Program().Path(), "icons");
  EXPECT_EQ(Config().Read("Icons/Trail", ""), "icons/Trail .ico");
  EXPECT_EQ(Config().Read("Icons/Films", ""), "icons/mine.ico") << "the user's choice stays";
  Config().SetPath("/Icons");
  EXPECT_EQ(Config().GetNumberOfEntries(), 6u) << "Places, People, France, Secret, Films, Trail";
  Config().SetPath("/");
  // "Lines" would turn up here whether the name had been written whole or broken in two at its
  // line break.
  EXPECT_EQ(ConfigText().find("Lines"), std::string::npos) << ConfigText();

  // The category with the blank and the one without both show the icon.
  MyKivora kivora;
  for (const char *key : {"||Trail ", "||Trail"}) {
    SCOPED_TRACE(key);
    const int index = kivora.FindOrAddCategory(key, false, nullptr);
    ASSERT_GE(index, 0);
    const MyCategory *category = kivora.m_sortedCategories[static_cast<size_t>(index)];
    // Indices 0 and 1 are the root and the CD image, so 2 or more means that an icon file was
    // loaded for the category.
    EXPECT_GE(category->m_icon, 2);
  }
}

TEST_F(ScanIconsTest, MissingFolderChangesNothing)
{
  // A key is there beforehand so that a scan that cleared the group before looking for the folder
  // would be noticed too.
  Config().Write("Icons/Places", wxString("icons/Places.ico"));
  const std::string before = ConfigText();
  MyKivora::ScanIcons(Program().Path(), "nothing-here");
  EXPECT_EQ(ConfigText(), before);
}

// ---------------------------------------------------------------------------
// UpdateCategoryIcon and ReloadIcons

class CategoryIconTest : public ModelTest {
 protected:
  // The files have to exist before a test makes its MyKivora, whose scan writes the keys for them.
  // People is given a 32 picture so that scaling is covered on this way as well.
  CategoryIconTest()
  {
    WriteIco(Program().File("icons/Places.ico"), {{16, 255, 0, 0}});
    WriteIco(Program().File("icons/People.ICO"), {{32, 0, 255, 0}});
  }

  // Enters the category in both lists by hand. m_categories keeps the order of the calls, and a
  // test that updates icons in that order needs a parent added before its children, because a
  // child without an icon of its own takes the one its parent has at that moment.
  MyCategory *Add(MyKivora &kivora, const wxString &key, MyCategory *parent = nullptr)
  {
    auto *category = new MyCategory(key, parent);
    kivora.m_categories.push_back(category);
    kivora.m_sortedCategories.Add(category);
    return category;
  }

  // The position in m_categories, which UpdateCategoryIcon and ReloadIcons take; the sorted list
  // has positions of its own. Take care with -1 for a category that is not listed: ReloadIcons
  // reads it as a request to reload the whole list.
  int Index(MyKivora &kivora, const MyCategory *category)
  {
    for (size_t i = 0; i < kivora.m_categories.size(); ++i)
      if (kivora.m_categories[i] == category)
        return static_cast<int>(i);
    return -1;
  }
};

TEST_F(CategoryIconTest, ChoosesByKindSettingAndParent)
{
  MyKivora kivora; // its scan assigns Places and People
  // These three are written after the constructor's scan, so they count only because
  // UpdateCategoryIcon reads the settings when it is called.
  Config().Write("Icons/Broken", wxString("icons/Broken.ico"));
  Config().Write("Icons/NoDot", wxString("icons/NoDot"));
  Config().Write("Icons/Windows", wxString("icons\\Places.ico"));
  MyCategory *places = Add(kivora, "||Places");
  MyCategory *france = Add(kivora, "||Places/France", places);
  MyCategory *people = Add(kivora, "||People");
  MyCategory *broken = Add(kivora, "||Places/Broken", places);
  MyCategory *noDot = Add(kivora, "||NoDot");
  MyCategory *windows = Add(kivora, "||Windows");
  MyCategory *locations = Add(kivora, "dirs||Locations");
  // Its last part, Places, has an icon in the settings, and the category Places got it; the root
  // icon expected below shows that the setting is passed over for a plain folder.
  MyCategory *folder = Add(kivora, "dir||Locations/home/Places", locations);
  MyCategory *cds = Add(kivora, "||Locations/CDs", locations);
  MyCategory *cd = Add(kivora, "cds||Locations/CDs/Places", cds);
  MyCategory *readOnly = Add(kivora, "dir||Locations/media/People", locations);
  readOnly->m_flags |= CAT_READONLY;

  // Images are appended in this order after the root and CD ones: Places gets 2, People 3, Windows
  // 4 and the CD location 5, six in total. Places.ico is in the list three times, since images are
  // not shared between categories that load the same file.
  for (size_t i = 0; i < kivora.m_categories.size(); ++i)
    ASSERT_EQ(kivora.UpdateCategoryIcon(static_cast<int>(i)), 0);

  const int root = kivora.m_rootIcon;
  EXPECT_EQ(places->m_icon, 2);
  EXPECT_EQ(france->m_icon, 2) << "inherits";
  EXPECT_EQ(people->m_icon, 3) << "People.ICO found for icons/People.ICO";
  EXPECT_EQ(MainChannel(kivora.m_icons.GetImage(3)), 'g');
  EXPECT_EQ(kivora.m_icons.GetImage(3).GetWidth(), 16);
  EXPECT_EQ(broken->m_icon, 2) << "a missing file leaves the parent's icon";
  EXPECT_EQ(noDot->m_icon, root) << "a value without an extension names no file";
  EXPECT_EQ(windows->m_icon, 4) << "backslashes of a Windows settings file";
  EXPECT_EQ(locations->m_icon, root);
  EXPECT_EQ(folder->m_icon, root) << "plain folders always inherit";
  EXPECT_EQ(cds->m_icon, root);
  EXPECT_EQ(cd->m_icon, 5) << "a CD database location takes its icon file";
  EXPECT_EQ(readOnly->m_icon, root + 1) << "the CD image, whatever the settings say";
  EXPECT_EQ(kivora.m_icons.GetImageCount(), 6);
  EXPECT_EQ(Config().Read("Icons/Broken", ""), "icons/Broken.ico") << "the setting stays";

  // Every call with a loadable icon adds an image; only ReloadIcons compacts.
  kivora.UpdateCategoryIcon(Index(kivora, places));
  EXPECT_EQ(places->m_icon, 6);
  EXPECT_EQ(kivora.UpdateCategoryIcon(-1), -1);
  EXPECT_EQ(kivora.UpdateCategoryIcon(static_cast<int>(kivora.m_categories.size())), -1);
}

TEST_F(CategoryIconTest, ReloadAllRebuildsTheList)
{
  MyKivora kivora;
  MyCategory *places = Add(kivora, "||Places");
  MyCategory *paris = Add(kivora, "||Places/Paris", places);
  MyCategory *people = Add(kivora, "||People");
  MyCategory *other = Add(kivora, "||Other");
  // The second round must give the same numbers as the first: a reload that appended to the old
  // list, instead of emptying it, would hand out 6 for Places and count eight images.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(kivora.ReloadIcons(-1), 0);
    EXPECT_EQ(kivora.m_rootIcon, 0);
    EXPECT_EQ(kivora.m_icons.GetImageCount(), 4) << "root, CD, Places, People";
    EXPECT_EQ(places->m_icon, 2);
    EXPECT_EQ(paris->m_icon, 2);
    EXPECT_EQ(people->m_icon, 3);
    EXPECT_EQ(other->m_icon, 0);
  }
  // Of the negative numbers, -1 stands for the whole list; -2 is refused like an index out of
  // range.
  EXPECT_EQ(kivora.ReloadIcons(-2), -1);
}

TEST_F(CategoryIconTest, ReloadOneCoversItsSubtreeOnly)
{
  MyKivora kivora;
  // B, D and E all have a loadable icon, so reloading one too many would add an image and show in
  // the count as well as in m_icon.
  Config().Write("Icons/B", wxString("icons/Places.ico"));
  Config().Write("Icons/D", wxString("icons/Places.ico"));
  Config().Write("Icons/E", wxString("icons/Places.ico"));
  MyCategory *a = Add(kivora, "||A");
  MyCategory *b = Add(kivora, "||A/B", a);
  MyCategory *c = Add(kivora, "||A/B/C", b);
  MyCategory *d = Add(kivora, "||A/D", a);
  MyCategory *e = Add(kivora, "||E");
  ASSERT_EQ(kivora.ReloadIcons(-1), 0);
  // Root, CD, B, D and E. A has no setting and C takes B's icon, so neither adds an image.
  ASSERT_EQ(kivora.m_icons.GetImageCount(), 5);

  // Lies beyond any index this test hands out, so a category that still has it was not updated.
  const int kUntouched = 99;
  for (MyCategory *category : kivora.m_categories)
    category->m_icon = kUntouched;
  a->m_icon = 0;
  ASSERT_EQ(kivora.ReloadIcons(Index(kivora, b)), 0);
  // The list had five images, 0 to 4, so B's new one is appended as 5. Its old image stays in the
  // list, since reloading a single subtree does not renumber the others.
  EXPECT_EQ(b->m_icon, 5);
  EXPECT_EQ(c->m_icon, 5) << "the child follows its parent's new icon";
  EXPECT_EQ(d->m_icon, kUntouched) << "the next sibling is not part of the subtree";
  EXPECT_EQ(e->m_icon, kUntouched);
  EXPECT_EQ(kivora.m_icons.GetImageCount(), 6) << "one image for B alone";

  // The last child of its parent: nothing after it is touched.
  ASSERT_EQ(kivora.ReloadIcons(Index(kivora, d)), 0);
  EXPECT_EQ(d->m_icon, 6);
  EXPECT_EQ(e->m_icon, kUntouched);
  EXPECT_EQ(kivora.ReloadIcons(static_cast<int>(kivora.m_categories.size())), -1);
}

} // namespace
