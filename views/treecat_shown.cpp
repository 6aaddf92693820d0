// The category tree's table of what it last set on each item.
#include "views/treecat_shown.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

TreeCatShownName::TreeCatShownName(TreeCatShownName &&other) noexcept
    : m_length(other.m_length)
{
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  other.m_length = 0; // the block, if any, is ours now
}

TreeCatShownName &TreeCatShownName::operator=(TreeCatShownName &&other) noexcept
{
  if (this != &other) {
    Release();
    m_length = other.m_length;
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.m_length = 0;
  }
  return *this;
}

std::wstring *TreeCatShownName::Beside() const
{
  std::wstring *block = nullptr;
  std::memcpy(&block, m_bytes, sizeof block);
  return block;
}

void TreeCatShownName::Release()
{
  if (m_length == kBeside)
    delete Beside();
  m_length = 0;
}

bool TreeCatShownName::Equals(const wxString &name) const
{
  const size_t length = name.length();
  if (m_length == kBeside) {
    const std::wstring &kept = *Beside();
    return kept.size() == length && (length == 0 || std::wmemcmp(kept.data(), name.wc_str(), length) == 0);
  }
  if (length != m_length)
    return false;
  // A character above U+00FF is never kept inside, so it never equals a byte.
  const wchar_t *chars = name.wc_str();
  for (size_t k = 0; k < length; ++k)
    if (static_cast<wchar_t>(m_bytes[k]) != chars[k])
      return false;
  return true;
}

void TreeCatShownName::Assign(const wxString &name)
{
  const size_t length = name.length();
  const wchar_t *chars = name.wc_str();
  bool inside = length <= kInlineName;
  for (size_t k = 0; inside && k < length; ++k)
    inside = static_cast<uint32_t>(chars[k]) <= 0xFFu;
  if (inside) {
    Release();
    for (size_t k = 0; k < length; ++k)
      m_bytes[k] = static_cast<unsigned char>(chars[k]);
    m_length = static_cast<uint16_t>(length);
  } else if (m_length == kBeside) {
    Beside()->assign(chars, length);
  } else {
    std::wstring *block = new std::wstring(chars, length);
    std::memcpy(m_bytes, &block, sizeof block);
    m_length = kBeside;
  }
}

size_t TreeCatShownTable::Slot(const MyCategory *record) const
{
  // Fibonacci hashing: the high bits of the product spread the addresses,
  // whose low bits are the allocator's alignment and alike for all records.
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
}

TreeCatShownTable::Entry *TreeCatShownTable::InStepWith(const MyCategory *record)
{
  if (m_next >= m_entries.size())
    m_next = 0; // a walk begins again at the start
  m_inStep = m_next < m_entries.size() && m_entries[m_next].record == record;
  return m_inStep ? &m_entries[m_next++] : nullptr;
}

TreeCatShownTable::Entry *TreeCatShownTable::Find(const MyCategory *record)
{
  if (Entry *next = InStepWith(record))
    return next;
  if (m_index.empty())
    return nullptr;
  const size_t mask = m_index.size() - 1;
  for (size_t slot = Slot(record);; slot = (slot + 1) & mask) {
    const uint32_t at = m_index[slot];
    if (at == kFree)
      return nullptr; // never full: at most half the slots are used
    if (m_entries[at].record == record) {
      m_next = at + 1;
      return &m_entries[at];
    }
  }
}

TreeCatShownTable::Entry &TreeCatShownTable::FindOrAdd(const MyCategory *record)
{
  if (Entry *next = InStepWith(record))
    return *next;
  if (2 * (m_entries.size() + 1) > m_index.size())
    Reserve(m_entries.size() + 1);
  const size_t mask = m_index.size() - 1;
  for (size_t slot = Slot(record);; slot = (slot + 1) & mask) {
    const uint32_t at = m_index[slot];
    if (at == kFree) {
      m_index[slot] = static_cast<uint32_t>(m_entries.size());
      m_entries.emplace_back();
      m_entries.back().record = record;
      m_next = m_entries.size();
      return m_entries.back();
    }
    if (m_entries[at].record == record) {
      m_next = at + 1;
      return m_entries[at];
    }
  }
}

void TreeCatShownTable::Prefetch(const MyCategory *record, bool entry) const
{
  if (m_index.empty() || m_inStep)
    return;
  const size_t slot = Slot(record);
  if (!entry) {
    __builtin_prefetch(&m_index[slot]);
    return;
  }
  const uint32_t at = m_index[slot];
  if (at != kFree && at < m_entries.size())
    __builtin_prefetch(&m_entries[at]); // one line
}

void TreeCatShownTable::Clear()
{
  m_entries.clear();
  m_next = 0;
  m_inStep = false;
  std::fill(m_index.begin(), m_index.end(), kFree);
}

void TreeCatShownTable::Reserve(size_t records)
{
  // A quarter more than asked: the synchronisations after a full one add an
  // entry for each new category, and an array grown inside one of them
  // would copy every entry (1.3 MB at 20,000 records) for one change.
  if (records > m_entries.capacity())
    m_entries.reserve(std::max(records + records / 4, 2 * m_entries.capacity()));
  size_t slots = m_index.empty() ? 64 : m_index.size();
  while (slots < 2 * records)
    slots *= 2;
  if (slots > m_index.size())
    Rehash(slots);
}

void TreeCatShownTable::Rehash(size_t slots)
{
  m_index.assign(slots, kFree);
  m_shift = 64;
  for (size_t s = slots; s > 1; s >>= 1)
    --m_shift;
  const size_t mask = slots - 1;
  for (size_t at = 0; at < m_entries.size(); ++at) {
    size_t slot = Slot(m_entries[at].record);
    while (m_index[slot] != kFree)
      slot = (slot + 1) & mask;
    m_index[slot] = static_cast<uint32_t>(at);
  }
}
