// The fixture of the thumbnail grid's tests: a real catalogue over a folder
// of generated solid-colour pictures, loaded with their thumbnails through
// the catalogue's own idle work; the photo notebook with the grid window as
// page 0, the grid pushed onto it, and a spy above the grid that counts the
// paints and holds back the toolkit's idle events, so that the catalogue
// works only when a test sends the grid an idle event itself.
#pragma once

#include "support/gui.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/region.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/support_invariants.h"
#include "files/programdir.h"
#include "resources/iconresources.h"
#include "views/frameids.h"
#include "views/photoview.h"
#include "views/thumbview.h"

namespace kivora::test {

// Counts the paints of the grid window and keeps their update boxes and
// regions; swallows
// idle events while `m_holdIdle` is set.
class PaintSpy : public wxEvtHandler {
 public:
  explicit PaintSpy(wxWindow *window) : m_window(window)
  {
    Bind(wxEVT_PAINT, &PaintSpy::OnPaint, this);
    Bind(wxEVT_IDLE, &PaintSpy::OnIdle, this);
  }
  int m_paints = 0;
  std::vector<wxRect> m_boxes;
  std::vector<wxRegion> m_regions;
  bool m_holdIdle = true;

 private:
  void OnPaint(wxPaintEvent &event)
  {
    ++m_paints;
    m_boxes.push_back(m_window->GetUpdateRegion().GetBox());
    m_regions.push_back(m_window->GetUpdateRegion());
    event.Skip();
  }
  void OnIdle(wxIdleEvent &event)
  {
    if (!m_holdIdle)
      event.Skip();
  }
  wxWindow *m_window;
};

inline wxColour PhotoColour(int i) { return wxColour((i * 53) % 256, 255 - (i * 29) % 256, (i * 97 + 40) % 256); }

inline wxColour At(const wxImage &image, int x, int y)
{
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

inline const wxColour kGround(211, 211, 211);

// Text pixels: black, or nearly so where small type is smoothed (the ground,
// the text shadow and the frames are all lighter).
inline bool IsDark(const wxImage &image, int x, int y, int below = 60)
{
  return image.GetRed(x, y) < below && image.GetGreen(x, y) < below && image.GetBlue(x, y) < below;
}

// A solid image of `colour`, as a stored thumbnail would be.
inline wxImage Solid(int width, int height, const wxColour &colour)
{
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
  return image;
}

class ThumbGridTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    kivora::resources::RegisterArtwork();
    kivora::test::ResetConfig();
  }

