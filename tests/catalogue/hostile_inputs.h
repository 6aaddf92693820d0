// Inputs with hostile sizes, made in memory at run time, and a measure of
// what a piece of work costs when it runs in a child process: its result, its
// peak resident memory and its wall time.  Header-only, so that the hostile
// sizes benchmark builds the same inputs as the tests without the test
// support library.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kivora::hostile {

using Bytes = std::vector<unsigned char>;

// What the child reported.  `finished` is false when the child did not end
// by itself with a result (a crash, a signal, a failed fork).
struct ChildRun {
  bool finished = false;
  int result = 0;
  long peakKb = 0;  // the child's ru_maxrss, in KiB
  double seconds = 0;
};

// Runs `work` in a forked child and reports its result (through a pipe, so
// any int survives), its peak RSS and the wall time from the fork to its end.
// The child starts with the parent's resident pages, so compare peaks with
// those of a child that does nothing (BaselineKb below).  A child still busy
// after `timeoutSeconds` is killed by SIGALRM; with `addressLimitBytes` (not
// 0, and ignored under AddressSanitizer, which reserves terabytes of address
// space) its address space is capped, so that a runaway allocation fails in
// the child instead of pressing the machine.
inline ChildRun RunInChild(const std::function<int()> &work, unsigned timeoutSeconds = 120,
                           size_t addressLimitBytes = 0);

inline bool UnderAddressSanitizer();

inline ChildRun RunInChild(const std::function<int()> &work, unsigned timeoutSeconds,
                           size_t addressLimitBytes)
{
  ChildRun run;
  int channel[2];
  if (pipe(channel) != 0)
    return run;
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) {
    close(channel[0]);
    close(channel[1]);
    return run;
  }
  if (pid == 0) {
    close(channel[0]);
    if (addressLimitBytes != 0 && !UnderAddressSanitizer()) {
      rlimit limit = {addressLimitBytes, addressLimitBytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(timeoutSeconds);
    const int result = work();
    const ssize_t written = write(channel[1], &result, sizeof result);
    _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(channel[1]);
  int result = 0;
  const ssize_t got = read(channel[0], &result, sizeof result);
  close(channel[0]);
  int status = 0;
  rusage usage = {};
  const pid_t waited = wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  run.seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  run.peakKb = usage.ru_maxrss;
  run.finished = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 got == static_cast<ssize_t>(sizeof result);
  run.result = result;
  return run;
}

// The peak RSS of a child that does nothing: what every child starts with.
inline long BaselineKb()
{
  return RunInChild([] { return 0; }).peakKb;
}

// Whether the program runs under AddressSanitizer, where RSS says little
// (shadow memory, quarantine): memory bounds are not checked there.
inline bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// A JPEG stream written byte by byte with the smallest tables that decode:
// one quantisation table of ones, a DC table whose one code '0' means "no
// difference" and an AC table whose one code '0' means "end of block", so
// every zero bit of the body is one more empty block (a grey picture).  The
// header may claim any size up to 65535 x 65535; the body holds `bodyBytes`
// zero bytes and no EOI, so the library meets the end early, warns and makes
// up the rest.  A progressive stream repeats its DC scan `scans` times; the
// library warns about the repetition and reads on, so such a file costs a
// full pass over the picture per scan unless the reader stops it.
struct JpegClaim {
  unsigned width = 65500;
  unsigned height = 65500;
  int components = 3;  // 1 (grey) or 3
  int sampling = 0x11; // of the first component, 0xHV: 0x11 is 4:4:4, 0x22 is 4:2:0
  bool progressive = false;
  int scans = 1;       // of a progressive stream
  size_t bodyBytes = 16;
};

namespace detail {

inline void PutWord(Bytes &out, unsigned value)
{
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value & 0xff));
}

inline void PutMarker(Bytes &out, unsigned char marker, unsigned length)
{
  out.push_back(0xff);
  out.push_back(marker);
  PutWord(out, length);
}

// One Huffman table of a single code of length 1 for `symbol`.
inline void PutTable(Bytes &out, unsigned char classAndId, unsigned char symbol)
{
  out.push_back(classAndId);
  out.push_back(1);
  for (int length = 2; length <= 16; length++)
    out.push_back(0);
  out.push_back(symbol);
}

}  // namespace detail

