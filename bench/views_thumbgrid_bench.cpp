// Views benchmark of the thumbnail grid in a real window (needs a display:
// tests/support/on-display.sh build/bench/views_thumbgrid_bench [rounds]
// [paint|memory] [thumb size]; a thumb size runs the paint at that size alone).
//
// Paint: one full repaint of a 1200 x 900 grid scrolled to the middle, at
// thumbnail sizes 30, 100 and 240, with 1,000, 10,000 and 100,000 shown
// photos whose visible cells have their images in memory (240 x 180, as the
// catalogue makes them); against the floor, the same window's repaint by a
// painter that draws the same cells from pictures scaled beforehand through
// the same kind of back buffer (two floors: the pictures alone, and the
// cells with their frames and captions as the grid draws them; see
// FloorPainter).  Subject and floors alternate within each round.  Goals:
// the 100,000 figure within 1.2x of the 1,000 figure, and the grid within
// 2x of the floor of the same cells.
//
// Memory: the resident size of the process with 100,000 shown photos, after
// every photo has been given a loaded image (240 x 180) in the order the
// idle work loads them, each announced to the catalogue's memory bound as
// the idle step announces it (NoteThumbnailLoaded), with a paint after each
// screenful of loads as the grid does while it works.  Goal: under 600 MB,
// the model included.  The images come from memory, not from thumbnail
// files: the bound and the model are what is measured, not the decoder.
#include <cairo.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/scrolwin.h>
#include <wx/sstream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/views_gui_bench.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "imaging/photoframe.h"
#include "imaging/scaledbitmap.h"
#include "settings/settings.h"
#include "views/thumbview.h"
#include "views/thumbview_cellpainter.h"
#include "views/thumbview_look.h"

namespace {

using namespace kivora::bench;
using kivora::bench::Ratio;

constexpr int kClientWidth = 1200;
constexpr int kClientHeight = 900;
constexpr int kThumbnailEdge = 240;

// A catalogue of `count` shown photos in a folder that does not exist (no
// idle work runs: the window is not sent idle events).
std::unique_ptr<MyKivora> MakeCatalogue(int count)
{
  auto kivora = std::make_unique<MyKivora>();
  for (int p = 0; p < count; ++p)
    kivora->m_photos.Add(new MyKivoraItem("/nonexistent/photos", wxString::Format("p%06d.jpg", p)));
  kivora->ApplyFilter();
  return kivora;
}

// A thumbnail image of the catalogue's size in one of a few colours.
wxImage *MakeThumbnail(int n)
{
  auto *image = new wxImage(kThumbnailEdge, kThumbnailEdge * 3 / 4);
  image->SetRGB(wxRect(image->GetSize()), static_cast<unsigned char>(40 + n * 37 % 200),
                static_cast<unsigned char>(90 + n * 53 % 160), static_cast<unsigned char>(20 + n * 71 % 230));
  return image;
}

// The floors: the same window's repaint by a painter that draws the grid's
// cells from pictures already scaled, through a back buffer of the client
// size, ground first, only the update area copied.  While enabled it takes
// the window's paints from the grid.
//
// Pictures: the cells' pictures alone (no frames, no captions).  Cells:
// what the grid draws of them, its frames and captions too: each cell's
// framed picture made beforehand (the frame's bounds, written by the grid's
// own painter), its captions' texts expanded beforehand and drawn at each
// paint the way the grid draws them (ThumbCellPainter on the buffer's
// context, the grid's font and places, their glyphs kept from one paint to
// the next as the grid keeps them).  The photos here carry no status marks
// and are on no CD, so there is nothing else to draw.
//
// Both write their prepared pixels straight into the back buffer's own
// pixels, row by row, as the grid's painter writes its framed pictures: a
// floor that drew them as bitmaps through the device context would pay for
// cairo's set-up and composite at every cell (a few microseconds each, a
// thousand cells at size 30), which the grid does not, and so would not be
// the cheapest way to draw the same cells from pictures already scaled.
class FloorPainter : public wxEvtHandler {
 public:
  enum class Kind { Pictures, Cells };

