// JPEG file work: shrinking a picture into a square box and encoding it again
// (thumbnails, resampled export copies), and lossless flips and rotations.
// Both operations go from one file to another, never show or log a message,
// and report failure by the result -1; the caller decides what to tell the
// user.  A failed operation leaves the target as it was (or absent): the
// result is written to a temporary file beside the target (FileReplacement),
// which is renamed into place only once it is complete.
//
// Errors of the JPEG library are recovered by a non-local jump to one
// process-wide recovery point, so the operations are not reentrant: run them on
// one thread (the GUI thread), one at a time.
#pragma once

#include <wx/string.h>

#include <csetjmp>
#include <cstdint>

struct jpeg_common_struct;

// Bounds on what the JPEG work reads, so that a file that claims a huge
// picture (a valid header over a tiny or truncated body) fails at once instead
// of taking the GUI thread and gigabytes of memory.  The largest picture is
// 2^28 pixels (16384 x 16384, 268 megapixels, well above the 100 to 150 of the
// largest cameras); the library's own buffers may use at most 1 GiB, which
// limits progressive pictures (whose coefficients are held whole: 2 bytes a
// pixel per full-resolution component) and lossless transforms (which hold
// the coefficients of the source and, except for a copy or a left-right
// flip, as many again for the result).  A source file longer than the memory
// bound is not read by TransformJpegFile, which holds it whole.
constexpr uint64_t kJpegMaxPixels = uint64_t{1} << 28;
constexpr uint64_t kJpegMaxMemory = uint64_t{1} << 30;

// Transform codes of TransformJpegFile, the values of the lossless transform
// module's JXFORM_CODE (the views and the photo transform share them).
enum JpegTransformCode {
  JXFORM_NONE = 0,        // copy unchanged
  JXFORM_FLIP_H = 1,      // mirror left to right
  JXFORM_FLIP_V = 2,      // mirror top to bottom
  JXFORM_TRANSPOSE = 3,   // across the upper-left to lower-right diagonal
  JXFORM_TRANSVERSE = 4,  // across the upper-right to lower-left diagonal
  JXFORM_ROT_90 = 5,      // rotate right, 90 degrees clockwise
  JXFORM_ROT_180 = 6,
  JXFORM_ROT_270 = 7      // rotate left, 270 degrees clockwise
};

// Marker-copy options of TransformJpegFile (the module's JCOPY_OPTION).
enum JpegCopyOption {
  JCOPYOPT_NONE = 0,      // only what the encoder writes itself
  JCOPYOPT_COMMENTS = 1,  // plus the source's COM segments
  JCOPYOPT_ALL = 2        // plus every COM and APPn segment (EXIF included)
};

// Decodes `source`, fits it into a box of `size` x `size` pixels and writes it
// to `target` as a baseline JPEG of the given quality (0 to 100, libjpeg's
// scale; 95 for thumbnails).  The picture is decoded at the strongest of the
// library's reductions 1/2, 1/4 and 1/8 that keeps its longer side at least
// `size`, then scaled with nearest-neighbour sampling so that its longer side
// is exactly `size` (a smaller picture is enlarged); the shorter side is
// rounded to the nearest pixel and never less than 1.  A CMYK or YCCK picture
// (Adobe's inverted inks, which libjpeg does not turn into RGB) is decoded
// as CMYK and converted pixel by pixel as the photo pages convert it
// (ConvertInvertedCmykToRgb, imaging/jpegdecode.h); the target is RGB as for
// any other source.  With `copyMarkers` the source's COM and APP0 to APP15
// segments (EXIF included) are copied, except a JFIF APP0, which the encoder
// writes itself, an Adobe APP14 that does not describe the re-encoded YCbCr
// data, and a CMYK source's ICC profile, which describes inks the copy no
// longer has.
//
// Result: the length in bytes of the written target, or -1 when the source
// cannot be read or is not a JPEG the library decodes (grey, YCbCr, RGB, CMYK
// or YCCK), when `size` is 0 or the picture too large to hold, when the target cannot be
// written (its folder is not writable; an existing target is not a writable
// regular file), or when source and target are the same file.  Warnings of the
// library (a truncated stream) are not failures: the operation goes on with
// what the library delivers.  A progressive stream of more than 500 scans is
// refused, so a crafted file cannot keep the GUI thread busy for minutes; so
// is a picture of more than kJpegMaxPixels pixels, or one whose decoding needs
// more than kJpegMaxMemory of the library's buffers (a progressive 4:4:4
// picture of more than about 170 megapixels; 4:2:0 ones meet the pixel bound
// first).
// An existing target is replaced and keeps its permission bits; a symbolic
// link in the target's place is refused.  With an open folder `targetFolder`
// (the catalogue's own "_kivora_", files/ownfolder.h), `target` is a file
// name inside it, and a link there is replaced itself, never followed
// (FileReplacement::OpenAt).  The result is not flushed to the disk: a
// thumbnail or a resampled copy can be made again.
// `sourceRefused`, when given, tells of a failure whether the source is to
// blame (it cannot be opened or read, is no JPEG the library decodes, is
// broken so that the library stops on it, too large or of too many scans),
// so that the same file need not be tried again; false for success and for
// every other failure (the target, the memory, a size of 0), which another
// try may get past.
int ResampleJpegFile(const wxString &source, const wxString &target, unsigned size, int quality,
                     bool copyMarkers, int targetFolder = -1, bool *sourceRefused = nullptr);

