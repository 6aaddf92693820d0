/*
 * Builds JPEG files in memory from a fixture's settings, takes them apart again, and gives tests
 * helpers for folders, descriptors and outside programs. MakeJpeg encodes a computed pattern
 * together with the fixture's marker segments, which ExifSegment, CommentSegment and AppSegment
 * can make; DecodeJpeg and ListSegments read the bytes back. A libjpeg error leaves the library by
 * longjmp into Encode or Decode, which turn it into false, so vectors are kept in their callers.
 */
#include "support_jpeg.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <dirent.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace kivora::test {

namespace {

// libjpeg error manager that jumps back to the test helper instead of
// exiting; the helpers that set it keep only plain-data locals.
struct Errors {
  // Must stay the first member: libjpeg hands back only a pointer to the manager, and JumpOnError
  // casts it to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return to it; the jump meets that without ending the
// test program.
[[noreturn]] void JumpOnError(j_common_ptr cinfo)
{
  std::longjmp(reinterpret_cast<Errors *>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

void PrepareErrors(Errors *errors)
{
  // Fills in all the default handlers, so the two replacements have to come after it.
  jpeg_std_error(&errors->manager);
  errors->manager.error_exit = JumpOnError;
  errors->manager.output_message = Silent;
}

// Computes a sample from its position alone, so a test can work out what a pixel should be without
// a stored picture. Channel 0 rises from left to right and channel 1 from top to bottom: with a
// width of 5, x = 2 gives 2 * 255 / 4 = 127. A width or height of 1 divides by 1 instead of 0.
unsigned char PatternSample(const JpegFixture &f, int x, int y, int channel)
{
  switch (channel) {
    case 0: return static_cast<unsigned char>(x * 255 / (f.width > 1 ? f.width - 1 : 1));
    case 1: return static_cast<unsigned char>(y * 255 / (f.height > 1 ? f.height - 1 : 1));
    case 2: return static_cast<unsigned char>(((x / 3) ^ (y / 5)) * 41);
    default: return static_cast<unsigned char>((x + y) * 7);
  }
}

// One coefficient and one bit per scan after a first DC scan: 630 scans per
// component.
std::vector<jpeg_scan_info> ManyScans(int components)
{
  std::vector<jpeg_scan_info> script;
  jpeg_scan_info dc = {};
  // A DC scan may hold several components at once, while a progressive AC scan may hold only one,
  // hence the loop per component below.
  dc.comps_in_scan = components;
  for (int c = 0; c < components; c++)
    dc.component_index[c] = c;
  script.push_back(dc);
  for (int c = 0; c < components; c++) {
    for (int k = 1; k < 64; k++) {
      for (int ah = 0; ah <= 9; ah++) {
        jpeg_scan_info scan = {};
        scan.comps_in_scan = 1;
        scan.component_index[0] = c;
        scan.Ss = scan.Se = k;
        // The first pass sends the coefficient without its low 9 bits (Ah 0, Al 9). Each later
        // pass adds one bit, with Ah equal to the Al before it: 9 to 8, then 8 to 7, down to 1 to
        // 0.
        scan.Ah = ah == 0 ? 0 : 10 - ah;
        scan.Al = ah == 0 ? 9 : 9 - ah;
        script.push_back(scan);
      }
    }
  }
  return script;
}

// Encodes into a memory buffer that libjpeg allocates (freed by the caller).
// False when libjpeg reports an error.
bool Encode(const JpegFixture *f, const jpeg_scan_info *script, int scriptLength,
            unsigned char *row, unsigned char **out, unsigned long *outSize)
{
  Errors errors;
  jpeg_compress_struct cinfo;
  PrepareErrors(&errors);
  // Set before jpeg_create_compress, which can already report an error through it.
  cinfo.err = &errors.manager;
  // JumpOnError comes back here with 1. This has to run before the first libjpeg call that can
  // fail, or the jump would have no valid target.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = f->width;
  cinfo.image_height = f->height;
  cinfo.input_components = f->colour == JpegColour::Grey ? 1 : f->colour == JpegColour::Cmyk ? 4 : 3;
  cinfo.in_color_space = f->colour == JpegColour::Grey ? JCS_GRAYSCALE
                         : f->colour == JpegColour::Cmyk ? JCS_CMYK : JCS_RGB;
  // Needs in_color_space and resets the other settings, so the choices below must follow it.
  jpeg_set_defaults(&cinfo);
  if (f->colour == JpegColour::Cmyk && f->ycck)
    jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, f->quality, TRUE);
  // Only the first component's factors change; the other two keep 1x1. Factors of 2 and 1
  // therefore halve the colour horizontally and keep it whole vertically.
  if (f->colour == JpegColour::Ycc) {
    cinfo.comp_info[0].h_samp_factor = f->hSampling;
    cinfo.comp_info[0].v_samp_factor = f->vSampling;
  }
  // Builds its script from the number of components and the colour space, so both must be settled
  // by now.
  if (f->scans == JpegScans::Progressive)
    jpeg_simple_progression(&cinfo);
  cinfo.arith_code = f->arithmetic ? TRUE : FALSE;
  if (script != nullptr) {
    cinfo.scan_info = script;
    cinfo.num_scans = scriptLength;
  }
  // libjpeg has set this flag for grey and YCbCr only. The fixture can turn the header off, but
  // not force it onto a CMYK file.
  cinfo.write_JFIF_header = f->jfif && cinfo.write_JFIF_header;
  jpeg_start_compress(&cinfo, TRUE);
  // Markers can be written only between jpeg_start_compress and the first scanline.
  for (size_t i = 0; i < f->segments.size(); i++)
    jpeg_write_marker(&cinfo, f->segments[i].marker, f->segments[i].payload.data(),
                      static_cast<unsigned>(f->segments[i].payload.size()));
  const int channels = cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < f->width; x++)
      for (int c = 0; c < channels; c++)
        row[x * channels + c] = PatternSample(*f, x, y, c);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// False only for errors that libjpeg treats as fatal. A mere warning, such as data that ends too
// early, is silenced and still gives true.
bool Decode(const Bytes *jpeg, DecodedJpeg *result)
{
  Errors errors;
  jpeg_decompress_struct dinfo;
  PrepareErrors(&errors);
  dinfo.err = &errors.manager;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&dinfo);
    return false;
  }
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, jpeg->data(), static_cast<unsigned long>(jpeg->size()));
  jpeg_read_header(&dinfo, TRUE);
  // These describe the file as stored. The channels set below are those of the decoded pixels: a
  // YCbCr file gives 3, a YCCK file 4.
  result->components = dinfo.num_components;
  result->hSampling = dinfo.comp_info[0].h_samp_factor;
  result->vSampling = dinfo.comp_info[0].v_samp_factor;
  result->progressive = dinfo.progressive_mode;
  // The output size and channel count are fixed by this call, so the buffer is measured after it.
  jpeg_start_decompress(&dinfo);
  result->width = static_cast<int>(dinfo.output_width);
  result->height = static_cast<int>(dinfo.output_height);
  result->channels = dinfo.output_components;
  const size_t stride = static_cast<size_t>(dinfo.output_width) * dinfo.output_components;
  result->pixels.resize(stride * dinfo.output_height);
  while (dinfo.output_scanline < dinfo.output_height) {
    JSAMPROW rows[1] = {result->pixels.data() + stride * dinfo.output_scanline};
    jpeg_read_scanlines(&dinfo, rows, 1);
  }
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  return true;
}

