// The EXIF page's text: the rows read from files whose EXIF blocks libexif
// itself wrote (one table of cases), the page's notices, escaping and
// closed markup, a pipe or a folder in a photo's place, a non-ASCII path in
// the C locale, and the real photos of the shared test data against the
// `exif` tool of libexif.  Headless.
#include <libexif/exif-data.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <wx/dir.h>
#include <wx/image.h>

#include "catalogue/model_fixture.h"
#include "catalogue/records.h"
#include "catalogue/support_jpeg.h"
#include "files/htmltext.h"
#include "imaging/exiftags.h"
#include "views/photoinfo_exif.h"

namespace {

using kivora::test::ExifSegmentOf;
using kivora::test::JpegFixture;
using kivora::test::JpegSegment;
using kivora::test::PipeWithLateWriter;
using kivora::test::ScopedEnv;
using kivora::test::TempDir;

// One entry of a fixture's EXIF block: an ASCII tag with the given bytes.
// An entry of tag 0 is passed over: {{}} stands for a block without entries.
struct AsciiEntry {
  ExifIfd ifd;
  ExifTag tag;
  std::string bytes;
};

// An APP1 segment with `entries`, written by libexif without the tags it
// would add on its own when saving (the reader may still add them).
JpegSegment ExifBlock(const std::vector<AsciiEntry> &entries)
{
  ExifData *data = exif_data_new();
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  for (const AsciiEntry &e : entries) {
    if (e.tag == 0)
      continue;
    ExifEntry *entry = exif_entry_new();
    entry->tag = e.tag;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = e.bytes.size() + 1;
    entry->size = static_cast<unsigned int>(e.bytes.size() + 1);
    entry->data = static_cast<unsigned char *>(calloc(entry->size, 1));
    std::memcpy(entry->data, e.bytes.data(), e.bytes.size());
    exif_content_add_entry(data->ifd[e.ifd], entry);
    exif_entry_unref(entry);
  }
  return ExifSegmentOf(data);
}

// A small JPEG at `path` with the EXIF block of `entries` (none: no block).
void WriteJpegWithExif(const wxString &path, const std::vector<AsciiEntry> &entries)
{
  JpegFixture fixture;
  fixture.width = 16;
  fixture.height = 16;
  if (!entries.empty())
    fixture.segments.push_back(ExifBlock(entries));
  ASSERT_TRUE(kivora::test::WriteJpeg(path, fixture));
}

// The rows of `path` as "title=value" texts, those that libexif adds by
// itself on reading left out, so that each case shows its own entries.
std::vector<std::string> OwnRows(const wxString &path, bool *read)
{
  static const std::set<std::string> added = {
      "X-Resolution", "Y-Resolution", "Resolution Unit", "YCbCr Positioning",
      "Exif Version", "Components Configuration", "FlashPixVersion", "Color Space",
      "Pixel X Dimension", "Pixel Y Dimension", "Compression", "Interoperability Index"};
  std::vector<ExifTableRow> rows;
  *read = ReadExifTable(path, &rows);
  std::vector<std::string> texts;
  for (const ExifTableRow &row : rows) {
    const std::string title(row.title.utf8_str());
    if (!added.count(title))
      texts.push_back(title + "=" + std::string(row.value.utf8_str()));
  }
  return texts;
}

TEST(ExifTable, RowsOfFilesWrittenByLibexif)
{
  TempDir folder;
  const std::string long300(300, 'x');
  const std::string accented = "\xC3\xA9\xC3\xA0\xC3\xBC"; // "éàü"
  // 254 ASCII bytes then a two-byte letter: the cut falls inside it.
  const std::string cutLetter = std::string(254, 'a') + "\xC3\xA9" + "tail";
  const struct {
    const char *what;
    std::vector<AsciiEntry> entries;
    bool read;
    std::vector<std::string> rows;
  } cases[] = {
      {"no EXIF block", {}, false, {}},
      {"every value blank",
       {{EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, ""},
        {EXIF_IFD_0, EXIF_TAG_ARTIST, "   "},
        {EXIF_IFD_0, EXIF_TAG_SOFTWARE, "\t\r\n\x01"}},
       true,
       {}},
      {"a 300-byte value is cut to 255 bytes",
       {{EXIF_IFD_0, EXIF_TAG_ARTIST, long300}},
       true,
       {"Artist=" + std::string(255, 'x')}},
      {"a letter cut at 255 bytes is left out whole",
       {{EXIF_IFD_0, EXIF_TAG_ARTIST, cutLetter}},
       true,
       {"Artist=" + std::string(254, 'a')}},
      {"a value of only accented letters is shown",
       {{EXIF_IFD_0, EXIF_TAG_ARTIST, accented}},
       true,
       {"Artist=" + accented}},
      {"markup characters are kept as text",
       {{EXIF_IFD_0, EXIF_TAG_MAKE, "<b>Acme</b> & Sons"}},
       true,
       {"Manufacturer=<b>Acme</b> & Sons"}},
      {"bytes that are not UTF-8 give an empty cell",
       {{EXIF_IFD_0, EXIF_TAG_ARTIST, "Caf\xE9"}, {EXIF_IFD_0, EXIF_TAG_SOFTWARE, "\xE9\xE8"}},
       true,
       {"Artist="}},
      {"IFD 0 before the EXIF IFD",
       {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2011:12:13 14:15:00"},
        {EXIF_IFD_0, EXIF_TAG_DATE_TIME, "2011:12:13 14:15:16"}},
       true,
       {"Date and Time=2011:12:13 14:15:16", "Date and Time (Original)=2011:12:13 14:15:00"}},
      {"an EXIF block without entries: a table without rows", {{}}, true, {}},
      {"a zero byte ends a value",
       {{EXIF_IFD_0, EXIF_TAG_ARTIST, std::string("Ann\0\xFF\xFEhidden", 12)},
        {EXIF_IFD_0, EXIF_TAG_SOFTWARE, std::string("\0Kivora", 7)}},
       true,
       {"Artist=Ann"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const wxString path = folder.File(wxString::Format("case%d.jpg", n++));
    WriteJpegWithExif(path, c.entries);
    bool read = false;
    EXPECT_EQ(OwnRows(path, &read), c.rows);
    EXPECT_EQ(read, c.read);
  }
}

// Orientation values that no camera writes (0, 9, 65535) beside one it does:
// the row shows libexif's text of each like any other value.
TEST(ExifTable, AnOrientationOutOfRangeGivesARowOfItsOwnText)
{
  TempDir folder;
  int n = 0;
  const struct {
    unsigned value;
    const char *text;
  } cases[] = {{0, "Unknown value 0"}, {9, "9"}, {65535, "65535"}, {6, "Right-top"}};
  for (const auto &c : cases) {
    const unsigned value = c.value;
    SCOPED_TRACE(value);
    ExifData *data = exif_data_new();
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(value));
    exif_entry_unref(entry);
    JpegFixture fixture;
    fixture.width = 16;
    fixture.height = 16;
    fixture.segments.push_back(ExifSegmentOf(data));
    const wxString path = folder.File(wxString::Format("o%d.jpg", n++));
    ASSERT_TRUE(kivora::test::WriteJpeg(path, fixture));
    std::vector<ExifTableRow> rows;
    ASSERT_TRUE(ReadExifTable(path, &rows));
    int found = 0;
    for (const ExifTableRow &row : rows) {
      if (row.title != "Orientation")
        continue;
      ++found;
      EXPECT_EQ(row.value, c.text);
    }
    EXPECT_EQ(found, 1);
  }
}

// Sets LC_MESSAGES and LC_CTYPE for the life of the object and puts the
// previous ones back, however the test ends.
class ScopedLocale {
 public:
  ScopedLocale(const char *messages, const char *ctype)
      : m_messages(std::setlocale(LC_MESSAGES, nullptr)), m_ctype(std::setlocale(LC_CTYPE, nullptr))
  {
    m_ok = std::setlocale(LC_MESSAGES, messages) != nullptr && std::setlocale(LC_CTYPE, ctype) != nullptr;
  }
  ~ScopedLocale()
  {
    std::setlocale(LC_MESSAGES, m_messages.c_str());
    std::setlocale(LC_CTYPE, m_ctype.c_str());
  }
  bool Ok() const { return m_ok; }

 private:
  std::string m_messages, m_ctype;
  bool m_ok = false;
};

// A JPEG whose EXIF block holds an orientation (top-left) and a flash (fired,
// auto mode), two values that libexif puts into words.
void WriteJpegWithWordedValues(const wxString &path)
{
  ExifData *data = exif_data_new();
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  for (const auto &[ifd, tag, value] :
       {std::tuple<ExifIfd, ExifTag, ExifShort>{EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1},
        {EXIF_IFD_EXIF, EXIF_TAG_FLASH, 0x19}}) {
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, tag);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, value);
    exif_entry_unref(entry);
  }
  JpegFixture fixture;
  fixture.width = fixture.height = 16;
  fixture.segments.push_back(ExifSegmentOf(data));
  ASSERT_TRUE(kivora::test::WriteJpeg(path, fixture));
}

