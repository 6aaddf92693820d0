// The automatic categories: the catalogue files every photo by itself under
// the date the picture was taken ("Date", from its EXIF data), its file's
// type, date and size ("File/Type", "File/Date", "File/Size") and categories
// made from EXIF tags through the templates of "Auto/EXIFCategories"
// ("Camera/%Manufacturer%/%Model%").  Each kind is switched by its setting of
// the group "Auto"; ApplyAutoSettings brings the special slots 4 to 8 in line
// with them at every idle step, and the idle step files the photos of
// m_autoQueue one at a time.
//
// All filing goes through FindOrAddCategory and PutIntoCategory, so a photo
// keeps one day, one type, one size and one category per template line.
#include "catalogue/kivora.h"

#include <algorithm>
#include <strings.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/intl.h>

#include "catalogue/autotemplates.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/monthname.h"
#include "catalogue/picturefolders.h"
#include "catalogue/sizename.h"
#include "catalogue/thumbnailpath.h"
#include "imaging/exiftags.h"

namespace {

// The bits an automatic category loses when its kind is switched off or its
// template removed: it stays in the tree as an ordinary category.
constexpr uint32_t kAutoBits = CAT_SYSTEM | CAT_AUTO;

// The key prefix of the EXIF categories, which are top categories named by
// the templates, not children of the slot "EXIF".
const char kExifKeyPrefix[] = "auto||";

// The tag title of the picture's original date.
const char kOriginalDateTitle[] = "Date and Time (original)";

// Whether `lines` hold `line`, compared without regard to case like the
// whole texts and the category keys: a line changed in case alone names the
// same categories, also when other lines moved at the same time.
bool HoldsLine(const std::vector<wxString> &lines, const wxString &line)
{
  for (const wxString &each : lines)
    if (each.CmpNoCase(line) == 0)
      return true;
  return false;
}

// Whether a text holds a character from 33 to 127: a value of blanks and
// control characters only names nothing.
bool HasVisibleCharacter(const wxString &text)
{
  for (const wxUniChar c : text)
    if (c.GetValue() >= 33 && c.GetValue() <= 127)
      return true;
  return false;
}

// An EXIF value as a category name: '/' (and '|', the key separator) become
// ':' so the value stays one path component ("1/125 sec." gives
// "1:125 sec."); control characters become blanks, so a line break in a value
// cannot split a line of the category file or a database; then trimmed.
wxString CategoryName(const wxString &value)
{
  wxString name;
  name.reserve(value.length());
  for (const wxUniChar c : value) {
    if (c == '/' || c == '|')
      name += ':';
    else if (c.GetValue() < 32)
      name += ' ';
    else
      name += c;
  }
  name.Trim(true).Trim(false);
  return name;
}

// Day 1..31 valid for the month, month 0..11, year 1..9999.
bool IsValidDate(long day, long month, long year)
{
  if (month < 0 || month > 11 || year < 1 || year > 9999 || day < 1)
    return false;
  return day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month), static_cast<int>(year));
}

// Parses an EXIF date "YYYY:MM:DD HH:MM:SS": the year before the first ':',
// the month up to the second, the day after it up to the first blank, each a
// decimal number.  Month 1 to 12 in the text, 0 to 11 in `month`.  False
// when a number does not parse or the date does not exist (cameras write
// zeros for an unknown date).
bool ParseExifDate(const wxString &value, long *day, long *month, long *year)
{
  const wxString rest = value.AfterFirst(':');
  long y = 0, m = 0, d = 0;
  if (!value.BeforeFirst(':').ToLong(&y, 10) || !rest.BeforeFirst(':').ToLong(&m, 10) ||
      !rest.AfterFirst(':').BeforeFirst(' ').ToLong(&d, 10))
    return false;
  if (!IsValidDate(d, m - 1, y))
    return false;
  *day = d;
  *month = m - 1;
  *year = y;
  return true;
}