// Empty text leaves the tag out altogether, which is how a fixture goes without it.
void SetAscii(ExifData *data, ExifIfd ifd, ExifTag tag, const std::string &text)
{
  if (text.empty())
    return;
  ExifMem *mem = exif_mem_new_default();
  ExifEntry *entry = exif_entry_new_mem(mem);
  // Allocated from the entry's own ExifMem, because the entry releases its data through that. The
  // size includes the closing zero, as EXIF text requires: "ab" has 3 components.
  entry->data = static_cast<unsigned char *>(exif_mem_alloc(mem, text.size() + 1));
  memcpy(entry->data, text.c_str(), text.size() + 1);
  entry->size = static_cast<unsigned>(text.size() + 1);
  entry->components = entry->size;
  entry->format = EXIF_FORMAT_ASCII;
  entry->tag = tag;
  exif_content_add_entry(data->ifd[ifd], entry);
  // The content holds its own reference, so dropping ours leaves the entry alive until the
  // ExifData goes.
  exif_entry_unref(entry);
  exif_mem_unref(mem);
}

}  // namespace

Bytes MakeJpeg(const JpegFixture &fixture)
{
  const int channels = fixture.colour == JpegColour::Grey ? 1 : fixture.colour == JpegColour::Cmyk ? 4 : 3;
  // The extra byte keeps the buffer from being empty even at width 0.
  std::vector<unsigned char> row(static_cast<size_t>(fixture.width) * channels + 1);
  std::vector<jpeg_scan_info> script;
  if (fixture.scans == JpegScans::ManyScans)
    script = ManyScans(channels);
  unsigned char *out = nullptr;
  unsigned long outSize = 0;
  // The script vector must outlive this call, since libjpeg keeps the pointer instead of a copy.
  const bool ok = Encode(&fixture, script.empty() ? nullptr : script.data(),
                         static_cast<int>(script.size()), row.data(), &out, &outSize);
  Bytes bytes;
  if (ok && out != nullptr)
    bytes.assign(out, out + outSize);
  free(out);
  EXPECT_TRUE(ok) << "libjpeg refused a " << fixture.width << "x" << fixture.height << " fixture";
  return bytes;
}

