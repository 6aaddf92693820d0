// Pictures for the catalogue's tests, written at test time with libjpeg (EXIF
// blocks with libexif), and readers that check what an operation wrote.
#pragma once

#include <wx/string.h>

#include <libexif/exif-data.h>

#include <string>
#include <vector>

#include "support/wxtest.h"

namespace kivora::test {

// Colour of the coded picture: YCbCr from RGB (with the sampling below),
// one grey component, or four CMYK components (with an Adobe APP14).
enum class JpegColour { Ycc, Grey, Cmyk };

// Baseline; the library's standard progressive script (10 scans for YCbCr);
// or a valid progressive script of more than 600 scans, one coefficient and
// one bit per scan.
enum class JpegScans { Baseline, Progressive, ManyScans };

// A COM (0xFE) or APPn (0xE0 + n) segment: its marker code and payload
// without the length word.
struct JpegSegment {
  int marker = 0;
  Bytes payload;
  bool operator==(const JpegSegment &other) const
  {
    return marker == other.marker && payload == other.payload;
  }
};

struct JpegFixture {
  int width = 64;
  int height = 48;
  // Luma sampling factors of a YCbCr picture, chroma being 1 x 1: 2 x 2 is
  // 4:2:0, 2 x 1 is 4:2:2, 1 x 1 is 4:4:4, 1 x 4 is 4:4:1.
  int hSampling = 2;
  int vSampling = 2;
  JpegColour colour = JpegColour::Ycc;
  int quality = 90;
  JpegScans scans = JpegScans::Baseline;
  bool jfif = true;  // the encoder's JFIF APP0 (not for CMYK)
  bool ycck = false; // a CMYK picture coded as YCCK, as Photoshop writes it
  bool arithmetic = false; // arithmetic coding instead of Huffman's (smaller)
  // Written right after the encoder's own header segments, in this order.
  std::vector<JpegSegment> segments;
};

// The JPEG stream of `fixture`.  Pixels follow a fixed pattern of gradients
// and texture, so that flips and rotations change them.  Fails the running
// test (and gives an empty result) when libjpeg refuses the parameters.
Bytes MakeJpeg(const JpegFixture &fixture);
// MakeJpeg written to `path`; false when it cannot be written.
bool WriteJpeg(const wxString &path, const JpegFixture &fixture);

// EXIF tags of a fixture; empty texts and orientation 0 are left out.
struct ExifTags {
  std::string make;                       // IFD 0
  std::string model;                      // IFD 0
  std::string dateTimeOriginal;           // EXIF IFD, "YYYY:MM:DD HH:MM:SS"
  unsigned exposureNumerator = 0;         // EXIF IFD, exposure time in s,
  unsigned exposureDenominator = 0;       //   written when the denominator is set
  unsigned iso = 0;                       // EXIF IFD, ISO speed rating
  int orientation = 0;                    // IFD 0, 1 to 8
};

// An APP1 segment holding "Exif\0\0" and the tags in Intel byte order, made
// by libexif.
JpegSegment ExifSegment(const ExifTags &tags);
// The APP1 segment of the EXIF block `data` as libexif saves it (a failure
// of the test when it saves nothing); `data` is unreferenced, so the caller
// hands its reference over.
JpegSegment ExifSegmentOf(ExifData *data);
JpegSegment CommentSegment(const std::string &text);
// An APPn segment (n from 0 to 15) with the given payload.
JpegSegment AppSegment(int n, const std::string &payload);

// The COM and APPn segments of a stream in order of occurrence, up to EOI,
// including those between the scans of a multi-scan stream.
std::vector<JpegSegment> ListSegments(const Bytes &jpeg);

struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;  // of the coded stream
  int hSampling = 0;   // of the first component
  int vSampling = 0;
  bool progressive = false;
  int channels = 0;    // of `pixels`: 3 (RGB), 1 (grey) or 4 (CMYK)
  Bytes pixels;        // rows top first
};

// Decodes a stream at full size; `ok` false when libjpeg fails on it.
// Warnings are ignored.
DecodedJpeg DecodeJpeg(const Bytes &jpeg);

// The names in a folder, sorted, without "." and "..": for checking that an
// operation left no file behind (temporary ones included).
std::vector<std::string> ListFolder(const wxString &folder);

// The number of open file descriptors of this process.
int CountOpenDescriptors();

// Whether a program is on the PATH (the peers used as oracles: jpegtran).
bool HaveProgram(const std::string &name);

// Runs `jpegtran <options> source > target`; false when it fails.
bool RunJpegtran(const std::string &options, const wxString &source, const wxString &target);

}  // namespace kivora::test
