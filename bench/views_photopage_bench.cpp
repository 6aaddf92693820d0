// Views benchmark of the photo page in a real window (needs a display:
// tests/support/on-display.sh build/bench/views_photopage_bench [rounds]
// [folder]).  The pictures are the large ones of the shared test photos
// (../shared/testdata/photos/large, or the folder given), copied into a
// temporary folder with one more made from the largest at 4000 x 3000
// (12 megapixels) by ImageMagick; the catalogue works on the copies.  The
// page is 1200 x 900 pixels.  Subject and peer alternate within each round.
//
// Open: a new page added to the notebook and ShowPhoto of a picture, as the
// grid opens one (no idle event in between, so nothing is preloaded), until
// the end of its first paint (the events dispatched one at a time, so that
// the page's idle preloading after the paint is not timed with it), against djpeg decoding the same file whole in the same
// run (goal within 1.2x; the page decodes at the reduction its fitted size
// allows).
// Paging: the key's command (next photo) with the neighbour already in the
// page's cache until the new picture is painted, against one wxBitmap
// conversion and draw of the same decoded image (goal within 1.5x).
// Zoom: one wheel step on the 12-megapixel picture, decoded whole, between
// divisors 2 and 3 around the middle, until the repaint, against cutting
// and scaling the visible part alone with wxImage::Scale (goal within
// 1.3x).
#include <spawn.h>
#include <sys/wait.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sstream.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/views_gui_bench.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/programdir.h"
#include "views/photoview.h"

extern char **environ;

namespace {

using namespace kivora::bench;
using kivora::bench::Ratio;

constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 900;

// Runs a command line through the shell; true on exit status 0.
bool Run(const std::string &command) { return std::system(command.c_str()) == 0; }

// djpeg decoding `path` whole to nothing, as its own process; milliseconds.
double TimeDjpeg(const std::string &path)
{
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const char *argv[] = {"djpeg", "-outfile", "/dev/null", path.c_str(), nullptr};
  if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return MillisecondsSince(start);
}

// The page window, its notebook and frame.
struct PageWindow {
  wxFrame *frame = nullptr;
  wxNotebook *book = nullptr;
};

PageWindow MakeBook()
{
  PageWindow w;
  w.frame = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(0, 0));
  w.book = new wxNotebook(w.frame, wxID_ANY);
  w.book->AddPage(new wxPanel(w.book), "Thumbnails");
  w.frame->SetClientSize(kPageWidth + 20, kPageHeight + 60);
  w.frame->Show();
  PumpUntil([&] { return w.frame->IsShownOnScreen(); });
  Pump();
  return w;
}

struct Page {
  wxWindow *window = nullptr;
  MyPhotoView *view = nullptr;
  PaintSpy *spy = nullptr;
};

