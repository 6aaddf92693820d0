// The main window's geometry after construction: the status bar with its
// fields measured for their texts and its two sliders placed when the status
// bar itself has been sized, and the sash positions read from the settings,
// given to the splitters again until the frame has its final size.
//
// Why not at construction or in the frame's size handler: under a window
// manager the frame gets a series of sizes after it is shown (its requested
// size, a few pixels while the manager frames it, its minimum size, then the
// requested or maximised size again), and the status bar is sized only after
// each of the frame's size events.  Fields measured from the frame's size
// event are those of the status bar's previous width, and every intermediate
// frame size moves the sashes by their gravity (or clamps them at a few
// pixels), so the restored positions drifted at every start.
#include "app/frame.h"

#include <algorithm>

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>

#include "app/statusfields.h"
#include "app/toolkitfit.h"
#include "catalogue/kivora.h"
#include "settings/settings.h"

namespace {

// The status bar (wxWidgets' own, on GTK) draws a field's text this many
// pixels from either edge of the field, and leaves out the size grip, as wide
// as the bar is high less 2, from the last field.  A few pixels more keep a
// text whole whatever the theme's rounding.
constexpr int kFieldTextMargin = 2;
constexpr int kFieldSpare = 6;
// The label of fields 1 and 3 keeps at least this many pixels, and the slider
// at least this width, as the fields were laid out at first.
constexpr int kLeastLabelRoom = 120;
constexpr int kLeastSliderWidth = 128;
constexpr int kLeastSliderField = 250;

// The sash position for `wanted` (as read from the settings) in `splitter`,
// whose first pane needs at least `leastFirst` pixels and its second at
// least `leastSecond`.  A stored position that leaves either pane less (one
// stored at a larger screen's size, one written by hand, 0 or a negative
// one, which the toolkit would take for the middle or count from the other
// edge) gives the key's default `def` instead, fitted into the splitter:
// taken as stored, a position past the splitter's size left the second pane
// no pixel at all (the thumbnail grid or the information pane was gone from
// the window, and stayed gone, since the close wrote the position back).  A
// splitter without room for both (not laid out yet, or a passing size of the
// framing) gets the position as it is when it lies inside the splitter,
// else the smaller of it and the default (0 or below: the default), which
// the toolkit fits as well as it can.
int UsableSash(const wxSplitterWindow *splitter, long wanted, long def, int leastFirst, int leastSecond)
{
  const wxSize client = splitter->GetClientSize();
  const long room = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? client.GetWidth() : client.GetHeight();
  const long least = std::max(1, leastFirst);
  const long most = room - splitter->GetSashSize() - std::max(0, leastSecond);
  if (most < least)
    return static_cast<int>(wanted <= 0 ? def : wanted < room ? wanted : std::min(wanted, def));
  const long position = wanted >= least && wanted <= most ? wanted : def;
  return static_cast<int>(std::clamp(position, least, most));
}

// The widest of `texts` in the status bar's font.
int WidestText(wxWindow *bar, const wxArrayString &texts)
{
  int widest = 0;
  for (const wxString &text : texts)
    widest = std::max(widest, bar->GetTextExtent(text).GetWidth());
  return widest;
}

} // namespace

