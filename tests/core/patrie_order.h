// The patricia trie's key order for the tests' models: unsigned bytes, each
// key extended by one zero byte and then 0xFF bytes for ever, so that 61 00 62
// sorts before 61 and 61 before 61 62.
#pragma once

#include <algorithm>
#include <string>

namespace kivora::test {

inline unsigned ExtendedByte(const std::string &key, size_t i)
{
  return i < key.size() ? static_cast<unsigned char>(key[i]) : i == key.size() ? 0u : 0xFFu;
}

struct TrieLess {
  bool operator()(const std::string &a, const std::string &b) const
  {
    size_t end = std::max(a.size(), b.size());
    for (size_t i = 0; i <= end; ++i) {
      unsigned x = ExtendedByte(a, i), y = ExtendedByte(b, i);
      if (x != y)
        return x < y;
    }
    return false;
  }
};

}  // namespace kivora::test