// A new page as the grid opens one, laid out before it shows anything.
Page OpenPage(PageWindow &w, MyKivora *kivora)
{
  Page page;
  page.window = new wxWindow(w.book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
  page.view = new MyPhotoView(kivora, page.window);
  page.window->PushEventHandler(page.view);
  page.spy = new PaintSpy(page.window);
  w.book->AddPage(page.window, "page", true);
  PumpUntil([&] { return page.window->GetClientSize().x > 600; }, 3);
  Pump();
  return page;
}

void ClosePage(PageWindow &w, Page &page)
{
  page.spy->Detach();
  delete page.spy;
  delete page.window->PopEventHandler(false);
  for (size_t i = 0; i < w.book->GetPageCount(); ++i)
    if (w.book->GetPage(i) == page.window)
      w.book->DeletePage(i);
  Pump();
}

// Opens a page as the grid does (MyThumbView::OpenPhotoPage: added with the
// photo's file name as its text, selected and shown at once, then
// refreshed, with no idle event in between, which would preload the photo
// first) on shown photo n (-1: the end position, its tab "<end>") and closes
// it again; milliseconds from the page's addition to the end of its first
// paint.
double TimeOpen(PageWindow &w, MyKivora *kivora, int n, wxSize *full, int *reduction)
{
  Page page;
  page.window = new wxWindow(w.book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
  page.view = new MyPhotoView(kivora, page.window);
  page.window->PushEventHandler(page.view);
  page.spy = new PaintSpy(page.window);
  const wxString text = n >= 0 ? kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name : wxString("<end>");
  const Clock::time_point start = Clock::now();
  w.book->AddPage(page.window, text, true);
  page.view->ShowPhoto(n);
  page.window->Refresh(false);
  DispatchUntil([&] { return page.spy->Paints() > 0; }, 10);
  const double elapsed = MillisecondsSince(start);
  if (full)
    *full = page.view->PictureSize();
  if (reduction)
    *reduction = page.view->PictureReduction();
  ClosePage(w, page);
  return elapsed;
}

// Idle events to the page until its preloading is done.
void Preload(const Page &page)
{
  for (int i = 0; i < 10; ++i) {
    wxIdleEvent event;
    page.window->GetEventHandler()->ProcessEvent(event);
    if (!event.MoreRequested())
      return;
  }
}

// The peer of paging: one bitmap conversion of `image` and its draw through
// a back buffer onto `window`, in the window's paint.
class BitmapPainter : public wxEvtHandler {
 public:
  explicit BitmapPainter(wxWindow *window) : m_window(window) { Bind(wxEVT_PAINT, &BitmapPainter::OnPaint, this); }
  const wxImage *m_image = nullptr;

 private:
  void OnPaint(wxPaintEvent &event)
  {
    if (!m_image) {
      event.Skip();
      return;
    }
    wxPaintDC dc(m_window);
    const wxSize client = m_window->GetClientSize();
    if (!m_buffer.IsOk() || m_buffer.GetSize() != client)
      m_buffer.Create(client);
    wxMemoryDC memory(m_buffer);
    memory.SetPen(wxPen(wxColour(211, 211, 211)));
    memory.SetBrush(wxBrush(wxColour(211, 211, 211)));
    memory.DrawRectangle(wxRect(client));
    const wxBitmap bitmap(*m_image);
    memory.DrawBitmap(bitmap, 0, 0, false);
    dc.Blit(0, 0, client.x, client.y, &memory, 0, 0);
    memory.SelectObject(wxNullBitmap);
  }
  wxWindow *m_window;
  wxBitmap m_buffer;
};

} // namespace

int main(int argc, char **argv)
{
  StartToolkit(argv);
  wxStringInputStream empty(wxString{});
  delete wxConfigBase::Set(new wxFileConfig(empty, wxConvUTF8));
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  std::printf("%s\n", Conditions().c_str());
  const wxString source = argc > 2 ? wxString(argv[2]) : wxString(KIVORA_SOURCE_DIR "/../shared/testdata/photos/large");

  // The pictures, copied, and a 12-megapixel one made from the largest.
  char folderName[] = "/tmp/kivora-photopage-bench-XXXXXX";
  if (!mkdtemp(folderName))
    return 1;
  const std::string folder = folderName;
  char programName[] = "/tmp/kivora-photopage-program-XXXXXX";
  if (!mkdtemp(programName))
    return 1;
  SetCatalogueProgramDir(programName);
  wxArrayString files;
  wxDir::GetAllFiles(source, &files, "*.jpg", wxDIR_FILES);
  files.Sort();
  if (files.empty()) {
    std::fprintf(stderr, "no pictures in %s\n", static_cast<const char *>(source.utf8_str()));
    return 1;
  }
  std::string largest;
  long largestSize = 0;
  for (const wxString &file : files) {
    const std::string from(file.utf8_str());
    Run("cp '" + from + "' '" + folder + "/'");
    const long size = static_cast<long>(wxFileName::GetSize(file).GetValue());
    if (size > largestSize) {
      largestSize = size;
      largest = from;
    }
  }
  const std::string twelve = folder + "/zz-12mp.jpg";
  if (!Run("convert '" + largest + "' -resize '4000x3000!' -quality 92 '" + twelve + "'"))
    std::fprintf(stderr, "no 12-megapixel picture (ImageMagick's convert)\n");

  auto kivora = std::make_unique<MyKivora>();
  kivora->FindOrAddCategory("dirs||Locations", false, nullptr);
  kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(wxString::FromUTF8(folder.c_str())), false,
                            nullptr);
  kivora->ApplyFilter();
  for (int steps = 0; kivora->DoIdleWork() != IDLE_NOTHING_LEFT && steps < 100000; ++steps) {
  }
  const int count = static_cast<int>(kivora->m_shownPhotos.GetCount());
  std::printf("%d pictures in %s, page %d x %d, %d rounds, median (min-max)\n", count, folder.c_str(), kPageWidth,
              kPageHeight, rounds);

  PageWindow w = MakeBook();

  // Open: each picture on a new page against djpeg; beside it the same
  // page opened on the end position (no picture: the notebook's new page,
  // its layout, back buffer and grey first paint), which the picture's
  // figure includes.
  std::printf("\n| picture | size | page open to first paint | djpeg whole | page / djpeg | empty page | "
              "(page - empty) / djpeg |\n|---|---|---|---|---|---|---|\n");
  for (int n = 0; n < count; ++n) {
    const MyKivoraItem *photo = kivora->m_shownPhotos[static_cast<size_t>(n)];
    const std::string path(photo->GetFilePath().utf8_str());
    std::vector<double> ours, peer, empty, beyond;
    wxSize full;
    int reduction = 1;
    for (int round = 0; round < rounds; ++round) {
      const double page = TimeOpen(w, kivora.get(), n, &full, &reduction);
      ours.push_back(page);
      peer.push_back(TimeDjpeg(path));
      empty.push_back(TimeOpen(w, kivora.get(), -1, nullptr, nullptr));
      beyond.push_back(page - empty.back());
    }
    std::printf("| %s | %dx%d (1/%d) | %s | %s | %s | %s | %s |\n", static_cast<const char *>(photo->m_name.utf8_str()),
                full.x, full.y, reduction, FormatSpread(Summarize(ours)).c_str(),
                FormatSpread(Summarize(peer)).c_str(),
                FormatSpread(CompareSamples(ours, peer, Ratio::OursOverPeer)).c_str(),
                FormatSpread(Summarize(empty)).c_str(),
                FormatSpread(CompareSamples(beyond, peer, Ratio::OursOverPeer)).c_str());
    std::fflush(stdout);
  }

  // Paging: next photo with a warm cache, against converting and drawing
  // the decoded image the page then shows.
  {
    Page page = OpenPage(w, kivora.get());
    auto *painter = new BitmapPainter(page.window);
    page.window->PushEventHandler(painter);
    PaintSpy *spy = new PaintSpy(page.window);
    page.view->ShowPhoto(0);
    page.view->SetZoom(-1, -1, -1);
    RepaintNow(page.window, *spy);
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds * 2; ++round) {
      Preload(page);
      const int target = page.view->GetNextIndex() >= 0 ? page.view->GetNextIndex() : 0;
      wxCommandEvent command(wxEVT_MENU, target == 0 ? MyPhotoView::ID_HOME : MyPhotoView::ID_NEXT);
      const int before = spy->Paints();
      Clock::time_point start = Clock::now();
      page.window->GetEventHandler()->ProcessEvent(command);
      page.window->Update();
      if (spy->Paints() == before)
        PumpUntil([&] { return spy->Paints() > before; }, 10);
      ours.push_back(MillisecondsSince(start));
      // The peer draws the image the page holds now.
      painter->m_image = page.view->m_image;
      start = Clock::now();
      RepaintNow(page.window, *spy);
      peer.push_back(MillisecondsSince(start));
      painter->m_image = nullptr;
    }
    std::printf("\nPaging with the neighbour cached: %s; bitmap conversion and draw of the decoded image: %s; "
                "page / peer %s\n",
                FormatSpread(Summarize(ours)).c_str(), FormatSpread(Summarize(peer)).c_str(), FormatSpread(CompareSamples(ours, peer, Ratio::OursOverPeer)).c_str());
    std::fflush(stdout);

    // Zoom: the 12-megapixel picture decoded whole (zoom 1 first), then
    // wheel steps between divisors 2 and 3 at the page's middle.
    const int last = count - 1;
    page.view->ShowPhoto(last);
    page.view->SetZoom(1, -1, -1);
    RepaintNow(page.window, *spy);
    page.view->SetZoom(3, -1, -1);
    RepaintNow(page.window, *spy);
    const wxPoint middle(page.window->GetClientSize().x / 2, page.window->GetClientSize().y / 2);
    std::vector<double> zoomOurs, zoomPeer;
    for (int round = 0; round < rounds * 2; ++round) {
      const bool in = round % 2 == 0;
      wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
      wheel.m_wheelRotation = in ? 120 : -120;
      wheel.m_wheelDelta = 120;
      wheel.m_x = middle.x;
      wheel.m_y = middle.y;
      wheel.SetEventObject(page.window);
      const int before = spy->Paints();
      Clock::time_point start = Clock::now();
      page.window->GetEventHandler()->ProcessEvent(wheel);
      page.window->Update();
      if (spy->Paints() == before)
        PumpUntil([&] { return spy->Paints() > before; }, 10);
      zoomOurs.push_back(MillisecondsSince(start));
      // The peer: the visible part of the picture at this divisor, cut and
      // scaled to the screen.
      const int z = page.view->m_zoom;
      const wxSize client = page.window->GetClientSize();
      const wxImage &image = *page.view->m_image;
      const int pw = std::min(image.GetWidth(), client.x * z), ph = std::min(image.GetHeight(), client.y * z);
      const wxRect part((image.GetWidth() - pw) / 2, (image.GetHeight() - ph) / 2, pw, ph);
      start = Clock::now();
      const wxImage scaled = image.GetSubImage(part).Scale(pw / z, ph / z, wxIMAGE_QUALITY_NORMAL);
      zoomPeer.push_back(MillisecondsSince(start));
      if (!scaled.IsOk())
        std::fprintf(stderr, "no scaled part\n");
    }
    std::printf("Zoom step by the wheel on %s (divisors 2 and 3, whole picture decoded, reduction 1/%d): %s; "
                "cut and scale of the visible part: %s; page / peer %s\n",
                static_cast<const char *>(kivora->m_shownPhotos[static_cast<size_t>(last)]->m_name.utf8_str()),
                page.view->PictureReduction(), FormatSpread(Summarize(zoomOurs)).c_str(), FormatSpread(Summarize(zoomPeer)).c_str(),
                FormatSpread(CompareSamples(zoomOurs, zoomPeer, Ratio::OursOverPeer)).c_str());
    spy->Detach();
    delete spy;
    page.window->RemoveEventHandler(painter);
    delete painter;
    ClosePage(w, page);
  }
  w.frame->Destroy();
  Pump();
  kivora.reset();
  Run("rm -rf '" + folder + "' '" + std::string(programName) + "'");
  return 0;
}
