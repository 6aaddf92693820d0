// Fixtures shared by the tests of the catalogue object, its styles and its
// icons: a process-wide configuration of the test's own, a program folder and
// a private temporary folder of the test's own, and .ico files written at
// test time.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include "files/programdir.h"
#include "settings/settings.h"
#include "support.h"

namespace kivora::test {

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : m_name(name)
  {
    if (const char *old = getenv(name)) {
      m_had = true;
      m_old = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

// A test with its own empty configuration installed process-wide, its own
// program folder (Program()) and its own XDG_RUNTIME_DIR (Runtime()), so the
// catalogue's private temporary folder is Runtime() + "/_kivora_".
class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : m_runtimeEnv("XDG_RUNTIME_DIR", m_runtime.Path().utf8_str().data())
  {
    wxStringInputStream empty(wxString{});
    m_config = std::make_unique<wxFileConfig>(empty);
    m_previous = settings::InstallSettings(m_config.get());
    SetCatalogueProgramDir(m_program.Path());
  }
  ~ModelTest() override
  {
    SetCatalogueProgramDir(wxString());
    settings::InstallSettings(m_previous);
  }

  wxFileConfig &Config() { return *m_config; }
  const TempDir &Program() const { return m_program; }
  const TempDir &Runtime() const { return m_runtime; }

  // The whole configuration as the text of a settings file.
  std::string ConfigText()
  {
    wxStringOutputStream out;
    m_config->Save(out);
    return std::string(out.GetString().utf8_str());
  }

 private:
  TempDir m_program;
  TempDir m_runtime;
  ScopedEnv m_runtimeEnv;
  std::unique_ptr<wxFileConfig> m_config;
  wxConfigBase *m_previous = nullptr;
};

// One picture of an .ico file: its size and its single colour.
struct IcoPicture {
  int size;
  unsigned char r, g, b;
};

// The bytes of an .ico file holding `pictures` in that order: each is
// encoded by the toolkit's own .ico writer and the directories are merged.
inline std::string IcoBytes(const std::vector<IcoPicture> &pictures)
{
  std::vector<std::string> entries, data;
  for (const IcoPicture &p : pictures) {
    wxImage image(p.size, p.size);
    image.SetRGB(wxRect(0, 0, p.size, p.size), p.r, p.g, p.b);
    wxMemoryOutputStream out;
    wxICOHandler handler;
    EXPECT_TRUE(handler.SaveFile(&image, out, false));
    std::string single(out.GetLength(), '\0');
    out.CopyTo(&single[0], single.size());
    // One header (6 bytes), one directory entry (16), then the picture.
    entries.push_back(single.substr(6, 16));
    data.push_back(single.substr(22));
  }
  const size_t count = pictures.size();
  std::string file = {0, 0, 1, 0, static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
  size_t offset = 6 + 16 * count;
  for (size_t i = 0; i < count; ++i) {
    std::string entry = entries[i];
    for (int k = 0; k < 4; ++k)
      entry[12 + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    file += entry;
    offset += data[i].size();
  }
  for (const std::string &d : data)
    file += d;
  return file;
}

// Writes an .ico file, making its folder first.
inline void WriteIco(const wxString &path, const std::vector<IcoPicture> &pictures)
{
  ASSERT_TRUE(WriteBytes(path, IcoBytes(pictures)));
}

// The strongest channel of the middle pixel: 'r', 'g' or 'b' ('?' when none
// stands out).  The toolkit's .ico writer reduces colours to a palette, so
// pictures are told apart by channel, not by exact value.
inline char MainChannel(const wxImage &image)
{
  const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
  if (r > 200 && g < 50 && b < 50)
    return 'r';
  if (g > 200 && r < 50 && b < 50)
    return 'g';
  if (b > 200 && r < 50 && g < 50)
    return 'b';
  return '?';
}

} // namespace kivora::test
