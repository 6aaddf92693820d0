// The settings file kivora.cfg: every key the program reads or writes, with its
// type and default, the typed read and write helpers, the guard that returns
// the configuration's current group to the root, the loader and saver of the
// file, and the numbering of the interface language stored in it.
//
// Keys are paths relative to the root ("Frame/X").  Every read states its
// default; a missing key, or a stored text that does not fit the key's type,
// gives that default and is never an error.  How each kind is stored:
//   long     decimal digits, '-' when negative;
//   boolean  "1" or "0"; read as a long, any non-zero value is true;
//   colour   "#RRGGBB", upper-case hexadecimal (the toolkit's HTML form);
//   string   the text; the toolkit escapes line breaks, backslashes, quotes
//            and outer blanks, so a multi-line value is one line of the file.
// Nothing here shows a message.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/colour.h>
#include <wx/confbase.h>
#include <wx/fileconf.h>
#include <wx/string.h>
#include <wx/translation.h>

namespace settings {

struct LongKey {
  const char *path;
  long def;
};
struct BoolKey {
  const char *path;
  bool def;
};
// A string key; when `translated` is set the default is a text of the message
// catalogue and is translated when it is used.
struct StringKey {
  const char *path;
  const char *def;
  bool translated;
};
// A colour key; its default is in the stored form "#RRGGBB".
struct ColourKey {
  const char *path;
  const char *def;
};

// Group Frame: the main window, written by its destructor.
// "Frame/ShowState": 0 normal, 1 maximized, 2 full screen.  The main window
// reads it with default 0; start-up reads the same entry with default -1,
// which marks the first start.
inline constexpr LongKey kFrameShowState{"Frame/ShowState", 0};
inline constexpr LongKey kFirstStartShowState{"Frame/ShowState", -1};
inline constexpr LongKey kFrameX{"Frame/X", -1};
inline constexpr LongKey kFrameY{"Frame/Y", -1};
inline constexpr LongKey kFrameWidth{"Frame/Width", 800};
inline constexpr LongKey kFrameHeight{"Frame/Height", 600};
// Sash positions in the normal state; SashKeyPath gives the keys of the other
// states.
inline constexpr LongKey kFrameSashVert{"Frame/Sash/Vert", 210};
inline constexpr LongKey kFrameSashHorz{"Frame/Sash/Horz", 310};
// Slider indices: 0..13 into the delays, 0..15 into the thumbnail sizes.
inline constexpr LongKey kFrameSliderDelay{"Frame/Slider/Delay", 4};
inline constexpr LongKey kFrameSliderThumb{"Frame/Slider/Thumb", 7};

// Group Default: program-wide choices.
// "Default/Language" holds the stored language numbering (57 is English), not
// the toolkit's current one; use ReadLanguage and WriteLanguage below.
inline constexpr long kStoredEnglish = 57;
inline constexpr LongKey kDefaultLanguage{"Default/Language", kStoredEnglish};
// C library locale names, applied at start-up when not empty; never written.
inline constexpr StringKey kDefaultNumber{"Default/Number", "C", false};
inline constexpr StringKey kDefaultTime{"Default/Time", "C", false};
inline constexpr StringKey kDefaultCurrency{"Default/Currency", "", false};
// Picture extensions without dots, separated by ';', compared without regard
// to case.
inline constexpr StringKey kDefaultImageExt{"Default/ImageExt", "jpg;jpeg", false};

// Groups ThumbView and PhotoView: caption templates of the corners.
inline constexpr StringKey kThumbViewUpLeft{"ThumbView/UpLeft", wxTRANSLATE("%Places/% %Films%"),
                                            true};
inline constexpr StringKey kThumbViewLowRight{"ThumbView/LowRight", "%%", false};
inline constexpr StringKey kPhotoViewUpLeft{"PhotoView/UpLeft", wxTRANSLATE("%Places/% %Films%"),
                                            true};
inline constexpr StringKey kPhotoViewUpRight{"PhotoView/UpRight", "", false};
inline constexpr StringKey kPhotoViewLowLeft{"PhotoView/LowLeft", wxTRANSLATE("%People/%"), true};
inline constexpr StringKey kPhotoViewLowRight{"PhotoView/LowRight", "%%", false};

// Group Auto: "Auto/" and the untranslated name of each automatic root
// category.
inline constexpr BoolKey kAutoDate{"Auto/Date", true};
inline constexpr BoolKey kAutoFileType{"Auto/File/Type", false};
inline constexpr BoolKey kAutoFileDate{"Auto/File/Date", false};
inline constexpr BoolKey kAutoFileSize{"Auto/File/Size", false};
inline constexpr BoolKey kAutoExif{"Auto/EXIF", false};
// EXIF category templates, one per line.
inline constexpr StringKey kAutoExifCategories{
    "Auto/EXIFCategories",
    wxTRANSLATE("Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%"),
    true};

// Group Styles: one subgroup per kind of category, in the order of the kinds
// (Location, Filter, Normal, Exclude, Auto, Lost).
inline constexpr const char *kStylesGroup = "Styles";
struct StyleKeys {
  const char *kind; // subgroup name below "Styles", untranslated
  BoolKey bold;
  ColourKey foreground;
  ColourKey background;
};
inline constexpr int kStyleKindCount = 6;
inline constexpr StyleKeys kStyleKeys[kStyleKindCount] = {
    {"Location", {"Styles/Location/Bold", false}, {"Styles/Location/Foreground", "#A0A0A0"},
     {"Styles/Location/Background", "#FFFFFF"}},
    {"Filter", {"Styles/Filter/Bold", true}, {"Styles/Filter/Foreground", "#FFFF00"},
     {"Styles/Filter/Background", "#00A080"}},
    {"Normal", {"Styles/Normal/Bold", false}, {"Styles/Normal/Foreground", "#000000"},
     {"Styles/Normal/Background", "#FFFFFF"}},
    {"Exclude", {"Styles/Exclude/Bold", true}, {"Styles/Exclude/Foreground", "#FFFFFF"},
     {"Styles/Exclude/Background", "#E00080"}},
    {"Auto", {"Styles/Auto/Bold", false}, {"Styles/Auto/Foreground", "#80A0E0"},
     {"Styles/Auto/Background", "#FFFFFF"}},
    {"Lost", {"Styles/Lost/Bold", false}, {"Styles/Lost/Foreground", "#FF4040"},
     {"Styles/Lost/Background", "#FFFFFF"}},
};

// Group Icons: key = a category name, value = the icon file's path relative
// to the program folder.  No default: a missing key means no icon.
inline constexpr const char *kIconsGroup = "Icons";

// Group DlgExport: the last choices of the export dialog.
inline constexpr LongKey kExportWhat{"DlgExport/What", 1};
inline constexpr BoolKey kExportWithDB{"DlgExport/WithDB", false};
inline constexpr StringKey kExportFolder{"DlgExport/Folder", "", false};
inline constexpr BoolKey kExportResample{"DlgExport/Resample", false};
inline constexpr StringKey kExportResampleSize{"DlgExport/ResampleSize", wxTRANSLATE("120 pixel"),
                                               true};
inline constexpr BoolKey kExportStrip{"DlgExport/Strip", false};
inline constexpr BoolKey kExportSplit{"DlgExport/Split", false};
inline constexpr StringKey kExportSplitSize{"DlgExport/SplitSize", wxTRANSLATE("600 MB CD"), true};
inline constexpr BoolKey kExportAddKivora{"DlgExport/AddKivora", false};
inline constexpr BoolKey kExportAddAutorun{"DlgExport/AddAutorun", false};
inline constexpr BoolKey kExportAddHtml{"DlgExport/AddHtml", false};
inline constexpr LongKey kExportHtmlTemplate{"DlgExport/HtmlTemplate", 0};

// ---------------------------------------------------------------------------
// Reading and writing.  Each helper works on the configuration given; reads
// never fail (they give the default), writes return the toolkit's result.

long ReadLong(const wxConfigBase &config, const wxString &path, long def);
bool ReadBool(const wxConfigBase &config, const wxString &path, bool def);
wxString ReadString(const wxConfigBase &config, const wxString &path, const wxString &def);
// A stored text that is not a colour gives `def`.
wxColour ReadColour(const wxConfigBase &config, const wxString &path, const wxColour &def);

bool WriteLong(wxConfigBase &config, const wxString &path, long value);
// Stored as "1" or "0".
bool WriteBool(wxConfigBase &config, const wxString &path, bool value);
bool WriteString(wxConfigBase &config, const wxString &path, const wxString &value);
// Stored as "#RRGGBB"; an invalid colour is not written (result false).
bool WriteColour(wxConfigBase &config, const wxString &path, const wxColour &value);

// The write count: every write through the helpers of this file (including
// the typed Write overloads, the sash and language writers), every
// InstallSettings and NoteSettingsWritten move it on by one, so a reader
// that keeps settings it read (the catalogue reads its filing switches and
// templates once, not at every idle step) reads them again only when the
// count moved since.  A writer that changes the configuration past these
// helpers (wxConfigBase::Write, DeleteGroup) calls NoteSettingsWritten.
// Never 0.  The GUI thread's: nothing locks.
unsigned long WriteCount();
void NoteSettingsWritten();

// The default of a key in its usable form: translated where the key says so,
// a colour for a colour key.
wxString DefaultOf(const StringKey &key);
wxColour DefaultOf(const ColourKey &key);

long Read(const wxConfigBase &config, const LongKey &key);
bool Read(const wxConfigBase &config, const BoolKey &key);
wxString Read(const wxConfigBase &config, const StringKey &key);
wxColour Read(const wxConfigBase &config, const ColourKey &key);
bool Write(wxConfigBase &config, const LongKey &key, long value);
bool Write(wxConfigBase &config, const BoolKey &key, bool value);
bool Write(wxConfigBase &config, const StringKey &key, const wxString &value);
bool Write(wxConfigBase &config, const ColourKey &key, const wxColour &value);

// The sash keys of a window state: the path of `base` (kFrameSashVert or
// kFrameSashHorz) for state 0, else that path followed by the state number
// ("Frame/Sash/Vert2").  Reads give the base key's default.
wxString SashKeyPath(const LongKey &base, long state);
long ReadSash(const wxConfigBase &config, const LongKey &base, long state);
bool WriteSash(wxConfigBase &config, const LongKey &base, long state, long value);

// The key below "Icons" that holds the icon of the categories named
// `categoryName`: the name without the white space at its end, since the
// settings file's reader drops it from every key it reads (a key written
// with it would come back without it at the next start, and then hold the
// icon of another name, or of none).  Empty when no key can hold the name:
// it is empty or only white space, holds a '/' (which would make a
// subgroup), is "." or "..", or holds a control character other than the
// tab (a line break splits the file's line, and what follows it is read as
// an entry of its own).
wxString IconKeyName(const wxString &categoryName);
// "Icons/" followed by IconKeyName of the category name; empty when that is
// empty, so that no caller reads or writes a key the name does not have.
wxString IconKeyPath(const wxString &categoryName);
// An icon path as stored, with either '\' or '/' between its parts, in the
// native form ("icons/flags/France.ico").
wxString IconPathFromSetting(const wxString &stored);
// The icon path stored for a category name, in the native form; empty when
// the category has none or no key can hold its name.
wxString ReadIconPath(const wxConfigBase &config, const wxString &categoryName);

// Sets the configuration's current group back to the root when it goes out of
// scope, so that a function that moves it with SetPath leaves every other
// reader's relative paths valid on every way out.
class RootPathGuard {
 public:
  explicit RootPathGuard(wxConfigBase &config) : m_config(config) {}
  ~RootPathGuard() { m_config.SetPath("/"); }
  RootPathGuard(const RootPathGuard &) = delete;
  RootPathGuard &operator=(const RootPathGuard &) = delete;

