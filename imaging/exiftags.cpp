// Walking the EXIF data of a picture with libexif, with its texts in English.
#include "imaging/exiftags.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/wholefile.h"

namespace {

// Sets LC_MESSAGES to "C" for the life of the object, so that libexif's
// gettext lookups give its English texts, then restores the previous value.
// The previous name is copied at once: the text setlocale returns may be
// overwritten by the next call.
class EnglishMessages {
 public:
  EnglishMessages()
  {
#ifdef LC_MESSAGES
    if (const char *current = std::setlocale(LC_MESSAGES, nullptr)) {
      m_previous = current;
      m_changed = m_previous != "C" && std::setlocale(LC_MESSAGES, "C") != nullptr;
    }
#endif
  }
  ~EnglishMessages()
  {
#ifdef LC_MESSAGES
    if (m_changed)
      std::setlocale(LC_MESSAGES, m_previous.c_str());
#endif
  }
  EnglishMessages(const EnglishMessages &) = delete;
  EnglishMessages &operator=(const EnglishMessages &) = delete;

 private:
  std::string m_previous;
  bool m_changed = false;
};

struct ExifDataFree {
  void operator()(ExifData *data) const { exif_data_free(data); }
};

struct ExifLoaderFree {
  void operator()(ExifLoader *loader) const { exif_loader_unref(loader); }
};

// The pieces libexif's own file reader hands its loader: pieces of exactly
// this size, only the last one shorter.
constexpr size_t kLoaderPiece = 1024;

// The EXIF data of the file `path`, as exif_data_new_from_file gives it: the
// same loader is fed the same bytes in pieces of the same size.  Only the
// reading differs: blocks of 32 KB straight from the file instead of stdio's,
// whose buffer costs an allocation and a status call per file, and one read
// per block.  A read that gives less than asked feeds its last, shorter piece
// at once: on a local file that read has met the file's end, so the pieces
// are libexif's own, and a loader that has its whole block then stops the
// reading without the read that would only find the end (a second system
// call for every photo smaller than a block).  Where a read does stop short
// of the end (some network file systems), the rest follows in later pieces;
// the loader keeps its place across pieces of any size and gives the same
// data (compared with libexif's reader for pieces of 1 to 33,000 bytes).
// A read that fails ends the file where it failed, as stdio's reader does.
// Null when the file cannot be opened, is no regular file or holds no EXIF
// data the loader takes.
//
// With `fixed` false the data is parsed without libexif's specification
// fix-ups (exif_data_fix, which exif_data_new_from_file runs): the caller
// owes them to the entries it reads (FixedEntries below).  Otherwise the
// same as the library's own exif_loader_get_data.
ExifData *LoadExifData(const wxString &path, bool fixed)
{
  // Without waiting: a named pipe where a photo stood (a lost photo's name,
  // a link) would hold the GUI thread in the open until a writer came, and
  // its reads until the writer left.  Only a regular file is read.
  const int fd = OpenRegularFile(path);
  if (fd < 0)
    return nullptr;
  const std::unique_ptr<ExifLoader, ExifLoaderFree> loader(exif_loader_new());
  if (!loader) {
    close(fd);
    return nullptr;
  }
  unsigned char block[32 * kLoaderPiece];
  bool wanted = true;
  while (wanted) {
    ssize_t got = 0;
    do
      got = read(fd, block, sizeof block);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
      break;
    const size_t have = static_cast<size_t>(got);
    for (size_t at = 0; at < have; at += kLoaderPiece) {
      const size_t piece = have - at < kLoaderPiece ? have - at : kLoaderPiece;
      if (!exif_loader_write(loader.get(), block + at, static_cast<unsigned int>(piece))) {
        wanted = false;
        break;
      }
    }
  }
  close(fd);
  if (fixed)
    return exif_loader_get_data(loader.get());
  // What exif_loader_get_data does, with the one option unset before the
  // parse: no data when the loader found no EXIF block or none of its bytes.
  const unsigned char *bytes = nullptr;
  unsigned int size = 0;
  exif_loader_get_buf(loader.get(), &bytes, &size);
  if (!bytes || size == 0)
    return nullptr;
  ExifData *data = exif_data_new();
  if (!data)
    return nullptr;
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, bytes, size);
  return data;
}