  FloorPainter(wxScrolledWindow *window, const MyThumbView *grid) : m_window(window), m_grid(grid)
  {
    Bind(wxEVT_PAINT, &FloorPainter::OnPaint, this);
  }
  // Scales the images of cells [first, end) of `kivora`'s shown list.
  void Prepare(const MyKivora &kivora, long long first, long long end)
  {
    m_first = first;
    m_cells.clear();
    const wxString upLeft = ThumbCaptionTemplate(settings::kThumbViewUpLeft);
    const wxString lowRight = ThumbCaptionTemplate(settings::kThumbViewLowRight);
    for (long long i = first; i < end; ++i) {
      const MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(i)];
      const wxImage *image = photo->m_thumbnail;
      const int w = image->GetWidth() * m_grid->m_thumbSize / kThumbnailEdge;
      const int h = image->GetHeight() * m_grid->m_thumbSize / kThumbnailEdge;
      Cell cell;
      cell.picture = WordsOf(image->Scale(w, h, wxIMAGE_QUALITY_NORMAL));
      cell.pictureSize = wxSize(w, h);
      const int state = ThumbFrameState(kivora, i, photo);
      const wxRect bounds = PhotoFrameOutlinesOf(0, 0, w, h, state).bounds;
      wxBitmap framed(bounds.GetSize(), 24);
      {
        wxMemoryDC dc(framed);
        dc.SetDeviceOrigin(-bounds.x, -bounds.y);
        ThumbCellPainter painter(dc);
        painter.FramedPicture(*image, 0, 0, w, h, state);
      }
      cell.framed = WordsOf(framed.ConvertToImage());
      cell.frameBounds = bounds;
      cell.upper = photo->ExpandCaption(upLeft);
      cell.lower = photo->ExpandCaption(lowRight);
      m_cells.push_back(std::move(cell));
    }
  }
  // The pixels of the floor's back buffer after its last paint.
  wxImage Pixels() const { return m_buffer.ConvertToImage(); }
  bool m_enabled = false;
  Kind m_kind = Kind::Pictures;

 private:
  struct Cell {
    std::vector<uint32_t> picture; // the scaled picture, opaque words 0xffRRGGBB
    wxSize pictureSize;
    std::vector<uint32_t> framed;  // the picture in its frame, the same way
    wxRect frameBounds;            // of the frame, from the picture's corner
    wxString upper, lower;
  };

  static std::vector<uint32_t> WordsOf(const wxImage &image)
  {
    std::vector<uint32_t> words(static_cast<size_t>(image.GetWidth()) * image.GetHeight());
    const unsigned char *rgb = image.GetData();
    for (size_t p = 0; p < words.size(); ++p, rgb += 3)
      words[p] = 0xff000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    return words;
  }

  // Copies `words` (`size`) with its corner at the device pixel `at` into
  // the target's pixels inside `clip`.
  static void Put(const std::vector<uint32_t> &words, wxSize size, wxPoint at, const PixelWords &target,
                  const wxRect &clip)
  {
    const wxRect area = wxRect(at, size).Intersect(clip);
    for (int j = area.y; j < area.y + area.height; ++j)
      std::memcpy(target.data + static_cast<size_t>(j) * target.stride + 4 * static_cast<size_t>(area.x),
                  words.data() + static_cast<size_t>(j - at.y) * size.x + (area.x - at.x),
                  4 * static_cast<size_t>(area.width));
  }