// The page speaks the interface's language: LC_MESSAGES as the language
// setting leaves it decides libexif's titles and values, in UTF-8 even where
// LC_CTYPE names no UTF-8 codeset, and whatever languages the desktop's
// LANGUAGE lists (which GNU gettext would otherwise take first: German
// texts beside an English interface on a German desktop).  The filing's
// walk of the same file stays English, and LC_MESSAGES and LANGUAGE are as
// they were after either walk.  Before, the page always read "Manufacturer"
// and "Flash fired, ..." under a German interface.
TEST(ExifTable, TitlesAndValuesAreInTheInterfacesLanguage)
{
  TempDir folder;
  const wxString path = folder.File("flash.jpg");
  WriteJpegWithWordedValues(path);

  // Whether libexif speaks German here at all.
  bool german = false;
  {
    ScopedEnv noList("LANGUAGE", nullptr);
    ScopedLocale probe("de_DE.UTF-8", "de_DE.UTF-8");
    german = probe.Ok() &&
             std::strcmp(exif_tag_get_title_in_ifd(EXIF_TAG_ORIENTATION, EXIF_IFD_0), "Orientation") != 0;
  }

  const struct {
    const char *messages;
    const char *ctype;
    const char *languageList; // LANGUAGE; null: not set
    bool needsGerman;
    const char *title;
    const char *value;
  } cases[] = {
      {"C", "C", nullptr, false, "Orientation", "Top-left"},
      {"C", "C", "de_DE:de", false, "Orientation", "Top-left"},
      {"en_US.UTF-8", "en_US.UTF-8", "de_DE:de", false, "Orientation", "Top-left"},
      {"de_DE.UTF-8", "de_DE.UTF-8", nullptr, true, "Orientierung", "Oben links"},
      {"de_DE.UTF-8", "C", nullptr, true, "Orientierung", "Oben links"},
      {"de_DE.UTF-8", "de_DE.UTF-8", "fr_FR:fr", true, "Orientierung", "Oben links"},
  };
  int compared = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.messages) + " " + c.ctype + " " + (c.languageList ? c.languageList : "-"));
    if (c.needsGerman && !german)
      continue;
    ScopedEnv list("LANGUAGE", c.languageList);
    ScopedLocale locale(c.messages, c.ctype);
    if (!locale.Ok())
      continue;
    const std::string messagesBefore = std::setlocale(LC_MESSAGES, nullptr);
    std::vector<ExifTableRow> rows;
    ASSERT_TRUE(ReadExifTable(path, &rows));
    std::map<std::string, std::string> texts;
    for (const ExifTableRow &row : rows)
      texts[std::string(row.title.utf8_str())] = std::string(row.value.utf8_str());
    ASSERT_EQ(texts.count(c.title), 1u);
    EXPECT_EQ(texts.at(c.title), c.value);
    if (c.needsGerman) {
      // "ausgel\xC3\xB6st" with its umlaut: kept whole, not dropped as bytes
      // that are not UTF-8 nor turned into "?".
      ASSERT_EQ(texts.count("Blitz"), 1u);
      EXPECT_NE(texts.at("Blitz").find("\xC3\xB6"), std::string::npos) << texts.at("Blitz");
    }
    EXPECT_EQ(std::setlocale(LC_MESSAGES, nullptr), messagesBefore);
    const char *listAfter = std::getenv("LANGUAGE");
    EXPECT_EQ(listAfter ? std::string(listAfter) : std::string("-"),
              c.languageList ? std::string(c.languageList) : std::string("-"));

    std::vector<std::string> filingTitles;
    ASSERT_TRUE(WalkExifFields(path, [&](const wxString &title, const wxString &) {
      filingTitles.push_back(std::string(title.utf8_str()));
      return true;
    }));
    EXPECT_NE(std::find(filingTitles.begin(), filingTitles.end(), "Orientation"), filingTitles.end());
    EXPECT_EQ(std::find(filingTitles.begin(), filingTitles.end(), "Orientierung"), filingTitles.end());
    ++compared;
  }
  EXPECT_GE(compared, 2);
}