// The tags that are mandatory in `ifd` for data of type `type`, in the order
// of libexif's tag table (the order its fix-ups add the missing ones in),
// each once.  Worked out once per IFD and type: asking the table for a
// tag's support level searches it, and the fix-ups ask for every tag of the
// table in every IFD of every photo, a tenth of a filing run.
const std::vector<ExifTag> &MandatoryTags(ExifIfd ifd, ExifDataType type)
{
  static std::vector<ExifTag> known[EXIF_IFD_COUNT][EXIF_DATA_TYPE_COUNT + 1];
  static bool made[EXIF_IFD_COUNT][EXIF_DATA_TYPE_COUNT + 1] = {};
  const unsigned kind = static_cast<unsigned>(type) < static_cast<unsigned>(EXIF_DATA_TYPE_COUNT)
                            ? static_cast<unsigned>(type)
                            : static_cast<unsigned>(EXIF_DATA_TYPE_COUNT);
  std::vector<ExifTag> &tags = known[ifd][kind];
  if (!made[ifd][kind]) {
    made[ifd][kind] = true;
    const unsigned int count = exif_tag_table_count();
    for (unsigned int i = 0; i < count; ++i) {
      const ExifTag tag = exif_tag_table_get_tag(i);
      if (exif_tag_get_support_level_in_ifd(tag, ifd, type) == EXIF_SUPPORT_LEVEL_MANDATORY &&
          std::find(tags.begin(), tags.end(), tag) == tags.end())
        tags.push_back(tag);
    }
  }
  return tags;
}

// The entries of `ifd` whose title `wanted` accepts, in their order, exactly
// as libexif's fix-ups (exif_data_fix) leave them, with the fix-ups done for
// those entries alone.  The fix-ups of one IFD: every entry's format and
// value put right (exif_entry_fix), the entries the specification does not
// record in that IFD removed, and the mandatory tags it lacks added after
// the others with their default values, in table order; the thumbnail's IFD
// of data without a thumbnail loses all its entries instead.  Each of those
// steps touches one entry alone (or adds it), so doing them for the wanted
// entries gives those the values and places they have after the whole run;
// the others are left unfixed and unvisited.  The added entries go into the
// data, which frees them.
std::vector<ExifEntry *> FixedEntries(ExifData *data, ExifIfd ifd, const ExifTitleFilter &wanted)
{
  std::vector<ExifEntry *> entries;
  ExifContent *content = data->ifd[ifd];
  if (!content || (ifd == EXIF_IFD_1 && !data->data))
    return entries;
  const ExifDataType type = exif_data_get_data_type(data);
  for (unsigned int i = 0; i < content->count; ++i) {
    ExifEntry *entry = content->entries[i];
    if (!entry)
      continue;
    const char *title = exif_tag_get_title_in_ifd(entry->tag, ifd);
    if (!title || !wanted(title) ||
        exif_tag_get_support_level_in_ifd(entry->tag, ifd, type) == EXIF_SUPPORT_LEVEL_NOT_RECORDED)
      continue;
    exif_entry_fix(entry);
    entries.push_back(entry);
  }
  for (const ExifTag tag : MandatoryTags(ifd, type)) {
    const char *title = exif_tag_get_title_in_ifd(tag, ifd);
    if (!title || !wanted(title) || exif_content_get_entry(content, tag))
      continue;
    ExifEntry *added = exif_entry_new();
    if (!added)
      continue;
    exif_content_add_entry(content, added);
    exif_entry_initialize(added, tag);
    exif_entry_unref(added);
    entries.push_back(added);
  }
  return entries;
}

// The size of the buffer libexif prints a value into.
constexpr unsigned int kValueBytes = 256;

// The IFDs in the order they are walked: the main picture's, its EXIF and
// GPS sub-IFDs, interoperability, then the thumbnail's IFD.
constexpr ExifIfd kWalkOrder[] = {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY,
                                  EXIF_IFD_1};

} // namespace

namespace {

// The walk shared by both readers: the file's data read once in English, the
// IFDs in the order given, every entry printed into the value buffer.
// libexif's gettext domain.  libexif binds it to its folder but names no
// codeset, so gettext would give its translations in LC_CTYPE's codeset (a
// German title in Latin-1 under "de_DE"), which no UTF-8 decoding takes.
constexpr char kLibexifDomain[] = "libexif-12";

// Asks for libexif's translations in UTF-8, once for the process.  A domain
// of another name (another version of the library) is bound to nothing and
// does no harm.
void TranslationsInUtf8()
{
  static const bool bound = bind_textdomain_codeset(kLibexifDomain, "UTF-8") != nullptr;
  (void)bound;
}

// Empties LANGUAGE for the life of the object and puts it back.  GNU
// gettext takes the languages of a non-empty LANGUAGE before the one
// LC_MESSAGES names, and many desktops set it (to "de_DE:de" on a German
// one): libexif's texts would then follow the desktop, German beside an
// English interface, rather than the interface.  The variable is set to the
// empty text, which gettext passes over, rather than removed, so that the
// environment's array keeps its size and a thread of the toolkit reading
// it meanwhile never meets a moved array; the value is put back in place
// the same way.
class WithoutLanguageList {
 public:
  WithoutLanguageList()
  {
    const char *list = std::getenv("LANGUAGE");
    if (list && *list) {
      m_previous = list;
      m_changed = setenv("LANGUAGE", "", 1) == 0;
    }
  }
  ~WithoutLanguageList()
  {
    if (m_changed)
      setenv("LANGUAGE", m_previous.c_str(), 1);
  }
  WithoutLanguageList(const WithoutLanguageList &) = delete;
  WithoutLanguageList &operator=(const WithoutLanguageList &) = delete;

