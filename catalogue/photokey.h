// The order of the photo lists (CompareItemsByName: file names, then folders,
// without regard to case) as bytes, so that the binary searches and merges of
// the lists compare two runs of bytes instead of folding two pairs of texts
// character by character at every step.
//
// A key holds the name and the folder of a photo, each character folded as
// CompareNoCase folds it (towlower in the present locale) and written as an
// order-keeping code of one to seven bytes, the two apart by a zero byte that
// no code contains: comparing two keys byte by byte, a key that is the start
// of the other first, gives the sign that comparing the names without case,
// then the folders, gives.  The folding is done once, when the key is made:
// the program sets its locale at start, before any photo is made, and keeps
// it; a key made in another locale orders as that locale folded.
//
// Keys of up to kInlineBytes bytes (folders of fifty or so characters) live
// inside the key, with the record: one memory access for a comparison where
// the texts took three (the record and the two texts' buffers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <wx/string.h>

class PhotoSortKey {
 public:
  PhotoSortKey() = default;
  PhotoSortKey(const wxString &name, const wxString &folder) { Assign(name, folder); }
  PhotoSortKey(const PhotoSortKey &) = delete;
  PhotoSortKey &operator=(const PhotoSortKey &) = delete;

  // Makes the key of `name` in `folder`.
  void Assign(const wxString &name, const wxString &folder);

  // Negative, 0 or positive as CompareNoCase on the names, then on the
  // folders, of the two keys' texts.
  static int Compare(const PhotoSortKey &a, const PhotoSortKey &b);

  const unsigned char *Data() const { return m_heap ? m_heap.get() : m_inline; }
  size_t Size() const { return m_size; }

 private:
  static constexpr size_t kInlineBytes = 52;

  uint32_t m_size = 0;
  unsigned char m_inline[kInlineBytes];
  std::unique_ptr<unsigned char[]> m_heap; // a longer key
};