// Whether a recorded file time is known: neither invalid nor 0.
bool IsKnownTime(const wxDateTime &time)
{
  return time.IsValid() && time.GetValue() != 0;
}

// Whether the path of an expanded template line, as the key "auto||" and
// the line gives it to the key parser (the text after its last '|', leading
// '/' dropped, one trailing '/' falling away), names a category that the
// photo may be filed into below the line's parent.  Not when a component is
// empty (a "//" in the template): such a key gives a category whose parent
// path is not its parent's (or one without a name).  Nor when its key is
// longer or deeper than a folder database takes back (DatabaseTakesKey, the
// bound by which the tree refuses such names too): the photos would lose
// the category at the next start once it is an ordinary one.  Nor when its
// top category is one the program keeps for itself: the locations root,
// below which the photo would be taken out of its folder location (so that
// no database held its record any more), or a state category (lost, new,
// modified, comments), whose names the tree keeps for them in any case.
bool IsFileableExifPath(const MyKivora &kivora, const wxString &key)
{
  wxString path = key.AfterLast('|');
  const size_t start = path.find_first_not_of('/');
  if (start == wxString::npos)
    return false;
  path.erase(0, start);
  if (path.Last() == '/')
    path.RemoveLast();
  if (path.empty() || path.Last() == '/' || path.Contains("//"))
    return false;
  // As a record writes it: a plain key, the path as the parser keeps it.
  if (!DatabaseTakesKey("||" + path))
    return false;
  const wxString top = path.BeforeFirst('/');
  if (top.CmpNoCase(_("Locations")) == 0)
    return false;
  for (int slot = SPECIAL_LOST; slot <= SPECIAL_COMMENTS; ++slot) {
    const MyCategory *special = kivora.m_specialCategories[static_cast<size_t>(slot)];
    if (special && top.CmpNoCase(special->m_name) == 0)
      return false;
  }
  return true;
}

// Whether a removed template line leaves `category` as it is rather than
// make it ordinary: the locations root, a folder location or a state
// category, or one that holds the root of an automatic kind in the tree
// ("Date", or "File" above "File/Type").  Their flags say what they are
// whatever the templates named; a root of a kind that is on must stay
// automatic while its slot points at it.
bool IsKeptByTheProgram(const MyKivora &kivora, const MyCategory *category)
{
  if (category->m_flags & (CAT_LOCATIONS | CAT_FOLDER | CAT_SPECIAL))
    return true;
  for (int slot = 0; slot < SPECIAL_EXIF; ++slot)
    if (kivora.IsSpecialInTree(slot) &&
        IsAtOrBelow(kivora.m_specialCategories[static_cast<size_t>(slot)], category))
      return true;
  return false;
}

// Clears CAT_SYSTEM and CAT_AUTO on `category`, its subtree and the
// ancestors whose children all carry the change.  False when the category is
// not in the tree.
bool DemoteSubtree(MyKivora &kivora, const MyCategory *category)
{
  const MyCategoryArray &all = kivora.m_categories;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == category) {
      kivora.PropagateSubtreeFlags(static_cast<int>(i), 0, kAutoBits);
      return true;
    }
  }
  return false;
}

} // namespace