  // A catalogue over `count` generated pictures "p00.jpg" ... (and `damaged`
  // files "z0.jpg" ... that are no pictures), loaded with their thumbnails
  // through the catalogue's own idle work; the photo notebook with the grid
  // window as page 0, the grid pushed onto it and the spy above the grid.
  void Load(int count, int damaged = 0, wxSize frameSize = wxSize(640, 480))
  {
    SetCatalogueProgramDir(m_program.Path());
    for (int i = 0; i < count; ++i) {
      const wxColour c = PhotoColour(i);
      ASSERT_TRUE(Solid(64, 48, c).SaveFile(m_photos.File(wxString::Format("p%02d.jpg", i)), wxBITMAP_TYPE_JPEG));
    }
    for (int i = 0; i < damaged; ++i)
      ASSERT_TRUE(kivora::test::WriteBytes(m_photos.File(wxString::Format("z%d.jpg", i)), "no picture at all"));
    m_kivora = std::make_unique<MyKivora>();
    ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    ASSERT_GE(m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(m_photos.Path()), false,
                                          nullptr),
              0);
    m_kivora->ApplyFilter();
    for (int steps = 0; m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 10000) << "the idle work does not end";
    ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), static_cast<size_t>(count + damaged));

    m_frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, frameSize);
    m_book = new wxNotebook(m_frame, MyFrameIds::ID_NOTEBOOKTHUMBS);
    m_window = new wxScrolledWindow(m_book, MyFrameIds::ID_SCROLLWINTHUMBS, wxDefaultPosition, wxDefaultSize,
                                    wxVSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxWANTS_CHARS,
                                    "ID_SCROLLWINTHUMBS");
    m_book->AddPage(m_window, "Thumbnails");
    m_view = new MyThumbView(m_kivora.get(), m_window, m_book);
    m_window->PushEventHandler(m_view);
    m_spy = new PaintSpy(m_window);
    m_window->PushEventHandler(m_spy);
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
    // New files are filed under "New"; its mark would cover the pictures.
    for (size_t i = 0; i < m_kivora->m_shownPhotos.GetCount(); ++i)
      m_kivora->UnassignCategory(m_kivora->GetSpecialCategory(SPECIAL_NEW), m_kivora->m_shownPhotos[i]);
    m_view->Relayout(100);
    Paint();
  }

  void TearDown() override
  {
    if (m_frame) {
      for (size_t i = m_book->GetPageCount(); i > 1; --i) {
        delete m_book->GetPage(i - 1)->PopEventHandler(false);
        m_book->DeletePage(i - 1);
      }
      delete m_window->PopEventHandler(false);
      delete m_window->PopEventHandler(false);
      m_frame->Destroy();
      wxWeakRef<wxWindow> ref(m_frame);
      EXPECT_TRUE(PumpUntil([&] { return !ref; }));
    }
    if (m_kivora) {
      EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    }
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  // Events until no paint has come for a while: the size events and
  // repaints that a layout, a scroll or a shown scroll bar bring are over.
  void Settle()
  {
    for (int round = 0; round < 40; ++round) {
      const int before = m_spy->m_paints;
      PumpFor(milliseconds(150));
      if (m_spy->m_paints == before)
        return;
    }
    ADD_FAILURE() << "the grid does not stop repainting";
  }

  // A full repaint, waited for, and the events it brings.
  void Paint()
  {
    Settle();
    const int before = m_spy->m_paints;
    m_window->Refresh(false);
    ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; })) << "no paint came";
    Settle();
  }

  wxImage Buffer() const { return m_view->m_buffer.ConvertToImage(); }

  MyKivoraItem *Shown(int i) const { return m_kivora->m_shownPhotos[static_cast<size_t>(i)]; }

  void SetThumbnail(int i, const wxImage &image)
  {
    delete Shown(i)->m_thumbnail;
    Shown(i)->m_thumbnail = image.IsOk() ? new wxImage(image) : nullptr;
  }

  // The scroll position in pixels.
  int ScrollY() const
  {
    int x = 0, y = 0;
    m_window->CalcUnscrolledPosition(0, 0, &x, &y);
    return y;
  }

  // Cell i's rectangle in client coordinates, from the layout's members.
  wxRect Cell(int i) const
  {
    return wxRect((i % m_view->m_columns) * m_view->m_cellWidth,
                  (i / m_view->m_columns) * m_view->m_cellHeight - ScrollY(), m_view->m_cellWidth,
                  m_view->m_cellHeight);
  }

  // The picture rectangle of cell i (w by h centred in the cell).
  wxRect Picture(int i, int w, int h) const
  {
    const wxRect cell = Cell(i);
    return wxRect(cell.x + (cell.width - w) / 2, cell.y + (cell.height - h) / 2, w, h);
  }

  // One idle event straight to the grid (past the spy); whether it asked
  // for another.
  bool Idle()
  {
    wxIdleEvent event;
    m_view->ProcessEvent(event);
    return event.MoreRequested();
  }

  // Sends a left click (button up) at client point `at` with the modifiers.
  void Click(const wxPoint &at, bool ctrl, bool shift)
  {
    wxMouseEvent event(wxEVT_LEFT_UP);
    event.SetPosition(at);
    event.SetControlDown(ctrl);
    event.SetShiftDown(shift);
    event.SetEventObject(m_window);
    m_view->ProcessEvent(event);
  }

  std::set<int> Selection() const
  {
    std::set<int> selected;
    for (size_t i = 0; i < m_kivora->m_shownPhotos.GetCount(); ++i)
      if (m_kivora->m_selectedPhotos.IndexOfPointer(Shown(static_cast<int>(i))) >= 0)
        selected.insert(static_cast<int>(i));
    return selected;
  }

  void Select(const std::set<int> &photos, int current)
  {
    m_kivora->m_selectedPhotos.Empty();
    for (int i : photos)
      m_kivora->m_selectedPhotos.Add(Shown(i));
    m_kivora->m_currentPhoto = current;
  }

  // The visible queue as shown indices, in the queue's order.
  std::vector<int> VisibleQueue() const
  {
    std::vector<int> indices;
    for (size_t k = 0; k < m_kivora->m_visibleThumbQueue.GetCount(); ++k)
      indices.push_back(m_kivora->m_shownPhotos.IndexOfPointer(m_kivora->m_visibleThumbQueue[k]));
    return indices;
  }

  // What the queue must hold: the shown photos without image from the row
  // at the window's top to the row at its outer bottom edge, largest index
  // first.
  std::vector<int> ExpectedVisibleQueue() const
  {
    const int top = ScrollY();
    const int bottom = top + m_window->GetSize().y;
    const int first = top / m_view->m_cellHeight * m_view->m_columns;
    const int end = std::min(static_cast<int>(m_kivora->m_shownPhotos.GetCount()),
                             (bottom / m_view->m_cellHeight + 1) * m_view->m_columns);
    std::vector<int> indices;
    for (int i = end - 1; i >= first; --i)
      if (!Shown(i)->m_thumbnail)
        indices.push_back(i);
    return indices;
  }

  int PageCount() const { return static_cast<int>(m_book->GetPageCount()); }

  // Gives the grid window the keyboard focus for keys pressed through the X
  // server.  Without a window manager the server gives its key events to
  // the window under the pointer, so the pointer is moved there first (near
  // the top right corner, off the first cells).  False when the focus did
  // not arrive.
  bool FocusForKeys()
  {
    wxUIActionSimulator simulator;
    simulator.MouseMove(m_window->ClientToScreen(wxPoint(m_window->GetClientSize().x - 3, 3)));
    PumpFor(milliseconds(200));
    return TypeInto(m_window, "");
  }

  TempDir m_program;
  TempDir m_photos;
  std::unique_ptr<MyKivora> m_kivora;
  wxFrame *m_frame = nullptr;
  wxNotebook *m_book = nullptr;
  wxScrolledWindow *m_window = nullptr;
  MyThumbView *m_view = nullptr;
  PaintSpy *m_spy = nullptr;
};

} // namespace kivora::test
