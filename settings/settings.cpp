// Typed reading and writing of the settings keys.
#include "settings/settings.h"

namespace settings {

long ReadLong(const wxConfigBase &config, const wxString &path, long def)
{
  long value = def;
  // The toolkit gives the default for a missing key and for a text that is not
  // a whole number.
  if (!config.Read(path, &value, def))
    value = def;
  return value;
}

bool ReadBool(const wxConfigBase &config, const wxString &path, bool def)
{
  // Booleans are stored as numbers; any non-zero number counts as true.
  return ReadLong(config, path, def ? 1 : 0) != 0;
}

wxString ReadString(const wxConfigBase &config, const wxString &path, const wxString &def)
{
  wxString value;
  if (!config.Read(path, &value, def))
    value = def;
  return value;
}

wxColour ReadColour(const wxConfigBase &config, const wxString &path, const wxColour &def)
{
  wxString text;
  if (!config.Read(path, &text))
    return def;
  // Only the stored form "#RRGGBB" is taken: a colour name would need the
  // toolkit's colour database, and a broken text must not give an invalid
  // colour to paint with.
  text.Trim().Trim(false);
  const wxString digits = text.Mid(1);
  unsigned long rgb = 0;
  if (text.length() != 7 || text[0] != '#' ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != wxString::npos ||
      !digits.ToULong(&rgb, 16))
    return def;
  return wxColour((unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb);
}

namespace {

unsigned long g_writeCount = 1;

} // namespace

unsigned long WriteCount() { return g_writeCount; }

void NoteSettingsWritten()
{
  // Past the largest count it starts again at 1, never at 0.
  if (++g_writeCount == 0)
    g_writeCount = 1;
}

bool WriteLong(wxConfigBase &config, const wxString &path, long value)
{
  NoteSettingsWritten();
  return config.Write(path, value);
}

bool WriteBool(wxConfigBase &config, const wxString &path, bool value)
{
  NoteSettingsWritten();
  return config.Write(path, value ? 1L : 0L);
}

bool WriteString(wxConfigBase &config, const wxString &path, const wxString &value)
{
  NoteSettingsWritten();
  return config.Write(path, value);
}

bool WriteColour(wxConfigBase &config, const wxString &path, const wxColour &value)
{
  if (!value.IsOk())
    return false;
  NoteSettingsWritten();
  return config.Write(path, wxString::Format("#%02X%02X%02X", value.Red(), value.Green(),
                                             value.Blue()));
}

wxString DefaultOf(const StringKey &key)
{
  const wxString def = wxString::FromUTF8(key.def);
  return key.translated && !def.empty() ? wxGetTranslation(def) : def;
}

wxColour DefaultOf(const ColourKey &key)
{
  unsigned long rgb = 0;
  wxString(key.def).Mid(1).ToULong(&rgb, 16);
  return wxColour((unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb);
}

long Read(const wxConfigBase &config, const LongKey &key)
{
  return ReadLong(config, key.path, key.def);
}

bool Read(const wxConfigBase &config, const BoolKey &key)
{
  return ReadBool(config, key.path, key.def);
}

wxString Read(const wxConfigBase &config, const StringKey &key)
{
  return ReadString(config, key.path, DefaultOf(key));
}

wxColour Read(const wxConfigBase &config, const ColourKey &key)
{
  return ReadColour(config, key.path, DefaultOf(key));
}

bool Write(wxConfigBase &config, const LongKey &key, long value)
{
  return WriteLong(config, key.path, value);
}

bool Write(wxConfigBase &config, const BoolKey &key, bool value)
{
  return WriteBool(config, key.path, value);
}

bool Write(wxConfigBase &config, const StringKey &key, const wxString &value)
{
  return WriteString(config, key.path, value);
}

bool Write(wxConfigBase &config, const ColourKey &key, const wxColour &value)
{
  return WriteColour(config, key.path, value);
}

wxString SashKeyPath(const LongKey &base, long state)
{
  wxString path(base.path);
  if (state != 0)
    path << state;
  return path;
}

long ReadSash(const wxConfigBase &config, const LongKey &base, long state)
{
  return ReadLong(config, SashKeyPath(base, state), base.def);
}

bool WriteSash(wxConfigBase &config, const LongKey &base, long state, long value)
{
  return WriteLong(config, SashKeyPath(base, state), value);
}

wxString IconKeyName(const wxString &categoryName)
{
  wxString name(categoryName);
  // The toolkit's own trimming, so that the key is the one its reader makes
  // of the line.
  name.Trim(true);
  if (name.empty() || name == "." || name == ".." || name.Find('/') != wxNOT_FOUND)
    return wxString();
  for (const wxUniChar c : name)
    if ((c.GetValue() < 0x20 && c != '\t') || c.GetValue() == 0x7f)
      return wxString();
  return name;
}

wxString IconKeyPath(const wxString &categoryName)
{
  const wxString name = IconKeyName(categoryName);
  return name.empty() ? wxString() : wxString(kIconsGroup) + "/" + name;
}

wxString IconPathFromSetting(const wxString &stored)
{
  // Settings files written where the separator is the backslash hold
  // "icons\Places.ico"; both forms name the same file here.
  wxString path(stored);
  path.Replace("\\", "/");
  return path;
}

wxString ReadIconPath(const wxConfigBase &config, const wxString &categoryName)
{
  const wxString path = IconKeyPath(categoryName);
  return path.empty() ? wxString() : IconPathFromSetting(ReadString(config, path, wxString()));
}

} // namespace settings
