// Reading the catalogue's line-based text files (the folder databases, the
// category file and others like them): a line reader that reads a file in
// pieces, so that reading costs memory for the lines kept and not for the
// file, and the decoding of one line's bytes, as UTF-8 when they are UTF-8
// and else as a Windows code page, so that a line written by another
// program in an 8-bit encoding is read rather than lost.  Shows no message
// and logs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "files/wholefile.h"

// Whether the `length` bytes at `bytes` are UTF-8 as RFC 3629 has it:
// shortest forms only, no encoded surrogate (U+D800..U+DFFF), nothing above
// U+10FFFF, no sequence cut off at the end.  Such text converts to wide
// characters and back to the same bytes.  A zero byte is UTF-8 (U+0000).
bool IsUtf8Text(const char *bytes, size_t length);

// The 8-bit encodings that texts which are not UTF-8 are read in: the
// Windows code pages of western Europe (the folder databases and the
// category file, written by the program's Windows versions and by hand on
// Windows) and of Cyrillic (the "descript.ion" files of Russian file
// managers).
enum class CodePage { Windows1251, Windows1252 };

// Appends the `length` bytes at `bytes`, read as the code page `page`, to
// `utf8` as UTF-8.  Every byte gives one character: the bytes below 0x80 are
// ASCII, and the few bytes that the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D of 1252, 0x98 of 1251) give the control character of
// the same number, as Windows itself decodes them, so no byte is lost and
// the text can be written back as UTF-8.  A zero byte gives U+FFFD, the
// replacement character (see DecodeLine).
void AppendCodePageAsUtf8(const char *bytes, size_t length, CodePage page, std::string &utf8);

// The `length` bytes at `bytes` (one line of a text file) as text: as UTF-8
// when they are UTF-8 (IsUtf8Text), otherwise as the code page `fallback`,
// the whole line.  A zero byte, which no text of the catalogue holds and
// which would end the text in every C interface, gives U+FFFD, the
// replacement character, in either decoding; the rest of its line is read as
// usual.  An empty line gives an empty text.
wxString DecodeLine(const char *bytes, size_t length, CodePage fallback);

// One line given by TextLineReader::Next: its bytes, valid until the next
// call; `cut` when the line was longer than the caller asked to keep (then
// `length` is what was kept).
struct TextLine {
  const char *bytes = nullptr;
  size_t length = 0;
  bool cut = false;
};

// Reads the lines of an open file from its current position to its end, in
// pieces of 64 KiB: the memory it takes is one piece and the longest line
// kept, whatever the size of the file (a line of a gigabyte that the caller
// keeps 16 bytes of costs 16 bytes).  Lines end at every carriage return and
// line feed; blanks and tabs at both ends of a line are removed, lines left
// empty are passed over, and a UTF-8 byte-order mark in front of the first
// line is dropped (files saved by some editors start with one).  Zero bytes
// are bytes of their line like any other.
class TextLineReader {
 public:
  // Reads `fd`, which stays open and is not owned.  A file that gives more
  // than `maxBytes` bytes is not read past them: Next then ends with
  // Failed() set (a file that grew while it was read).
  explicit TextLineReader(int fd, uint64_t maxBytes = kNoReadLimit);
  // Reads the `length` bytes at `bytes`, a whole text in memory that must
  // outlive the reader: the same lines as a file of those bytes gives, and
  // never Failed().
  TextLineReader(const char *bytes, size_t length);
  TextLineReader(const TextLineReader &) = delete;
  TextLineReader &operator=(const TextLineReader &) = delete;

  // The next line into `line`, at most `keep` bytes of it kept (line.cut says
  // that it was longer).  False at the end of the file, and when a read
  // failed or the file passed its bound (Failed() then says so): a line cut
  // off by a failed read is not given.
  bool Next(TextLine &line, size_t keep = SIZE_MAX);

  // Whether reading stopped before the end of the file: a read failed (errno
  // as it left it) or the file gave more than its bound (EFBIG).  A caller
  // that reads a file to replace it later must not take a failed read for
  // the whole file.
  bool Failed() const { return m_failed; }

 private:
  bool Fill();
  // Adds the line's bytes [begin, end) to m_line, up to `keep` kept.
  void Take(const char *begin, const char *end, size_t keep);

  const int m_fd;
  const uint64_t m_maxBytes;
  uint64_t m_total = 0;
  // The room for a piece read, made at the first read and never cleared
  // first: a read fills what is looked at.  None for a text in memory.
  std::unique_ptr<char[]> m_room;
  // The piece looked at, [m_piece, m_piece + m_end): the room's bytes read
  // or the whole text in memory.
  const char *m_piece = nullptr;
  size_t m_at = 0, m_end = 0;
  const bool m_inMemory = false;
  bool m_ended = false, m_failed = false, m_first = true;
  std::string m_line;
  bool m_cut = false;
};

// Reads the file `path` (a native path) and replaces `lines` with its lines,
// split at every carriage return and line feed pair, lone carriage return or
// lone line feed; the line ends are not kept, and a last line without one
// counts.  An empty file gives no lines.  A byte-order mark stays in the first
// line for the caller to judge.  False, with `lines` emptied, when the file
// cannot be opened or read (a missing file, a folder) or is not UTF-8.
bool ReadUtf8Lines(const wxString &path, wxArrayString &lines);
