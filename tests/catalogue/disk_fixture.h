// A catalogue over folders of the test's own, made on disk with native
// (byte) names, settled by the idle work while the file-system
// notifications come through the test's event loop.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include <wx/evtloop.h>

#include "catalogue/kivora.h"
#include "model_fixture.h"
#include "support_jpeg.h"

namespace kivora::test {

class DiskCatalogueTest : public ModelTest {
 public:
  void TearDown() override { m_kivora.reset(); } // before the event loop

  // The native path of `relative` below the test's folder (the folder
  // itself for an empty one).
  std::string Native(const std::string &relative) const
  {
    return NativePath(m_dir.Path()) + (relative.empty() ? "" : "/" + relative);
  }
  // The path `relative` as the catalogue names it.
  wxString Text(const std::string &relative) const { return wxString(Native(relative).c_str(), *wxConvFileName); }
  // A picture of `width` x 16 at `relative` (native bytes).
  void Picture(const std::string &relative, int width = 32)
  {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = 16;
    ASSERT_TRUE(WriteBytes(Native(relative), MakeJpeg(fixture))) << relative;
  }

  // A new catalogue with the location `relative` added as "Add folder" adds
  // it (the subfolder search on), its own folders alone queued (adding a
  // folder makes the folders above it locations too), its list shown.
  void Catalogue(const std::string &relative)
  {
    m_kivora = std::make_unique<MyKivora>();
    ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    const wxString own = "Locations/" + FolderToCategoryPath(Text(relative));
    ASSERT_GE(m_kivora->FindOrAddCategory("dir||" + own, true, nullptr), 0);
    MyCategoryArray &queue = m_kivora->m_folderQueue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](MyCategory *c) { return !c->GetPath().StartsWith(own); }),
                queue.end());
    m_kivora->ApplyFilter();
  }
  // Dispatches the pending events and runs the idle work until nothing is
  // left (a test failure after 5,000 steps).
  void Settle()
  {
    for (int steps = 0;; ++steps) {
      while (m_loop.Pending())
        m_loop.Dispatch();
      if (m_kivora->DoIdleWork() == IDLE_NOTHING_LEFT)
        return;
      if (steps > 5000) {
        ADD_FAILURE() << "the idle work does not end";
        return;
      }
    }
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  std::unique_ptr<MyKivora> m_kivora;
};

}  // namespace kivora::test