inline Bytes MakeJpegClaim(const JpegClaim &claim)
{
  using detail::PutMarker;
  using detail::PutTable;
  using detail::PutWord;
  Bytes out = {0xff, 0xd8};
  PutMarker(out, 0xdb, 67);
  out.push_back(0);
  for (int i = 0; i < 64; i++)
    out.push_back(1);
  PutMarker(out, claim.progressive ? 0xc2 : 0xc0, 8 + 3 * claim.components);
  out.push_back(8);
  PutWord(out, claim.height);
  PutWord(out, claim.width);
  out.push_back(static_cast<unsigned char>(claim.components));
  for (int c = 0; c < claim.components; c++) {
    out.push_back(static_cast<unsigned char>(c + 1));
    out.push_back(static_cast<unsigned char>(c == 0 ? claim.sampling : 0x11));
    out.push_back(0);
  }
  PutMarker(out, 0xc4, 2 + 2 * 18);
  PutTable(out, 0x00, 0x00);  // DC: category 0
  PutTable(out, 0x10, 0x00);  // AC: end of block
  const int scans = claim.progressive ? claim.scans : 1;
  for (int scan = 0; scan < scans; scan++) {
    PutMarker(out, 0xda, 6 + 2 * claim.components);
    out.push_back(static_cast<unsigned char>(claim.components));
    for (int c = 0; c < claim.components; c++) {
      out.push_back(static_cast<unsigned char>(c + 1));
      out.push_back(0x00);
    }
    out.push_back(0);                             // Ss
    out.push_back(claim.progressive ? 0 : 63);    // Se: DC only when progressive
    out.push_back(0);                             // Ah, Al
    out.insert(out.end(), claim.bodyBytes, 0x00);
  }
  return out;
}

// Headers of the formats the toolkit's image handlers read, each claiming
// `width` x `height` pixels over a body of a few bytes.

namespace detail {

// The PNG chunk checksum (CRC-32 of the chunk type and data).
inline uint32_t Crc32(const unsigned char *data, size_t size)
{
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void PutBigEndian(Bytes &out, uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

inline void PutLittle16(Bytes &out, unsigned value)
{
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

}  // namespace detail

// A PNG signature and a valid IHDR chunk claiming RGB pixels, then an IDAT
// chunk of a few bytes and no end.
inline Bytes PngClaim(uint32_t width, uint32_t height)
{
  using detail::Crc32;
  using detail::PutBigEndian;
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PutBigEndian(out, 13);
  Bytes chunk = {'I', 'H', 'D', 'R'};
  PutBigEndian(chunk, width);
  PutBigEndian(chunk, height);
  chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
  out.insert(out.end(), chunk.begin(), chunk.end());
  PutBigEndian(out, Crc32(chunk.data(), chunk.size()));
  PutBigEndian(out, 4);
  const Bytes idat = {'I', 'D', 'A', 'T', 0x78, 0x9c, 0x63, 0x00};
  out.insert(out.end(), idat.begin(), idat.end());
  PutBigEndian(out, Crc32(idat.data(), idat.size()));
  return out;
}

// An uncompressed 24-bit BMP (a negative height: top-down rows).
inline Bytes BmpClaim(int32_t width, int32_t height)
{
  Bytes out(54 + 16, 0);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
      out[at + k] = static_cast<unsigned char>(value >> (8 * k));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  out[26] = 1;  // planes
  out[28] = 24; // bits per pixel
  return out;
}

// A GIF of a `screenWidth` x `screenHeight` logical screen with a global
// colour table of two entries, a comment extension, and `frames` images of
// `width` x `height` whose LZW data is a clear code and nothing more.
inline Bytes GifClaim(unsigned screenWidth, unsigned screenHeight, unsigned width, unsigned height,
                      int frames = 1)
{
  using detail::PutLittle16;
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  PutLittle16(out, screenWidth);
  PutLittle16(out, screenHeight);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff});  // 2 colours
  out.insert(out.end(), {0x21, 0xfe, 3, 'a', 'b', 'c', 0});         // a comment
  for (int frame = 0; frame < frames; frame++) {
    out.push_back(0x2c);
    PutLittle16(out, 0);
    PutLittle16(out, 0);
    PutLittle16(out, width);
    PutLittle16(out, height);
    out.insert(out.end(), {0, 2, 1, 0x04, 0});  // code size 2, one block: clear
  }
  out.push_back(0x3b);
  return out;
}

// A TIFF of one 8-bit grey strip in the given byte order ('I' or 'M'), the
// width and height as LONG values, the strip a few bytes long.
inline Bytes TiffClaim(char order, uint32_t width, uint32_t height)
{
  Bytes out;
  const auto put16 = [&](unsigned v) {
    const unsigned char a = static_cast<unsigned char>(v), b = static_cast<unsigned char>(v >> 8);
    out.insert(out.end(), order == 'I' ? std::initializer_list<unsigned char>{a, b}
                                       : std::initializer_list<unsigned char>{b, a});
  };
  const auto put32 = [&](uint32_t v) {
    if (order == 'I') {
      put16(v & 0xffff);
      put16(v >> 16);
    } else {
      put16(v >> 16);
      put16(v & 0xffff);
    }
  };
  out.push_back(static_cast<unsigned char>(order));
  out.push_back(static_cast<unsigned char>(order));
  put16(42);
  put32(8);
  const struct {
    unsigned tag, type;
    uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},  {259, 3, 1},
                 {262, 3, 1},     {273, 4, 8 + 2 + 8 * 12 + 4},   {278, 4, height},
                 {279, 4, 16}};
  put16(sizeof entries / sizeof entries[0]);
  for (const auto &e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    if (e.type == 3) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);  // no next directory
  out.insert(out.end(), 16, 0x80);
  return out;
}

