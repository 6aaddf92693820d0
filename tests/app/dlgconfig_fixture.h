// What the Options dialog's tests share: a program folder of their own (with
// a "locales" folder holding German and an empty "icons" folder), empty
// settings, a parent window for the normal form, the controls by identifier,
// button presses as a click sends them, and the whole settings as a map.
#pragma once

#include "support/gui.h"

#include <map>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "app/dlgconfig.h"
#include "files/programdir.h"
#include "resources/iconresources.h"

namespace kivora::test {

using Entries = std::map<std::string, std::string>;

// The stored language codes of the two languages the tests use.
constexpr long kStoredEnglish = 57;
constexpr long kStoredGerman = 88;

// A real click at `point` (client coordinates of `window`).
inline void ClickAt(wxWindow *window, const wxPoint &point)
{
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->ClientToScreen(point));
  PumpFor(milliseconds(50));
  simulator.MouseClick();
  PumpFor(milliseconds(100));
}

// Selects row `row` of `list` as a click would and lets the events arrive.
inline void SelectRow(wxListCtrl *list, long row)
{
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  PumpFor(milliseconds(20));
}

// Every entry of the configuration, by full path without the leading '/'.
inline void CollectEntries(wxConfigBase &config, const wxString &group, Entries &out)
{
  config.SetPath("/" + group);
  wxString name;
  long cookie = 0;
  wxArrayString groups;
  for (bool more = config.GetFirstEntry(name, cookie); more;
       more = config.GetNextEntry(name, cookie))
    out[std::string((group.empty() ? name : group + "/" + name).utf8_str())] =
        std::string(config.Read(name, wxString()).utf8_str());
  for (bool more = config.GetFirstGroup(name, cookie); more;
       more = config.GetNextGroup(name, cookie))
    groups.Add(group.empty() ? name : group + "/" + name);
  for (const wxString &sub : groups)
    CollectEntries(config, sub, out);
  config.SetPath("/");
}

class DlgConfigTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The pages get their images, as at the program's start-up.
    kivora::resources::RegisterArtwork();
    ResetConfig();
    SetCatalogueProgramDir(m_dir.Path());
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("locales/de"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("icons"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  }
  void TearDown() override { SetCatalogueProgramDir(wxString()); }

  wxConfigBase &Config() { return *wxConfigBase::Get(); }
  Entries AllEntries()
  {
    Entries entries;
    CollectEntries(Config(), wxString(), entries);
    return entries;
  }

  // A parent for the normal form of the dialog (destroyed after the test).
  wxWindow *Parent()
  {
    if (!m_parent)
      m_parent = new wxFrame(nullptr, wxID_ANY, "parent");
    return m_parent;
  }

  // Writes a 16 x 16 .ico file of one colour at `relative` below the
  // program folder.
  void WriteIcon(const wxString &relative, unsigned char red, unsigned char green,
                 unsigned char blue)
  {
    const wxString path = m_dir.File(relative);
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), red, green, blue);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_ICO)) << path.utf8_str();
  }

  TempDir m_dir;
  wxFrame *m_parent = nullptr;
};

} // namespace kivora::test
