// The resources that ship with the program: the icon resources compiled into
// it, the category icons, the default category file and the German
// translation in the build's program folder.
#include "support/gui.h"

#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"
#include "export/exportoptions.h"
#include "files/programdir.h"
#include "imaging/icofile.h"
#include "resources/embedded_icons.h"
#include "resources/iconresources.h"
#include "support/translation.h"

#include <wx/confbase.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <clocale>
#include <set>
#include <string>

#ifndef KIVORA_PROGRAM_DIR
#error "the test needs the build's program folder"
#endif

namespace {

using kivora::test::TempDir;

// The build's program folder, converted when a test asks for it: at the
// program's start the character type is still "C", in which a path that is
// not ASCII (a checkout below "Fotos Ärchiv") converts to nothing.
wxString ProgramDir() { return wxString(KIVORA_PROGRAM_DIR, *wxConvFileName); }

struct IconCase {
  const char *name;
  int ownSize;
};

// Every icon resource the program asks for, with the size it gets when it
// asks for none.
const IconCase kIcons[] = {
    {"A", 32},     {"ADD", 16},     {"ASSIGN", 16}, {"AUTO", 16},   {"AUTOBIG", 48},
    {"CD", 16},    {"COLOURS", 48}, {"DOWN", 9},    {"FILMS", 16},  {"GENERAL", 48},
    {"LOST", 16},  {"REMOVE", 16},  {"ROOT", 16},   {"UNASSIGN", 16}, {"VIEW", 48},
};

// Counts of fully transparent and of opaque pixels: artwork has both (an
// icon drawn edge to edge, or not at all, is a broken source).
void CountCover(const wxImage &image, int &clear, int &opaque)
{
  clear = opaque = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const bool masked = image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() &&
                          image.GetGreen(x, y) == image.GetMaskGreen() &&
                          image.GetBlue(x, y) == image.GetMaskBlue();
      const int alpha = masked ? 0 : image.HasAlpha() ? image.GetAlpha(x, y) : 255;
      clear += alpha == 0;
      opaque += alpha == 255;
    }
}

TEST(IconResources, TheCompiledSetIsExactlyTheProgramsNames)
{
  std::set<std::string> compiled, wanted;
  for (size_t i = 0; i < kivora::resources::g_embeddedIconCount; ++i)
    compiled.insert(kivora::resources::g_embeddedIcons[i].name);
  for (const IconCase &icon : kIcons)
    wanted.insert(icon.name);
  EXPECT_EQ(compiled, wanted);
}

TEST(IconResources, EveryNameLoadsAtItsOwnSizeInAnyCase)
{
  kivora::resources::RegisterArtwork();
  for (const IconCase &icon : kIcons) {
    SCOPED_TRACE(icon.name);
    const wxString upper = icon.name, lower = upper.Lower();
    EXPECT_EQ(kivora::resources::IconResourceSize(lower), icon.ownSize);
    for (const wxString &name : {upper, lower, upper.Left(1) + lower.Mid(1)}) {
      const wxImage image = LoadIconResource(name);
      ASSERT_TRUE(image.IsOk()) << name;
      EXPECT_EQ(image.GetWidth(), icon.ownSize);
      EXPECT_EQ(image.GetHeight(), icon.ownSize);
    }
    const wxImage image = LoadIconResource(lower);
    EXPECT_TRUE(image.HasAlpha());
    int clear, opaque;
    CountCover(image, clear, opaque);
    EXPECT_GT(opaque, 0) << "nothing drawn";
    // "A" and the page images fill their square up to rounded corners; the
    // others leave some of it clear.
    EXPECT_GT(clear, 0) << "no transparent background";
  }
}

TEST(IconResources, RenderAtTheSizesTheWindowsAskFor)
{
  kivora::resources::RegisterArtwork();
  const struct {
    const char *name;
    int size;
  } asked[] = {{"a", 16}, {"a", 32}, {"a", 48}, {"down", 9}, {"assign", 16}, {"general", 48},
               {"root", 16}, {"films", 16}, {"cd", 16}};
  for (const auto &request : asked) {
    const wxImage image = LoadIconResource(request.name, request.size);
    ASSERT_TRUE(image.IsOk()) << request.name;
    EXPECT_EQ(image.GetSize(), wxSize(request.size, request.size)) << request.name;
  }
}