// Flips, transposes or rotates `source` into `target` without decoding the
// pixels (the quality does not change).  `transform` is a JpegTransformCode;
// partial blocks at the edges that the transform cannot move are dropped, so
// the result can be narrower or lower by less than one block of the
// sampling (at most 15 pixels; 31 across a 4:1:1 picture).  `copyMarkers` is a JpegCopyOption; grayscale is never forced.
// With every marker copied, an EXIF orientation tag of the source is set to
// 1 (top-left) in the result, in the same pass that writes it (a copy,
// JXFORM_NONE, keeps it): the picture is stored as it now stands, and a
// viewer that honours the tag must not turn it again; so is the
// tiff:Orientation of an XMP packet, where it is a single digit 1 to 8 in a
// packet read whole, one byte changed in place (jpegfile_exif.h tells which
// values and packets are left).  The EXIF dimensions
// of the picture (PixelXDimension and PixelYDimension, an ImageWidth and
// ImageLength of IFD 0) take its new width and height, swapped by a turn and
// smaller by a trimmed edge.  No tag is added.  The small JPEG thumbnail
// that cameras keep in the EXIF block (IFD 1) is turned with the picture,
// its edge trimmed the same way, and written back in its place, or over the
// block's end when it is the last thing there and needs more room (the
// segment grows, up to its 65,533 bytes of data); its length, an ImageWidth
// and ImageLength and an orientation of IFD 1 are brought up to date.  An
// uncompressed thumbnail of 8-bit RGB in strips that lie one after another
// is turned pixel for pixel in its own bytes, nothing trimmed, its strips
// made one; in any other uncompressed form it is dropped.  A turned
// thumbnail that fits neither place, or one that cannot be turned, is
// dropped (IFD 0 no longer links to IFD 1); entries that point outside the
// block or over its IFDs, or at no JPEG stream, leave the block as it was
// (jpegfile_exif.h).  The picture's own bytes are the same either way.
// With every marker copied, what the source holds after its picture's EOI
// (a motion photo's video, padding) follows the turned picture unchanged;
// without, the result is the picture alone.  A camera's large previews (a
// multi-picture "MPF" index whose every further picture is of MP type
// Large Thumbnail, VGA or Full HD, and which accounts for everything after
// the EOI but zero padding) are dropped, as jpegtran drops them: they are
// copies of the picture and would no longer match it; the index goes with
// them, since it would list pictures the result no longer holds.  An index
// that is kept (nothing but zero padding follows the EOI, and it lists no
// further picture) lists the first picture at its size in the result, the
// padding not counted, where the index can be read in full and is the only
// one; the rest of it is copied as it was.
//
// Result: 0 on success, -1 when `transform` or `copyMarkers` is out of range,
// the source cannot be read or is not a JPEG stream the transformer accepts
// (also one of unusual chroma sampling, such as 4:4:1), a progressive stream
// has more than 500 scans, the picture has more than kJpegMaxPixels pixels, its
// coefficients (with the transform's second copy) would take more than
// kJpegMaxMemory (a rotation of a 4:2:0 picture of more than about 170
// megapixels, of 4:4:4 more than about 85) or the file is longer than
// kJpegMaxMemory, the target cannot be written (as for ResampleJpegFile), or
// source and target are the same file; with every marker copied, also when
// further pictures follow the first (a multi-picture "MPF" index that lists
// any other kind of picture, as an HDR gain map, a disparity or multi-angle
// view, or that cannot be read in full, does not account for all that
// follows the EOI but zero padding, or comes with a second index; a JPEG stream right after
// the EOI without an index): they could not be turned with it, and would be
// lost or no longer match it.  Warnings of the
// library are not failures.  A symbolic link in the target's place is
// refused; the result is not flushed to the disk (TransformJpegInPlace is
// for photos).
int TransformJpegFile(const wxString &source, const wxString &target, int transform,
                      int copyMarkers);

// TransformJpegFile from the photo `path` onto itself: the result replaces
// the photo through a temporary file of its own beside it, flushed to the
// disk with its folder before the call returns, and the photo keeps its
// owner (where the system allows), its permission bits, its extended
// attributes (the tags and ratings file managers keep there, its access
// control list) and its access and modification times (so the catalogue's
// recorded photo time stays valid).  A photo that is a symbolic link is
// transformed at the link's final target and the link stays; its other hard
// links keep the picture as it was.  Result 0, or -1 as for
// TransformJpegFile, also when the photo is missing or not writable, its
// extended attributes cannot be read or given to the turned picture (a full
// disk), another program changed or replaced it between the read and the
// replacement (a copy still being written), or the library warns of damage
// in the picture (a stream cut short, corrupt data: the damage would be
// made permanent): the photo is then untouched.
int TransformJpegInPlace(const wxString &path, int transform, int copyMarkers);

// Whether the JPEG file `path` holds further pictures behind its first (a
// multi-picture "MPF" index with data after the picture, unless that is a
// camera's large previews alone or zero padding, or a JPEG stream right
// after the EOI), for which TransformJpegFile with every marker copied, and
// so TransformJpegInPlace, refuses it: for telling the user why.  False
// when the file cannot be read whole (as TransformJpegFile reads it), holds
// nothing after its picture but padding, or only previews that a rotation
// drops.
bool JpegHoldsFurtherPictures(const wxString &path);

// Whether the JPEG file `path` is damaged in a way the library reads past
// with a warning (a stream cut short, corrupt data), for which
// TransformJpegInPlace refuses it: for telling the user why.  False when the
// file cannot be read whole or is no JPEG stream the transformer accepts.
bool JpegIsDamaged(const wxString &path);

// The recovery point of ResampleJpegFile: each of its phases sets it right
// after preparing its error manager, so it always belongs to the phase that is
// running.  Nothing outside this module jumps to it.
extern std::jmp_buf g_jpegJmpBuf;

// The error manager's error_exit routine of the JPEG work: jumps to
// g_jpegJmpBuf with the value 1 without formatting the library's message, and
// so never returns to the library.
[[noreturn]] void JpegErrorExit(jpeg_common_struct *cinfo);
