// ResampleJpegFile on the plain libjpeg API (version 62).
//
// Library errors come back through longjmp to g_jpegJmpBuf.  Every function
// that calls setjmp (the three phases below) holds only plain-data locals, and
// all state that must survive a jump lives in a ResampleJob in the caller, so
// no C++ object is skipped by a jump and no local is read after one.  The
// toolkit objects (the images, the files) live in the callers of the phases.
#include "imaging/jpegdecode.h"
#include "imaging/jpegfile.h"
#include "imaging/jpegio.h"

#include <wx/image.h>
#include <wx/log.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <algorithm>

std::jmp_buf g_jpegJmpBuf;

void JpegErrorExit(jpeg_common_struct *)
{
  std::longjmp(g_jpegJmpBuf, 1);
}

namespace {

// Progressive streams with more scans are refused: every scan walks the whole
// coefficient buffer, so thousands of tiny scans would take minutes (the
// TurboJPEG interface uses the same limit).
constexpr int kMaxScans = 500;

// Everything the phases share; plain data only, zeroed before the first phase
// so that destroying a library object that was never created is harmless.
struct ResampleJob {
  jpeg_error_mgr errors;  // one manager for both library objects
  jpeg_progress_mgr progress;
  jpeg_decompress_struct decoder;
  jpeg_compress_struct encoder;
  FILE *source;
  FILE *target;
  unsigned size;
  int quality;
  bool copyMarkers;
  int targetFolder;  // -1, or the open folder in which `target` is a name
  // The library gives the picture as inverted CMYK (an Adobe CMYK or YCCK
  // picture), which it cannot turn into RGB itself.
  bool cmyk;
};

// Warnings and trace messages go nowhere: the library would print them on
// standard error.
void SilentMessage(j_common_ptr) {}

void LimitScans(j_common_ptr cinfo)
{
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    cinfo->err->error_exit(cinfo);
}

void PrepareErrors(jpeg_error_mgr *errors)
{
  jpeg_std_error(errors);
  errors->error_exit = JpegErrorExit;
  errors->output_message = SilentMessage;
}

// The library's divisor of the decoding scale: the strongest reduction that
// still leaves the longer side at least `size`.
unsigned ScaleDenominator(JDIMENSION width, JDIMENSION height, unsigned size)
{
  const unsigned ratio = std::max(width / size, height / size);
  return ratio > 7 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

// Phase 1: create the decoder, read the header, start decoding at the chosen
// scale as RGB, or as CMYK for ReadRows to convert.
bool StartDecoding(ResampleJob *job)
{
  PrepareErrors(&job->errors);
  if (setjmp(g_jpegJmpBuf))
    return false;
  job->decoder.err = &job->errors;
  jpeg_create_decompress(&job->decoder);
  // The library's memory manager has no backing store: an image buffer (the
  // whole coefficient image of a progressive stream) larger than this fails
  // with an error before anything is allocated, instead of taking gigabytes.
  job->decoder.mem->max_memory_to_use = static_cast<long>(kJpegMaxMemory);
  job->progress.progress_monitor = LimitScans;
  job->decoder.progress = &job->progress;
  jpeg_stdio_src(&job->decoder, job->source);
  if (job->copyMarkers) {
    jpeg_save_markers(&job->decoder, JPEG_COM, 0xFFFF);
    for (int app = 0; app < 16; app++)
      jpeg_save_markers(&job->decoder, JPEG_APP0 + app, 0xFFFF);
  }
  if (jpeg_read_header(&job->decoder, TRUE) != JPEG_HEADER_OK)
    return false;
  // A header may claim 65500 x 65500 pixels over a body of a few bytes; the
  // library would make up the missing data for seconds.
  if (static_cast<uint64_t>(job->decoder.image_width) * job->decoder.image_height > kJpegMaxPixels)
    return false;
  job->decoder.scale_num = 1;
  job->decoder.scale_denom =
      ScaleDenominator(job->decoder.image_width, job->decoder.image_height, job->size);
  const J_COLOR_SPACE colours = job->decoder.jpeg_color_space;
  job->cmyk = colours == JCS_CMYK || colours == JCS_YCCK;
  job->decoder.out_color_space = job->cmyk ? JCS_CMYK : JCS_RGB;
  return jpeg_start_decompress(&job->decoder) &&
         job->decoder.output_components == (job->cmyk ? 4 : 3);
}

// Phase 2: decode every row through a one-row buffer into `pixels` (RGB,
// output width x 3 bytes per row, top row first); a CMYK row is converted
// as the photo pages and the thumbnails convert it.
bool ReadRows(ResampleJob *job, unsigned char *pixels)
{
  if (setjmp(g_jpegJmpBuf))
    return false;
  j_decompress_ptr decoder = &job->decoder;
  const size_t stride = static_cast<size_t>(decoder->output_width) * 3;
  const JDIMENSION channels = job->cmyk ? 4 : 3;
  JSAMPARRAY row = (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder),
                                                 JPOOL_IMAGE, decoder->output_width * channels, 1);
  while (decoder->output_scanline < decoder->output_height) {
    unsigned char *destination = pixels + decoder->output_scanline * stride;
    if (jpeg_read_scanlines(decoder, row, 1) != 1)
      return false;
    if (job->cmyk)
      ConvertInvertedCmykToRgb(row[0], destination, decoder->output_width);
    else
      memcpy(destination, row[0], stride);
  }
  return true;
}

bool HasTag(const jpeg_saved_marker_ptr marker, const char *tag, unsigned length)
{
  return marker->data_length >= length && memcmp(marker->data, tag, length) == 0;
}

// Copies the saved COM and APPn segments after the encoder's own header.  A
// JFIF APP0 is left out where the encoder wrote its own; so is an Adobe APP14
// where it wrote its own, or whose colour transform is not YCbCr (1): the
// picture is encoded again as YCbCr, and a decoder that believed an RGB or
// YCCK flag would show it in wrong colours.  For the same reason a CMYK
// source's ICC profile (APP2 "ICC_PROFILE", in one or more segments) is left
// out: it describes four inks, and a colour-managed viewer would read the
// RGB copy through it.
void CopyMarkers(ResampleJob *job)
{
  j_compress_ptr encoder = &job->encoder;
  for (jpeg_saved_marker_ptr marker = job->decoder.marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 && encoder->write_JFIF_header &&
        HasTag(marker, "JFIF", 5))
      continue;
    if (marker->marker == JPEG_APP0 + 14 && HasTag(marker, "Adobe", 5) &&
        (encoder->write_Adobe_marker || (marker->data_length >= 12 && marker->data[11] != 1)))
      continue;
    if (job->cmyk && marker->marker == JPEG_APP0 + 2 && HasTag(marker, "ICC_PROFILE", 12))
      continue;
    jpeg_write_marker(encoder, marker->marker, marker->data, marker->data_length);
  }
}