  void OnPaint(wxPaintEvent &event)
  {
    if (!m_enabled) {
      event.Skip();
      return;
    }
    wxPaintDC dc(m_window);
    const wxSize client = m_window->GetClientSize();
    if (!m_buffer.IsOk() || m_buffer.GetSize() != client)
      m_buffer.Create(client);
    const wxRect update = m_window->GetUpdateRegion().GetBox().Intersect(wxRect(client));
    wxMemoryDC memory(m_buffer);
    memory.SetPen(g_greyPen);
    memory.SetBrush(g_greyBrush);
    memory.DrawRectangle(update);
    memory.SetBrush(*wxTRANSPARENT_BRUSH);
    m_window->PrepareDC(memory);
    // The buffer's pixels, as the grid's painter finds them.
    wxGraphicsContext *graphics = memory.GetGraphicsContext();
    cairo_t *cairo = graphics ? static_cast<cairo_t *>(graphics->GetNativeContext()) : nullptr;
    cairo_surface_t *surface = cairo ? cairo_get_target(cairo) : nullptr;
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24 &&
         cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)) {
      std::fprintf(stderr, "the floor found no image of 32-bit pixels behind its buffer\n");
      std::exit(1);
    }
    cairo_surface_flush(surface);
    PixelWords target;
    target.data = cairo_image_surface_get_data(surface);
    target.width = cairo_image_surface_get_width(surface);
    target.height = cairo_image_surface_get_height(surface);
    target.stride = cairo_image_surface_get_stride(surface);
    const wxRect clip = update.Intersect(wxRect(0, 0, target.width, target.height));
    int scrollX = 0, scrollY = 0; // device pixel of the virtual (0, 0)
    m_window->CalcScrolledPosition(0, 0, &scrollX, &scrollY);
    const int cw = m_grid->m_cellWidth, ch = m_grid->m_cellHeight;
    for (size_t k = 0; k < m_cells.size(); ++k) {
      const long long i = m_first + static_cast<long long>(k);
      const int x = static_cast<int>(i % m_grid->m_columns) * cw + scrollX;
      const int y = static_cast<int>(i / m_grid->m_columns) * ch + scrollY;
      const Cell &cell = m_cells[k];
      const int x0 = x + (cw - cell.pictureSize.x) / 2, y0 = y + (ch - cell.pictureSize.y) / 2;
      if (m_kind == Kind::Pictures)
        Put(cell.picture, cell.pictureSize, wxPoint(x0, y0), target, clip);
      else
        Put(cell.framed, cell.frameBounds.GetSize(), wxPoint(x0, y0) + cell.frameBounds.GetPosition(), target,
            clip);
    }
    cairo_surface_mark_dirty_rectangle(surface, clip.x, clip.y, clip.width, clip.height);
    if (m_kind == Kind::Cells && ThumbCellsShowCaptions(ch)) {
      const wxFont font(ThumbGridFontPoints(ch), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                        false, "Tahoma", wxFONTENCODING_DEFAULT);
      memory.SetFont(font);
      ThumbCellPainter painter(memory, ThumbCellPainter::Route::Cheapest, &m_kept);
      for (size_t k = 0; k < m_cells.size(); ++k) {
        const long long i = m_first + static_cast<long long>(k);
        const int x = static_cast<int>(i % m_grid->m_columns) * cw;
        const int y = static_cast<int>(i / m_grid->m_columns) * ch;
        const Cell &cell = m_cells[k];
        const int w = cell.pictureSize.x, h = cell.pictureSize.y;
        const int dx = (cw - w) / 2, dy = (ch - h) / 2;
        const int x0 = x + dx, y0 = y + dy;
        // The grid's places for the captions (landscape and portrait).
        const bool portrait = w < h;
        wxSize extent = painter.TextExtent(cell.upper);
        if (portrait)
          painter.ShadowText(cell.upper, x0 - extent.y - 1, y + ch, *wxBLACK, 90);
        else
          painter.ShadowText(cell.upper, x, y0 - extent.y, *wxBLACK, 0);
        extent = painter.TextExtent(cell.lower);
        if (portrait)
          painter.ShadowText(cell.lower, x + cw - dx, y + extent.x, *wxBLACK, 90);
        else
          painter.ShadowText(cell.lower, x + cw - extent.x, y + ch - dy, *wxBLACK, 0);
      }
      memory.SetFont(wxNullFont);
    }
    memory.SetPen(wxNullPen);
    memory.SetBrush(wxNullBrush);
    memory.SetDeviceOrigin(0, 0);
    dc.Blit(update.x, update.y, update.width, update.height, &memory, update.x, update.y, wxCOPY, false);
    memory.SelectObject(wxNullBitmap);
  }

  wxScrolledWindow *m_window;
  const MyThumbView *m_grid;
  wxBitmap m_buffer;
  long long m_first = 0;
  std::vector<Cell> m_cells;
  ThumbTextCache m_kept; // the captions' glyphs, kept from paint to paint as the grid keeps them
};

