// What the fuzz targets that read a stream of operations share: the input
// taken one byte at a time, zeros once it is used up, so that a target's
// last operation can always read its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivora::fuzz {

struct ByteStream {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

} // namespace kivora::fuzz