// Phase 3: encode `pixels` (width x height RGB) into the target, copy the
// markers, and finish both library objects.
bool Encode(ResampleJob *job, unsigned char *pixels, JDIMENSION width, JDIMENSION height)
{
  PrepareErrors(&job->errors);
  if (setjmp(g_jpegJmpBuf))
    return false;
  j_compress_ptr encoder = &job->encoder;
  encoder->err = &job->errors;
  jpeg_create_compress(encoder);
  jpeg_stdio_dest(encoder, job->target);
  jpeg_copy_critical_parameters(&job->decoder, encoder);
  encoder->image_width = width;
  encoder->image_height = height;
  encoder->input_components = 3;
  encoder->in_color_space = JCS_RGB;
  jpeg_set_defaults(encoder);
  jpeg_set_quality(encoder, job->quality, TRUE);
  jpeg_start_compress(encoder, TRUE);
  if (job->copyMarkers)
    CopyMarkers(job);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (encoder->next_scanline < height) {
    JSAMPROW row = pixels + encoder->next_scanline * stride;
    jpeg_write_scanlines(encoder, &row, 1);
  }
  jpeg_finish_compress(encoder);
  jpeg_destroy_compress(encoder);
  jpeg_finish_decompress(&job->decoder);
  jpeg_destroy_decompress(&job->decoder);
  return true;
}