TEST(IconResources, UnknownNamesAndHugeSizesGiveNoImage)
{
  kivora::resources::RegisterArtwork();
  EXPECT_FALSE(LoadIconResource("nothing").IsOk());
  EXPECT_FALSE(LoadIconResource("").IsOk());
  EXPECT_FALSE(LoadIconResource("ADD", 257).IsOk());
  EXPECT_FALSE(kivora::resources::IconResourceBundle("nothing").IsOk());
  EXPECT_EQ(kivora::resources::IconResourceSize("nothing"), 0);
}

TEST(IconResources, RegisteringTheArtworkReplacesThePlainShapes)
{
  // Without the artwork the catalogue knows only "root" and "CD", drawn as
  // plain shapes.
  SetIconResourceSource(nullptr);
  EXPECT_FALSE(LoadIconResource("add").IsOk());
  const wxImage artwork = kivora::resources::IconResourceImage("ROOT", 16);
  ASSERT_TRUE(artwork.IsOk());
  const wxImage shape = LoadIconResource("root");
  ASSERT_TRUE(shape.IsOk());
  EXPECT_NE(0, memcmp(artwork.GetData(), shape.GetData(), 16 * 16 * 3));

  // Once registered, and again: every name the artwork has, at its own size,
  // and its pixels for "root".
  for (int round = 0; round < 2; ++round) {
    kivora::resources::RegisterArtwork();
    EXPECT_EQ(LoadIconResource("add").GetSize(), wxSize(16, 16)) << round;
    EXPECT_EQ(LoadIconResource("down").GetSize(), wxSize(9, 9)) << round;
    const wxImage loaded = LoadIconResource("root");
    ASSERT_TRUE(loaded.IsOk());
    EXPECT_EQ(0, memcmp(artwork.GetData(), loaded.GetData(), 16 * 16 * 3)) << round;
  }
}

TEST(IconResources, BundlesAndProgramIcons)
{
  const wxBitmapBundle down = kivora::resources::IconResourceBundle("down");
  ASSERT_TRUE(down.IsOk());
  EXPECT_EQ(down.GetDefaultSize(), wxSize(9, 9));
  const wxIconBundle icons = kivora::resources::ProgramIcons();
  ASSERT_EQ(icons.GetIconCount(), 3u);
  for (int size : {16, 32, 48})
    EXPECT_EQ(icons.GetIcon(size, wxIconBundle::FALLBACK_NONE).GetWidth(), size);
}

// The category icons made at build time.
const char *const kCategoryIcons[] = {
    "Albums", "CDs",  "Comments", "Date",  "EXIF",   "Events",    "Favourites", "File",
    "Films",  "Locations", "Lost", "Modified", "New", "People", "Places",
};

TEST(CategoryIcons, EveryFileLoadsAs16By16)
{
  for (const char *name : kCategoryIcons) {
    SCOPED_TRACE(name);
    const wxString path = ProgramDir() + "/icons/" + name + ".ico";
    ASSERT_TRUE(wxFileName::FileExists(path));
    const wxImage image = LoadIcon16(path);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), wxSize(16, 16));
    int clear, opaque;
    CountCover(image, clear, opaque);
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
    // The file holds the larger pictures too, for a system that wants them.
    EXPECT_EQ(wxImage::GetImageCount(path, wxBITMAP_TYPE_ICO), 3);
  }
}

TEST(CategoryIcons, TheScanAssignsThemToTheirCategories)
{
  kivora::test::ResetConfig();
  MyKivora::ScanIcons(ProgramDir(), "icons");
  const wxConfigBase *config = wxConfigBase::Get();
  for (const char *name : kCategoryIcons)
    EXPECT_EQ(config->Read(wxString("Icons/") + name, wxString()), wxString("icons/") + name + ".ico")
        << name;
  kivora::test::ResetConfig();
}

TEST(DefaultCategoryFile, IsUtf8WithDosLineEnds)
{
  wxFFile file(ProgramDir() + "/kivoradef.ini", "rb");
  ASSERT_TRUE(file.IsOpened());
  wxString text;
  ASSERT_TRUE(file.ReadAll(&text, wxConvUTF8));
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.EndsWith("</categories>\r\n"));
  EXPECT_TRUE(text.StartsWith("<categories>\r\n"));
  // Every line feed follows a carriage return, and no return stands alone.
  size_t feeds = 0;
  for (size_t i = 0; i < text.length(); ++i) {
    if (text[i] == '\n') {
      ++feeds;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.length() && text[i + 1] == '\n') << "bare return at " << i;
    }
  }
  EXPECT_GT(feeds, 2u);
}