namespace detail {

// The 18-byte header of a 24-bit TGA of image type `type` (2 uncompressed,
// 10 run-length coded), no identifier, no colour map.
inline Bytes TgaHeader(unsigned char type, unsigned width, unsigned height)
{
  Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLittle16(out, width);
  PutLittle16(out, height);
  out.insert(out.end(), {24, 0});
  return out;
}

}  // namespace detail

// An uncompressed 24-bit TGA.
inline Bytes TgaClaim(unsigned width, unsigned height)
{
  Bytes out = detail::TgaHeader(2, width, height);
  out.insert(out.end(), 16, 0x80);
  return out;
}

// A run-length coded 24-bit TGA whose data is all there: grey runs of 128
// pixels, 4 bytes each, so that 17000 x 17000 pixels (867 MB decoded) take
// a file of 9 MB.
inline Bytes TgaRunLengthPicture(unsigned width, unsigned height)
{
  Bytes out = detail::TgaHeader(10, width, height);
  for (uint64_t left = uint64_t{width} * height; left > 0;) {
    const unsigned run = left < 128 ? static_cast<unsigned>(left) : 128;
    out.insert(out.end(), {static_cast<unsigned char>(0x80 | (run - 1)), 0x80, 0x80, 0x80});
    left -= run;
  }
  return out;
}

// A run-length coded 8-bit PCX of one plane whose window is `width` x
// `height` from (0, 0).
inline Bytes PcxClaim(unsigned width, unsigned height)
{
  using detail::PutLittle16;
  Bytes out = {0x0a, 5, 1, 8};
  PutLittle16(out, 0);
  PutLittle16(out, 0);
  PutLittle16(out, width - 1);
  PutLittle16(out, height - 1);
  PutLittle16(out, 72);
  PutLittle16(out, 72);
  out.insert(out.end(), 48, 0);  // the 16-colour palette
  out.push_back(0);
  out.push_back(1);  // planes
  PutLittle16(out, (width + 1) & ~1u);
  PutLittle16(out, 1);
  out.resize(128, 0);
  out.insert(out.end(), 16, 0xc1);
  return out;
}

}  // namespace kivora::hostile

namespace kivora::hostile {

// One record of a folder database, every line ended by CR LF.
inline void AppendRecord(std::string &text, const std::string &name,
                         const std::vector<std::string> &keys, const std::string &comment)
{
  text += "<file>\r\n<name>\r\n";
  text += name;
  text += "\r\n</name>\r\n<categories>\r\n";
  for (const std::string &key : keys) {
    text += key;
    text += "\r\n";
  }
  text += "</categories>\r\n<comment>\r\n";
  text += comment;
  text += "\r\n</comment>\r\n</file>\r\n";
}

// A folder database of at least `bytes` bytes made of ordinary records: each
// names its own picture "p0000001.jpg"..., holds two of `categories`
// distinct keys below "||Trips" and a short comment.
inline std::string ManyRecords(size_t bytes, int categories = 1000)
{
  std::string text;
  text.reserve(bytes + 512);
  char name[32], key[64], other[64];
  for (unsigned i = 0; text.size() < bytes; i++) {
    snprintf(name, sizeof name, "p%07u.jpg", i);
    snprintf(key, sizeof key, "||Trips/%04u/Place %u", 1990 + i % 30, i % categories);
    snprintf(other, sizeof other, "||People/Person %u", (i * 7) % categories);
    AppendRecord(text, name, {key, other}, "A walk by the river, the light going, late autumn");
  }
  return text;
}

}  // namespace kivora::hostile