// A top-level window whose client area is the grid's scrolled window.
struct GridWindow {
  wxFrame *frame;
  wxScrolledWindow *window;
};

GridWindow MakeWindow()
{
  GridWindow w;
  w.frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0));
  w.window = new wxScrolledWindow(w.frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxVSCROLL | wxBORDER_NONE);
  w.frame->SetClientSize(kClientWidth + 20, kClientHeight);
  w.frame->Show();
  PumpUntil([&] { return w.frame->IsShownOnScreen(); });
  // The grid's width without the vertical scroll bar's.
  const int bar = w.window->GetSize().x - w.window->GetClientSize().x;
  w.frame->SetClientSize(kClientWidth + bar, kClientHeight);
  PumpUntil([&] { return w.window->GetClientSize() == wxSize(kClientWidth, kClientHeight); }, 3);
  Pump();
  return w;
}

// `onlySize` 0: every size; else that size alone (for a profiler).
void PaintBenchmark(int rounds, int onlySize)
{
  const int counts[] = {1000, 10000, 100000};
  std::vector<int> sizes = {30, 100, 240};
  if (onlySize > 0)
    sizes = {onlySize};
  std::printf("Full repaint of a %d x %d grid scrolled to the middle, %d rounds, median (min-max)\n",
              kClientWidth, kClientHeight, rounds);
  std::printf("| thumb size | photos | grid | floor: pictures | grid / pictures | floor: cells | grid / cells |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const int size : sizes) {
    double firstMedian = 0;
    for (const int count : counts) {
      std::unique_ptr<MyKivora> kivora = MakeCatalogue(count);
      GridWindow w = MakeWindow();
      auto *grid = new MyThumbView(kivora.get(), w.window, nullptr);
      w.window->PushEventHandler(grid);
      auto *floor = new FloorPainter(w.window, grid);
      w.window->PushEventHandler(floor);
      auto *spy = new PaintSpy(w.window);
      grid->Relayout(size);
      Pump();
      // The middle of the list.
      int unitX = 0, unitY = 1;
      w.window->GetScrollPixelsPerUnit(&unitX, &unitY);
      const int middleRow = grid->m_rows / 2;
      w.window->Scroll(0, static_cast<int>(static_cast<long long>(middleRow) * grid->m_cellHeight / unitY));
      Pump();
      long long first = 0, end = 0;
      grid->VisibleRange(w.window->GetSize().y, &first, &end);
      for (long long i = first; i < end; ++i)
        kivora->m_shownPhotos[static_cast<size_t>(i)]->m_thumbnail = MakeThumbnail(static_cast<int>(i));
      floor->Prepare(*kivora, first, end);
      // One repaint by the floor of `kind`, timed.
      auto byFloor = [&](FloorPainter::Kind kind) {
        floor->m_kind = kind;
        floor->m_enabled = true;
        const Clock::time_point start = Clock::now();
        if (!RepaintNow(w.window, *spy))
          std::fprintf(stderr, "no paint\n");
        const double ms = MillisecondsSince(start);
        floor->m_enabled = false;
        return ms;
      };
      std::vector<double> ours, pictures, cells;
      for (int warm = 0; warm < 2; ++warm) {
        RepaintNow(w.window, *spy);
        byFloor(FloorPainter::Kind::Pictures);
        byFloor(FloorPainter::Kind::Cells);
      }
      // The cells floor draws what the grid draws: their buffers after a
      // full repaint each, pixel for pixel.
      RepaintNow(w.window, *spy);
      const wxImage gridPixels = grid->m_buffer.ConvertToImage();
      byFloor(FloorPainter::Kind::Cells);
      const wxImage floorPixels = floor->Pixels();
      long long differing = 0;
      if (gridPixels.GetSize() != floorPixels.GetSize()) {
        differing = -1;
      } else {
        const unsigned char *a = gridPixels.GetData(), *b = floorPixels.GetData();
        for (long long p = 0; p < static_cast<long long>(gridPixels.GetWidth()) * gridPixels.GetHeight(); ++p)
          differing += a[3 * p] != b[3 * p] || a[3 * p + 1] != b[3 * p + 1] || a[3 * p + 2] != b[3 * p + 2];
      }
      for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        if (!RepaintNow(w.window, *spy))
          std::fprintf(stderr, "no paint\n");
        ours.push_back(MillisecondsSince(start));
        pictures.push_back(byFloor(FloorPainter::Kind::Pictures));
        cells.push_back(byFloor(FloorPainter::Kind::Cells));
      }
      if (count == counts[0])
        firstMedian = Summarize(ours).median;
      std::printf("| %d | %d | %s | %s | %s | %s | %s |", size, count, FormatSpread(Summarize(ours)).c_str(),
                  FormatSpread(Summarize(pictures)).c_str(),
                  FormatSpread(CompareSamples(ours, pictures, Ratio::OursOverPeer)).c_str(),
                  FormatSpread(Summarize(cells)).c_str(),
                  FormatSpread(CompareSamples(ours, cells, Ratio::OursOverPeer)).c_str());
      if (count != counts[0])
        std::printf(" %.2fx of the %d figure", Summarize(ours).median / firstMedian, counts[0]);
      std::printf("  (%lld cells; the cells floor's pixels differ from the grid's in %lld)\n", end - first,
                  differing);
      std::fflush(stdout);
      spy->Detach();
      w.window->RemoveEventHandler(floor);
      w.window->RemoveEventHandler(grid);
      w.frame->Destroy();
      Pump();
      delete spy;
      delete floor;
      delete grid;
      kivora.reset();
    }
  }
}

