// Fuzzes the decoders of core/codec.h on arbitrary bytes: UTF-8 and UTF-16
// (measured, then converted into a buffer of exactly the measured size and
// into a short one), Base64 and hex; and checks that encoding the input as
// Base64 or hex decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size); // zero-terminated

  size_t units = UTF8ToWide(nullptr, text.c_str(), E_NPOS);
  if (units != E_NPOS) {
    std::vector<char16_t> wide(units + 1);
    if (UTF8ToWide(wide.data(), text.c_str(), units + 1) != units)
      abort();
    size_t bytes = WideToUTF8(nullptr, wide.data(), E_NPOS);
    std::vector<char> back(bytes + 1);
    if (WideToUTF8(back.data(), wide.data(), bytes + 1) != bytes)
      abort();
    if (units > 1) {
      std::vector<char16_t> shortBuffer(units / 2);
      UTF8ToWide(shortBuffer.data(), text.c_str(), shortBuffer.size());
    }
  }

  // The bytes as UTF-16 units, terminated.
  std::vector<char16_t> utf16(size / 2 + 1, 0);
  if (size / 2)
    memcpy(utf16.data(), data, size / 2 * 2);
  size_t bytes = WideToUTF8(nullptr, utf16.data(), E_NPOS);
  std::vector<char> utf8(bytes + 1);
  WideToUTF8(utf8.data(), utf16.data(), bytes + 1);
  WideToUTF8(utf8.data(), utf16.data(), bytes / 2);
  for (size_t at = 0; utf16[at];) {
    uint32_t c;
    size_t used = UTF16Decode(&c, utf16.data() + at);
    if (used == E_NPOS)
      used = 1;
    else {
      char16_t out[2];
      UTF16Encode(out, c);
    }
    at += used;
  }

  std::vector<uint8_t> decoded(size / 2 + 3);
  size_t length = Base64Decode(nullptr, text.data(), size);
  if (length != E_NPOS && length <= decoded.size())
    Base64Decode(decoded.data(), text.data(), size);
  HexDecode(decoded.data(), text.data(), size & ~size_t(1));

  size_t encodedLength = Base64Encode(nullptr, data, size);
  std::vector<char> encoded(encodedLength + 1);
  Base64Encode(encoded.data(), data, size);
  std::vector<uint8_t> round(size + 3);
  if (Base64Decode(round.data(), encoded.data(), encodedLength) != size ||
      memcmp(round.data(), data, size) != 0)
    abort();
  std::vector<char> hex(2 * size + 1);
  HexEncode(hex.data(), data, size);
  if (HexDecode(round.data(), hex.data(), 2 * size) != size || memcmp(round.data(), data, size) != 0)
    abort();
  return 0;
}
