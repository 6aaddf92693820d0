// The metadata of a picture that TransformJpegFile turned, brought up to
// date with it: the EXIF block's orientation and dimensions and the small
// thumbnail that cameras keep inside it (IFD 1), turned with the picture,
// and the orientation of the XMP packet.  Only the first EXIF APP1 segment
// in front of the first scan, and the XMP APP1 segments there, are read or
// changed; every read and every write stays inside its segment, and nothing
// here writes an offset or a length that points outside the block.  Used by
// jpegfile_transform.cpp alone; shows and logs nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Makes the EXIF segment of the transformed JPEG stream [data, data + size)
// describe the picture as it now stands, `width` x `height` pixels: the
// orientation tag (0x0112, IFD 0) becomes 1 (top-left), since a viewer that
// honours it would otherwise turn the picture once more, and the picture's
// dimensions where the segment gives them (PixelXDimension 0xA002 and
// PixelYDimension 0xA003 of the EXIF IFD, ImageWidth 0x0100 and ImageLength
// 0x0101 of IFD 0) take the new width and height: a turn swaps them and a
// trimmed edge makes them smaller, and the information pane and other
// programs show them.  Only entries of type SHORT or LONG, count 1, are
// changed, in place (a SHORT that cannot hold the value is left, and so are
// the dimensions when `width` or `height` is 0); a segment or an IFD that
// runs past its bounds is left as it is from there on, and no tag is added.
void MatchExifToPicture(unsigned char *data, size_t size, unsigned width, unsigned height);

// Sets the XMP orientation of the transformed JPEG stream [data, data +
// size) to 1 (top-left), as MatchExifToPicture does the EXIF tag: programs
// that read XMP before EXIF would otherwise turn the picture once more.
// The packets are those of the APP1 segments in front of the first scan
// whose data begin "http://ns.adobe.com/xap/1.0/" and a NUL (an extended
// packet, "http://ns.adobe.com/xmp/extension/", holds no orientation).  In
// each, every tiff:Orientation (under whatever prefix the packet binds to
// "http://ns.adobe.com/tiff/1.0/", and to no other namespace anywhere in
// it) is set, as an attribute of a start tag (in single or double quotes)
// or as an element with the value alone for its content: a value that is
// a single digit 1 to 8, white space around it allowed, becomes "1", that
// one byte changed in place, so no segment changes its length and no other
// byte moves.  Any other value ("06", "9", "&#54;", a qualified value) is
// left, and so is a whole packet that is cut short or malformed (a tag,
// comment, CDATA section or processing instruction that does not end, an
// element left open, a document type declaration): nothing is changed that
// cannot be read for certain.
void MatchXmpToPicture(unsigned char *data, size_t size);

// Turns the embedded thumbnail `thumbnail` (`size` bytes, beginning with
// SOI) as the picture was turned, into `turned`, and gives its new width and
// height.  False when it cannot be turned (not a JPEG stream the transformer
// accepts, too large a claimed picture).
using ExifThumbnailTurner =
    std::function<bool(const unsigned char *thumbnail, size_t size,
                       std::vector<unsigned char> &turned, unsigned &width, unsigned &height)>;

// What TurnExifThumbnail did.  The thumbnail of IFD 1 is a JPEG stream
// (JPEGInterchangeFormat 0x0201 and its length 0x0202) or, without those,
// uncompressed pixels in strips (StripOffsets 0x0111 and StripByteCounts
// 0x0117, Compression 0x0103 1 or absent).
enum class ExifThumbnailResult {
  // No EXIF segment, no IFD 1, or an IFD 1 with neither form of thumbnail
  // (strips of another compression among them): nothing to do.
  None,
  // The thumbnail's entries cannot be trusted: IFD 1 runs past the block;
  // for a JPEG thumbnail, its offset or its length is missing or no single
  // SHORT or LONG, they lie outside the block, the length is below 4 bytes,
  // the thumbnail does not begin with SOI; for strips, an offsets or counts
  // entry is missing or no SHORT or LONG, the two differ in number, a list
  // of them lies outside the block, or a strip does; or the thumbnail (a
  // strip) overlaps an IFD or a value that an IFD points at (all of them
  // reachable from IFD 0, up to 16 IFDs).  The block is left exactly as it
  // was: nothing in it is rewritten on the strength of entries that may
  // point anywhere.
  Untouched,
  // The thumbnail was turned and written back: in its own place when it
  // fits there (the bytes it no longer uses zeroed), or, when it is the last
  // thing in the block (only zero padding after it, nothing any IFD points
  // at), over the block's end, the segment growing as needed.  Its
  // JPEGInterchangeFormatLength (0x0202) gives its new length; an
  // ImageWidth and ImageLength of IFD 1 its new width and height, and an
  // orientation of IFD 1 becomes 1, with the same rules as
  // MatchExifToPicture.  The offset (0x0201) does not change.
  // Uncompressed strips in their common form (a width and a height, 8-bit
  // RGB: BitsPerSample 8 or 8, 8, 8, SamplesPerPixel 3, Photometric-
  // Interpretation 2, PlanarConfiguration 1 or absent; as many strips as
  // RowsPerStrip gives, each of its rows' bytes, one right after another)
  // are turned pixel for pixel in the same bytes, nothing trimmed; the
  // width and height (swapped by a turn) and orientation as above, a
  // RowsPerStrip its new height, and several strips become one, at the
  // first's offset (StripOffsets and StripByteCounts of count 1, their old
  // lists left unreferenced).
  Turned,
  // A thumbnail that looked sound could not be turned, or the turned one
  // fits neither its own place nor the block's end (something else follows
  // it, or the segment would pass its 65,533 bytes of data); strips in any
  // other form than the common one (YCbCr, 16 bits, planes, strips apart or
  // of other lengths, no width or height).  IFD 0's link
  // to IFD 1 is cleared, so that no program shows a thumbnail that no
  // longer matches the picture; the bytes stay where they were, unreferenced.
  Dropped,
};

// Turns the EXIF thumbnail of the transformed JPEG stream [data, data +
// size) as the picture was turned by the JpegTransformCode `transform`: a
// JPEG one with `turn`, strips here, as described above.  Changes in place are made in
// `data` itself; when the segment must grow, `data` is left as it was and
// the whole new APP1 segment (marker and length included) is written to
// `segment`, with `segmentStart` and `segmentLength` giving the extent of the
// old one in the stream (marker and length included) that it replaces.
// `segment` is left empty otherwise.
ExifThumbnailResult TurnExifThumbnail(unsigned char *data, size_t size, int transform,
                                      const ExifThumbnailTurner &turn,
                                      std::vector<unsigned char> &segment, size_t &segmentStart,
                                      size_t &segmentLength);

// Writes the JPEG stream [jpeg, jpeg + size) again to `recoded` with Huffman
// tables made for its own coefficients, as `jpegtran -optimize` does: the
// same pixels, in fewer bytes than the standard tables give (a turned EXIF
// thumbnail then fits the place of the camera's, which used tables of its
// own).  The result is baseline (a progressive stream becomes sequential),
// carries no marker of the source and a JFIF APP0 only when `jfif` is set.
// False, with `recoded` unchanged, when the library rejects the stream.  Uses
// the JPEG work's recovery point (jpegfile.h), so the same single-thread rule
// holds.
bool RecodeWithOptimalTables(const unsigned char *jpeg, size_t size, bool jfif,
                             std::vector<unsigned char> &recoded);