int MyKivora::ApplyAutoSettings()
{
  bool changed = false;
  bool exifOn = false;
  for (int slot = SPECIAL_DATE; slot < SPECIAL_COUNT; ++slot) {
    const bool on = ReadAutoSwitch(slot);
    if (slot == SPECIAL_EXIF)
      exifOn = on;
    const MyCategory *held = m_specialCategories[slot];
    if (!on && held) {
      if (IsSpecialInTree(slot)) {
        DemoteSubtree(*this, held);
        ++m_dataVersion;
      }
      // A detached object is deleted, an in-tree category only let go.
      SetSpecialDetached(slot, nullptr);
    } else if (on && !held) {
      SetSpecialDetached(slot, MakeSpecialCategory(slot));
      changed = true;
    }
  }

  // Compared without regard to case first: this runs at every idle step, and
  // a change of case alone names the same categories.
  const wxString templates = exifOn ? ReadExifTemplates() : wxString();
  // Equal with case, as at nearly every step, they are equal without.
  if (templates != m_exifTemplates && templates.CmpNoCase(m_exifTemplates) != 0) {
    const std::vector<wxString> oldLines = ExifTemplateLines(m_exifTemplates);
    const std::vector<wxString> newLines = ExifTemplateLines(templates);
    for (const wxString &line : oldLines) {
      if (HoldsLine(newLines, line))
        continue;
      // The line still holds its fields, so in practice only its fixed part
      // ("Camera") names a category: the whole tree of the removed line
      // becomes ordinary.
      for (wxString part = line; !part.empty(); part = part.BeforeLast('/')) {
        MyCategory probe(kExifKeyPrefix + part, nullptr);
        const int index = m_sortedCategories.Index(&probe);
        if (index < 0 || IsKeptByTheProgram(*this, m_sortedCategories[index]))
          continue;
        DemoteSubtree(*this, m_sortedCategories[index]);
        ++m_dataVersion;
      }
    }
    for (const wxString &line : newLines) {
      if (!HoldsLine(oldLines, line)) {
        changed = true;
        break;
      }
    }
    m_exifTemplates = templates;
  }

  if (!changed)
    return 0;
  // m_photos is strictly ascending, so its reverse is the queue's order:
  // one copy instead of a sorted insertion per photo.
  const std::vector<MyKivoraItem *> &photos = m_photos.Items();
  m_autoQueue.AssignSorted(std::vector<MyKivoraItem *>(photos.rbegin(), photos.rend()));
  return 1;
}

// What FileIntoDateCategory found for a root and a date, so that the photos
// of one day find it without building its key and searching the sorted list.
// An entry speaks for the lookup only while that would find the same
// category and change nothing about it:
// - the list is unchanged since (the cache is its note, dropped by the next
//   change: a category made, removed, renamed or moved, each of which goes
//   through the list), so the year and the day are still there and nothing
//   else of that name came in before them;
// - the root's flags are those the entry was found with: they give the kind
//   of the key ("auto", the sort sign), whose "auto" makes the lookup give a
//   plain day its flags back;
// - the day still carries CAT_AUTO (switching the kind off clears it without
//   changing the list; the lookup then gives it back, so such a day takes
//   the lookup) and is no folder.
// The month names are the translations of the language set at the start,
// which stays for the whole run.
struct MyKivora::DayCategoryCache {
  struct Entry {
    uint32_t rootFlags;
    MyCategory *day;
  };
  std::map<std::pair<const MyCategory *, long>, Entry> days;

  // The cache of `kivora`'s present sorted list: an empty one, attached as
  // the list's note, when the list changed since the last.
  static DayCategoryCache &Of(MyKivora &kivora)
  {
    MyCategorySortedArray &list = kivora.m_sortedCategories;
    if (!kivora.m_dayCategories || list.Note() != kivora.m_dayCategories) {
      kivora.m_dayCategories = std::make_shared<DayCategoryCache>();
      list.SetNote(kivora.m_dayCategories);
    }
    return *kivora.m_dayCategories;
  }

  // One number per date: the day in five bits, the month in four.
  static long DateOf(long day, long month, long year) { return (year * 16 + month) * 32 + day; }
};

