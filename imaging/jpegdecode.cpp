// DecodeJpegRgbFile: one libjpeg decoder for the thumbnails and the photo pages.
//
// Library errors come back through longjmp to the decoder's own jump buffer.
// The functions that call setjmp hold only plain data, and everything that
// must survive a jump lives in a DecodeJob of their caller, so no C++ object
// is skipped by a jump and no local is read after one; the caller's
// reduction rule is asked between the two jump-protected phases, never
// inside one.
#include "imaging/jpegdecode.h"

#include <wx/image.h>

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/jpegfile.h"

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

// The bytes libjpeg asks for at a time, as its stdio source reads them.
constexpr size_t kSourceBlock = 4096;

// A source reading an open file with plain reads, as libjpeg's stdio
// source does with its reads (a file that ends, or a read that fails, before
// the stream's end gets an end marker and a warning; an empty one is an
// error) but without stdio's buffer, an allocation and a status call for
// every file, and with one read per block the library asks for.  The manager
// first, so the library's pointer to it is a pointer to the whole struct.
struct FileSource {
  jpeg_source_mgr manager;
  int fd;
  bool started;  // some byte was read
  JOCTET block[kSourceBlock];
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<FileSource *>(cinfo->src)->started = false; }

boolean FillSource(j_decompress_ptr cinfo)
{
  FileSource *source = reinterpret_cast<FileSource *>(cinfo->src);
  // What one read gives: the library takes a block of any length, and a
  // short one is most often the file's end, which the stream's own end
  // marker then comes before.  Reading on to fill the block, as fread does,
  // cost a second read that gives nothing for every small thumbnail.  A
  // file that does go on is read on at the library's next request.
  size_t have = 0;
  for (;;) {
    const ssize_t got = read(source->fd, source->block, kSourceBlock);
    if (got < 0 && errno == EINTR)
      continue;
    if (got > 0)
      have = static_cast<size_t>(got);
    break;
  }
  if (have == 0) {
    if (!source->started)
      ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->block[0] = 0xFF;
    source->block[1] = JPEG_EOI;
    have = 2;
  }
  source->manager.next_input_byte = source->block;
  source->manager.bytes_in_buffer = have;
  source->started = true;
  return TRUE;
}

void SkipSource(j_decompress_ptr cinfo, long count)
{
  jpeg_source_mgr *manager = cinfo->src;
  if (count <= 0)
    return;
  while (count > static_cast<long>(manager->bytes_in_buffer)) {
    count -= static_cast<long>(manager->bytes_in_buffer);
    manager->fill_input_buffer(cinfo);
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Everything the decoding shares across a jump; plain data only.
struct DecodeJob {
  JumpingErrors errors;
  jpeg_progress_mgr progress;
  jpeg_decompress_struct decoder;
  uint64_t maxPixels;
  bool created;
  bool refused;  // too large or too many scans: for no reader at all
  FileSource source;
  unsigned char *pixels;  // malloc'ed, handed to the image on success
  JDIMENSION width;       // of the decoded (possibly reduced) picture
  JDIMENSION height;
};

void LimitScans(j_common_ptr cinfo)
{
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    static_cast<DecodeJob *>(cinfo->client_data)->refused = true;
    cinfo->err->error_exit(cinfo);
  }
}

// Whether libjpeg gives the picture's colours as four inverted CMYK
// channels (an Adobe CMYK or YCCK picture, the library turning YCCK into
// CMYK) rather than as RGB.
bool IsCmyk(J_COLOR_SPACE colours) { return colours == JCS_CMYK || colours == JCS_YCCK; }

// Phase 1: the header.  False when libjpeg refuses it, its colours are not
// grey, YCbCr, RGB, CMYK or YCCK, or, with job->refused set, it claims more
// than job->maxPixels.
bool ReadHeader(DecodeJob *job)
{
  job->decoder.err = jpeg_std_error(&job->errors.manager);
  job->errors.manager.error_exit = JumpOnError;
  job->errors.manager.output_message = IgnoreMessage;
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
  job->source.manager.init_source = InitSource;
  job->source.manager.fill_input_buffer = FillSource;
  job->source.manager.skip_input_data = SkipSource;
  job->source.manager.resync_to_restart = jpeg_resync_to_restart;
  job->source.manager.term_source = TermSource;
  job->source.manager.bytes_in_buffer = 0;
  job->source.manager.next_input_byte = nullptr;
  job->decoder.src = &job->source.manager;
  jpeg_read_header(&job->decoder, TRUE);
  if (static_cast<uint64_t>(job->decoder.image_width) * job->decoder.image_height > job->maxPixels) {
    job->refused = true;
    return false;
  }
  const J_COLOR_SPACE colours = job->decoder.jpeg_color_space;
  return colours == JCS_GRAYSCALE || colours == JCS_YCbCr || colours == JCS_RGB || IsCmyk(colours);
}

// Phase 2: decodes at 1 / `reduction` into job->pixels as RGB rows (a CMYK
// picture through a row of its own, converted).  The caller frees what is
// left in `job` either way.
bool DecodeRgb(DecodeJob *job, int reduction)
{
  if (setjmp(job->errors.jump)) {
    // Buffers beyond the bound are no reason to hand the file on: the
    // toolkit's reader sets no bound and would allocate them all.
    const int code = job->decoder.err->msg_code;
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
      job->refused = true;
    return false;
  }
  job->decoder.scale_num = 1;
  job->decoder.scale_denom = static_cast<unsigned>(reduction);
  const bool cmyk = IsCmyk(job->decoder.jpeg_color_space);
  job->decoder.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&job->decoder);
  const JDIMENSION width = job->decoder.output_width, height = job->decoder.output_height;
  // wxImage counts pixels and bytes in int, and the buffer size must not
  // wrap.
  if (width == 0 || height == 0 || job->decoder.output_components != (cmyk ? 4 : 3) ||
      width > INT32_MAX / height || static_cast<uint64_t>(width) * height > INT32_MAX / 3)
    return false;
  const size_t row = static_cast<size_t>(width) * 3;
  job->pixels = static_cast<unsigned char *>(std::malloc(row * height));
  if (!job->pixels)
    return false;
  // The library's own pool: freed with the decoder, also after a jump.
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&job->decoder);
  JSAMPARRAY inks =
      cmyk ? job->decoder.mem->alloc_sarray(common, JPOOL_IMAGE, width * 4, 1) : nullptr;
  while (job->decoder.output_scanline < height) {
    unsigned char *out = job->pixels + row * job->decoder.output_scanline;
    JSAMPROW rows[1] = {cmyk ? inks[0] : out};
    if (jpeg_read_scanlines(&job->decoder, rows, 1) != 1 || !cmyk)
      continue;
    ConvertInvertedCmykToRgb(inks[0], out, width);
  }
  jpeg_finish_decompress(&job->decoder);
  job->width = width;
  job->height = height;
  return true;
}

