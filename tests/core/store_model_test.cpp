// Storages against a model: seeded runs of every memory operation (adding and
// deleting items, copies between item sizes, gaps and removals in both orders,
// room changes, failed allocations) on storages of several item sizes, each
// step checked item by item against a std::vector of item bytes and a list of
// deleted positions, and the header checked for its invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/store.h"
#include "support.h"

namespace kivora::test {
namespace {

using Item = std::string;  // one item's bytes

// What a storage should hold: the item positions in use (a deleted one is
// empty) and the deleted positions, the most recently deleted last.
struct Model {
  size_t itemSize;
  std::vector<std::optional<Item>> slots;
  std::vector<size_t> deleted;

  size_t Live() const { return slots.size() - deleted.size(); }
  std::vector<size_t> LivePositions() const
  {
    std::vector<size_t> positions;
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i])
        positions.push_back(i);
    return positions;
  }
};

// The storage agrees with the model: amount, free list, slot count and every
// live item's bytes; the room holds every position in use.
::testing::AssertionResult Matches(const void *handle, const Model &model)
{
  const EStoreHeader *head = EStoreHead(handle);
  if (head->itemSize != model.itemSize || head->room == E_NPOS)
    return ::testing::AssertionFailure() << "header: item size " << head->itemSize;
  if (head->amount != model.Live())
    return ::testing::AssertionFailure() << "amount " << head->amount << ", expected " << model.Live();
  if (head->room < model.slots.size())
    return ::testing::AssertionFailure() << "room " << head->room << " below " << model.slots.size();
  if (model.deleted.empty()) {
    if (head->freeHead != E_NPOS || head->spare != 0)
      return ::testing::AssertionFailure() << "free list left behind: head " << head->freeHead;
  } else {
    if (head->freeHead != model.deleted.back())
      return ::testing::AssertionFailure() << "free head " << head->freeHead << ", expected "
                                           << model.deleted.back();
    if (head->spare != model.slots.size())
      return ::testing::AssertionFailure() << "slot count " << head->spare;
    // The free list runs from the most recently deleted item backwards.
    const char *items = static_cast<const char *>(handle);
    size_t at = head->freeHead;
    for (size_t k = model.deleted.size(); k-- > 0;) {
      if (at != model.deleted[k])
        return ::testing::AssertionFailure() << "free list at " << at << ", expected " << model.deleted[k];
      uint32_t next;
      std::memcpy(&next, items + at * model.itemSize, 4);
      at = next == E_STORE_LINK_END ? E_NPOS : next;
    }
    if (at != E_NPOS)
      return ::testing::AssertionFailure() << "free list longer than the deleted items";
  }
  const char *items = static_cast<const char *>(handle);
  for (size_t i = 0; i < model.slots.size(); ++i)
    if (model.slots[i] && std::memcmp(items + i * model.itemSize, model.slots[i]->data(), model.itemSize) != 0)
      return ::testing::AssertionFailure() << "item " << i << " differs";
  return ::testing::AssertionSuccess();
}

// Fresh item bytes that tell items apart: a serial number, then filler.
Item MakeItem(size_t itemSize, uint32_t serial)
{
  Item item(itemSize, '\0');
  for (size_t i = 0; i < itemSize; ++i)
    item[i] = static_cast<char>((serial >> (8 * (i % 4))) + 37 * (i / 4));
  return item;
}

void WriteItem(void *handle, size_t index, const Item &item)
{
  std::memcpy(static_cast<char *>(handle) + index * item.size(), item.data(), item.size());
}

struct Storage {
  void *h;
  explicit Storage(size_t itemSize) : h(EStoreInit(itemSize, 0, 0)) {}
  ~Storage() { EStoreFree(h); }
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;
};

