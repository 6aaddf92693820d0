#include "export/displayfit.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "export/screenrect.h"

namespace {

// Pixels a panel scrolls per arrow key or wheel notch: about a line of text.
constexpr int kScrollStep = 10;

} // namespace

wxRect WorkAreaOf(const wxWindow *window)
{
  if (wxDisplay::GetCount() == 0)
    return wxRect();
  int index = wxNOT_FOUND;
  for (const wxWindow *shown = window; shown && index == wxNOT_FOUND; shown = shown->GetParent())
    if (shown->IsShownOnScreen())
      index = wxDisplay::GetFromWindow(shown);
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

wxSize FrameOf(const wxWindow *window)
{
  if (!window)
    return wxSize(0, 0);
  const wxSize frame = window->GetSize() - window->GetClientSize();
  return wxSize(std::max(0, frame.x), std::max(0, frame.y));
}

ScrollingPanel::ScrollingPanel(wxWindow *parent, wxWindowID id, const wxString &name)
    : wxScrolled<wxPanel>(parent, id, wxDefaultPosition, wxDefaultSize,
                          wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL, name)
{
}

void ScrollingPanel::StartScrolling()
{
  // The panel keeps its least size (all its controls): the toolkit makes
  // that its scrolled area, whatever room the parent gives the panel.
  if (!IsScrolling())
    SetScrollRate(kScrollStep, kScrollStep);
}

bool ScrollingPanel::IsScrolling() const
{
  int stepX = 0, stepY = 0;
  GetScrollPixelsPerUnit(&stepX, &stepY);
  return stepX != 0 || stepY != 0;
}

bool ScrollingPanel::Layout()
{
  if (IsScrolling() || !GetSizer())
    return wxScrolled<wxPanel>::Layout();
  GetSizer()->SetDimension(wxPoint(0, 0), GetClientSize());
  return true;
}

DisplayFit::DisplayFit(wxTopLevelWindow *window, std::function<void()> cut, Bars bars)
    : m_window(window), m_onCut(std::move(cut)), m_bars(bars)
{
  Fit();
  m_window->Bind(wxEVT_SIZE, &DisplayFit::OnSize, this);
}

DisplayFit::~DisplayFit() { m_window->Unbind(wxEVT_SIZE, &DisplayFit::OnSize, this); }

void DisplayFit::Fit()
{
  const wxRect area = WorkAreaOf(m_window);
  if (area.IsEmpty() || !m_window->GetSizer())
    return;
  // What the controls need, measured once, before anything scrolls.
  if (m_needed == wxDefaultSize)
    m_needed = m_window->GetSizer()->GetMinSize();
  const wxRect now = m_window->GetRect();
  wxSize wanted = m_needed + FrameOf(m_window);
  if (wanted.x <= area.width && wanted.y <= area.height) {
    // The whole dialog fits: only one placed partly off the screen moves.
    if (m_window->IsShown()) {
      const wxRect placed = RectOnArea(now, area);
      if (placed.GetPosition() != now.GetPosition())
        m_window->Move(placed.GetPosition());
    }
    return;
  }
  // A part cut in one direction shows a scroll bar that takes room from the
  // other one.
  if (m_bars == Bars::Added && wanted.y > area.height)
    wanted.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_window);
  if (m_bars == Bars::Added && wanted.x > area.width)
    wanted.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, m_window);
  if (!m_cut) {
    m_cut = true;
    if (m_onCut)
      m_onCut();
  }
  const wxRect fit = RectOnArea(wxRect(now.GetPosition(), wanted), area);
  if (fit == now)
    return;
  m_window->SetMinSize(fit.GetSize());
  if (m_window->IsShown())
    m_window->SetSize(fit);
  else
    m_window->SetSize(fit.GetSize()); // placed by the toolkit when it is shown
  m_window->Layout();
}

void DisplayFit::OnSize(wxSizeEvent &event)
{
  event.Skip();
  // After the toolkit's own handling of this size, which may be one of the
  // window manager's while it frames the dialog.
  if (m_window->IsShown())
    m_window->CallAfter([this] { Fit(); });
}
