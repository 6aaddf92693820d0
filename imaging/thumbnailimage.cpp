// LoadThumbnailImage: thumbnails decoded with libjpeg directly, anything
// else through the toolkit's image handlers.
//
// Library errors come back through longjmp to the decoder's own jump buffer.
// The function that calls setjmp holds only plain data, and everything that
// must survive a jump lives in a DirectJob of its caller, so no C++ object is
// skipped by a jump and no local is read after one.
#include "imaging/thumbnailimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// The error manager first, so the library's pointer to it is a pointer to
// the whole struct.
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo)
{
  std::longjmp(reinterpret_cast<JumpingErrors *>(cinfo->err)->jump, 1);
}

// Warnings (a picture cut short, a corrupt stretch) do not stop decoding, as
// in the toolkit's handler; they only go nowhere instead of standard error.
void IgnoreMessage(j_common_ptr) {}

// The catalogue makes thumbnails at most THUMBNAIL_SIZE pixels square.  A
// file claiming more than 2^22 pixels (2048 x 2048) is none of its
// thumbnails and is refused whichever reader would take it: a header of a
// few bytes may claim 30000 x 30000 pixels, which would take gigabytes and
// many seconds of made-up data on the GUI thread.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

// Progressive streams with more scans are refused too: every scan walks
// the whole picture, so thousands of tiny scans would take long.
constexpr int kMaxScans = 500;

// Everything the decoding shares across a jump; plain data only.
struct DirectJob {
  JumpingErrors errors;
  jpeg_progress_mgr progress;
  jpeg_decompress_struct decoder;
  bool created;
  bool refused; // too large or too many scans: for no reader at all
  FILE *file;
  unsigned char *pixels; // malloc'ed, handed to the image on success
  JDIMENSION width;
  JDIMENSION height;
};

void LimitScans(j_common_ptr cinfo)
{
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    static_cast<DirectJob *>(cinfo->client_data)->refused = true;
    cinfo->err->error_exit(cinfo);
  }
}

// Decodes job->file into job->pixels as RGB rows.  False when libjpeg
// refuses the stream or its colours are not grey, YCbCr or RGB (left to the
// toolkit, which converts CMYK its own way), or the picture is too large to
// address; also, with job->refused set, when the header claims more than
// kMaxPixels or the stream has more than kMaxScans scans.  The caller frees
// what is left in `job` either way.
bool DecodeRgb(DirectJob *job)
{
  job->decoder.err = jpeg_std_error(&job->errors.manager);
  job->errors.manager.error_exit = JumpOnError;
  job->errors.manager.output_message = IgnoreMessage;
  if (setjmp(job->errors.jump))
    return false;
  jpeg_create_decompress(&job->decoder);
  job->created = true;
  job->decoder.client_data = job;
  job->progress.progress_monitor = LimitScans;
  job->decoder.progress = &job->progress;
  jpeg_stdio_src(&job->decoder, job->file);
  jpeg_read_header(&job->decoder, TRUE);
  if (static_cast<uint64_t>(job->decoder.image_width) * job->decoder.image_height > kMaxPixels) {
    job->refused = true;
    return false;
  }
  const J_COLOR_SPACE colours = job->decoder.jpeg_color_space;
  if (colours != JCS_GRAYSCALE && colours != JCS_YCbCr && colours != JCS_RGB)
    return false;
  job->decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job->decoder);
  const JDIMENSION width = job->decoder.output_width, height = job->decoder.output_height;
  // wxImage counts pixels in int, and the buffer size must not wrap.
  if (width == 0 || height == 0 || job->decoder.output_components != 3 || width > INT32_MAX / height ||
      static_cast<uint64_t>(width) * height > SIZE_MAX / 3)
    return false;
  const size_t row = static_cast<size_t>(width) * 3;
  job->pixels = static_cast<unsigned char *>(std::malloc(row * height));
  if (!job->pixels)
    return false;
  while (job->decoder.output_scanline < height) {
    JSAMPROW rows[1] = {job->pixels + row * job->decoder.output_scanline};
    jpeg_read_scanlines(&job->decoder, rows, 1);
  }
  jpeg_finish_decompress(&job->decoder);
  job->width = width;
  job->height = height;
  return true;
}