TEST(ExifTable, TheSameTagInTwoIfdsGivesTwoRowsInIfdOrder)
{
  TempDir folder;
  ExifData *data = exif_data_new();
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  for (const auto &[ifd, dpi] : {std::pair<ExifIfd, ExifLong>{EXIF_IFD_1, 150}, {EXIF_IFD_0, 300}}) {
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, EXIF_TAG_X_RESOLUTION);
    exif_set_rational(entry->data, EXIF_BYTE_ORDER_INTEL, {dpi, 1});
    exif_entry_unref(entry);
  }
  // libexif writes IFD 1, the thumbnail's, only with a thumbnail.
  JpegFixture thumbnail;
  thumbnail.width = thumbnail.height = 8;
  const kivora::test::Bytes thumbnailBytes = kivora::test::MakeJpeg(thumbnail);
  data->data = static_cast<unsigned char *>(malloc(thumbnailBytes.size()));
  std::memcpy(data->data, thumbnailBytes.data(), thumbnailBytes.size());
  data->size = static_cast<unsigned int>(thumbnailBytes.size());
  JpegFixture fixture;
  fixture.segments.push_back(ExifSegmentOf(data));
  ASSERT_TRUE(kivora::test::WriteJpeg(folder.File("two.jpg"), fixture));

  std::vector<ExifTableRow> rows;
  ASSERT_TRUE(ReadExifTable(folder.File("two.jpg"), &rows));
  std::vector<std::string> resolutions;
  for (const ExifTableRow &row : rows)
    if (row.title == "X-Resolution")
      resolutions.push_back(std::string(row.value.utf8_str()));
  EXPECT_EQ(resolutions, (std::vector<std::string>{"300", "150"}));
}