void MyFrame::BuildStatusBar(long delayIndex, long thumbIndex)
{
  m_statusBar = new wxStatusBar(this, wxID_ANY, wxSTB_DEFAULT_STYLE, "statusBar");
  const int widths[5] = {-1, 250, 40, 250, 90};
  m_statusBar->SetFieldsCount(5, widths);

  m_sliderDelay = new wxSlider(m_statusBar, ID_SLIDERDELAY, delayIndex, 0, kDelayCount - 1,
                               wxPoint(0, 0), wxSize(155, -1), wxSL_AUTOTICKS, wxDefaultValidator,
                               "slider");
  // A tick interval of 0 never ends its drawing loop on wxGTK: at least 1.
  m_sliderDelay->SetTickFreq(std::max(1L, delayIndex));
  m_sliderDelay->SetLineSize(1);
  m_sliderDelay->SetPageSize(1);
  m_sliderDelay->SetToolTip(_("Slide show delay"));
  m_statusBar->SetStatusText(_("Slide delay:"), 1);
  const int delay = s_slideDelays[delayIndex];
  m_statusBar->SetStatusText(FormatDelay(delay), 2);
  m_kivora->m_slideDelay = delay;

  m_sliderThumb = new wxSlider(m_statusBar, ID_SLIDERTHUMB, thumbIndex, 0, kThumbCount - 1,
                               wxPoint(0, 0), wxSize(155, -1), wxSL_AUTOTICKS, wxDefaultValidator,
                               "slider");
  m_sliderThumb->SetTickFreq(std::max(1L, thumbIndex));
  m_sliderThumb->SetLineSize(1);
  m_sliderThumb->SetPageSize(1);
  m_sliderThumb->SetToolTip(_("Thumbnail size"));
  m_statusBar->SetStatusText(_("Thumbnail size:"), 3);
  m_statusBar->SetStatusText(FormatThumbSize(s_thumbSizes[thumbIndex]), 4);

  // The fields must be as tall as the sliders, or wxGTK leaves them undrawn.
  const int sliderHeight =
      std::max(m_sliderDelay->GetBestSize().GetHeight(), m_sliderThumb->GetBestSize().GetHeight());
  m_statusBar->SetMinHeight(sliderHeight + 4);

  // Each field is as wide as its widest text needs (in the interface
  // language and the theme's font), never narrower than laid out at first.
  wxArrayString delays, sizes;
  for (int ms : s_slideDelays)
    delays.Add(FormatDelay(ms));
  for (int size : s_thumbSizes)
    sizes.Add(FormatThumbSize(size));
  wxArrayString labels;
  labels.Add(m_statusBar->GetStatusText(1));
  labels.Add(m_statusBar->GetStatusText(3));
  const int padding = 2 * kFieldTextMargin + kFieldSpare;
  m_labelRoom = std::max(kLeastLabelRoom, WidestText(m_statusBar, labels) + padding);
  m_delayTextRoom = WidestText(m_statusBar, delays) + padding;
  m_sizeTextRoom = WidestText(m_statusBar, sizes) + padding;
  SetFieldWidths(std::max(m_statusBar->GetMinHeight(), m_statusBar->GetBestSize().GetHeight()));
  m_statusBar->Bind(wxEVT_SIZE, &MyFrame::OnStatusBarSize, this);
}

void MyFrame::SetFieldWidths(int barHeight)
{
  // The size grip takes the bar's height less 2 from the last field.
  const int grip = std::max(0, barHeight - 2);
  const std::array<int, 5> wanted = {
      -1,
      std::max(kLeastSliderField, m_labelRoom + 2 + kLeastSliderWidth),
      std::max(40, m_delayTextRoom),
      std::max(kLeastSliderField, m_labelRoom + 2 + kLeastSliderWidth),
      std::max(90, m_sizeTextRoom + grip),
  };
  // On a bar narrower than those (a small screen) the slider fields give
  // way first; every field keeps at least its two borders, so that none is
  // drawn at a negative width.  The bar lays its fields out in its width
  // less the size grip when it shows one (not when the window is
  // maximised); the grip's width is left out here in either case.
  const int border = m_statusBar->GetBorderX();
  const int room = m_statusBar->GetClientSize().GetWidth() - grip;
  const std::array<int, 5> widths = FitStatusFields(wanted, room, m_labelRoom + 2, 2 * border);
  m_fieldsHeight = barHeight;
  if (widths == m_fieldWidths)
    return; // each change refreshes the whole bar
  m_fieldWidths = widths;
  m_statusBar->SetStatusWidths(5, widths.data());
}

void MyFrame::PlaceSliders()
{
  if (!m_statusBar)
    return;
  const wxSize full = m_statusBar->GetSize();
  if (full.x <= 0 || full.y <= 0)
    return; // not sized yet: its fields have no place
  const int d = m_statusBar->GetClientSize().GetWidth() - full.GetWidth();
  const struct {
    int field;
    wxSlider *slider;
  } places[] = {{1, m_sliderDelay}, {3, m_sliderThumb}};
  for (const auto &place : places) {
    wxRect r;
    if (!m_statusBar->GetFieldRect(place.field, r))
      continue;
    const int width = r.width - m_labelRoom - 2;
    const int height = r.height - 4;
    // A field too small for GTK to draw the slider in hides it (GTK would
    // otherwise complain of negative sizes) until the field has room again.
    const wxSize least = ToolkitMinimumSize(place.slider);
    const bool fits = width >= std::max(1, least.GetWidth()) && height >= std::max(1, least.GetHeight());
    if (fits)
      place.slider->SetSize(r.x + d + m_labelRoom, r.y + 2, width, height, wxSIZE_AUTO);
    place.slider->Show(fits);
  }
}