// Decodes the JPEG at `path` into `image`.  False when it could not;
// `refused` then tells whether the file must not go to the toolkit either.
bool LoadDirect(const wxString &path, wxImage &image, bool *refused)
{
  const wxCharBuffer name = path.fn_str();
  if (!name.data() || name.length() == 0)
    return false;
  DirectJob job = {};
  job.file = std::fopen(name.data(), "rb");
  if (!job.file)
    return false;
  const bool decoded = DecodeRgb(&job);
  if (job.created)
    jpeg_destroy_decompress(&job.decoder);
  std::fclose(job.file);
  *refused = job.refused;
  if (!decoded) {
    std::free(job.pixels);
    return false;
  }
  // The image takes the malloc'ed buffer over.
  image = wxImage(static_cast<int>(job.width), static_cast<int>(job.height), job.pixels, false);
  if (!image.IsOk())
    return false;
  image.SetType(wxBITMAP_TYPE_JPEG);
  return true;
}

// Switches the toolkit's assertions off for the life of the object, then
// puts the previous handler back.  Some image handlers trip an assertion of
// their own on a broken file before they fail cleanly (the PNM reader asks
// for the pixels of an image it could not create when the header claims an
// impossible size); the program would show each one as a dialog.
class QuietAssertions {
 public:
  QuietAssertions() : m_previous(wxSetAssertHandler(nullptr)) {}
  ~QuietAssertions() { wxSetAssertHandler(m_previous); }
  QuietAssertions(const QuietAssertions &) = delete;
  QuietAssertions &operator=(const QuietAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

// Whether the BMP or PNG header at the start of `path` claims more than
// kMaxPixels: the toolkit's readers would make an image of that size before
// they find the data missing.  False for other files.
bool ClaimsTooManyPixels(const wxString &path)
{
  const wxCharBuffer name = path.fn_str();
  FILE *file = name.data() ? std::fopen(name.data(), "rb") : nullptr;
  if (!file)
    return false;
  unsigned char h[26] = {};
  const size_t got = std::fread(h, 1, sizeof h, file);
  std::fclose(file);
  const auto be32 = [&](int at) { return uint64_t{h[at]} << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  const auto le32 = [&](int at) { return uint32_t{h[at]} | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24; };
  uint64_t width = 0, height = 0;
  if (got >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
    width = be32(16);
    height = be32(20);
  } else if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
    if (le32(14) == 12) { // the old OS/2 header: 16-bit sizes
      width = h[18] | h[19] << 8;
      height = h[20] | h[21] << 8;
    } else { // a negative height stands for top-down rows
      width = static_cast<uint32_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(le32(18)))));
      height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(le32(22)))));
    }
  }
  return width != 0 && height > kMaxPixels / width;
}

// The toolkit's handlers a thumbnail may go to, in the order of its probe.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG};

} // namespace

bool LoadThumbnailImage(const wxString &path, wxImage &image)
{
  bool refused = false;
  if (LoadDirect(path, image, &refused))
    return true;
  // The image handlers log what they cannot read and may assert on broken
  // files; the catalogue shows no message, and the caller handles the
  // failure.
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  image.Destroy();
  if (refused || ClaimsTooManyPixels(path))
    return false;
  // Thumbnails are JPEGs the catalogue wrote, so only the JPEGs the direct
  // decoder refuses (CMYK) and the two lossless formats a picture could have
  // been saved in go to the toolkit, each handler checking the file's
  // signature first as the toolkit's own probe does.  The other handlers
  // read formats no thumbnail is made in and are not given broken files:
  // the PNM reader divides by a maximum value of 0 taken from the header.
  for (const wxBitmapType type : kToolkitTypes)
    if (image.LoadFile(path, type, -1))
      return true;
  return false;
}