 private:
  wxConfigBase &m_config;
};

// ---------------------------------------------------------------------------
// The file.

// Reads the settings file at `path` (created empty first when it does not
// exist; a failure to create it is ignored) with the toolkit's automatic text
// conversion: a file in UTF-16 or UTF-32 by its byte-order mark, and else
// line by line, a line that is not UTF-8 as Windows-1252 and a zero byte (a
// run of them) as U+FFFD, so that one odd byte costs neither the settings
// after it nor the accented letters of the other lines (the next save writes
// UTF-8).  A file that cannot be read gives an empty configuration.  The
// object has no file name of its own, so flushing it writes nothing; it does
// not expand "$VAR" in values (stored captions and folders may hold a '$').
// Never null; the caller owns the object.  `read` (may be null) is set to
// whether the file was read to its end (or made empty): false for a file that
// is there but could not be read (a read error, no regular file, larger than
// kSettingsFileLimit), whose text the configuration does not hold, so that
// the caller does not replace it with the defaults at exit.
std::unique_ptr<wxFileConfig> LoadSettingsFile(const wxString &path, bool *read = nullptr);

// The largest settings file that is read.  What the program writes stays
// far below it (a few kilobytes; an icon key for each of 10,000 categories
// is under a megabyte); the toolkit's reader takes time that grows with the
// square of the keys in one group (4 MiB of short keys: seconds) and memory
// of about 20 times the file, so a larger file (a picture or a sparse file
// of gigabytes saved under the name) is not read at all.
inline constexpr uint64_t kSettingsFileLimit = 4u << 20;

// Writes the whole configuration to `path` as UTF-8, only when the file still
// exists and is writable; returns false (and leaves the file untouched) when it
// is missing, read-only or the write fails.  The text replaces the file through
// a FileReplacement (files/atomicfile.h), flushed to the disk and keeping the
// file's owner and mode, so a failure or a power cut leaves the old settings
// whole; a symbolic link is replaced at its final target and stays a link.  A
// folder that admits no new file (EACCES, EPERM) while the file may be written
// gets the file written in place instead, and flushed; there a disk too full
// for the longer text fails the save with the old text whole.  A file that
// already holds exactly the text to write is left untouched (true): neither
// replaced nor flushed, its times kept.  `error` (may be null) tells the two
// kinds of false apart: 0 for a file left alone because it is missing or
// read-only (the user's choice), and the errno of the failure (ENOSPC for a
// full disk) when a file that may be written could not be.
bool SaveSettingsFile(wxFileConfig &config, const wxString &path, int *error = nullptr);

// Installs `config` (not owned; null uninstalls) as the process-wide
// configuration and stops the toolkit from creating a default one on demand
// (which would make a file in the user's home folder).  Returns the previous
// one.
wxConfigBase *InstallSettings(wxConfigBase *config);

// ---------------------------------------------------------------------------
// Interface language.  The stored numbering of "Default/Language" is that of
// the toolkit's language table in which English is 57; the toolkit in use
// numbers its languages differently (English 175), so the code is translated
// at the edges.

// The toolkit's language (a wxLanguage value) of a stored code;
// wxLANGUAGE_UNKNOWN for a code outside the stored table.
int LanguageFromStoredCode(long code);
// The stored code of a toolkit language: the entry of that language, or else
// of its base language ("de" for "de_CH" when "de_CH" has none); -1 when there
// is none.
long StoredCodeFromLanguage(int language);
// "Default/Language" as a toolkit language (default English).
int ReadLanguage(const wxConfigBase &config);
// Writes "Default/Language" for a toolkit language; false, writing nothing,
// when the language has no stored code.
bool WriteLanguage(wxConfigBase &config, int language);

} // namespace settings
