// The automatic categories: the template text helpers, date categories (the
// month tree in calendar order, dates that do not exist), the file type,
// date and size categories, the EXIF date and template categories read from
// JPEGs written here with EXIF blocks made by libexif, and the switches of
// ApplyAutoSettings (switching on refiles, switching off demotes, template
// lines added, removed or changed in case only).  The catalogue's invariants
// are checked after the steps that change it.
#include "catalogue_fixture.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-tag.h>

#include "catalogue/autotemplates.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/sizename.h"
#include "settings/settings.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::JpegFixture;
using kivora::test::JpegSegment;
using kivora::test::ScopedEnv;
using kivora::test::TempDir;
using Paths = std::vector<std::string>;

constexpr uint32_t kAutoBits = CAT_SYSTEM | CAT_AUTO;

// ---------------------------------------------------------------------------
// Template texts.

struct LinesCase {
  const char *templates;
  Paths lines;
};

TEST(ExifTemplates, LinesEndAtTheFirstEmptyLineAndAreTrimmed)
{
  const LinesCase rows[] = {
      {"", {}},
      {"Camera/%Model%", {"Camera/%Model%"}},
      {"Camera/%Model%\n", {"Camera/%Model%"}},
      {"  A/%X%  \n\tB/%Y%\r\n", {"A/%X%", "B/%Y%"}},
      {"A/%X%\n\nB/%Y%", {"A/%X%"}},
      // A line of blanks ends the templates like an empty one.
      {"A/%X%\n   \nB/%Y%", {"A/%X%"}},
      {"\nA/%X%", {}},
  };
  for (const LinesCase &row : rows) {
    Paths lines;
    for (const wxString &line : ExifTemplateLines(wxString::FromUTF8(row.templates)))
      lines.push_back(std::string(line.utf8_str()));
    EXPECT_EQ(lines, row.lines) << row.templates;
  }
}

struct ExpandCase {
  const char *line;
  Paths fields;
  const char *expanded; // null when the line gives nothing
};

TEST(ExifTemplates, FieldsAndExpansion)
{
  const std::map<wxString, wxString> values = {
      {"Manufacturer", "Canon"}, {"Model", "EOS 50%"}, {"ISO Speed Ratings", "100"}, {"Empty", ""}};
  const ExpandCase rows[] = {
      {"Camera/%Manufacturer%/%Model%", {"Manufacturer", "Model"}, "Camera/Canon/EOS 50%"},
      {"ISO/%ISO Speed Ratings%", {"ISO Speed Ratings"}, "ISO/100"},
      {"Fixed/Text", {}, "Fixed/Text"},
      // A field whose tag the photo lacks, or whose value is empty.
      {"Lens/%Lens Model%", {"Lens Model"}, nullptr},
      {"X/%Empty%", {"Empty"}, nullptr},
      // "%%" and an unclosed field give nothing.
      {"X/%%", {}, nullptr},
      {"X/%Model", {}, nullptr},
      {"X/%Model%/%Manufacturer", {"Model"}, nullptr},
      // Titles compare with case.
      {"X/%model%", {"model"}, nullptr},
      // A '%' inside a value is text: the expansion is one pass.
      {"%Model%%Manufacturer%", {"Model", "Manufacturer"}, "EOS 50%Canon"},
      {"%Model%/%Model%", {"Model", "Model"}, "EOS 50%/EOS 50%"},
  };
  for (const ExpandCase &row : rows) {
    Paths fields;
    for (const wxString &title : ExifTemplateFields(row.line))
      fields.push_back(std::string(title.utf8_str()));
    EXPECT_EQ(fields, row.fields) << row.line;
    wxString out;
    const bool expanded = ExpandExifTemplate(row.line, values, &out);
    EXPECT_EQ(expanded, row.expanded != nullptr) << row.line;
    if (expanded && row.expanded) {
      EXPECT_EQ(std::string(out.utf8_str()), row.expanded) << row.line;
    }
  }
}

// ---------------------------------------------------------------------------
// Fixtures: JPEGs with EXIF blocks.

// The tags of a fixture; empty texts and zero numbers are left out.
using Exif = kivora::test::ExifTags;

// A small JPEG with (or, for null, without) an EXIF block.
void WritePicture(const wxString &path, const Exif *tags)
{
  JpegFixture fixture;
  fixture.width = 16;
  fixture.height = 16;
  if (tags)
    fixture.segments.push_back(kivora::test::ExifSegment(*tags));
  ASSERT_TRUE(kivora::test::WriteJpeg(path, fixture)) << path.utf8_str();
}

const Exif kCanon = {"Canon", "Canon EOS 5D", "2010:03:05 12:00:00", 1, 125, 100};

class AutoTest : public CatalogueTest {
 protected:
  // A photo of the pictures folder, written with `tags` (null: no EXIF).
  MyKivoraItem *Picture(const wxString &name, const Exif *tags)
  {
    WritePicture(m_pictures.File(name), tags);
    return AddPhoto(m_pictures.Path(), name);
  }

  void Set(const settings::BoolKey &key, bool on) { settings::Write(Config(), key, on); }
  void SetTemplates(const char *text)
  {
    settings::Write(Config(), settings::kAutoExifCategories, wxString::FromUTF8(text));
  }

  // The full paths of the photo's categories at or below the top category
  // (or path) `top`, in the photo's order.
  static Paths Below(const MyKivoraItem *photo, const std::string &top)
  {
    Paths paths;
    for (const MyCategory *category : photo->m_categories) {
      const std::string path(category->GetPath().utf8_str());
      if (path == top || path.compare(0, top.size() + 1, top + "/") == 0)
        paths.push_back(path);
    }
    return paths;
  }

  // The full paths of the tree's categories at or below `top`, pre-order.
  Paths Tree(const std::string &top) const
  {
    Paths paths;
    for (const std::string &path : PreOrder())
      if (path == top || path.compare(0, top.size() + 1, top + "/") == 0)
        paths.push_back(path);
    return paths;
  }

  uint32_t FlagsOf(const char *path)
  {
    const MyCategory *category = Find(path);
    EXPECT_NE(category, nullptr) << path;
    return category ? category->m_flags : 0;
  }

  TempDir m_pictures;
};

// The month tree of a year, in calendar order.
Paths Months(const std::string &year)
{
  Paths paths = {year};
  for (const char *month : {"January", "February", "March", "April", "May", "June", "July", "August",
                            "September", "October", "November", "December"})
    paths.push_back(year + "/" + month);
  return paths;
}

// ---------------------------------------------------------------------------
// Date categories.