TEST(ExifTable, FilesWithoutExifDataGiveTheNotice)
{
  TempDir folder;
  wxImage image(8, 8);
  wxImage::AddHandler(new wxPNGHandler);
  ASSERT_TRUE(image.SaveFile(folder.File("picture.png"), wxBITMAP_TYPE_PNG));
  WriteJpegWithExif(folder.File("plain.jpg"), {});
  const std::string notice = "&lt;no EXIF data&gt;";
  for (const char *name : {"picture.png", "plain.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    MyKivoraItem photo(folder.Path(), name);
    const std::string page(ExifPageHtml(&photo).utf8_str());
    EXPECT_NE(page.find(notice), std::string::npos) << page;
  }
  EXPECT_NE(std::string(ExifPageHtml(nullptr).utf8_str()).find("&lt;no picture&gt;"),
            std::string::npos);
}

// A photo replaced by what is no file of its own, or a link to such a
// thing: a named pipe, a folder, a link to a pipe.  The page says there is
// no EXIF data at once; it never waits for a writer to come to the pipe,
// which would hold the GUI thread for good.  A writer opens each pipe after
// a while here, so that a page that waits is seen to have waited (and the
// test ends).
TEST(ExifTable, APhotoReplacedByAPipeOrAFolderGivesTheNoticeAtOnce)
{
  TempDir folder;
  ASSERT_EQ(symlink("far.pipe", folder.File("linked.jpg").fn_str()), 0);
  ASSERT_TRUE(wxMkdir(folder.File("folder.jpg")));
  const std::string notice = "&lt;no EXIF data&gt;";
  const struct {
    const char *name;
    const char *pipe; // the pipe it is or leads to, if any
  } rows[] = {{"pipe.jpg", "pipe.jpg"}, {"linked.jpg", "far.pipe"}, {"folder.jpg", nullptr}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<PipeWithLateWriter> pipe;
    if (row.pipe) {
      pipe.emplace(std::string(folder.File(row.pipe).fn_str()));
      ASSERT_TRUE(pipe->Made());
    }
    MyKivoraItem photo(folder.Path(), row.name);
    const auto start = std::chrono::steady_clock::now();
    const std::string page(ExifPageHtml(&photo).utf8_str());
    const auto took = std::chrono::steady_clock::now() - start;
    pipe.reset();
    EXPECT_NE(page.find(notice), std::string::npos) << page;
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << "the page waited for a writer";
  }
}

TEST(ExifTable, ThePageEscapesTitlesAndValuesAndClosesItsMarkup)
{
  TempDir folder;
  WriteJpegWithExif(folder.File("p.jpg"), {{EXIF_IFD_0, EXIF_TAG_MAKE, "<script>x</script> & \"q\""},
                                           {EXIF_IFD_0, EXIF_TAG_ARTIST, "   "}});
  MyKivoraItem photo(folder.Path(), "p.jpg");
  const std::string page(ExifPageHtml(&photo).utf8_str());
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr><td width=\"30%\"><b>Manufacturer</b></td><td width=\"70%\">"
                      "&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;</td></tr>\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Artist"), std::string::npos) << "a blank value is left out";
  EXPECT_EQ(page.rfind("<body><div bgcolor=\"FF0000\"><font face=\"Tahoma\" size=\"1\">"
                       "<table cellspacing=\"1\" cellpadding=\"1\">\n",
                       0),
            0u);
  const std::string foot = "</table></font></div></body>";
  ASSERT_GE(page.size(), foot.size());
  EXPECT_EQ(page.substr(page.size() - foot.size()), foot);

  const struct {
    const char *text, *escaped;
  } escapes[] = {{"a<b", "a&lt;b"}, {"a&b", "a&amp;b"}, {"\"x\" > y", "&quot;x&quot; &gt; y"},
                 {"plain", "plain"}, {"", ""}, {"&amp;", "&amp;amp;"}};
  for (const auto &e : escapes)
    EXPECT_EQ(HtmlEscape(wxString::FromUTF8(e.text)), wxString::FromUTF8(e.escaped)) << e.text;
}