void MemoryBenchmark()
{
  constexpr int kCount = 100000;
  const double before = ResidentMegabytes();
  std::unique_ptr<MyKivora> kivora = MakeCatalogue(kCount);
  GridWindow w = MakeWindow();
  auto *grid = new MyThumbView(kivora.get(), w.window, nullptr);
  w.window->PushEventHandler(grid);
  grid->Relayout(100);
  Pump();
  const double model = ResidentMegabytes();
  const int screenful = grid->m_columns * (kClientHeight / grid->m_cellHeight + 1);
  for (int i = 0; i < kCount; ++i) {
    MyKivoraItem *photo = kivora->m_shownPhotos[static_cast<size_t>(i)];
    photo->m_thumbnail = MakeThumbnail(i);
    kivora->NoteThumbnailLoaded(photo);
    if ((i + 1) % screenful == 0) {
      // The grid follows the loads down the list as a user scrolling would.
      int unitX = 0, unitY = 1;
      w.window->GetScrollPixelsPerUnit(&unitX, &unitY);
      w.window->Scroll(0, static_cast<int>(static_cast<long long>(i / grid->m_columns) * grid->m_cellHeight / unitY));
      w.window->Refresh(false);
      w.window->Update();
    }
  }
  Pump();
  const double rest = ResidentMegabytes();
  int loaded = 0;
  for (MyKivoraItem *photo : kivora->m_shownPhotos.Items())
    loaded += photo->m_thumbnail ? 1 : 0;
  std::printf("\nResident memory, %d shown photos: %.0f MB at start, %.0f MB with the model and the window, "
              "%.0f MB after every photo's image was loaded (%d images kept, %.0f MB of them counted by "
              "the catalogue)\n",
              kCount, before, model, rest, loaded,
              static_cast<double>(kivora->CountThumbnailBytes()) / (1024.0 * 1024.0));
  w.window->RemoveEventHandler(grid);
  w.frame->Destroy();
  Pump();
  delete grid;
}

} // namespace

int main(int argc, char **argv)
{
  StartToolkit(argv);
  // Default settings, nothing read or written.
  wxStringInputStream empty(wxString{});
  delete wxConfigBase::Set(new wxFileConfig(empty, wxConvUTF8));
  // The grid's idle handler would start the catalogue's work on the
  // made-up photos: no window asks for idle events.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  std::printf("%s\n", Conditions().c_str());
  const std::string only = argc > 2 ? argv[2] : "";
  const int onlySize = argc > 3 ? std::atoi(argv[3]) : 0;
  if (only.empty() || only == "paint")
    PaintBenchmark(rounds, onlySize);
  if (only.empty() || only == "memory")
    MemoryBenchmark();
  return 0;
}
