// Fuzzes the block pool with a stream of operations read from the input:
// allocations of 1 to 4096 bytes (with data, without, or copied from inside
// the pool), frees of live blocks, each followed now and then by a second
// free that must be refused, all against a model of the blocks' bytes; the
// whole structure (tiling, offset tables, size bins and tree) is checked
// after every step, and freeing everything must leave one free span.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/pool.h"
#include "byte_stream.h"
#include "tests/core/pool_check.h"

namespace {

using kivora::fuzz::ByteStream;

void Check(const EStock *pool, size_t blocks)
{
  kivora::test::PoolLayout layout;
  std::string why = kivora::test::CheckPool(pool, E_STOCK_FIRST, &layout);
  if (!why.empty() || layout.used.size() != blocks) {
    fprintf(stderr, "pool: %s (%zu blocks, %zu expected)\n", why.c_str(), layout.used.size(), blocks);
    abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ByteStream in{data, size};
  EStock *pool = EStockInit(in.Byte());
  if (pool == nullptr)
    abort();
  std::map<size_t, std::string> model; // data offset -> bytes
  while (in.More()) {
    uint8_t op = in.Byte();
    if (op % 3 != 0 || model.empty()) {
      size_t length = 1 + (in.Byte() | (op % 16) << 8);
      std::string bytes(length, '\0');
      for (size_t i = 0; i < length && i < 8; ++i)
        bytes[i] = static_cast<char>(in.Byte());
      const void *from = bytes.data();
      if ((op & 0x40) != 0 && !model.empty()) {
        // Data from a live block inside the pool, which may move meanwhile.
        const auto &[at, inside] = *model.begin();
        length = inside.size();
        bytes = inside;
        from = EStockAt(pool, at);
      }
      size_t at = EStockNew(&pool, (op & 0x20) != 0 ? nullptr : from, length);
      if (at == E_NPOS || model.count(at) != 0)
        abort();
      if ((op & 0x20) != 0)
        std::memcpy(EStockAt(pool, at), bytes.data(), length);
      model[at] = bytes;
    } else {
      auto it = model.begin();
      std::advance(it, in.Byte() % model.size());
      size_t at = it->first;
      if (std::memcmp(EStockAt(pool, at), it->second.data(), it->second.size()) != 0)
        abort();
      if (EStockDelete(&pool, at) != 0)
        abort();
      model.erase(it);
      if ((op & 0x80) != 0 && EStockDelete(&pool, at) != E_INVALID)
        abort(); // a second free
    }
    Check(pool, model.size());
  }
  for (const auto &[at, bytes] : model) {
    if (std::memcmp(EStockAt(pool, at), bytes.data(), bytes.size()) != 0 || EStockDelete(&pool, at) != 0)
      abort();
  }
  Check(pool, 0);
  if (EStoreHead(pool->index->spans)->amount != 1)
    abort();
  EStockFree(pool);
  return 0;
}