 private:
  std::string m_previous;
  bool m_changed = false;
};

template <size_t N>
bool WalkInOrder(const wxString &path, const ExifIfd (&order)[N], const ExifRawVisitor &visit,
                 const ExifTitleFilter *wanted = nullptr, ExifTexts texts = ExifTexts::English)
{
  std::optional<EnglishMessages> english;
  std::optional<WithoutLanguageList> interfaceLanguage;
  if (texts == ExifTexts::English) {
    english.emplace();
  } else {
    TranslationsInUtf8();
    interfaceLanguage.emplace();
  }
  const std::unique_ptr<ExifData, ExifDataFree> data(LoadExifData(path, wanted == nullptr));
  if (!data)
    return false;
  for (const ExifIfd ifd : order) {
    // A reader that wants a few tags gets them fixed up alone; printing a
    // value is most of the rest of the walk's work, so the entries it does
    // not want are passed over before that too.
    std::vector<ExifEntry *> entries;
    if (wanted) {
      entries = FixedEntries(data.get(), ifd, *wanted);
    } else if (const ExifContent *content = data->ifd[ifd]) {
      for (unsigned int i = 0; i < content->count; ++i)
        if (content->entries[i])
          entries.push_back(content->entries[i]);
    }
    for (ExifEntry *entry : entries) {
      const char *title = exif_tag_get_title_in_ifd(entry->tag, ifd);
      char buffer[kValueBytes] = {};
      exif_entry_get_value(entry, buffer, sizeof buffer);
      buffer[kValueBytes - 1] = '\0';
      const ExifRawEntry raw{static_cast<int>(ifd), title, buffer};
      if (!visit(raw))
        return true;
    }
  }
  return true;
}

// libexif's own order of the IFDs.
constexpr ExifIfd kStoredOrder[] = {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS,
                                    EXIF_IFD_INTEROPERABILITY};

} // namespace

namespace {

bool WalkFields(const wxString &path, const ExifFieldVisitor &visit, const ExifTitleFilter *wanted)
{
  return WalkInOrder(
      path, kWalkOrder,
      [&](const ExifRawEntry &entry) {
    if (!entry.title)
      return true;
    const wxString titleText = wxString::FromUTF8(entry.title);
    const size_t length = ExifValueLengthWithoutCut(entry.value, strlen(entry.value));
    const wxString valueText = wxString::FromUTF8(entry.value, length);
    // FromUTF8 gives an empty text for bytes that are not UTF-8.
    if (titleText.empty() || (valueText.empty() && length != 0))
      return true;
    return visit(titleText, valueText);
      },
      wanted);
}

} // namespace

size_t ExifValueLengthWithoutCut(const char *value, size_t length)
{
  // Only a value that filled the buffer was cut.
  if (length < kValueBytes - 1)
    return length;
  // Back over the continuation bytes to the lead byte of the last sequence.
  size_t lead = length;
  while (lead > 0 && (static_cast<unsigned char>(value[lead - 1]) & 0xC0) == 0x80 &&
         length - lead < 4)
    --lead;
  if (lead == 0)
    return length;
  const unsigned char first = static_cast<unsigned char>(value[lead - 1]);
  size_t needed = 1;
  if ((first & 0xE0) == 0xC0)
    needed = 2;
  else if ((first & 0xF0) == 0xE0)
    needed = 3;
  else if ((first & 0xF8) == 0xF0)
    needed = 4;
  else
    return length; // ASCII or not UTF-8 at all: nothing to trim
  return length - (lead - 1) < needed ? lead - 1 : length;
}

bool WalkExifFields(const wxString &path, const ExifFieldVisitor &visit)
{
  return WalkFields(path, visit, nullptr);
}

bool WalkExifFieldsTitled(const wxString &path, const ExifTitleFilter &wanted, const ExifFieldVisitor &visit)
{
  return WalkFields(path, visit, &wanted);
}

bool WalkExifEntries(const wxString &path, const ExifRawVisitor &visit, ExifTexts texts)
{
  return WalkInOrder(path, kStoredOrder, visit, nullptr, texts);
}