TEST(ExifTable, ANonAsciiPathIsReadInTheCLocale)
{
  TempDir folder;
  const wxString name = wxString::FromUTF8("F\xC3\xB6to \xE6\x97\xA5.jpg");
  WriteJpegWithExif(folder.File(name), {{EXIF_IFD_0, EXIF_TAG_MODEL, "Umlaut"}});
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  bool read = false;
  const std::vector<std::string> rows = OwnRows(folder.File(name), &read);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(read);
  EXPECT_EQ(rows, (std::vector<std::string>{"Model=Umlaut"}));
}

// The `exif` tool's listing of a file: title and value per line, in the C
// locale.  Empty when the tool is missing or fails.
std::vector<std::pair<std::string, std::string>> ExifToolRows(const wxString &path)
{
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string command = "LC_ALL=C exif -m '" + std::string(path.utf8_str()) + "' 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return rows;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    const size_t tab = text.find('\t');
    if (tab != std::string::npos)
      rows.emplace_back(text.substr(0, tab), text.substr(tab + 1));
  }
  pclose(pipe);
  return rows;
}

TEST(ExifTable, RealPhotosShowEveryTagTheExifToolLists)
{
  const wxString root = "/work/shared/testdata/photos";
  if (!wxDirExists(root) || !kivora::test::HaveProgram("exif"))
    GTEST_SKIP() << "no real photos or no exif tool on this machine";
  wxArrayString files;
  wxDir::GetAllFiles(root, &files, "*.jpg");
  ASSERT_FALSE(files.empty());
  int compared = 0;
  for (const wxString &file : files) {
    SCOPED_TRACE(std::string(file.utf8_str()));
    const auto expected = ExifToolRows(file);
    std::vector<ExifTableRow> rows;
    const bool read = ReadExifTable(file, &rows);
    if (expected.empty())
      continue;
    ASSERT_TRUE(read);
    ++compared;
    // Every tag the tool lists, in the tool's order, appears with its value
    // (cut to 255 bytes as the page cuts it).
    size_t at = 0;
    for (const auto &[title, value] : expected) {
      // The tool's own line about the embedded thumbnail is no tag, and the
      // page leaves out blank values on purpose.
      if (title == "ThumbnailSize" ||
          value.find_first_not_of(std::string(" \t\r\n\v\f", 6)) == std::string::npos)
        continue;
      bool found = false;
      for (size_t i = at; i < rows.size() && !found; ++i) {
        const std::string shown(rows[i].value.utf8_str());
        // A long value: the page's is the tool's cut at 255 bytes, less a
        // character the cut would split.
        const bool same = value.size() < 255
                              ? shown == value
                              : shown.size() >= 252 && value.compare(0, shown.size(), shown) == 0;
        if (std::string(rows[i].title.utf8_str()) == title && same) {
          found = true;
          at = i + 1;
        }
      }
      EXPECT_TRUE(found) << title << " = " << value;
    }
  }
  EXPECT_GT(compared, 10);
}

} // namespace
