#include "resources/icowriter.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <stdint.h>

namespace {

constexpr int kMaxSide = 256;
constexpr size_t kMaxPictures = 255;
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;

void Put16(std::vector<unsigned char> &out, unsigned value)
{
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char> &out, uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// The bytes of one mask row: one bit a pixel, rows padded to 32 bits.
size_t MaskRowBytes(int width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// The size of one picture's data in the file: its header, its colour rows
// and its mask rows.  Sides are at most 256, so this stays below 300 KB.
size_t PictureBytes(const wxImage &picture)
{
  const size_t width = picture.GetWidth(), height = picture.GetHeight();
  return kInfoHeaderSize + width * height * 4 + MaskRowBytes(picture.GetWidth()) * height;
}

unsigned char AlphaAt(const wxImage &picture, int x, int y)
{
  if (picture.HasAlpha())
    return picture.GetAlpha(x, y);
  if (picture.HasMask() && picture.GetRed(x, y) == picture.GetMaskRed() &&
      picture.GetGreen(x, y) == picture.GetMaskGreen() && picture.GetBlue(x, y) == picture.GetMaskBlue())
    return 0;
  return 255;
}

// One picture's header, colour rows and mask rows, bottom row first as the
// format wants.  The header gives twice the height: colours and mask.
void AppendPicture(std::vector<unsigned char> &out, const wxImage &picture)
{
  const int width = picture.GetWidth(), height = picture.GetHeight();
  const size_t maskRow = MaskRowBytes(width);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height) * 2);
  Put16(out, 1);  // planes
  Put16(out, 32); // bits a pixel
  Put32(out, 0);  // no compression
  Put32(out, static_cast<uint32_t>(PictureBytes(picture) - kInfoHeaderSize));
  for (int i = 0; i < 4; ++i)
    Put32(out, 0); // resolution and palette: unused
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      out.push_back(picture.GetBlue(x, y));
      out.push_back(picture.GetGreen(x, y));
      out.push_back(picture.GetRed(x, y));
      out.push_back(AlphaAt(picture, x, y));
    }
  for (int y = height - 1; y >= 0; --y) {
    std::vector<unsigned char> row(maskRow, 0);
    for (int x = 0; x < width; ++x)
      if (AlphaAt(picture, x, y) < 128)
        row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
}

}  // namespace

bool WriteIcoFile(const wxString &path, const std::vector<wxImage> &pictures)
{
  if (pictures.empty() || pictures.size() > kMaxPictures)
    return false;
  for (const wxImage &picture : pictures)
    if (!picture.IsOk() || picture.GetWidth() > kMaxSide || picture.GetHeight() > kMaxSide)
      return false;

  // At most 255 pictures of under 300 KB each: the offsets fit 32 bits.
  std::vector<unsigned char> out;
  Put16(out, 0); // reserved
  Put16(out, 1); // an icon, not a cursor
  Put16(out, static_cast<unsigned>(pictures.size()));
  size_t offset = kDirectorySize + kEntrySize * pictures.size();
  for (const wxImage &picture : pictures) {
    // A side of 256 is written as 0, as the format's one byte requires.
    out.push_back(static_cast<unsigned char>(picture.GetWidth() & 0xFF));
    out.push_back(static_cast<unsigned char>(picture.GetHeight() & 0xFF));
    out.push_back(0); // no palette
    out.push_back(0); // reserved
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(PictureBytes(picture)));
    Put32(out, static_cast<uint32_t>(offset));
    offset += PictureBytes(picture);
  }
  for (const wxImage &picture : pictures)
    AppendPicture(out, picture);

  wxLogNull quiet;
  bool ok = false;
  {
    wxFFile file(path, "wb");
    ok = file.IsOpened() && file.Write(out.data(), out.size()) == out.size();
    ok = file.Close() && ok;
  }
  if (!ok && wxFileExists(path))
    wxRemoveFile(path);
  return ok;
}
