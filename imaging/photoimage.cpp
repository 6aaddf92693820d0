// LoadPhotoImage: photos decoded by libjpeg at a reduced scale, anything
// else through the toolkit's loader.
//
// Library errors come back through longjmp to the decoder's own jump buffer.
// The function that calls setjmp holds only plain data, and everything that
// must survive a jump lives in a PhotoJob of its caller, so no C++ object is
// skipped by a jump and no local is read after one; the caller's reduction
// rule is asked between two jump-protected phases, never inside one.
#include "imaging/photoimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "imaging/jpegfile.h"

int PhotoReductionForDivisor(int divisor)
{
  int reduction = 1;
  for (const int r : kPhotoReductions)
    if (r <= divisor)
      reduction = r;
  return reduction;
}

int PhotoFitDivisor(int width, int height, const wxSize &client)
{
  if (client.x <= 0 || client.y <= 0)
    return -1;
  return std::max(width / client.x, height / client.y) + 1;
}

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

// Every scan of a progressive stream walks the whole picture: thousands of
// tiny scans would hold the GUI thread for minutes.
constexpr int kMaxScans = 500;

// Everything the decoding shares across a jump; plain data only.
struct PhotoJob {
  JumpingErrors errors;
  jpeg_progress_mgr progress;
  jpeg_decompress_struct decoder;
  bool created;
  bool refused;  // too large or too many scans: for no reader at all
  FILE *file;
  unsigned char *pixels;  // malloc'ed, handed to the image on success
  JDIMENSION width;       // of the decoded (reduced) picture
  JDIMENSION height;
};

void LimitScans(j_common_ptr cinfo)
{
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    static_cast<PhotoJob *>(cinfo->client_data)->refused = true;
    cinfo->err->error_exit(cinfo);
  }
}

void PrepareErrors(PhotoJob *job)
{
  job->decoder.err = jpeg_std_error(&job->errors.manager);
  job->errors.manager.error_exit = JumpOnError;
  job->errors.manager.output_message = IgnoreMessage;
}

// Phase 1: the header.  False when libjpeg refuses it, its colours are not
// grey, YCbCr or RGB (CMYK is left to the toolkit), or, with job->refused
// set, it claims more than kJpegMaxPixels.
bool ReadHeader(PhotoJob *job)
{
  PrepareErrors(job);
  if (setjmp(job->errors.jump))
    return false;
  jpeg_create_decompress(&job->decoder);
  job->created = true;
  job->decoder.client_data = job;
  // No backing store: an image buffer (the coefficients of a progressive
  // stream) above the bound fails before anything is allocated.
  job->decoder.mem->max_memory_to_use = static_cast<long>(kJpegMaxMemory);
  job->progress.progress_monitor = LimitScans;
  job->decoder.progress = &job->progress;
  jpeg_stdio_src(&job->decoder, job->file);
  jpeg_read_header(&job->decoder, TRUE);
  if (static_cast<uint64_t>(job->decoder.image_width) * job->decoder.image_height > kJpegMaxPixels) {
    job->refused = true;
    return false;
  }
  const J_COLOR_SPACE colours = job->decoder.jpeg_color_space;
  return colours == JCS_GRAYSCALE || colours == JCS_YCbCr || colours == JCS_RGB;
}

// Phase 2: decodes at 1 / `reduction` into job->pixels as RGB rows.
bool DecodeRgb(PhotoJob *job, int reduction)
{
  if (setjmp(job->errors.jump))
    return false;
  job->decoder.scale_num = 1;
  job->decoder.scale_denom = static_cast<unsigned>(reduction);
  job->decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job->decoder);
  const JDIMENSION width = job->decoder.output_width, height = job->decoder.output_height;
  // wxImage counts pixels in int, and the buffer size must not wrap.
  if (width == 0 || height == 0 || job->decoder.output_components != 3 || width > INT32_MAX / height ||
      static_cast<uint64_t>(width) * height > INT32_MAX / 3)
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

// The reduction to decode at: the rule's answer rounded down to one the
// library has.
int ChooseReduction(const std::function<int(int, int)> &rule, JDIMENSION width, JDIMENSION height)
{
  if (!rule)
    return 1;
  return PhotoReductionForDivisor(rule(static_cast<int>(width), static_cast<int>(height)));
}

// Decodes the JPEG at `path` into `image`.  False when it could not;
// `refused` then tells whether the file must not go to the toolkit either.
bool LoadDirect(const wxString &path, const std::function<int(int, int)> &rule, wxImage &image,
                PhotoImageInfo *info, bool *refused)
{
  const wxCharBuffer name = path.fn_str();
  if (!name.data() || name.length() == 0)
    return false;
  PhotoJob job = {};
  job.file = std::fopen(name.data(), "rb");
  if (!job.file)
    return false;
  bool decoded = ReadHeader(&job);
  int reduction = 1;
  if (decoded) {
    reduction = ChooseReduction(rule, job.decoder.image_width, job.decoder.image_height);
    decoded = DecodeRgb(&job, reduction);
  }
  const wxSize full(static_cast<int>(job.decoder.image_width), static_cast<int>(job.decoder.image_height));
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
  if (info) {
    info->fullSize = full;
    info->reduction = reduction;
  }
  return true;
}

// Switches the toolkit's assertions off for the life of the object: some
// image handlers trip one of their own on a broken file before they fail.
class QuietAssertions {
 public:
  QuietAssertions() : m_previous(wxSetAssertHandler(nullptr)) {}
  ~QuietAssertions() { wxSetAssertHandler(m_previous); }
  QuietAssertions(const QuietAssertions &) = delete;
  QuietAssertions &operator=(const QuietAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

// Loads `path` with the first of the toolkit's handlers that can read it,
// the PNM reader excepted: it divides by the maximum value of a broken
// header, 0, and ends the program, so no photo is given to it (the
// thumbnails refuse PNM files for the same reason).  False when no handler
// loads the file; the toolkit's messages and assertions stay quiet.
bool LoadWithToolkit(const wxString &path, wxImage &image)
{
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
    wxImageHandler *handler = static_cast<wxImageHandler *>(node->GetData());
    if (handler->GetType() == wxBITMAP_TYPE_PNM || !handler->CanRead(path))
      continue;
    if (image.LoadFile(path, handler->GetType()) && image.IsOk())
      return true;
    image.Destroy();
  }
  return false;
}

} // namespace

bool LoadPhotoImage(const wxString &path, const std::function<int(int width, int height)> &reduction,
                    wxImage &image, PhotoImageInfo *info)
{
  bool refused = false;
  if (LoadDirect(path, reduction, image, info, &refused))
    return true;
  image.Destroy();
  if (refused)
    return false;
  if (!LoadWithToolkit(path, image)) {
    image.Destroy();
    return false;
  }
  if (info) {
    info->fullSize = image.GetSize();
    info->reduction = 1;
  }
  return true;
}