// Whether a wxImage of the size can be made: the toolkit computes its
// buffer's length width x height x 3 in int.
bool ImageFits(JDIMENSION width, JDIMENSION height)
{
  return width > 0 && height > 0 &&
         static_cast<uint64_t>(width) * height * 3 <= static_cast<uint64_t>(INT_MAX);
}

// Fits width x height into the box: the longer side becomes `size` (the
// height for a square), the shorter one is rounded to the nearest pixel and
// kept at least 1.
void FitIntoBox(JDIMENSION width, JDIMENSION height, unsigned size, JDIMENSION *fittedWidth,
                JDIMENSION *fittedHeight)
{
  const uint64_t w = width, h = height;
  if (h >= w) {
    *fittedHeight = size;
    *fittedWidth = static_cast<JDIMENSION>((h / 2 + w * size) / h);
  } else {
    *fittedWidth = size;
    *fittedHeight = static_cast<JDIMENSION>((w / 2 + h * size) / w);
  }
  *fittedWidth = std::max<JDIMENSION>(*fittedWidth, 1);
  *fittedHeight = std::max<JDIMENSION>(*fittedHeight, 1);
}

// The phases in order, with the images and the target held here, outside
// every function that sets the recovery point.  -1 on failure, with
// `*sourceRefused` set when the source is to blame; the caller destroys the
// library objects in either case.
int Resample(ResampleJob *job, const wxString &target, bool *sourceRefused)
{
  if (!StartDecoding(job) || !ImageFits(job->decoder.output_width, job->decoder.output_height)) {
    *sourceRefused = true;
    return -1;
  }
  const JDIMENSION width = job->decoder.output_width, height = job->decoder.output_height;
  wxImage decoded;
  if (!decoded.Create(width, height, true))
    return -1;
  if (!ReadRows(job, decoded.GetData())) {
    *sourceRefused = true;
    return -1;
  }

  JpegTarget file;
  // A link in the target's place is never followed: the thumbnails lie in
  // the catalogue's own folders, where only the catalogue makes files.
  if (!file.Open(target, job->source, FileReplacement::kRefuseLink, job->targetFolder))
    return -1;
  job->target = file.Stream();
  if (!job->target)
    return -1;

  JDIMENSION fittedWidth, fittedHeight;
  FitIntoBox(width, height, job->size, &fittedWidth, &fittedHeight);
  if (!ImageFits(fittedWidth, fittedHeight))
    return -1;
  wxImage scaled;
  if (fittedWidth == width && fittedHeight == height) {
    scaled = decoded;  // nearest-neighbour scaling to the same size changes nothing
  } else {
    scaled = decoded.Scale(fittedWidth, fittedHeight, wxIMAGE_QUALITY_NEAREST);
    decoded.Destroy();
  }
  if (!scaled.IsOk())
    return -1;

  if (!Encode(job, scaled.GetData(), fittedWidth, fittedHeight))
    return -1;
  long length = 0;
  if (!file.Commit(INT_MAX, &length))
    return -1;
  return static_cast<int>(length);
}

}  // namespace

int ResampleJpegFile(const wxString &source, const wxString &target, unsigned size, int quality,
                     bool copyMarkers, int targetFolder, bool *sourceRefused)
{
  wxLogNull quiet;
  bool refused = false;
  if (!sourceRefused)
    sourceRefused = &refused;
  *sourceRefused = false;
  if (size == 0)
    return -1;
  wxFFile input;
  if (!OpenJpegSource(source, input)) {
    *sourceRefused = true;
    return -1;
  }
  ResampleJob job;
  memset(&job, 0, sizeof job);
  job.source = input.fp();
  job.size = size;
  job.quality = quality;
  job.copyMarkers = copyMarkers;
  job.targetFolder = targetFolder;
  const int result = Resample(&job, target, sourceRefused);
  // Both are no-ops for an object that was never created or already
  // destroyed (its memory manager pointer is null).
  jpeg_destroy_compress(&job.encoder);
  jpeg_destroy_decompress(&job.decoder);
  return result;
}