// When encoding fails, nothing is written; MakeJpeg has then also failed the running test.
bool WriteJpeg(const wxString &path, const JpegFixture &fixture)
{
  const Bytes bytes = MakeJpeg(fixture);
  return !bytes.empty() && WriteBytes(path, bytes);
}

JpegSegment ExifSegment(const ExifTags &tags)
{
  ExifData *data = exif_data_new();
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  SetAscii(data, EXIF_IFD_0, EXIF_TAG_MAKE, tags.make);
  SetAscii(data, EXIF_IFD_0, EXIF_TAG_MODEL, tags.model);
  SetAscii(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, tags.dateTimeOriginal);
  if (tags.exposureDenominator != 0) {
    ExifEntry *entry = exif_entry_new();
    // The entry joins its folder before it is initialised, because exif_entry_initialize does
    // nothing for an entry without a parent.
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    exif_entry_initialize(entry, EXIF_TAG_EXPOSURE_TIME);
    exif_set_rational(entry->data, EXIF_BYTE_ORDER_INTEL, {tags.exposureNumerator, tags.exposureDenominator});
    exif_entry_unref(entry);
  }
  if (tags.iso != 0) {
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    exif_entry_initialize(entry, EXIF_TAG_ISO_SPEED_RATINGS);
    // The byte order must match the one set on data above. ISO 400 (0x0190) is stored as 90 01,
    // which the other order would read as 36865.
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(tags.iso));
    exif_entry_unref(entry);
  }
  if (tags.orientation != 0) {
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(tags.orientation));
    exif_entry_unref(entry);
  }
  return ExifSegmentOf(data);
}

// Takes over the caller's reference to data, which must not be used afterwards unless the caller
// holds another. The payload starts with the "Exif" header that libexif writes; marker and length
// are added by jpeg_write_marker.
JpegSegment ExifSegmentOf(ExifData *data)
{
  unsigned char *buffer = nullptr;
  unsigned int length = 0;
  exif_data_save_data(data, &buffer, &length);
  JpegSegment segment;
  segment.marker = JPEG_APP0 + 1;
  if (buffer != nullptr)
    segment.payload.assign(buffer, buffer + length);
  free(buffer);
  exif_data_unref(data);
  EXPECT_FALSE(segment.payload.empty()) << "libexif wrote no EXIF block";
  return segment;
}