void MyFrame::OnStatusBarSize(wxSizeEvent &event)
{
  // The grip's width follows the bar's height, and the fields fit the bar's
  // width, both known only now.
  const int height = m_statusBar->GetClientSize().GetHeight();
  SetFieldWidths(height > 0 ? height : m_fieldsHeight);
  PlaceSliders();
  event.Skip();
}

void MyFrame::OnSize(wxSizeEvent &event)
{
  if (!m_statusBar)
    return;
  // A frame below its minimum size is a passing state of the window
  // manager's framing (the size of its decorations alone, just after the
  // window is mapped, which the manager then raises to the minimum size
  // before it gives the requested size): its windows keep their layout until
  // the next size, since GTK complains of every control given less than its
  // borders need, and the panes' content needs more than the minimum size.
  const wxSize least = GetMinSize();
  const wxSize size = GetSize();
  if (size.x < least.x || size.y < least.y)
    return;
  if (AtPassingSize())
    return;
  if (m_sashesPending) {
    // The positions go to the splitters once the frame's own layout has
    // sized them (after this event), and the wait for a steady size starts
    // again.
    if (!m_sashCallQueued) {
      m_sashCallQueued = true;
      CallAfter([this] { ApplyWantedSashes(); });
    }
    if (IsShown())
      m_sizeSteady.StartOnce(kSteadySizeMs);
  }
  // The sliders follow from the status bar's own size event.
  event.Skip();
}

void MyFrame::ApplyWantedSashes(bool final)
{
  m_sashCallQueued = false;
  if (!m_sashesPending)
    return;
  // Positions for the maximised size would squeeze a pane to nothing at the
  // normal size (and GTK would complain of its controls); the toolkit reports
  // the maximised state a little before the size that goes with it.
  if (!final && m_wantsMaximised && (!IsMaximized() || GetSize() == m_normalSize))
    return;
  // The left column keeps its minimum width, the photo notebook that of its
  // grid page; the tree panel keeps what its content needs, the information
  // notebook what its pages need with their controls at their least sizes,
  // as far as the column's height allows (KeepInformationPagesDrawable): a
  // column too low for both panes gives the information notebook that
  // height, since the splitter applies the second pane's minimum last.
  SplitterWindow2->SetSashPosition(UsableSash(SplitterWindow2, m_wantedSashVert, settings::kFrameSashVert.def,
                                              SplitterWindow1->GetMinSize().GetWidth(),
                                              NotebookThumbs->GetEffectiveMinSize().GetWidth()),
                                   true);
  SplitterWindow1->SetSashPosition(UsableSash(SplitterWindow1, m_wantedSashHorz, settings::kFrameSashHorz.def,
                                              PanelTreeCat->GetMinSize().GetHeight(),
                                              NotebookInfo->GetMinSize().GetHeight()),
                                   true);
}

bool MyFrame::AtPassingSize() const
{
  const wxSize least = GetMinSize();
  const wxSize size = GetSize();
  return m_sashesPending && m_passingWaitedMs < kPassingSizeLimitMs &&
         (size.x == least.x || size.y == least.y) && size != m_normalSize;
}

void MyFrame::OnSizeSteady(wxTimerEvent &)
{
  if (!m_sashesPending)
    return;
  if (!IsShownOnScreen()) {
    m_sizeSteady.StartOnce(kSteadySizeMs);
    return;
  }
  // The passing size stayed: the manager has not got to the frame's size
  // yet.  Positions given now would go to panes the frame never laid out at
  // this size, be squeezed, and be written back at the close as the user's.
  if (AtPassingSize()) {
    m_passingWaitedMs += kSteadySizeMs;
    if (AtPassingSize()) {
      m_sizeSteady.StartOnce(kSteadySizeMs);
      return;
    }
    // Waited out: the frame keeps this size, laid out now.
    SendSizeEvent();
  }
  ApplyWantedSashes(true);
  m_sashesPending = false;
}