// The reduction to decode at: the rule's answer, 1 without a rule, and
// never below 1 (libjpeg rejects a scale denominator of 0).
int AskReduction(const std::function<int(int, int)> &rule, JDIMENSION width, JDIMENSION height)
{
  if (!rule)
    return 1;
  const int reduction = rule(static_cast<int>(width), static_cast<int>(height));
  return reduction < 1 ? 1 : reduction;
}

} // namespace

void ConvertInvertedCmykToRgb(const unsigned char *cmyk, unsigned char *rgb, size_t count)
{
  for (size_t x = 0; x < count; ++x, cmyk += 4, rgb += 3) {
    const int k = cmyk[3];
    for (int i = 0; i < 3; ++i) {
      const int ink = 255 - k + k * (255 - cmyk[i]) / 255;
      rgb[i] = static_cast<unsigned char>(ink > 255 ? 0 : 255 - ink);
    }
  }
}

JpegDecodeResult DecodeJpegRgbFile(int fd, uint64_t maxPixels,
                                   const std::function<int(int width, int height)> &reduction, wxImage &image,
                                   JpegDecodeInfo *info)
{
  if (fd < 0)
    return JpegDecodeResult::kDeclined;
  DecodeJob job = {};
  job.maxPixels = maxPixels;
  job.source.fd = fd;
  bool decoded = ReadHeader(&job);
  int used = 1;
  if (decoded) {
    used = AskReduction(reduction, job.decoder.image_width, job.decoder.image_height);
    decoded = DecodeRgb(&job, used);
  }
  const wxSize full(static_cast<int>(job.decoder.image_width), static_cast<int>(job.decoder.image_height));
  if (job.created)
    jpeg_destroy_decompress(&job.decoder);
  if (!decoded) {
    std::free(job.pixels);
    return job.refused ? JpegDecodeResult::kRefused : JpegDecodeResult::kDeclined;
  }
  // The image takes the malloc'ed buffer over.
  image = wxImage(static_cast<int>(job.width), static_cast<int>(job.height), job.pixels, false);
  if (!image.IsOk())
    return JpegDecodeResult::kDeclined;
  image.SetType(wxBITMAP_TYPE_JPEG);
  if (info) {
    info->fullSize = full;
    info->reduction = used;
    // The standard message routine counts every warning, whether or not it
    // is shown.
    info->damaged = job.errors.manager.num_warnings != 0;
  }
  return JpegDecodeResult::kDecoded;
}