JpegSegment CommentSegment(const std::string &text)
{
  JpegSegment segment;
  segment.marker = JPEG_COM;
  segment.payload.assign(text.begin(), text.end());
  return segment;
}

JpegSegment AppSegment(int n, const std::string &payload)
{
  JpegSegment segment;
  segment.marker = JPEG_APP0 + n;
  segment.payload.assign(payload.begin(), payload.end());
  return segment;
}

// Returns the APPn and comment segments in file order, including those between scans. Starts
// behind the two bytes of the start marker, which are not checked, and returns what it has found
// so far when a length does not fit the file.
std::vector<JpegSegment> ListSegments(const Bytes &jpeg)
{
  std::vector<JpegSegment> segments;
  size_t at = 2;
  while (at + 1 < jpeg.size()) {
    // Steps over compressed data after a scan header, and over the fill bytes of 0xFF that may
    // stand before a marker.
    if (jpeg[at] != 0xFF || jpeg[at + 1] == 0xFF) {
      at++;
      continue;
    }
    const int marker = jpeg[at + 1];
    if (marker == 0xD9)
      break;
    // These have no length field: a stuffed 0xFF of the compressed data, TEM, the restart markers
    // and the start marker.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (at + 4 > jpeg.size())
      break;
    const size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    // The length counts its own two bytes but not the marker. FF FE 00 05 and "abc" has length 5,
    // so the payload is the 3 bytes from at + 4, and the next marker is looked for at at + 7.
    // Below 2 the payload would end before it starts.
    if (length < 2 || at + 2 + length > jpeg.size())
      break;
    if (marker == JPEG_COM || (marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15)) {
      JpegSegment segment;
      segment.marker = marker;
      segment.payload.assign(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length);
      segments.push_back(segment);
    }
    // Jumps over the whole payload, so the end marker of a thumbnail inside an EXIF block does not
    // stop the walk.
    at += 2 + length;
  }
  return segments;
}

DecodedJpeg DecodeJpeg(const Bytes &jpeg)
{
  DecodedJpeg result;
  if (jpeg.empty())
    return result;
  result.ok = Decode(&jpeg, &result);
  // Only the pixels are cleared; the fields read before the error keep their values, so check ok
  // first.
  if (!result.ok)
    result.pixels.clear();
  return result;
}

// Gives the names sorted by byte, as readdir promises no order. A folder that cannot be opened
// looks the same as an empty one.
std::vector<std::string> ListFolder(const wxString &folder)
{
  std::vector<std::string> names;
  DIR *dir = opendir(folder.fn_str());
  if (dir == nullptr)
    return names;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

int CountOpenDescriptors()
{
  // The listing's own descriptor is open while it counts, every time alike.
  return static_cast<int>(ListFolder("/proc/self/fd").size());
}

namespace {

// Makes one shell word of the text. A single quote cannot be escaped inside single quotes, so the
// word is closed, an escaped quote added and the word reopened: it's becomes 'it'\''s'.
std::string Quoted(const std::string &text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool HaveProgram(const std::string &name)
{
  return system(("command -v " + Quoted(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The options go to the shell unquoted, so that they split into several arguments. The shell
// creates or empties the target before jpegtran starts: source and target must differ, and a
// target file can exist even when this returns false.
bool RunJpegtran(const std::string &options, const wxString &source, const wxString &target)
{
  const std::string command = "jpegtran " + options + " " +
                              Quoted(std::string(source.utf8_str())) + " > " +
                              Quoted(std::string(target.utf8_str()));
  return system(command.c_str()) == 0;
}

}  // namespace kivora::test
