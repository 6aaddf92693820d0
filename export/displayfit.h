// Top-level windows on the display that shows them: the work area they may
// take, so that a dialog or the main window made for a larger screen (or for
// shorter labels, or a smaller font) still comes up whole, its buttons on the
// screen.  The Options, Export and Rename dialogs share the fitting below;
// the main window places itself with RectOnArea (export/screenrect.h).
#pragma once

#include <functional>

#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

class wxSizeEvent;
class wxTopLevelWindow;
class wxWindow;

// The work area (the screen less the panels the window manager keeps free)
// of the display that shows `window`, or, for a window not on the screen
// yet, of the display that shows its nearest shown parent, else of the first
// display.  An empty rectangle when the system knows no display.
wxRect WorkAreaOf(const wxWindow *window);

// The frame the window manager puts around top-level windows: the outer
// size of `window` less its client size, once the manager has told the
// toolkit (until then, and for a window the manager does not frame, 0 by 0).
wxSize FrameOf(const wxWindow *window);

// A panel that can scroll what it cannot show.  It does not (its scroll rate
// is 0, the toolkit shows no scroll bar) until StartScrolling, and until then
// it is laid out as a plain panel, in the room its parent's sizer leaves it:
// a scrolled window would lay its controls out at their least size, which
// may be taller than that room by a few pixels, and cut the lower edge of a
// tree or list.  The window that holds it calls StartScrolling when it is cut
// to the screen (DisplayFit below).
class ScrollingPanel : public wxScrolled<wxPanel> {
 public:
  ScrollingPanel(wxWindow *parent, wxWindowID id, const wxString &name);

  // From now on the panel scrolls, its scrolled area the least size of its
  // sizer.  Calling it again does nothing.
  void StartScrolling();
  bool IsScrolling() const;

  bool Layout() override;
};

// Keeps a dialog whole on the work area of its display.  Made once the
// dialog's sizer is set and the dialog fitted to it, it checks at once and
// again after every size change while the dialog is shown: the first window
// of a session is sized before the window manager has told the toolkit how
// large its frame is, and only its first size events on the screen show it.
//
// When the whole dialog, its frame included, fits on the work area, nothing
// changes, except that a shown dialog placed partly off the area is moved
// onto it: the dialog keeps the size its controls ask for.  Otherwise
// `cut` is called once (it makes the dialog's scrolled parts scroll, or its
// lists shrink), and the dialog is cut to the area, its least size with it,
// and placed on it.  With Bars::Added (panels that start scrolling) the cut
// size leaves room for the scroll bar that a cut in one direction shows
// across the other; Bars::None is for a dialog whose cut parts scroll
// inside their own borders (a list).
//
// Not owned by the dialog's window tree: the dialog keeps it (as a member)
// and must outlive it; it unbinds itself when destroyed.
class DisplayFit {
 public:
  enum class Bars { Added, None };

  DisplayFit(wxTopLevelWindow *window, std::function<void()> cut, Bars bars);
  ~DisplayFit();
  DisplayFit(const DisplayFit &) = delete;
  DisplayFit &operator=(const DisplayFit &) = delete;

  // Checks the dialog against its work area now (see above).  Nothing when
  // the system knows no display or the dialog has no sizer.
  void Fit();
  // Whether the dialog was too large for its display and was cut.
  bool IsCut() const { return m_cut; }

 private:
  void OnSize(wxSizeEvent &event);

  wxTopLevelWindow *m_window;
  std::function<void()> m_onCut;
  Bars m_bars;
  // The client size the controls ask for, measured once before anything
  // scrolls or shrinks (wxDefaultSize until then); whether the dialog was cut.
  wxSize m_needed = wxDefaultSize;
  bool m_cut = false;
};