TEST_F(AutoTest, NewYearGetsTwelveMonthsInCalendarOrderThenTheDay)
{
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyCategory *root = kivora.GetSpecialCategory(SPECIAL_DATE);
  ASSERT_NE(root, nullptr);
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");

  EXPECT_EQ(kivora.FileIntoDateCategory(root, 5, 2, 2010, photo), 1);
  Paths expected = Months("Date/2010");
  expected.insert(expected.begin() + 4, "Date/2010/March/05");
  expected.insert(expected.begin(), "Date");
  EXPECT_EQ(Tree("Date"), expected);
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/March/05"});
  // The year keeps the order of its months; the months sort their days.
  EXPECT_EQ(FlagsOf("Date/2010"), kAutoBits);
  EXPECT_EQ(FlagsOf("Date/2010/March"), kAutoBits | CAT_SORTED);
  EXPECT_EQ(FlagsOf("Date"), kAutoBits | CAT_SORTED);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));

  // The same day again: nothing new.
  const size_t count = kivora.m_categories.size();
  EXPECT_EQ(kivora.FileIntoDateCategory(root, 5, 2, 2010, photo), 0);
  EXPECT_EQ(kivora.m_categories.size(), count);

  // Another day of a known year makes no months again; the photo keeps one
  // day below Date.
  EXPECT_EQ(kivora.FileIntoDateCategory(root, 31, 11, 2010, photo), 1);
  EXPECT_EQ(kivora.m_categories.size(), count + 1);
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/December/31"});
  EXPECT_EQ(Find("Date/2010/March/05")->m_count, 0);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, DatesThatDoNotExistFileNothing)
{
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyCategory *root = kivora.GetSpecialCategory(SPECIAL_DATE);
  ASSERT_NE(root, nullptr);
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");
  struct Row {
    long day, month, year;
  };
  const Row rows[] = {{1, -1, 2010}, {1, 12, 2010}, {0, 0, 2010},     {32, 0, 2010},
                      {29, 1, 2011}, {31, 3, 2010}, {1, 0, 0},        {1, 0, 10000}};
  const size_t count = kivora.m_categories.size();
  for (const Row &row : rows) {
    EXPECT_EQ(kivora.FileIntoDateCategory(root, row.day, row.month, row.year, photo), 0)
        << row.day << "." << row.month << "." << row.year;
    EXPECT_EQ(kivora.m_categories.size(), count);
  }
  EXPECT_TRUE(photo->m_categories.empty());
  // The leap day exists in 2012.
  EXPECT_EQ(kivora.FileIntoDateCategory(root, 29, 1, 2012, photo), 1);
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2012/February/29"});
}

// The day a date was filed under is found again without its lookup only while
// that lookup would give the same category and change nothing: whatever the
// tree went through between two photos of one day, the second lands where a
// first filing would put it.
struct RefileCase {
  const char *name;
  std::function<void(MyKivora &, MyCategory *root)> change;
  const char *day;       // where the second photo lands
  int sameDay;           // 1: the category the first photo got; 0: another;
                         // -1: that one was deleted (the first photo lost it)
  uint32_t dayFlags;     // of the second photo's day
};

TEST_F(AutoTest, ADayFoundAgainIsTheOneItsLookupWouldFind)
{
  const auto category = [](MyKivora &tree, const char *path) {
    MyCategory probe(wxString("||") + path, nullptr);
    const int index = tree.m_sortedCategories.Index(&probe);
    return index >= 0 ? tree.m_sortedCategories[static_cast<size_t>(index)] : nullptr;
  };
  const RefileCase rows[] = {
      {"nothing changed", [](MyKivora &, MyCategory *) {}, "Date/2010/March/05", 1, kAutoBits},
      {"the root filtered", [](MyKivora &, MyCategory *root) { root->m_flags |= CAT_FILTER; },
       "Date/2010/March/05", 1, kAutoBits},
      {"another day made in between",
       [](MyKivora &tree, MyCategory *root) {
         MyKivoraItem *other = new MyKivoraItem("/p", "other.jpg");
         tree.m_photos.Add(other);
         tree.FileIntoDateCategory(root, 6, 2, 2010, other);
       },
       "Date/2010/March/05", 1, kAutoBits},
      // Switching the kind off makes the tree ordinary without changing the
      // list; the lookup makes the day automatic again.
      {"the day demoted",
       [category](MyKivora &tree, MyCategory *) {
         MyCategory *day = category(tree, "Date/2010/March/05");
         day->m_flags &= ~kAutoBits;
       },
       "Date/2010/March/05", 1, kAutoBits},
      {"the day removed",
       [category](MyKivora &tree, MyCategory *) {
         tree.RemoveCategory(category(tree, "Date/2010/March/05"), true);
       },
       "Date/2010/March/05", -1, kAutoBits},
      {"the day renamed",
       [category](MyKivora &tree, MyCategory *) {
         tree.RenameCategory(category(tree, "Date/2010/March/05"), "Fifth");
       },
       "Date/2010/March/05", 0, kAutoBits},
      {"the month renamed",
       [category](MyKivora &tree, MyCategory *) {
         tree.RenameCategory(category(tree, "Date/2010/March"), "Mars");
       },
       "Date/2010/March/05", 0, kAutoBits},
      {"the year removed",
       [category](MyKivora &tree, MyCategory *) {
         tree.RemoveCategory(category(tree, "Date/2010"), true);
       },
       "Date/2010/March/05", -1, kAutoBits},
  };
  for (const RefileCase &row : rows) {
    MyKivora catalogue;
    ASSERT_EQ(catalogue.ApplyAutoSettings(), 1) << row.name;
    MyCategory *root = catalogue.GetSpecialCategory(SPECIAL_DATE);
    ASSERT_NE(root, nullptr) << row.name;
    auto *first = new MyKivoraItem("/p", "a.jpg");
    auto *second = new MyKivoraItem("/p", "b.jpg");
    catalogue.m_photos.Add(first);
    catalogue.m_photos.Add(second);
    EXPECT_EQ(catalogue.FileIntoDateCategory(root, 5, 2, 2010, first), 1) << row.name;
    const auto dayOf = [](const MyKivoraItem *photo) -> const MyCategory * {
      for (const MyCategory *held : photo->m_categories)
        if (held->GetPath().StartsWith("Date/"))
          return held;
      return nullptr;
    };
    const MyCategory *firstDay = dayOf(first);
    row.change(catalogue, root);
    EXPECT_EQ(catalogue.FileIntoDateCategory(root, 5, 2, 2010, second), 1) << row.name;
    ASSERT_EQ(Below(second, "Date").size(), 1u) << row.name;
    const MyCategory *day = dayOf(second);
    ASSERT_NE(day, nullptr) << row.name;
    EXPECT_EQ(std::string(day->GetPath().utf8_str()), row.day) << row.name;
    if (row.sameDay >= 0)
      EXPECT_EQ(day == firstDay, row.sameDay == 1) << row.name;
    else
      EXPECT_TRUE(Below(first, "Date").empty()) << row.name;
    EXPECT_EQ(day->m_flags & (kAutoBits | CAT_FOLDER), row.dayFlags) << row.name;
    EXPECT_EQ(category(catalogue, row.day), day) << row.name;
    // Its month and year are automatic as a first filing makes them.
    EXPECT_EQ(day->m_parent->m_flags & kAutoBits, kAutoBits) << row.name;
    EXPECT_EQ(day->m_parent->m_parent->m_flags & kAutoBits, kAutoBits) << row.name;
    EXPECT_TRUE(CatalogueIsConsistent(catalogue)) << row.name;
  }
}

