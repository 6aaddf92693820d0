// A spy on the JPEG library's decoder: counts the pictures whose decoding
// started (jpeg_start_decompress) in the whole test executable, whoever
// decodes them (the program's own decoder or the toolkit's JPEG handler,
// both of which call the shared library), so a test can tell how many files
// an operation decoded without timing anything.
//
// The header defines jpeg_start_decompress itself, which takes the place of
// the library's in the executable and passes every call on to the real one:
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

} // namespace kivora::test

extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
  using Real = boolean (*)(j_decompress_ptr);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
  ++kivora::test::JpegDecodesStarted();
  return real(cinfo);
}
