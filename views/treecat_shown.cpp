// The category tree's table of what it last set on each item.
#include "views/treecat_shown.h"

#include <algorithm>
#include <cwchar>

bool TreeCatShownName::Equals(const wxString &name) const
{
  const size_t length = name.length();
  return length == m_length && (length == 0 || std::wmemcmp(Data(), name.wc_str(), length) == 0);
}

void TreeCatShownName::Assign(const wxString &name)
{
  const size_t length = name.length();
  if (length <= kInlineName) {
    if (length != 0)
      std::wmemcpy(m_inline, name.wc_str(), length);
    m_long.reset();
  } else {
    if (length != m_length || !m_long)
      m_long.reset(new wchar_t[length]);
    std::wmemcpy(m_long.get(), name.wc_str(), length);
  }
  m_length = static_cast<uint32_t>(length);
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
  if (at != kFree && at < m_entries.size()) {
    __builtin_prefetch(&m_entries[at]);
    __builtin_prefetch(reinterpret_cast<const char *>(&m_entries[at]) + 64);
  }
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
  if (records > m_entries.capacity())
    m_entries.reserve(records < 2 * m_entries.capacity() ? 2 * m_entries.capacity() : records);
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