TEST(DefaultCategoryFile, LoadsAndSavesBackUnchanged)
{
  TempDir folder;
  SetCatalogueProgramDir(folder.Path());
  kivora::test::ResetConfig();
  {
    MyKivora catalogue;
    ASSERT_EQ(catalogue.LoadCategories(ProgramDir() + "/kivoradef.ini"), 0);
    std::set<wxString> paths;
    for (const MyCategory *category : catalogue.m_categories)
      paths.insert(category->GetKey(true));
    for (const char *key : {"=||Favourites", "=||Places/Home", "=||People/Family", "=%||Events",
                            "=||Events/Holidays"})
      EXPECT_EQ(paths.count(key), 1u) << key;
    EXPECT_FALSE(catalogue.m_filterModified);

    // Written back by the catalogue's own writer, the file must come out
    // byte for byte the same: it is in the writer's order and form.
    const wxString copy = folder.File("kivora.ini");
    ASSERT_EQ(catalogue.SaveCategories(copy), 0);
    EXPECT_EQ(kivora::test::ReadBytes(copy), kivora::test::ReadBytes(ProgramDir() + "/kivoradef.ini"));
  }
  SetCatalogueProgramDir(wxString());
}

TEST(Translations, TheGermanCatalogueLoadsFromTheProgramFolder)
{
  ASSERT_TRUE(wxFileName::FileExists(ProgramDir() + "/locales/de/kivora.mo"));
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ProgramDir() + "/locales");
  wxTranslations translations;
  translations.SetLanguage("de");
  ASSERT_TRUE(translations.AddCatalog("kivora"));
  const wxString *locations = translations.GetTranslatedString("Locations", "kivora");
  ASSERT_NE(locations, nullptr);
  EXPECT_EQ(*locations, "Speicherorte");
  const wxString *size = translations.GetTranslatedString("File/Size", "kivora");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(*size, wxString::FromUTF8("Datei/Größe"));
  EXPECT_EQ(translations.GetTranslatedString("no such text", "kivora"), nullptr);
}

TEST(Translations, StartUpPathTranslatesThroughTheLocale)
{
  // As the program starts: a locale for the language, the program's folder
  // as a lookup prefix, then its catalogue.  Needs the system's de_DE locale
  // (scripts/install-deps makes it).
  if (!wxLocale::IsAvailable(wxLANGUAGE_GERMAN))
    GTEST_SKIP() << "the system has no German locale";
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ProgramDir() + "/locales");
  {
    wxLocale locale;
    ASSERT_TRUE(locale.Init(wxLANGUAGE_GERMAN, wxLOCALE_DONT_LOAD_DEFAULT));
    ASSERT_TRUE(locale.AddCatalog("kivora"));
    EXPECT_EQ(_("Locations"), "Speicherorte");
    EXPECT_EQ(wxGetTranslation("May"), "Mai");
  }
  EXPECT_EQ(_("Locations"), "Locations");
}

// In German the export dialog's selection line counts one photo in the
// singular, and every entry of its two size boxes reads back as a valid
// size under the number format that start-up sets by default ("C"): the
// entries keep the decimal point ("4.7 GB DVD"), as "4,7" would not read.
TEST(Translations, TheGermanExportTextsCountAndReadBack)
{
  kivora::test::InterfaceLanguage german(wxLANGUAGE_GERMAN, ProgramDir());
  if (!german.Loaded())
    GTEST_SKIP() << "the system has no German locale";
  const std::string numbers = setlocale(LC_NUMERIC, nullptr);
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(SelectionSummary(1, 2.5).utf8_string(), "Ausgewählt: 1 Bild/2.5 MB");
  EXPECT_EQ(SelectionSummary(3, 2.5).utf8_string(), "Ausgewählt: 3 Bilder/2.5 MB");
  for (const wxString &entry : VolumeSizeEntries()) {
    SCOPED_TRACE(entry.utf8_string());
    EXPECT_TRUE(ParseVolumeSize(entry).valid);
  }
  for (const wxString &entry : ResampleSizeEntries()) {
    SCOPED_TRACE(entry.utf8_string());
    EXPECT_TRUE(ParseResampleSize(entry).valid);
  }
  setlocale(LC_NUMERIC, numbers.c_str());
}

}  // namespace
