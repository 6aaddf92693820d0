// The fixture of the photo page's tests: a real catalogue over a folder of
// generated solid-colour JPEGs, loaded through the catalogue's own idle
// work, a top-level window with the photo notebook whose first page stands
// for the grid, pages opened as the grid opens them, and the checks of a
// page's cache.  The window closes a page on MyFrame::ID_CLOSEME as the main
// window does (its handler popped and deleted, then the page), so the
// page's close requests can be followed without the whole main window.
#pragma once

#include "support/gui.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/support_invariants.h"
#include "files/programdir.h"
#include "views/frameids.h"
#include "views/photoview.h"

namespace kivora::test {



// The colour of generated picture i: far apart for neighbouring i.
inline wxColour PhotoColour(int i) { return wxColour((i * 53) % 256, 255 - (i * 29) % 256, (i * 97 + 40) % 256); }

inline bool Near(const wxColour &a, const wxColour &b)
{
  return std::abs(a.Red() - b.Red()) <= 8 && std::abs(a.Green() - b.Green()) <= 8 &&
         std::abs(a.Blue() - b.Blue()) <= 8;
}

inline wxColour Centre(const wxImage &image)
{
  const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A catalogue over a folder of `count` solid-colour JPEGs "p00.jpg" ...,
// loaded through the catalogue's own idle work, and a top-level window with
// the photo notebook whose first page stands for the grid.
class PhotoPageTest : public ::testing::Test {
 protected:
  void SetUp() override { kivora::test::ResetConfig(); }

  // `count` pictures of `size`, each of its PhotoColour unless `paint`
  // draws it.
  void Load(int count, wxSize size = wxSize(64, 48), std::function<void(int, wxImage &)> paint = nullptr)
  {
    SetCatalogueProgramDir(m_program.Path());
    for (int i = 0; i < count; ++i) {
      wxImage image(size);
      image.SetRGB(wxRect(size), PhotoColour(i).Red(), PhotoColour(i).Green(), PhotoColour(i).Blue());
      if (paint)
        paint(i, image);
      image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
      ASSERT_TRUE(image.SaveFile(Path(i), wxBITMAP_TYPE_JPEG));
    }
    m_kivora = std::make_unique<MyKivora>();
    ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    ASSERT_GE(m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(m_photos.Path()), false,
                                          nullptr),
              0);
    m_kivora->ApplyFilter();
    RunCatalogue();
    ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), static_cast<size_t>(count));
    m_frame = new wxFrame(nullptr, wxID_ANY, "pages", wxDefaultPosition, m_frameSize);
    m_book = new wxNotebook(m_frame, MyFrameIds::ID_NOTEBOOKTHUMBS);
    // As the main window closes the selected photo page.
    m_frame->Bind(wxEVT_MENU, [this](wxCommandEvent &) {
      ++m_closeCommands;
      const int page = m_book->GetSelection();
      if (page > 0) {
        delete m_book->GetPage(static_cast<size_t>(page))->PopEventHandler(false);
        m_book->DeletePage(static_cast<size_t>(page));
      }
    }, MyFrameIds::ID_CLOSEME);
    m_book->AddPage(new wxPanel(m_book), "Thumbnails");
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  }

  void TearDown() override
  {
    if (m_frame) {
      // As the main window closes its pages: pop, delete, then the page.
      for (size_t i = m_book->GetPageCount(); i > 1; --i) {
        delete m_book->GetPage(i - 1)->PopEventHandler(false);
        m_book->DeletePage(i - 1);
      }
      m_frame->Destroy();
      wxWeakRef<wxWindow> ref(m_frame);
      EXPECT_TRUE(PumpUntil([&] { return !ref; }));
    }
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  wxString Path(int i) const { return m_photos.File(wxString::Format("p%02d.jpg", i)); }

  // The catalogue's idle work until nothing is left (its thumbnails made).
  void RunCatalogue()
  {
    for (int steps = 0; m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 10000) << "the idle work does not end";
  }

  // Opens a page for shown photo n as the grid does.
  MyPhotoView *Open(int n)
  {
    auto *window = new wxWindow(m_book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
    auto *view = new MyPhotoView(m_kivora.get(), window);
    window->PushEventHandler(view);
    m_book->AddPage(window, m_kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name, true);
    view->ShowPhoto(n);
    window->Refresh(false);
    return view;
  }

  // One idle event to the page, as the toolkit delivers it; whether the page
  // asked for another.
  static bool Idle(MyPhotoView *view)
  {
    wxIdleEvent event;
    view->m_window->GetEventHandler()->ProcessEvent(event);
    return event.MoreRequested();
  }

  // Idle events until the page asks for no more; how many it took.
  static int IdleUntilDone(MyPhotoView *view)
  {
    int events = 1;
    while (Idle(view) && events < 100)
      ++events;
    return events;
  }

  wxString Title(const MyPhotoView *view) const
  {
    return m_book->GetPageText(static_cast<size_t>(view->GetPageIndex()));
  }

  // Whether slot k holds generated picture `picture` as shown photo `index`.
  static ::testing::AssertionResult Holds(const MyPhotoView *view, int k, int index, int picture)
  {
    if (view->m_slotIndex[k] != index)
      return ::testing::AssertionFailure() << "slot " << k << " holds " << view->m_slotIndex[k];
    if (!view->m_images[k].IsOk())
      return ::testing::AssertionFailure() << "slot " << k << " has no image";
    if (!Near(Centre(view->m_images[k]), PhotoColour(picture)))
      return ::testing::AssertionFailure() << "slot " << k << " shows another picture";
    return ::testing::AssertionSuccess();
  }

  // The page's invariants: the shown image is that of the shown slot, which
  // holds the shown photo; every index is -1 or valid; an empty slot holds
  // no image.
  ::testing::AssertionResult Consistent(const MyPhotoView *view) const
  {
    const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
    if (view->m_image != &view->m_images[view->m_slot])
      return ::testing::AssertionFailure() << "m_image is not the shown slot's";
    if (view->m_slotIndex[view->m_slot] != view->m_index)
      return ::testing::AssertionFailure() << "the shown slot holds another photo";
    if (view->m_index < -1 || view->m_index >= count)
      return ::testing::AssertionFailure() << "m_index " << view->m_index << " of " << count;
    for (int k = 0; k < 3; ++k) {
      if (view->m_slotIndex[k] < -1 || view->m_slotIndex[k] >= count)
        return ::testing::AssertionFailure() << "slot " << k << " index " << view->m_slotIndex[k];
      if (view->m_slotIndex[k] < 0 && view->m_images[k].IsOk())
        return ::testing::AssertionFailure() << "empty slot " << k << " holds an image";
    }
    if (m_kivora->m_currentPhoto < -1 || m_kivora->m_currentPhoto >= count)
      return ::testing::AssertionFailure() << "current photo " << m_kivora->m_currentPhoto;
    return ::testing::AssertionSuccess();
  }

  MyKivoraItem *Shown(int i) const { return m_kivora->m_shownPhotos[static_cast<size_t>(i)]; }

  TempDir m_program;
  TempDir m_photos;
  std::unique_ptr<MyKivora> m_kivora;
  wxFrame *m_frame = nullptr;
  wxNotebook *m_book = nullptr;
  wxSize m_frameSize = wxSize(640, 480);
  int m_closeCommands = 0; // ID_CLOSEME commands the window received
};

} // namespace kivora::test
