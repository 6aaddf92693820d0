// The main window's construction and destruction: the catalogue first, then
// the window tree, the geometry read from the settings, the status bar with
// its sliders, the view handlers pushed onto their windows and the category
// list; at the end the window state written back, the photo pages closed, the
// handlers popped and deleted and the catalogue deleted last.
#include "app/frame.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"
#include "export/screenrect.h"
#include "files/programdir.h"
#include "settings/settings.h"
#include "views/photoinfo.h"
#include "views/photoview.h"
#include "views/thumbview.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

const int MyFrame::s_slideDelays[kDelayCount] = {1,    1000, 2000, 3000,  4000,  5000,  6000,
                                                 7000, 8000, 9000, 10000, 12000, 15000, 20000};
const int MyFrame::s_thumbSizes[kThumbCount] = {30,  40,  50,  60,  70,  80,  90,  100,
                                                110, 120, 140, 160, 180, 200, 220, 240};

namespace {

// Keeps wxNewId (used by the toolkit and other windows) from ever handing out
// one of the main window's identifiers.
const bool s_idsReserved = (wxRegisterId(static_cast<wxWindowID>(MyFrame::ID_LAST)), true);

// The process-wide configuration, or an empty one kept for the program's life
// when none is installed (tests that build a frame without the application).
wxConfigBase &Config()
{
  wxConfigBase *config = wxConfigBase::Get(false);
  if (config)
    return *config;
  static wxFileConfig empty(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString,
                            wxCONFIG_USE_RELATIVE_PATH);
  return empty;
}

// A stored slider index outside its table gives the key's default.
long IndexInRange(long index, int count, long def)
{
  return index >= 0 && index < count ? index : def;
}

// A stored width or height: below 0 (no size the window had; -1 is the
// toolkit's own choice) the toolkit keeps the size it has, and below the
// window's minimum it is raised to the minimum.  Given as stored, a size of
// a few pixels (written by hand) made the window that small until its size
// hints were set, and GTK complained of every control squeezed into it.
long StoredLength(long stored, int least)
{
  if (stored < 0)
    return -1;
  return std::max(stored, static_cast<long>(least));
}

// The window's stored place and size as the displays at hand can show them.
// A size larger than the display's work area (stored on a larger screen,
// or written by hand: past 32767 pixels GTK cannot make the window at all
// and draws it black) is cut down to that area, a place from which no part
// of the window would be on any display (a screen that is no longer there)
// is left to the system (-1), and one from which part of it would be off
// the work area is moved onto it.  The rest is as stored: -1 is the
// system's choice.
wxRect StoredFrameRect(const wxConfigBase &config)
{
  wxRect rect(settings::Read(config, settings::kFrameX), settings::Read(config, settings::kFrameY),
              StoredLength(settings::Read(config, settings::kFrameWidth), MyFrame::kLeastWidth),
              StoredLength(settings::Read(config, settings::kFrameHeight), MyFrame::kLeastHeight));
  // Where the system places the window, for a position left to it.
  const wxPoint place(rect.x == -1 ? 0 : rect.x, rect.y == -1 ? 0 : rect.y);
  const wxRect probe(place, wxSize(std::max(1, rect.width), std::max(1, rect.height)));
  int shownOn = wxNOT_FOUND;
  for (unsigned i = 0; i < wxDisplay::GetCount() && shownOn == wxNOT_FOUND; ++i)
    if (wxDisplay(i).GetGeometry().Intersects(probe))
      shownOn = static_cast<int>(i);
  if (shownOn == wxNOT_FOUND)
    rect.x = rect.y = -1;
  const wxRect area = wxDisplay(shownOn == wxNOT_FOUND ? 0u : static_cast<unsigned>(shownOn)).GetClientArea();
  if (area.width > 0 && rect.width > area.width)
    rect.width = area.width;
  if (area.height > 0 && rect.height > area.height)
    rect.height = area.height;
  // A place from which the window sticks out of the work area (stored on a
  // larger screen: only a corner of the window, or none of its title bar,
  // was left on this one) is moved the least that brings all of it on.
  if (rect.x != -1 && rect.y != -1 && rect.width > 0 && rect.height > 0)
    rect = RectOnArea(rect, area);
  return rect;
}

void SetButtonIcon(wxBitmapButton *button, const char *name, int size)
{
  if (!button)
    return;
  wxImage image = LoadIconResource(name, size);
  if (image.IsOk())
    button->SetBitmap(wxBitmap(image));
}

} // namespace

wxString MyFrame::FormatDelay(int ms)
{
  return wxString::Format(_("%d.%1ds"), ms / 1000, (ms / 100) % 10);
}