class StoreModelTest : public CoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoreModelTest, EveryOperationMatchesAVectorModel)
{
  std::mt19937 random(static_cast<uint32_t>(GetParam()) * 7919u + 1);
  auto below = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(random() % n); };
  for (size_t itemSize : {1u, 3u, 4u, 8u, 13u}) {
    SCOPED_TRACE("item size " + std::to_string(itemSize));
    Storage store(itemSize);
    Model model{itemSize, {}, {}};
    uint32_t serial = 0;
    for (int step = 0; step < 3000; ++step) {
      const bool plain = model.deleted.empty();
      const size_t live = model.Live();
      const int op = static_cast<int>(below(9));
      // One allocation in twenty fails; a refused step must change nothing.
      const bool fail = below(20) == 0;
      if (fail)
        ECoreFailAllocation(1);
      std::string what;
      if (op <= 1) {  // add one item
        what = "new";
        size_t index = EStoreNew(&store.h);
        if (index == E_NPOS) {
          ASSERT_TRUE(fail) << "new refused";
        } else {
          size_t expected = model.deleted.empty() ? model.slots.size() : model.deleted.back();
          ASSERT_EQ(index, expected);
          Item item = MakeItem(itemSize, serial++);
          WriteItem(store.h, index, item);
          if (model.deleted.empty()) {
            model.slots.push_back(item);
          } else {
            model.deleted.pop_back();
            model.slots[index] = item;
          }
        }
      } else if (op == 2 && live > 0) {  // delete a live item
        what = "delete";
        std::vector<size_t> positions = model.LivePositions();
        size_t index = positions[below(positions.size())];
        int result = EStoreDelete(&store.h, index);
        if (plain && index == model.slots.size() - 1) {
          ASSERT_EQ(result, 0);
          model.slots.pop_back();
        } else if (itemSize < 4) {
          ASSERT_EQ(result, -6);
        } else {
          ASSERT_EQ(result, 0);
          model.slots[index].reset();
          model.deleted.push_back(index);
        }
      } else if (op == 3 && plain) {  // overwrite or append from a buffer
        what = "copy from a buffer";
        size_t count = 1 + below(6);
        size_t at = below(live + 3);  // past the amount: an append
        if (below(4) == 0)
          at = E_NPOS;
        std::vector<Item> items;
        std::string bytes;
        for (size_t i = 0; i < count; ++i) {
          items.push_back(MakeItem(itemSize, serial++));
          bytes += items.back();
        }
        int result = EStoreCopy(&store.h, at, bytes.data(), E_NPOS, count);
        if (result != 0) {
          ASSERT_TRUE(fail && result == -4) << result;
        } else {
          size_t from = std::min(at, live);
          if (model.slots.size() < from + count)
            model.slots.resize(from + count);
          for (size_t i = 0; i < count; ++i)
            model.slots[from + i] = items[i];
        }
      } else if (op == 4 && plain) {  // copy from a storage of another item size
        what = "copy from a storage";
        const size_t sizes[] = {1, 2, 4, 8};
        size_t srcSize = sizes[below(4)];
        size_t srcAmount = below(12);
        ECoreFailAllocation(0);  // the source is made in full; the copy may fail
        void *src = EStoreInit(srcSize, srcAmount, srcAmount);
        ASSERT_NE(src, nullptr);
        if (fail)
          ECoreFailAllocation(1);
        for (size_t i = 0; i < srcAmount * srcSize; ++i)
          static_cast<unsigned char *>(src)[i] = static_cast<unsigned char>(serial * 13 + i);
        ++serial;
        size_t srcIndex = below(srcAmount + 2);
        size_t count = below(3) == 0 ? E_NPOS : below(srcAmount + 2);
        size_t at = below(live + 2);
        size_t taken = std::min(count, srcAmount - std::min(srcIndex, srcAmount));
        size_t bytes = taken * srcSize;
        int result = EStoreCopy(&store.h, at, src, srcIndex, count);
        if (taken == 0) {
          ASSERT_EQ(result, 0);
        } else if (bytes % itemSize != 0) {
          ASSERT_EQ(result, -6);
        } else if (result != 0) {
          ASSERT_TRUE(fail && result == -4) << result;
        } else {
          size_t from = std::min(at, live);
          size_t added = bytes / itemSize;
          if (model.slots.size() < from + added)
            model.slots.resize(from + added);
          const char *data = static_cast<const char *>(src) + std::min(srcIndex, srcAmount) * srcSize;
          for (size_t i = 0; i < added; ++i)
            model.slots[from + i] = Item(data + i * itemSize, itemSize);
        }
        EStoreFree(src);
      } else if (op == 5 && plain) {  // open a gap, in order or not, and fill it
        what = "gap";
        size_t count = 1 + below(5);
        size_t at = below(live + 1);
        bool keepOrder = below(2) == 0;
        int result = EStoreCopy(&store.h, at, nullptr, keepOrder ? 1 : 0, count);
        if (result != 0) {
          ASSERT_TRUE(fail && result == -4) << result;
        } else {
          size_t run = live - at;
          std::vector<std::optional<Item>> &s = model.slots;
          if (run > count && !keepOrder) {
            // The first `count` items of the run move to the end.
            for (size_t i = 0; i < count; ++i)
              s.push_back(s[at + i]);
          } else {
            s.insert(s.begin() + static_cast<ptrdiff_t>(at), count, std::nullopt);
          }
          for (size_t i = 0; i < count; ++i) {
            Item item = MakeItem(itemSize, serial++);
            WriteItem(store.h, at + i, item);
            s[at + i] = item;
          }
        }
      } else if (op == 6 && plain && live > 0) {  // remove, in order or not
        what = "removal";
        size_t at = below(live + 1);
        size_t count = below(3) == 0 ? E_NPOS : 1 + below(6);
        bool keepOrder = below(2) == 0;
        ASSERT_EQ(EStoreCopy(nullptr, keepOrder ? 1 : 0, store.h, at, count), 0);
        size_t taken = std::min(count, live - at);
        std::vector<std::optional<Item>> &s = model.slots;
        size_t tail = live - at - taken;
        if (tail > taken && !keepOrder) {
          // The last `taken` items fill the hole.
          for (size_t i = 0; i < taken; ++i)
            s[at + i] = s[live - taken + i];
          s.resize(live - taken);
        } else {
          s.erase(s.begin() + static_cast<ptrdiff_t>(at), s.begin() + static_cast<ptrdiff_t>(at + taken));
        }
      } else if (op == 7) {  // change the room
        what = "room";
        size_t used = model.slots.size();
        size_t room = below(3) == 0 ? E_NPOS : used + below(40);
        if (below(8) == 0 && used > 0)
          room = used - 1;  // below the items in use: refused
        int result = EStoreNewRoom(&store.h, room);
        if (room != E_NPOS && room < used)
          ASSERT_EQ(result, -6);
        else if (result != 0)
          ASSERT_TRUE(fail && result == -4) << result;
        else
          ASSERT_EQ(EStoreHead(store.h)->room, room == E_NPOS ? used : room);
      }
      ECoreFailAllocation(0);
      ASSERT_TRUE(Matches(store.h, model)) << "after step " << step << " (" << what << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StoreModelTest, ::testing::Range(0, 6));

}  // namespace
}  // namespace kivora::test
