// TreeCatShownTable: what the category tree last set on each record's item,
// by record, for MyTreeCat's synchronisation (views/treecat_items.cpp).
//
// A synchronisation visits every record and must find out cheaply that an
// unchanged record's item shows it already.  The entries lie in one dense
// array in the order they were made (the catalogue's order, for the entries
// a full synchronisation makes), found through an open-addressing index of
// 32-bit positions (linear probing, a power-of-two size, at most half
// full): a look-up is a multiplication and a probe or two in a small array,
// with no node per record to allocate on a full synchronisation and none to
// chase on an incremental one.  Names up to kInlineName characters are kept
// inside the entry, so remembering a short name allocates nothing either,
// and an entry is one cache line: the walks over 20,000 records read one
// line of the table for each.
//
// A walk that asks for the records in the order their entries were made (a
// synchronisation after a full one, the relabelling over the list) finds
// each next entry beside the last one found: the table tries the entry after
// the last one it returned (after the last entry: the first) before it asks
// the index, so such a walk reads the entries in memory order and no index
// slot at all (at 20,000 categories the slots, spread over a quarter of a
// megabyte by the hash, missed the caches nearly every time).
//
// Entries are never removed one by one: the owner clears the table when it
// holds many more records than the catalogue (records deleted since).  The
// addresses of entries move when the table grows: a pointer returned by
// Find or FindOrAdd holds until the next FindOrAdd, Reserve or Clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/treebase.h>

class MyCategory;

// A copy of a name, compared without allocating, in 18 bytes: a name of up
// to kInlineName characters each below U+0100 (Latin-1, which holds most
// names people give) is kept inside, one byte a character; a longer one, or
// one with a character above U+00FF, lies beside it in a block of its own.
// The copy is this small so that a whole entry of the table fills one cache
// line (TreeCatShownTable::Entry).
class TreeCatShownName {
 public:
  static constexpr size_t kInlineName = 16;

  TreeCatShownName() = default;
  TreeCatShownName(TreeCatShownName &&other) noexcept;
  TreeCatShownName &operator=(TreeCatShownName &&other) noexcept;
  TreeCatShownName(const TreeCatShownName &) = delete;
  TreeCatShownName &operator=(const TreeCatShownName &) = delete;
  ~TreeCatShownName() { Release(); }

  // Whether `name` is the remembered name, character by character.
  bool Equals(const wxString &name) const;
  // Remembers `name`; allocates only for a name that is not kept inside.
  void Assign(const wxString &name);

 private:
  // m_length holds this for a name kept beside: m_bytes then holds the
  // address of its block (copied in and out, as the bytes are not aligned).
  static constexpr uint16_t kBeside = UINT16_MAX;
  std::wstring *Beside() const;
  void Release();

  uint16_t m_length = 0;
  unsigned char m_bytes[kInlineName] = {};
};
static_assert(sizeof(TreeCatShownName) == 18, "a name's copy grew: an entry no longer fits one line");

class TreeCatShownTable {
 public:
  // One cache line: the walks read one entry a record.
  struct alignas(64) Entry {
    const MyCategory *record = nullptr;
    wxTreeItemId item;
    int count = 0, subCount = 0, icon = -1;
    unsigned epoch = 0;        // 0: nothing remembered
    unsigned pass = 0;         // the synchronisation pass that last checked it
    unsigned styleVersion = 0; // the version of the style (the owner's count)
    // The count of category renames (CategoryRenames, catalogue/renames.h) when
    // `name` was last set or found equal to the record's: while the count
    // is the same, the record still has that name and is not read for it.
    unsigned renames = 0;
    int16_t style = -1;        // the style's kind (TreeCatStyle)
    TreeCatShownName name;
  };
  static_assert(sizeof(Entry) == 64, "an entry of the table fills one cache line");

  // The entry of `record`, or null when it has none.
  Entry *Find(const MyCategory *record);
  // The entry of `record`, made empty (epoch 0) when it had none.
  Entry &FindOrAdd(const MyCategory *record);
  // Asks the memory for what Find(record) will read: the index slot, and
  // with `entry` the entry it names (the slot must have been asked for a
  // while before, or this reads it from memory).  Reads nothing of `record`.
  // Asks for nothing while the look-ups follow the entries' order (InStep).
  void Prefetch(const MyCategory *record, bool entry) const;
  // Whether the last look-up found its entry right after the one found
  // before it, without the index.
  bool InStep() const { return m_inStep; }
  // Forgets every entry.
  void Clear();
  // Makes room for `records` entries and a quarter more, so that as many
  // FindOrAdd calls do not grow the table in between.
  void Reserve(size_t records);
  // The number of records with an entry.
  size_t Size() const { return m_entries.size(); }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;

  size_t Slot(const MyCategory *record) const;
  void Rehash(size_t slots);

  // The entry after the one found last when it is `record`'s (then InStep),
  // else null; the look-ups' first try.
  Entry *InStepWith(const MyCategory *record);

  std::vector<Entry> m_entries;  // dense, in the order they were made
  std::vector<uint32_t> m_index; // position in m_entries, kFree; a power of two, or empty
  unsigned m_shift = 64;         // 64 - log2(m_index.size())
  size_t m_next = 0;             // the entry after the one found last
  bool m_inStep = false;
};