// The year is made without the sort sign, so its months keep the calendar
// order in which they are made here; the months are made with it, so their
// days are sorted.  A date that does not exist files nothing: it would give a
// key with an empty month.
int MyKivora::FileIntoDateCategory(MyCategory *parent, long day, long month, long year, MyKivoraItem *photo)
{
  if (!parent || !photo || !IsValidDate(day, month, year))
    return 0;
  const std::pair<const MyCategory *, long> date(parent, DayCategoryCache::DateOf(day, month, year));
  {
    const DayCategoryCache &cache = DayCategoryCache::Of(*this);
    const auto found = cache.days.find(date);
    if (found != cache.days.end() && found->second.rootFlags == parent->m_flags &&
        (found->second.day->m_flags & (CAT_AUTO | CAT_FOLDER)) == CAT_AUTO)
      return PutIntoCategory(parent, found->second.day, photo) == -1 ? 1 : 0;
  }
  const uint32_t rootFlags = parent->m_flags;
  // The roots carry the sort sign ("%auto||Date"); a root read back from a
  // file without it still gives an "auto" key.
  wxString yearKey = parent->GetKey(false);
  if (yearKey.StartsWith("%"))
    yearKey.Remove(0, 1);
  yearKey += wxString::Format("/%ld", year);

  MyCategory probe(yearKey, nullptr);
  if (m_sortedCategories.Index(&probe) < 0) {
    FindOrAddCategory(yearKey, false, nullptr);
    yearKey.Prepend("%");
    for (int m = 0; m < 12; ++m)
      FindOrAddCategory(yearKey + "/" + GetMonthName(m), false, nullptr);
  }

  const wxString dayKey =
      yearKey + "/" + GetMonthName(static_cast<int>(month)) + wxString::Format("/%02ld", day);
  const int index = FindOrAddCategory(dayKey, false, nullptr);
  if (index < 0)
    return 0;
  MyCategory *dayCategory = m_sortedCategories[index];
  // Kept for the list as it is now, after whatever the lookups made.
  if (parent->m_flags == rootFlags)
    DayCategoryCache::Of(*this).days[date] = {rootFlags, dayCategory};
  return PutIntoCategory(parent, dayCategory, photo) == -1 ? 1 : 0;
}

namespace {

// The root of an automatic slot when its kind is on and it is in the tree
// (put there on first use).  A slot that cannot enter the tree gives null: a
// detached category must never become a photo's parent category.
MyCategory *RootInTree(MyKivora &kivora, int slot)
{
  MyCategory *root = kivora.GetSpecialCategory(slot);
  return root && kivora.IsSpecialInTree(slot) ? root : nullptr;
}

// Finds or makes the category of `key` and puts the photo into it below
// `parent`.
void FileUnder(MyKivora &kivora, MyCategory *parent, const wxString &key, MyKivoraItem *photo)
{
  const int index = kivora.FindOrAddCategory(key, false, nullptr);
  if (index >= 0)
    kivora.PutIntoCategory(parent, kivora.m_sortedCategories[index], photo);
}

} // namespace

// A photo whose time or size is not known yet (0, or an invalid time) gets
// no file date or size: it would land under 1970 and "0 MB".
void MyKivora::FileIntoFileCategories(MyKivoraItem *photo)
{
  if (!photo)
    return;
  if (MyCategory *root = RootInTree(*this, SPECIAL_FILE_TYPE)) {
    const wxString type = photo->m_name.AfterLast('.');
    if (!type.empty() && IsCatalogueSafeName(type))
      FileUnder(*this, root, root->GetKey(false) + "/" + type, photo);
  }
  if (MyCategory *root = RootInTree(*this, SPECIAL_FILE_DATE)) {
    if (IsKnownTime(photo->m_fileTime)) {
      const wxDateTime::Tm tm = photo->m_fileTime.GetTm(wxDateTime::Local);
      FileIntoDateCategory(root, tm.mday, tm.mon, tm.year, photo);
    }
  }
  if (MyCategory *root = RootInTree(*this, SPECIAL_FILE_SIZE)) {
    if (photo->m_fileSize != 0) {
      FileUnder(*this, root, root->GetKey(false) + "/" + FileSizeName(photo->m_fileSize), photo);
    }
  }
}

