// The generated catalogue of the benchmarks (generated_catalogue.h).
#include "bench/support/generated_catalogue.h"

#include <libexif/exif-data.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace kivora::bench {
namespace {

using Bytes = std::string;

// Red runs with x and is shifted by the seed, green runs with y, and blue depends on the seed
// alone, so another seed gives another picture. At 32 x 24 with seeds up to 11 the casts lose
// nothing: red reaches 31 * 7 + 11 = 228, green 23 * 11 = 253. Larger pictures wrap modulo 256.
Bytes SmallJpeg(int width, int height, int seed)
{
  wxImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(x * 7 + seed), static_cast<unsigned char>(y * 11),
                   static_cast<unsigned char>(seed * 13));
  image.SetOption(wxIMAGE_OPTION_QUALITY, 80);
  wxMemoryOutputStream out;
  image.SaveFile(out, wxBITMAP_TYPE_JPEG);
  Bytes bytes(out.GetLength(), '\0');
  out.CopyTo(&bytes[0], bytes.size());
  return bytes;
}

// The stored text keeps its terminating NUL, which EXIF counts in the size of an ASCII value:
// "Model 3" takes 8 bytes.
void AddText(ExifData *data, ExifIfd ifd, ExifTag tag, const std::string &text)
{
  ExifMem *mem = exif_mem_new_default();
  ExifEntry *entry = exif_entry_new_mem(mem);
  // The text comes from the same allocator as the entry, because the entry releases its data
  // through that allocator.
  entry->data = static_cast<unsigned char *>(exif_mem_alloc(mem, text.size() + 1));
  memcpy(entry->data, text.c_str(), text.size() + 1);
  entry->size = entry->components = static_cast<unsigned>(text.size() + 1);
  entry->format = EXIF_FORMAT_ASCII;
  entry->tag = tag;
  exif_content_add_entry(data->ifd[ifd], entry);
  // The directory took its own reference when the entry was added, so dropping ours leaves the
  // entry alive until the ExifData goes.
  exif_entry_unref(entry);
  exif_mem_unref(mem);
}

// A small JPEG with an EXIF block: one of ten cameras, one of 28 days.
Bytes Photo(int variant)
{
  ExifData *data = exif_data_new();
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  AddText(data, EXIF_IFD_0, EXIF_TAG_MAKE, "Maker " + std::to_string(variant % 10));
  AddText(data, EXIF_IFD_0, EXIF_TAG_MODEL, "Model " + std::to_string(variant % 10));
  char date[32];
  // Variant 11 gives 2010:12:12. Month and day both follow the variant, so the twelve variants
  // have twelve different dates.
  snprintf(date, sizeof date, "2010:%02d:%02d 12:00:00", 1 + variant % 12, 1 + variant % 28);
  AddText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, date);
  unsigned char *buffer = nullptr;
  unsigned int length = 0;
  exif_data_save_data(data, &buffer, &length);
  const Bytes jpeg = SmallJpeg(32, 24, variant);
  // The segment length is big-endian and counts its own two bytes but not the marker: an EXIF
  // block of 300 bytes gives 302, written as 01 2E.
  Bytes app1 = {'\xFF', '\xE1', static_cast<char>((length + 2) >> 8), static_cast<char>((length + 2) & 0xFF)};
  app1.append(reinterpret_cast<const char *>(buffer), length);
  free(buffer);
  exif_data_unref(data);
  // The segment goes straight after the two-byte start-of-image marker, ahead of the segments the
  // encoder wrote.
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

bool WriteFile(const wxString &path, const Bytes &bytes)
{
  std::ofstream out(std::string(path.fn_str()), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the state tested next also covers a write that fails only at
  // the end.
  out.close();
  return static_cast<bool>(out);
}

} // namespace

bool GeneratedCatalogue::Exists() const { return wxDirExists(FolderPath(folders - 1)); }

bool GeneratedCatalogue::Generate() const
{
  std::vector<Bytes> photos;
  for (int v = 0; v < 12; ++v)
    photos.push_back(Photo(v));
  const Bytes thumb = SmallJpeg(thumbnailWidth, thumbnailWidth * 3 / 4, 1);
  const time_t later = time(nullptr) + 60;
  bool ok = true;
  for (int f = 0; f < folders; ++f) {
    const wxString folder = FolderPath(f);
    // The call stands left of && so that it still runs after an earlier failure; one bad file does
    // not stop the rest. The full-path flag creates the photo folder along with its subfolder.
    ok = wxFileName::Mkdir(folder + "/_kivora_", 0755, wxPATH_MKDIR_FULL) && ok;
    std::string database;
    for (int i = 0; i < photosPerFolder; ++i) {
      const wxString name = PhotoName(i);
      ok = WriteFile(folder + "/" + name, photos[static_cast<size_t>((f + i) % 12)]) && ok;
      const wxString thumbPath = folder + "/_kivora_/" + name;
      ok = WriteFile(thumbPath, thumb) && ok;
      struct utimbuf times = {later, later};
      // The date is set after the file is written, since writing would replace it.
      ok = utime(thumbPath.fn_str(), &times) == 0 && ok;
      char subject[64] = "";
      if (subjects > 0) {
        // The index runs on across folders: with 200 photos each and 300 subjects, photo 5 of
        // folder 2 is 405 % 300 = 105, hence Group 01/Subject 0105.
        const int s = (f * photosPerFolder + i) % subjects;
        snprintf(subject, sizeof subject, "||Subjects/Group %02d/Subject %04d\r\n", s / 100, s);
      }
      char record[320];
      // Folder 250 gets Country 10, Town 050 and Roll 0250. As 20 divides 200, a town stays in one
      // country. The subject brings its own line end, so an empty one leaves no blank line.
      snprintf(record, sizeof record,
               "<file>\r\n<name>\r\n%s\r\n</name>\r\n<categories>\r\n||Places/Country %02d/Town %03d\r\n"
               "||Films/Roll %04d\r\n%s</categories>\r\n<comment>\r\n\r\n</comment>\r\n</file>\r\n",
               static_cast<const char *>(name.utf8_str()), f % 20, f % 200, f, subject);
      database += record;
    }
    ok = WriteFile(folder + "/_kivora_/_kivora_.ini", database) && ok;
  }
  return ok;
}

}  // namespace kivora::bench
