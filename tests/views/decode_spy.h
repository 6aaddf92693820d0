// A spy on the JPEG library's decoder: counts the pictures whose decoding
// started (jpeg_start_decompress), and the headers read (jpeg_read_header,
// also of a file that is no JPEG), in the whole test executable, whoever
// decodes them (the program's own decoder or the toolkit's JPEG handler,
// both of which call the shared library), so a test can tell how many files
// an operation decoded without timing anything.
//
// The header defines jpeg_start_decompress and jpeg_read_header itself, which
// take the place of the library's in the executable and pass every call on
// to the real ones:
// include it in one file of an executable only.
#pragma once

#include <dlfcn.h>
#include <stdio.h>

#include <jpeglib.h>

namespace kivora::test {

// Decodings started since the executable began.
inline int &JpegDecodesStarted()
{
  static int count = 0;
  return count;
}

// Headers read since the executable began: every decoding tried, also one
// that stopped at the header.
inline int &JpegHeadersRead()
{
  static int count = 0;
  return count;
}

} // namespace kivora::test

extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
  using Real = boolean (*)(j_decompress_ptr);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
  ++kivora::test::JpegDecodesStarted();
  return real(cinfo);
}

extern "C" int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image)
{
  using Real = int (*)(j_decompress_ptr, boolean);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "jpeg_read_header"));
  ++kivora::test::JpegHeadersRead();
  return real(cinfo, require_image);
}