// The walk ends as soon as every field of the templates and the date have
// been found.
void MyKivora::FileIntoExifCategories(MyKivoraItem *photo)
{
  if (!photo)
    return;
  MyCategory *dateRoot = RootInTree(*this, SPECIAL_DATE);
  const bool exifOn = GetSpecialCategory(SPECIAL_EXIF) != nullptr;
  if (!dateRoot && !exifOn)
    return;

  // The fields of the templates, each with its value once found.  Nothing
  // below writes settings, so the lines stay as they are read here.
  const AutoFilingSettings &filing = CurrentAutoFilingSettings();
  static const std::vector<wxString> noLines;
  const std::vector<wxString> &lines = exifOn ? filing.lines : noLines;
  // Kept from one photo to the next with its texts' room, emptied here: the
  // filing of every photo made and freed one entry per field otherwise.
  std::map<wxString, wxString> &values = m_exifValues;
  const bool sameFields = exifOn && values.size() == filing.fields.size() &&
                          std::all_of(filing.fields.begin(), filing.fields.end(),
                                      [&](const wxString &title) { return values.count(title) != 0; });
  if (!sameFields) {
    values.clear();
    if (exifOn)
      for (const wxString &title : filing.fields)
        values.emplace(title, wxString());
  }
  for (auto &entry : values)
    entry.second.clear();

  const wxString originalDateTitle(kOriginalDateTitle);
  size_t found = 0;
  bool dateFound = false;
  long day = 0, month = 0, year = 0;
  // Only the entries that can matter are printed: the date's and those of
  // the fields.  libexif's titles are ASCII, so a case-blind compare of the
  // bytes is the compare below.
  const std::vector<std::string> &wanted = filing.fieldsUtf8;
  const auto wants = [&](const char *title) {
    if (dateRoot && !dateFound && strcasecmp(title, kOriginalDateTitle) == 0)
      return true;
    if (!exifOn)
      return false;
    for (const std::string &each : wanted)
      if (each == title)
        return true;
    return false;
  };
  WalkExifFieldsTitled(PhotoFilePath(*photo), wants, [&](const wxString &title, const wxString &raw) {
    if (!HasVisibleCharacter(raw))
      return true;
    const wxString value = CategoryName(raw);
    // A date that does not exist is passed over; another entry may give one.
    // Texts equal without regard to case have the same length: most titles
    // are passed over without the conversion and the case folding.
    if (dateRoot && !dateFound && title.length() == originalDateTitle.length() &&
        title.CmpNoCase(originalDateTitle) == 0)
      dateFound = ParseExifDate(value, &day, &month, &year);
    const auto field = values.find(title);
    if (field != values.end() && field->second.empty()) {
      field->second = value;
      ++found;
    }
    return !(found == values.size() && (!dateRoot || dateFound));
  });

  if (dateFound && FileIntoDateCategory(dateRoot, day, month, year, photo) == 1)
    ++m_dataVersion;
  if (!exifOn || found == 0)
    return;

  for (const wxString &line : lines) {
    // The fixed part before the first field names the parent below which the
    // photo keeps one category of this line; a line that starts with a field
    // has none and files nothing.
    const wxString parentText = line.BeforeFirst('%');
    wxString expanded;
    if (parentText.empty() || !ExpandExifTemplate(line, values, &expanded))
      continue;
    expanded.Trim(true).Trim(false);
    // Looked at before any lookup: finding the locations root by an "auto"
    // key would already make it automatic.
    if (!IsFileableExifPath(*this, kExifKeyPrefix + expanded))
      continue;
    // The parent first, so that a parent text that names no category
    // ("/") leaves no category of the line behind either.
    const int parentIndex = FindOrAddCategory(kExifKeyPrefix + parentText, false, nullptr);
    if (parentIndex < 0)
      continue;
    MyCategory *parent = m_sortedCategories[parentIndex];
    const int index = FindOrAddCategory(kExifKeyPrefix + expanded, false, nullptr);
    if (index >= 0)
      PutIntoCategory(parent, m_sortedCategories[index], photo);
  }
}
