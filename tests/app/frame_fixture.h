// The fixture of the tests that build the real main window in process: a
// program folder of its own (a temporary folder, set as the catalogue's),
// default settings in memory, the program's artwork registered as at its
// start-up, and the window destroyed, as the toolkit does after a close,
// when the test ends.
#pragma once

#include "support/gui.h"

#include <wx/app.h>
#include <wx/weakref.h>

#include "app/frame.h"
#include "files/programdir.h"
#include "resources/iconresources.h"

namespace kivora::test {

class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override
  {
    kivora::resources::RegisterArtwork();
    ResetConfig();
    SetCatalogueProgramDir(m_dir.Path());
  }
  void TearDown() override
  {
    DestroyFrame();
    SetCatalogueProgramDir(wxString());
  }

  // A new main window (not shown), owned by the fixture until DestroyFrame.
  MyFrame *MakeFrame()
  {
    m_frame = new MyFrame(nullptr, wxID_ANY);
    return m_frame;
  }
  // Deletes the window now, running its destructor, unless the toolkit
  // already has it scheduled (a close did that); nothing without a window.
  void DestroyFrame()
  {
    if (!m_frame)
      return;
    if (!wxTheApp->IsScheduledForDestruction(m_frame.get()))
      m_frame->Destroy();
    wxWeakRef<wxWindow> ref(m_frame.get());
    EXPECT_TRUE(PumpUntil([&] { return !ref; }));
    m_frame = nullptr;
  }

  TempDir m_dir;
  wxWeakRef<MyFrame> m_frame;
};

} // namespace kivora::test
