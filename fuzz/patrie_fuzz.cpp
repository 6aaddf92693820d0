// Fuzzes the patricia trie with a stream of operations read from the input:
// additions of keys (short, from the input's bytes, zero bytes included, so
// that they share starts and collide), additions and removals by item number,
// and look-ups, all against a model; the whole structure (nodes, parent
// links, hash table, pool) is checked every few steps and at the end, after
// which every key is removed and the pool must be one free span again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/patrie.h"
#include "byte_stream.h"
#include "tests/core/patrie_check.h"

namespace {

using kivora::fuzz::ByteStream;

void Check(const EPatrie *trie, const std::map<std::string, uint32_t> &counts)
{
  std::string why = kivora::test::CheckTrie(trie, counts);
  if (!why.empty()) {
    fprintf(stderr, "trie: %s\n", why.c_str());
    abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ByteStream in{data, size};
  EPatrie *trie = EPatrieInit(in.Byte() % 4 == 0 ? 0 : 16);
  if (trie == nullptr)
    abort();
  std::map<std::string, uint32_t> counts; // key -> reference count
  std::map<std::string, size_t> items;    // key -> item number
  std::vector<std::string> live;          // the keys present, for picking
  auto pick = [&]() -> std::string & { return live[in.Byte() % live.size()]; };
  auto drop = [&](const std::string &key) {
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i] == key) {
        live[i] = live.back();
        live.pop_back();
        return;
      }
  };
  for (int step = 0; in.More(); ++step) {
    uint8_t op = in.Byte();
    if (op % 4 == 0 || live.empty()) {
      // A key of 1 to 16 bytes; its bytes folded to few values half the time.
      size_t length = 1 + in.Byte() % 16;
      bool narrow = (op & 0x80) != 0;
      std::string key;
      for (size_t i = 0; i < length; ++i) {
        uint8_t b = in.Byte();
        key.push_back(static_cast<char>(narrow ? b % 3 + 'a' - (b % 7 == 0 ? 'a' : 0) : b));
      }
      ptrdiff_t item = EPatrieAdd(&trie, key.data(), key.size());
      auto found = items.find(key);
      if (item < 0 || (found != items.end() && static_cast<size_t>(item) != found->second))
        abort();
      if (found == items.end()) {
        items[key] = static_cast<size_t>(item);
        live.push_back(key);
      }
      ++counts[key];
    } else if (op % 4 == 1) {
      const std::string &key = pick();
      if (EPatrieAdd(&trie, nullptr, items[key]) != static_cast<ptrdiff_t>(items[key]))
        abort();
      ++counts[key];
    } else if (op % 4 == 2) {
      std::string key = pick();
      if (EPatrieRemove(&trie, items[key]) != 0)
        abort();
      if (--counts[key] == 0) {
        counts.erase(key);
        items.erase(key);
        drop(key);
        if (EPatrieFind(trie, key.data(), key.size()) != E_NPOS)
          abort();
      }
    } else {
      const std::string &key = pick();
      if (EPatrieFind(trie, key.data(), key.size()) != items[key])
        abort();
    }
    if (step % 8 == 0)
      Check(trie, counts);
  }
  Check(trie, counts);
  for (const auto &[key, count] : counts)
    for (uint32_t i = 0; i < count; ++i)
      if (EPatrieRemove(&trie, items[key]) != 0)
        abort();
  Check(trie, {});
  if (EStoreHead(trie->index->spans)->amount > 1)
    abort(); // the key blocks merge back into one span (none when the pool never grew)
  EPatrieFree(trie);
  return 0;
}