wxString MyFrame::FormatThumbSize(int size)
{
  return wxString::Format(_("%dx%d"), size, size);
}

wxString MyFrame::CategoryFilePath()
{
  return wxFileName(CatalogueProgramDir(), "kivora.ini").GetFullPath();
}

MyFrame::MyFrame(wxWindow *parent, wxWindowID)
{
  (void)s_idsReserved;
  m_statusBar = nullptr;
  m_kivora = new MyKivora();

  Create(parent, wxID_ANY, _("Kivora"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
         "wxID_ANY");
  SetClientSize(wxSize(800, 600));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // Every paint of a view below the frame has the toolkit draw the frame
  // beneath it, and the frame's erase asks the frame for its font; a
  // top-level window without one of its own looks it up in the theme at
  // every call (a third of a millisecond here, at every frame the grid
  // paints while its thumbnails come).  The font it has anyway, kept as its
  // own (not given on to the children, which keep theirs).
  SetOwnFont(GetFont());

  BuildTree();
  Bind(wxEVT_BUTTON, &MyFrame::OnFileButton, this, ID_BITMAPBUTTONFILE);

  wxConfigBase &config = Config();
  const long state = settings::Read(config, settings::kFrameShowState);
  SetSize(StoredFrameRect(config));
  if (state > 0)
    Maximize(true);

  const long delayIndex = IndexInRange(settings::Read(config, settings::kFrameSliderDelay),
                                       kDelayCount, settings::kFrameSliderDelay.def);
  const long thumbIndex = IndexInRange(settings::Read(config, settings::kFrameSliderThumb),
                                       kThumbCount, settings::kFrameSliderThumb.def);
  BuildStatusBar(delayIndex, thumbIndex);

  m_thumbView = new MyThumbView(m_kivora, ScrollWinThumbs, NotebookThumbs);
  ScrollWinThumbs->PushEventHandler(m_thumbView);
  m_thumbView->m_thumbSize = s_thumbSizes[thumbIndex];

  NotebookCat->SetWindowStyleFlag(wxNB_BOTTOM | wxCLIP_CHILDREN);
  m_treeCat = new MyTreeCat(m_kivora, PanelTreeCat);
  PanelTreeCat->PushEventHandler(m_treeCat);

  SetButtonIcon(BitmapButtonFile, "down", 9);
  SetButtonIcon(BitmapButtonAssign, "assign", 16);
  SetButtonIcon(BitmapButtonUnassign, "unassign", 16);
  for (long id : {ID_BITMAPBUTTONADDCAT, ID_BITMAPBUTTONADDFILTER, ID_BITMAPBUTTONADDEXCLUDE})
    SetButtonIcon(FindControl<wxBitmapButton>(this, id), "add", 16);
  for (long id :
       {ID_BITMAPBUTTONREMOVECAT, ID_BITMAPBUTTONREMOVEFILTER, ID_BITMAPBUTTONREMOVEEXCLUDE})
    SetButtonIcon(FindControl<wxBitmapButton>(this, id), "remove", 16);
  // The buttons' rows have their height only with the icons.
  KeepInformationPagesDrawable();

  TreeCtrlCat->AddRoot("Root");
  LoadCategoryList();

  NotebookInfo->SetWindowStyleFlag(wxNB_BOTTOM | wxCLIP_CHILDREN);
  m_photoInfo = new MyPhotoInfo(m_kivora, NotebookInfo);
  NotebookInfo->PushEventHandler(m_photoInfo);
  NotebookInfo->SetSelection(0);

  SetStatusBar(m_statusBar);
  SetSizeHints(kLeastWidth, kLeastHeight);

  wxAcceleratorEntry entries[1];
  entries[0].Set(wxACCEL_ALT, WXK_RETURN, ID_FULLSCREEN);
  SetAcceleratorTable(wxAcceleratorTable(1, entries));

  wxImage icon = LoadIconResource("A");
  if (icon.IsOk()) {
    wxIcon frameIcon;
    frameIcon.CopyFromBitmap(wxBitmap(icon));
    SetIcon(frameIcon);
  }
  DragAcceptFiles(true);

  SplitterWindow2->SetSashGravity(0.25);
  SplitterWindow1->SetSashGravity(0.75);
  // Given now, and again at every size the frame gets until its size is
  // final (frame_geometry.cpp).
  m_wantedSashVert = settings::ReadSash(config, settings::kFrameSashVert, state);
  m_wantedSashHorz = settings::ReadSash(config, settings::kFrameSashHorz, state);
  m_sashesPending = true;
  m_sizeSteady.SetOwner(this);
  Bind(wxEVT_TIMER, &MyFrame::OnSizeSteady, this, m_sizeSteady.GetId());
  Bind(wxEVT_SHOW, [this](wxShowEvent &event) {
    if (event.IsShown() && m_sashesPending)
      m_sizeSteady.StartOnce(kSteadySizeMs);
    event.Skip();
  });
  // The positions of the maximised and full-screen states fit only their
  // size: the frame shows its normal size first, with the splitters' first
  // positions, and gets them once it is maximised.
  m_wantsMaximised = state > 0;
  m_normalSize = GetSize();
  m_normalSize.IncTo(GetMinSize());
  ApplyWantedSashes();

  SetViewEventModes();
}

void MyFrame::LoadCategoryList()
{
  // The catalogue reports by results; a toolkit warning while reading would
  // otherwise become a message box at the next idle time.
  wxLogNull quiet;
  const wxString dir = CatalogueProgramDir();
  const wxString own = wxFileName(dir, "kivora.ini").GetFullPath();
  const wxString def = wxFileName(dir, "kivoradef.ini").GetFullPath();
  if (wxFileName::FileExists(own)) {
    // A file that is there but cannot be read stays as it is: no save of
    // this run replaces it (the catalogue refuses), and the user is told
    // once, when the window is up.
    if (m_kivora->LoadCategories(own) < 0 && m_kivora->m_unreadCategoryFile == own)
      CallAfter(&MyFrame::ReportUnreadCategoryFile);
  } else {
    if (wxFileName::FileExists(def))
      m_kivora->LoadCategories(def);
    const wxString keys[] = {
        "dirs||" + _("Locations"),  "cds||" + _("Locations") + "/" + _("CDs"),
        "*||" + _("Favourites"),    "photo||" + _("Albums"),
        "photo||" + _("Films"),     "*||" + _("Places"),
        "*||" + _("People"),
    };
    for (const wxString &key : keys)
      m_kivora->FindOrAddCategory(key, false, nullptr);
  }
  m_kivora->m_filterModified = false;
  m_kivora->m_dataModified = false;
}

void MyFrame::ReportUnreadCategoryFile()
{
  wxMessageBox(wxString::Format(_("Cannot read the category file \"%s\".\nIt is left as it is, and the "
                                  "category tree cannot be saved in this session."),
                                m_kivora->m_unreadCategoryFile),
               _("Error"), wxOK | wxICON_ERROR, this);
}

void MyFrame::ClosePage(size_t i)
{
  wxWindow *page = NotebookThumbs->GetPage(i);
  if (!page)
    return;
  wxEvtHandler *handler = page->GetEventHandler() != page ? page->PopEventHandler(false) : nullptr;
  delete handler;
  NotebookThumbs->DeletePage(i);
}

MyFrame::~MyFrame()
{
  wxConfigBase &config = Config();
  const long state = IsFullScreen() ? 2 : IsMaximized() ? 1 : 0;
  settings::Write(config, settings::kFrameShowState, state);
  if (state == 0) {
    const wxPoint pos = GetPosition();
    const wxSize size = GetSize();
    settings::Write(config, settings::kFrameX, pos.x);
    settings::Write(config, settings::kFrameY, pos.y);
    settings::Write(config, settings::kFrameWidth, size.GetWidth());
    settings::Write(config, settings::kFrameHeight, size.GetHeight());
  }
  // A window closed before its size was final keeps the positions it was
  // given: what the splitters show then is a passing size's.
  settings::WriteSash(config, settings::kFrameSashVert, state,
                      m_sashesPending ? m_wantedSashVert : SplitterWindow2->GetSashPosition());
  settings::WriteSash(config, settings::kFrameSashHorz, state,
                      m_sashesPending ? m_wantedSashHorz : SplitterWindow1->GetSashPosition());
  settings::Write(config, settings::kFrameSliderDelay, m_sliderDelay->GetValue());
  settings::Write(config, settings::kFrameSliderThumb, m_sliderThumb->GetValue());

  for (size_t i = NotebookThumbs->GetPageCount(); i > 1; --i)
    ClosePage(i - 1);
  if (m_photoInfo) {
    NotebookInfo->PopEventHandler(false);
    delete m_photoInfo;
    m_photoInfo = nullptr;
  }
  if (m_treeCat) {
    PanelTreeCat->PopEventHandler(false);
    delete m_treeCat;
    m_treeCat = nullptr;
  }
  if (m_thumbView) {
    ScrollWinThumbs->PopEventHandler(false);
    delete m_thumbView;
    m_thumbView = nullptr;
  }
  delete m_kivora;
  m_kivora = nullptr;
}