// ---------------------------------------------------------------------------
// File categories.

TEST_F(AutoTest, FileTypeIsNamedByTheFirstFormSeen)
{
  Set(settings::kAutoFileType, true);
  Set(settings::kAutoDate, false);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *upper = AddPhoto("/p", "a.JPG");
  MyKivoraItem *lower = AddPhoto("/p", "b.jpg");
  MyKivoraItem *plain = AddPhoto("/p", "README");
  MyKivoraItem *dotted = AddPhoto("/p", "x.tar.gz");
  MyKivoraItem *trailing = AddPhoto("/p", "y.");
  for (MyKivoraItem *photo : {upper, lower, plain, dotted, trailing})
    kivora.FileIntoFileCategories(photo);
  EXPECT_EQ(Below(upper, "File"), Paths{"File/Type/JPG"});
  EXPECT_EQ(Below(lower, "File"), Paths{"File/Type/JPG"});
  EXPECT_EQ(Below(plain, "File"), Paths{"File/Type/README"});
  EXPECT_EQ(Below(dotted, "File"), Paths{"File/Type/gz"});
  // A name ending in '.' has no type: it would be filed into the root.
  EXPECT_EQ(Below(trailing, "File"), Paths{});
  EXPECT_EQ(FlagsOf("File/Type/JPG"), kAutoBits | CAT_SORTED);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, FileSizeInMegabytesWithTwoSignificantDigits)
{
  ASSERT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  Set(settings::kAutoFileSize, true);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  struct Row {
    uint64_t bytes;
    const char *category; // null: not filed
  };
  const Row rows[] = {
      {2621440, "File/Size/2.5 MB"},     {12582912, "File/Size/12 MB"},
      {367002, "File/Size/0.35 MB"},     {1048575, "File/Size/1 MB"},
      {104857600, "File/Size/1e+02 MB"}, {5368709120ull, "File/Size/5.1e+03 MB"},
      {1, "File/Size/9.5e-07 MB"},
      // Not known yet: it would land under "0 MB".
      {0, nullptr},
  };
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");
  for (const Row &row : rows) {
    MyKivoraItem *fresh = AddPhoto("/p", wxString::Format("s%llu.jpg", (unsigned long long)row.bytes));
    fresh->m_fileSize = row.bytes;
    kivora.FileIntoFileCategories(fresh);
    EXPECT_EQ(Below(fresh, "File"), row.category ? Paths{row.category} : Paths{}) << row.bytes;
    // The same photo refiled with each size keeps one size.
    if (row.bytes != 0) {
      photo->m_fileSize = row.bytes;
      kivora.FileIntoFileCategories(photo);
      EXPECT_EQ(Below(photo, "File"), Paths{row.category});
    }
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// The size names are those of the toolkit's "%.2g MB" in every numeric
// locale at hand: sizes at the edges of the rounding (the last byte below and
// the first at each step of two digits), of the exponent forms, and of the
// largest sizes.
TEST(FileSizeName, TheToolkitsFormatInEachNumericLocale)
{
  std::vector<uint64_t> sizes = {0, 1, 2, 1023, 1024, 104857, 104858, 367002, 524288, 1048575, 1048576,
                                 1048577, 2621440, 10433331, 10433332, 12582912, 104333312, 104857600,
                                 5368709120ull, 1099511627776ull, UINT64_MAX - 1, UINT64_MAX};
  // Around every value of two significant digits from 0.0001 to 1e4 MB.
  for (double scale = 1e-4; scale < 1e4; scale *= 10)
    for (int digits = 10; digits < 100; ++digits)
      for (double half : {-0.5, 0.0, 0.5}) {
        const auto centre = static_cast<uint64_t>((digits + half) * scale / 10 * 1048576.0);
        for (uint64_t delta : {0, 1, 2})
          sizes.insert(sizes.end(), {centre - delta, centre + delta});
      }
  const std::string previous = setlocale(LC_NUMERIC, nullptr);
  int locales = 0;
  for (const char *locale : {"C", "C.UTF-8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (!setlocale(LC_NUMERIC, locale))
      continue;
    ++locales;
    for (uint64_t bytes : sizes) {
      const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
      EXPECT_EQ(FileSizeName(bytes), wxString::Format("%.2g MB", megabytes)) << locale << " " << bytes;
    }
  }
  // Where the German locale is at hand, its decimal comma is in the name.
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(FileSizeName(2621440), "2,5 MB");
  }
  setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_GE(locales, 1);
  EXPECT_EQ(FileSizeName(2621440), "2.5 MB");
  EXPECT_EQ(FileSizeName(1), "9.5e-07 MB");
}

TEST_F(AutoTest, FileDateFromTheRecordedTimeInLocalTime)
{
  Set(settings::kAutoFileDate, true);
  Set(settings::kAutoDate, false);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *known = AddPhoto("/p", "a.jpg");
  known->m_fileTime = wxDateTime(5, wxDateTime::Mar, 2010, 23, 59, 0); // local
  MyKivoraItem *zero = AddPhoto("/p", "b.jpg");
  MyKivoraItem *invalid = AddPhoto("/p", "c.jpg");
  invalid->m_fileTime = wxInvalidDateTime;
  for (MyKivoraItem *photo : {known, zero, invalid})
    kivora.FileIntoFileCategories(photo);
  EXPECT_EQ(Below(known, "File"), Paths{"File/Date/2010/March/05"});
  EXPECT_EQ(Below(zero, "File"), Paths{});
  EXPECT_EQ(Below(invalid, "File"), Paths{});
  Paths expected = Months("File/Date/2010");
  expected.insert(expected.begin() + 4, "File/Date/2010/March/05");
  expected.insert(expected.begin(), "File/Date");
  expected.insert(expected.begin(), "File");
  EXPECT_EQ(Tree("File"), expected);
  // Nothing under the EXIF date, which is off.
  EXPECT_EQ(Find("Date"), nullptr);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Recorded file times far from now, in local time: before 1970 (the time is
// negative), at the last second of year 9999 in UTC (which is already year
// 10000 east of Greenwich), and at the ends of what a recorded time holds.
// Dates outside the years 1 to 9999 file nothing; none of them asserts.
// TZ for the lifetime of the object, read again when it is set and when it
// is put back.
class ScopedZone {
 public:
  explicit ScopedZone(const char *zone) : m_zone("TZ", zone) { tzset(); }

 private:
  // Members go in the reverse order: TZ is put back, then read again.
  struct Reread {
    ~Reread() { tzset(); }
  } m_reread;
  ScopedEnv m_zone;
};

TEST_F(AutoTest, FileDatesFarFromNow)
{
  const ScopedZone zone("UTC");
  Set(settings::kAutoFileDate, true);
  Set(settings::kAutoDate, false);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  struct Row {
    int64_t milliseconds;
    const char *category; // null: not filed
  };
  const int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000 * 1000;
  const Row rows[] = {
      {-1, "File/Date/1969/December/31"},
      {-3153600000000LL, "File/Date/1870/January/25"},
      {253402300799000LL, "File/Date/9999/December/31"},
      {253402300800000LL, nullptr},
      {kLimit, nullptr},
      {-kLimit, nullptr},
  };
  int n = 0;
  for (const Row &row : rows) {
    MyKivoraItem *photo = AddPhoto("/p", wxString::Format("t%02d.jpg", n++));
    photo->m_fileTime = wxDateTime(wxLongLong(row.milliseconds));
    kivora.FileIntoFileCategories(photo);
    EXPECT_EQ(Below(photo, "File"), row.category ? Paths{row.category} : Paths{})
        << row.milliseconds;
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, KindsSwitchedOffFileNothing)
{
  Set(settings::kAutoDate, false);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  photo->m_fileSize = 2621440;
  photo->m_fileTime = wxDateTime(5, wxDateTime::Mar, 2010, 12, 0, 0);
  kivora.FileIntoExifCategories(photo);
  kivora.FileIntoFileCategories(photo);
  EXPECT_TRUE(photo->m_categories.empty());
  EXPECT_TRUE(kivora.m_categories.empty());
}

// ---------------------------------------------------------------------------
// EXIF categories.

TEST_F(AutoTest, DefaultSettingsFileUnderTheExifDateOnly)
{
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  kivora.FileIntoExifCategories(photo);
  kivora.FileIntoFileCategories(photo);
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/March/05"});
  EXPECT_EQ(Find("Camera"), nullptr);
  EXPECT_EQ(Find("File"), nullptr);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, ExifDatesAsTheyAreWritten)
{
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  struct Row {
    const char *written;
    const char *category; // null: no Date category
  };
  const Row rows[] = {
      {"2010:03:05 12:00:00", "Date/2010/March/05"},
      {"2010:3:5", "Date/2010/March/05"},
      {"2012:02:29 00:00:00", "Date/2012/February/29"},
      // '/' becomes ':' before the date is read.
      {"2010/03/05 12:00:00", "Date/2010/March/05"},
      // Unknown dates, as cameras write them, and dates that do not exist.
      {"0000:00:00 00:00:00", nullptr},
      {"    :  :     :  :  ", nullptr},
      {"2010:00:05 12:00:00", nullptr},
      {"2010:13:05 12:00:00", nullptr},
      {"2011:02:29 12:00:00", nullptr},
      {"2010:03", nullptr},
      {"March 5th", nullptr},
      // The ends of the years kept, before 1970 and without seconds.
      {"9999:12:31 23:59:59", "Date/9999/December/31"},
      {"0001:01:01 00:00:00", "Date/1/January/01"},
      {"1900:02:28 10:00:00", "Date/1900/February/28"},
      {"1900:02:29 10:00:00", nullptr},
      {"10000:01:01 00:00:00", nullptr},
      {"2010:03:05 12:00", "Date/2010/March/05"},
      {"  2010:03:05 12:00:00  ", "Date/2010/March/05"},
      {"2026:13:45 12:00:00", nullptr},
      {"-2010:03:05 12:00:00", nullptr},
      // The day ends at the first blank.
      {"2010:03:05T12:00:00", nullptr},
  };
  int n = 0;
  for (const Row &row : rows) {
    Exif tags;
    tags.dateTimeOriginal = row.written;
    MyKivoraItem *photo = Picture(wxString::Format("d%02d.jpg", n++), &tags);
    kivora.FileIntoExifCategories(photo);
    EXPECT_EQ(Below(photo, "Date"), row.category ? Paths{row.category} : Paths{}) << row.written;
    if (!row.category) {
      EXPECT_EQ(Find("Date/0"), nullptr);
    }
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, DefaultTemplatesFileCameraExposureAndIso)
{
  Set(settings::kAutoExif, true);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  kivora.FileIntoExifCategories(photo);
  EXPECT_EQ(Below(photo, "Camera"), Paths{"Camera/Canon/Canon EOS 5D"});
  EXPECT_EQ(Below(photo, "Exposure"), Paths{"Exposure/1:125 sec."});
  EXPECT_EQ(Below(photo, "ISO"), Paths{"ISO/100"});
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/March/05"});
  // Top categories named by the templates, not below "EXIF".
  EXPECT_EQ(Find("EXIF"), nullptr);
  EXPECT_EQ(FlagsOf("Camera/Canon/Canon EOS 5D"), kAutoBits);
  EXPECT_EQ(FlagsOf("Camera"), kAutoBits);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));

  // Filed again after the model changed: one category below Camera.
  Exif other = kCanon;
  other.model = "Canon EOS 7D";
  WritePicture(m_pictures.File("a.jpg"), &other);
  kivora.FileIntoExifCategories(photo);
  EXPECT_EQ(Below(photo, "Camera"), Paths{"Camera/Canon/Canon EOS 7D"});
  // The emptied model became an ordinary category.
  EXPECT_EQ(FlagsOf("Camera/Canon/Canon EOS 5D"), 0u);
  EXPECT_EQ(Below(photo, "ISO"), Paths{"ISO/100"});
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, TemplateLinesWithoutAllTheirTagsFileNothing)
{
  Set(settings::kAutoExif, true);
  SetTemplates("%Model%/First\nLens/%Lens Model%\nCamera/%Manufacturer%\n/%Model%\n"
               "Fixed\nTwice/%Model%/%Model%\n\nAfter/%Model%");
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  kivora.FileIntoExifCategories(photo);
  std::set<std::string> held;
  for (const MyCategory *category : photo->m_categories)
    held.insert(std::string(category->GetPath().utf8_str()));
  EXPECT_EQ(held, (std::set<std::string>{"Date/2010/March/05", "Camera/Canon", "Fixed",
                                         "Twice/Canon EOS 5D/Canon EOS 5D", "Modified"}));
  // A line that starts with a field, or whose parent names nothing, leaves
  // no category behind; neither do the lines after the empty one.
  EXPECT_EQ(Find("Canon EOS 5D/First"), nullptr);
  EXPECT_EQ(Find("Canon EOS 5D"), nullptr);
  EXPECT_EQ(Find("Lens"), nullptr);
  EXPECT_EQ(Find("After"), nullptr);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, ValuesBecomeOnePathComponentOfOneLine)
{
  Set(settings::kAutoExif, true);
  SetTemplates("Camera/%Manufacturer%/%Model%");
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  Exif tags;
  tags.make = "  Ca|n/on\n";
  tags.model = "50% \t zoom";
  MyKivoraItem *photo = Picture("a.jpg", &tags);
  kivora.FileIntoExifCategories(photo);
  EXPECT_EQ(Below(photo, "Camera"), Paths{"Camera/Ca:n:on/50%   zoom"});
  // A value of blanks names nothing.
  tags.make = "   ";
  MyKivoraItem *blank = Picture("b.jpg", &tags);
  kivora.FileIntoExifCategories(blank);
  EXPECT_EQ(Below(blank, "Camera"), Paths{});
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Template lines that name the program's own categories, a path with an
// empty component or a key that a folder database does not take back file
// nothing, in a catalogue as the program has it (the
// locations root, the photo's folder location, "New" in the tree): the
// photo keeps its location (below the locations root PutIntoCategory would
// take it away, and no database would hold its record any more), and no
// category of the program becomes automatic or gets a child.  A line that
// names none of them files as usual.
struct OwnCategoryCase {
  const char *line;
  const char *filed; // the photo's category from the line; null: none
};

TEST_F(AutoTest, TemplateLinesThatNameTheProgramsOwnCategoriesOrEmptyComponentsFileNothing)
{
  const OwnCategoryCase rows[] = {
      {"Locations/%Model%", nullptr},
      {"locations/%Manufacturer%/%Model%", nullptr},
      {"/Locations/%Model%", nullptr},
      {"New/%Model%", nullptr},
      {"LOST/%Model%", nullptr},
      {"Modified/%Model%", nullptr},
      {"Comments/%Model%", nullptr},
      {"Camera//%Model%", nullptr},
      {"Camera/%Manufacturer%//%Model%", nullptr},
      {"Camera/%Model%//", nullptr},
      // 33 levels, one more than a database keeps; 32 are kept.
      {"A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X/Y/Z/a/b/c/d/e/f/%Model%", nullptr},
      {"A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X/Y/Z/a/b/c/d/e/%Model%",
       "A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X/Y/Z/a/b/c/d/e/Canon EOS 5D"},
      // A trailing '/' falls away; a leading one too.
      {"Camera/%Model%/", "Camera/Canon EOS 5D"},
      {"/Camera/%Model%", "Camera/Canon EOS 5D"},
      // The key's path part is what follows its last '|'.
      {"Cam|era/%Model%", "era/Canon EOS 5D"},
      // Names that only contain a program's name are the user's.
      {"Locations2/%Model%", "Locations2/Canon EOS 5D"},
      {"Places/New/%Model%", "Places/New/Canon EOS 5D"},
  };
  for (const OwnCategoryCase &row : rows) {
    SCOPED_TRACE(row.line);
    Set(settings::kAutoExif, true);
    SetTemplates(row.line);
    MyKivora fresh;
    ASSERT_GE(fresh.FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    const int at = fresh.FindOrAddCategory("dir||Locations" + m_pictures.Path(), false, nullptr);
    ASSERT_GE(at, 0);
    MyCategory *location = fresh.m_sortedCategories[static_cast<size_t>(at)];
    fresh.ApplyAutoSettings();
    WritePicture(m_pictures.File("a.jpg"), &kCanon);
    auto *photo = new MyKivoraItem(m_pictures.Path(), "a.jpg");
    fresh.m_photos.Add(photo);
    fresh.AssignCategory(location, photo, true);
    fresh.AssignCategory(fresh.GetSpecialCategory(SPECIAL_NEW), photo, true);
    std::map<const MyCategory *, uint32_t> before;
    for (const MyCategory *category : fresh.m_categories)
      before[category] = category->m_flags;
    fresh.FileIntoExifCategories(photo);
    EXPECT_TRUE(Holds(photo, location));
    EXPECT_TRUE(Holds(photo, fresh.GetSpecialCategory(SPECIAL_NEW)));
    Paths fromLine;
    for (const MyCategory *category : photo->m_categories)
      if (!(category->m_flags & (CAT_FOLDER | CAT_SPECIAL)) &&
          !category->GetPath().StartsWith("Date/"))
        fromLine.push_back(std::string(category->GetPath().utf8_str()));
    EXPECT_EQ(fromLine, row.filed ? Paths{row.filed} : Paths{});
    if (!row.filed) {
      // Nothing new but the date tree and "Modified"; the categories there
      // were are unchanged.
      for (const MyCategory *category : fresh.m_categories) {
        const auto was = before.find(category);
        if (was != before.end())
          EXPECT_EQ(category->m_flags, was->second) << category->GetPath().utf8_str();
        else
          EXPECT_TRUE(category->GetPath().BeforeFirst('/') == "Date" ||
                      (category->m_flags & CAT_SPECIAL))
              << category->GetPath().utf8_str();
      }
    }
    EXPECT_TRUE(CatalogueIsConsistent(fresh));
  }
}

// A removed template line whose fixed part names a category that the program
// keeps for itself leaves that category as it is: the locations root with its
// folders stays the program's own, the state categories and the roots of the
// automatic kinds stay automatic while their slots point at them.  The fixed
// part of a user's category is made ordinary, as for any removed line.
struct RemovedLineCase {
  const char *line;
  const char *top; // the category the line's fixed part names
  bool demoted;    // whether it loses CAT_AUTO
};

TEST_F(AutoTest, ARemovedLineLeavesTheProgramsOwnCategoriesAsTheyAre)
{
  const RemovedLineCase rows[] = {
      {"Locations/%Model%", "Locations", false},
      {"New/%Model%", "New", false},
      {"Date/%Model%", "Date", false},
      {"File/%Model%", "File", false},
      {"File/Type/%Model%", "File/Type", false},
      {"Places/%Model%", "Places", true},
  };
  for (const RemovedLineCase &row : rows) {
    SCOPED_TRACE(row.line);
    Set(settings::kAutoExif, true);
    Set(settings::kAutoFileType, true);
    SetTemplates(row.line);
    MyKivora fresh;
    ASSERT_GE(fresh.FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    const int at = fresh.FindOrAddCategory("dir||Locations" + m_pictures.Path(), false, nullptr);
    ASSERT_GE(at, 0);
    MyCategory *location = fresh.m_sortedCategories[static_cast<size_t>(at)];
    // "Places" holds an automatic category, as a catalogue that filed
    // photos there before has it.
    ASSERT_GE(fresh.FindOrAddCategory("auto||Places/Canon EOS 5D", false, nullptr), 0);
    fresh.ApplyAutoSettings();
    WritePicture(m_pictures.File("a.jpg"), &kCanon);
    auto *photo = new MyKivoraItem(m_pictures.Path(), "a.jpg");
    fresh.m_photos.Add(photo);
    fresh.AssignCategory(location, photo, true);
    fresh.AssignCategory(fresh.GetSpecialCategory(SPECIAL_NEW), photo, true);
    fresh.FileIntoExifCategories(photo);
    fresh.FileIntoFileCategories(photo);
    ASSERT_TRUE(fresh.IsSpecialInTree(SPECIAL_DATE));
    ASSERT_TRUE(fresh.IsSpecialInTree(SPECIAL_FILE_TYPE));
    const uint32_t locationFlags = location->m_flags;
    const uint32_t rootFlags = location->m_parent->m_flags;

    SetTemplates("Camera/%Model%");
    fresh.ApplyAutoSettings();
    MyCategory probe(wxString("||") + row.top, nullptr);
    const int index = fresh.m_sortedCategories.Index(&probe);
    ASSERT_GE(index, 0);
    EXPECT_EQ((fresh.m_sortedCategories[static_cast<size_t>(index)]->m_flags & kAutoBits) == 0, row.demoted);
    EXPECT_EQ(location->m_flags, locationFlags);
    EXPECT_EQ(location->m_parent->m_flags, rootFlags);
    EXPECT_TRUE(Holds(photo, location));
    EXPECT_TRUE(CatalogueIsConsistent(fresh));
  }
}

// libexif prints a value into 256 bytes: one longer than 255 is cut there,
// and the characters before the cut name the category, also when the cut
// falls inside a character of two, three or four bytes.  A value that is not
// UTF-8 before the cut names nothing.
TEST_F(AutoTest, AValueCutByThePrintKeepsTheCharactersBeforeTheCut)
{
  Set(settings::kAutoExif, true);
  SetTemplates("Camera/%Model%");
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  struct Row {
    std::string model;
    std::string filed; // empty: nothing filed
  };
  const std::string a254(254, 'a'), a253(253, 'a'), a252(252, 'a');
  const Row rows[] = {
      {std::string(300, 'a'), "Camera/" + std::string(255, 'a')},
      {a254 + "\xC3\xA9" + "tail", "Camera/" + a254},
      {a253 + "\xC3\xA9" + "tail", "Camera/" + a253 + "\xC3\xA9"},
      {a253 + "\xE2\x82\xAC" + "tail", "Camera/" + a253},
      {a252 + "\xF0\x9F\x98\x80" + "tail", "Camera/" + a252},
      {std::string(251, 'a') + "\xF0\x9F\x98\x80" + "tail",
       "Camera/" + std::string(251, 'a') + "\xF0\x9F\x98\x80"},
      {std::string(100, 'a') + "\xE9" + std::string(200, 'b'), ""},
  };
  int n = 0;
  for (const Row &row : rows) {
    Exif tags;
    tags.model = row.model;
    MyKivoraItem *photo = Picture(wxString::Format("cut%02d.jpg", n++), &tags);
    kivora.FileIntoExifCategories(photo);
    EXPECT_EQ(Below(photo, "Camera"), row.filed.empty() ? Paths{} : Paths{row.filed}) << n;
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Long values make a key longer than the 1,024 bytes that a folder
// database takes back: such a line files nothing; up to that length it
// files as usual.
TEST_F(AutoTest, ALineWhoseKeyADatabaseDoesNotKeepFilesNothing)
{
  Set(settings::kAutoExif, true);
  // "||L/" and four values with three '/' between them.
  SetTemplates("L/%Model%/%Model%/%Model%/%Model%");
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  const size_t fits = (kMaxDatabaseKeyBytes - 4 - 3) / 4;
  for (const size_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    Exif tags;
    tags.model = std::string(length, 'm');
    MyKivoraItem *photo = Picture(wxString::Format("long%zu.jpg", length), &tags);
    kivora.FileIntoExifCategories(photo);
    const std::string value(length, 'm');
    const std::string filed = "L/" + value + "/" + value + "/" + value + "/" + value;
    EXPECT_EQ(Below(photo, "L"), length == fits ? Paths{filed} : Paths{});
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, PicturesWithoutUsableExifGetNoDateOrExifCategory)
{
  Set(settings::kAutoExif, true);
  Set(settings::kAutoFileType, true);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *none = Picture("none.jpg", nullptr);
  MyKivoraItem *missing = AddPhoto(m_pictures.Path(), "missing.jpg");
  // A damaged picture: an EXIF block cut short, and one that is not a JPEG.
  const JpegSegment block = kivora::test::ExifSegment(kCanon);
  kivora::test::Bytes damaged(block.payload.begin(), block.payload.begin() + 40);
  const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00};
  damaged.insert(damaged.begin(), head, head + sizeof head);
  ASSERT_TRUE(kivora::test::WriteBytes(m_pictures.File("damaged.jpg"), damaged));
  MyKivoraItem *broken = AddPhoto(m_pictures.Path(), "damaged.jpg");
  ASSERT_TRUE(kivora::test::WriteBytes(m_pictures.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'}));
  MyKivoraItem *text = AddPhoto(m_pictures.Path(), "text.jpg");
  for (MyKivoraItem *photo : {none, missing, broken, text}) {
    kivora.FileIntoExifCategories(photo);
    kivora.FileIntoFileCategories(photo);
    // The file categories come from the record alone.
    EXPECT_EQ(Below(photo, "File"), Paths{"File/Type/jpg"}) << photo->m_name.utf8_str();
    EXPECT_EQ(Below(photo, "Date"), Paths{});
    EXPECT_EQ(Below(photo, "Camera"), Paths{});
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, NonAsciiFileNames)
{
  Set(settings::kAutoExif, true);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture(wxString::FromUTF8("Bild_\xC3\xA4\xE2\x82\xAC.jpg"), &kCanon);
  kivora.FileIntoExifCategories(photo);
  EXPECT_EQ(Below(photo, "Camera"), Paths{"Camera/Canon/Canon EOS 5D"});
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/March/05"});
}

// Restores LC_MESSAGES when the test ends, however it ends.
class ScopedMessagesLocale {
 public:
  explicit ScopedMessagesLocale(const char *name)
  {
    m_previous = setlocale(LC_MESSAGES, nullptr);
    m_ok = setlocale(LC_MESSAGES, name) != nullptr;
  }
  ~ScopedMessagesLocale() { setlocale(LC_MESSAGES, m_previous.c_str()); }
  bool Ok() const { return m_ok; }

 private:
  std::string m_previous;
  bool m_ok = false;
};

TEST_F(AutoTest, TitlesAreEnglishWhateverTheMessageLanguage)
{
  // GNU gettext translates in a C.UTF-8 locale by LANGUAGE (never in "C").
  ScopedEnv language("LANGUAGE", "de");
  ScopedMessagesLocale messages("C.UTF-8");
  if (!messages.Ok() ||
      strcmp(exif_tag_get_title_in_ifd(EXIF_TAG_MAKE, EXIF_IFD_0), "Manufacturer") == 0)
    GTEST_SKIP() << "libexif gives no translated titles here";
  Set(settings::kAutoExif, true);
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  kivora.FileIntoExifCategories(photo);
  EXPECT_EQ(Below(photo, "Camera"), Paths{"Camera/Canon/Canon EOS 5D"});
  EXPECT_EQ(Below(photo, "Exposure"), Paths{"Exposure/1:125 sec."});
  EXPECT_EQ(Below(photo, "Date"), Paths{"Date/2010/March/05"});
  // The message locale is back.
  EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "C.UTF-8");
  EXPECT_STRNE(exif_tag_get_title_in_ifd(EXIF_TAG_MAKE, EXIF_IFD_0), "Manufacturer");
}

// ---------------------------------------------------------------------------
// ApplyAutoSettings.

// The photos of the automatic queue in the order they are handed out.
Paths QueueOrder(const MyKivora &kivora)
{
  Paths names;
  const auto &items = kivora.m_autoQueue.Items();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    names.push_back(std::string((*it)->m_name.utf8_str()));
  return names;
}

TEST_F(AutoTest, FirstApplicationMakesTheDateSlotAndQueuesEveryPhoto)
{
  AddPhoto("/b", "b.jpg");
  AddPhoto("/a", "c.jpg");
  AddPhoto("/a", "a.jpg");
  EXPECT_EQ(kivora.ApplyAutoSettings(), 1);
  EXPECT_NE(kivora.m_specialCategories[SPECIAL_DATE], nullptr);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_DATE));
  for (int slot = SPECIAL_FILE_TYPE; slot < SPECIAL_COUNT; ++slot)
    EXPECT_EQ(kivora.m_specialCategories[slot], nullptr) << slot;
  EXPECT_EQ(QueueOrder(kivora), (Paths{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(kivora.m_exifTemplates.empty());
  EXPECT_TRUE(CatalogueIsConsistent(kivora));

  // Nothing changed since: the queue is left as it is.
  kivora.m_autoQueue.PopLast();
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  EXPECT_EQ(QueueOrder(kivora), (Paths{"b.jpg", "c.jpg"}));
}

TEST_F(AutoTest, SwitchingOnRefilesAndSwitchingOffDemotes)
{
  Set(settings::kAutoDate, false);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  MyKivoraItem *upper = AddPhoto("/p", "a.JPG");
  MyKivoraItem *lower = AddPhoto("/p", "b.jpg");

  Set(settings::kAutoFileType, true);
  Set(settings::kAutoFileSize, true);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 1);
  EXPECT_EQ(QueueOrder(kivora), (Paths{"a.JPG", "b.jpg"}));
  upper->m_fileSize = lower->m_fileSize = 12582912;
  while (!kivora.m_autoQueue.IsEmpty())
    kivora.FileIntoFileCategories(kivora.m_autoQueue.PopLast());
  EXPECT_EQ(Below(lower, "File"), (Paths{"File/Type/JPG", "File/Size/12 MB"}));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));

  // Off: the types stay with their photos as ordinary categories; the slot
  // is empty; nothing is queued.
  Set(settings::kAutoFileType, false);
  const int version = kivora.m_dataVersion;
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  EXPECT_NE(kivora.m_dataVersion, version);
  EXPECT_EQ(kivora.m_specialCategories[SPECIAL_FILE_TYPE], nullptr);
  EXPECT_TRUE(kivora.m_autoQueue.IsEmpty());
  EXPECT_EQ(FlagsOf("File/Type") & kAutoBits, 0u);
  EXPECT_EQ(FlagsOf("File/Type/JPG"), CAT_SORTED);
  EXPECT_EQ(Find("File/Type/JPG")->m_count, 2);
  // "File" still holds an automatic child (Size) and stays automatic.
  EXPECT_EQ(FlagsOf("File") & kAutoBits, kAutoBits);
  EXPECT_EQ(FlagsOf("File/Size/12 MB") & kAutoBits, kAutoBits);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));

  // With Size off too, every child of File carries the change: File follows.
  Set(settings::kAutoFileSize, false);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  EXPECT_EQ(FlagsOf("File") & kAutoBits, 0u);

  // On again: every photo is refiled, and the ordinary tree becomes
  // automatic again as photos are filed into it.
  Set(settings::kAutoFileType, true);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 1);
  kivora.FileIntoFileCategories(upper);
  EXPECT_EQ(FlagsOf("File/Type/JPG"), kAutoBits | CAT_SORTED);
  EXPECT_EQ(FlagsOf("File/Type") & kAutoBits, kAutoBits);
  EXPECT_TRUE(kivora.IsSpecialInTree(SPECIAL_FILE_TYPE));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(AutoTest, SwitchingOffAnUnusedSlotOnlyEmptiesIt)
{
  Set(settings::kAutoExif, true);
  EXPECT_EQ(kivora.ApplyAutoSettings(), 1);
  Set(settings::kAutoExif, false);
  Set(settings::kAutoDate, false);
  const int version = kivora.m_dataVersion;
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  EXPECT_EQ(kivora.m_specialCategories[SPECIAL_DATE], nullptr);
  EXPECT_EQ(kivora.m_specialCategories[SPECIAL_EXIF], nullptr);
  EXPECT_EQ(kivora.m_dataVersion, version);
  EXPECT_TRUE(kivora.m_categories.empty());
  EXPECT_TRUE(kivora.m_exifTemplates.empty());
}

// Template changes: from the templates in force (EXIF on, a photo filed) to
// new ones.
struct TemplateChange {
  const char *name;
  const char *after; // null: EXIF switched off
  int result;
  Paths ordinary;  // top categories that lost CAT_AUTO
  Paths automatic; // top categories that kept it
};

const char kDefaultTemplates[] = "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%";

const TemplateChange kTemplateChanges[] = {
    {"iso line removed", "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%", 0, {"ISO"},
     {"Camera", "Exposure"}},
    {"line added", "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%\nMaker/%Manufacturer%",
     1, {}, {"Camera", "Exposure", "ISO"}},
    {"case only", "camera/%manufacturer%/%model%\nexposure/%exposure time%\nISO/%ISO SPEED RATINGS%", 0, {},
     {"Camera", "Exposure", "ISO"}},
    {"lines reordered, blanks around", "  ISO/%ISO Speed Ratings%\nCamera/%Manufacturer%/%Model%  \nExposure/%Exposure Time%\n",
     0, {}, {"Camera", "Exposure", "ISO"}},
    {"line changed", "Camera/%Manufacturer%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%", 1, {"Camera"},
     {"Exposure", "ISO"}},
    // Lines after an empty line are not in use.
    {"line moved after an empty line", "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\n\nISO/%ISO Speed Ratings%",
     0, {"ISO"}, {"Camera", "Exposure"}},
    {"exif off", nullptr, 0, {"Camera", "Exposure", "ISO"}, {}},
};

TEST_F(AutoTest, TemplateChanges)
{
  for (const TemplateChange &row : kTemplateChanges) {
    SCOPED_TRACE(row.name);
    Set(settings::kAutoExif, true);
    SetTemplates(kDefaultTemplates);
    MyKivora fresh;
    ASSERT_EQ(fresh.ApplyAutoSettings(), 1);
    WritePicture(m_pictures.File("a.jpg"), &kCanon);
    auto *photo = new MyKivoraItem(m_pictures.Path(), "a.jpg");
    fresh.m_photos.Add(photo);
    fresh.FileIntoExifCategories(photo);
    fresh.m_autoQueue.Empty();
    ASSERT_EQ(photo->m_categories.size(), 5u); // day, camera, exposure, ISO, Modified

    if (row.after)
      SetTemplates(row.after);
    else
      Set(settings::kAutoExif, false);
    EXPECT_EQ(fresh.ApplyAutoSettings(), row.result);
    EXPECT_EQ(fresh.m_autoQueue.GetCount(), row.result == 1 ? 1u : 0u);
    auto flags = [&](const std::string &path) {
      MyCategory probe(wxString::FromUTF8(path), nullptr);
      const int index = fresh.m_sortedCategories.Index(&probe);
      EXPECT_GE(index, 0) << path;
      return index >= 0 ? fresh.m_sortedCategories[index]->m_flags : 0u;
    };
    for (const std::string &top : row.ordinary) {
      EXPECT_EQ(flags(top) & kAutoBits, 0u) << top;
      // The whole tree of the line, with its photo.
      for (const MyCategory *category : photo->m_categories)
        if (category->GetPath().StartsWith(wxString::FromUTF8(top + "/"))) {
          EXPECT_EQ(category->m_flags & kAutoBits, 0u) << category->GetPath().utf8_str();
        }
    }
    for (const std::string &top : row.automatic)
      EXPECT_EQ(flags(top) & kAutoBits, kAutoBits) << top;
    EXPECT_EQ(photo->m_categories.size(), 5u);
    // The case-only change is not taken over: it names the same categories.
    if (row.result == 0 && row.after && wxString(row.after).CmpNoCase(kDefaultTemplates) == 0)
      EXPECT_EQ(fresh.m_exifTemplates, kDefaultTemplates);
    else
      EXPECT_EQ(fresh.m_exifTemplates, row.after ? wxString(row.after) : wxString());
    // The next step sees nothing new.
    EXPECT_EQ(fresh.ApplyAutoSettings(), 0);
    EXPECT_TRUE(CatalogueIsConsistent(fresh));
  }
}

TEST_F(AutoTest, LinesCompareWithoutRegardToCase)
{
  Set(settings::kAutoExif, true);
  SetTemplates("Camera/%Manufacturer%/%Model%\nISO/%ISO Speed Ratings%");
  ASSERT_EQ(kivora.ApplyAutoSettings(), 1);
  MyKivoraItem *photo = Picture("a.jpg", &kCanon);
  kivora.FileIntoExifCategories(photo);
  kivora.m_autoQueue.Empty();
  // Case alone: not even taken over.
  SetTemplates("CAMERA/%Manufacturer%/%Model%\nISO/%ISO Speed Ratings%");
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  // Then the lines swap: the text differs now, but every line is kept.
  SetTemplates("ISO/%ISO Speed Ratings%\nCAMERA/%Manufacturer%/%Model%");
  EXPECT_EQ(kivora.ApplyAutoSettings(), 0);
  EXPECT_TRUE(kivora.m_autoQueue.IsEmpty());
  EXPECT_EQ(FlagsOf("Camera") & kAutoBits, kAutoBits);
  EXPECT_EQ(FlagsOf("ISO") & kAutoBits, kAutoBits);
  EXPECT_EQ(kivora.m_exifTemplates, "ISO/%ISO Speed Ratings%\nCAMERA/%Manufacturer%/%Model%");
}

TEST_F(AutoTest, ConstructorTakesTheTemplatesInForce)
{
  Set(settings::kAutoExif, true);
  SetTemplates("Camera/%Model%");
  MyKivora fresh;
  EXPECT_EQ(fresh.m_exifTemplates, "Camera/%Model%");
  // Only the new slot refiles; the templates are the same.
  EXPECT_EQ(fresh.ApplyAutoSettings(), 1);
  EXPECT_EQ(fresh.ApplyAutoSettings(), 0);
}

} // namespace
