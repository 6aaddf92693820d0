// What every view does the same way: finding the main window's controls
// below the window it is pushed onto, and noticing that one of the
// catalogue's polled counters moved.
//
// The counters: MyKivora::m_filterVersion (the shown list was rebuilt, or the
// category styles changed), m_dataVersion (category membership or the
// category list changed) and m_viewVersion (the shown list, the shared
// selection or the visible photo page changed).  The catalogue only counts
// up; a view keeps a plain int copy of each counter it watches, compares it
// at idle time, and may lower its copy on purpose so that it looks again at
// the next idle event.
#pragma once

#include <wx/control.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/window.h>

// The control with identifier `id` at or below `parent` as a T: `parent`
// itself when it has the identifier, else the first descendant with it
// (wxWindow::FindWindow, depth first in child order).  Null when `parent` is
// null, when no window there has the identifier, or when the first one found
// is not a T (another control that happens to carry the identifier is never
// taken for the one asked for).  Neither owned nor kept: the control belongs
// to its parent window.
template <class T> T *FindControl(const wxWindow *parent, long id)
{
  return parent ? dynamic_cast<T *>(parent->FindWindow(id)) : nullptr;
}

// `name` (a category's, a photo file's) as a context menu's title shows it
// as written: the toolkit reads a '&' in a menu's title as the mark of the
// next letter's mnemonic and a tab as the start of the text of a shortcut,
// so "R&D" showed as "RD", "Tom & Jerry.jpg" as "Tom  Jerry.jpg" and a tab
// cut the name short.  Every '&' is doubled and every tab becomes a blank;
// the rest is kept.  An empty name gives an empty text.
inline wxString MenuTitleText(const wxString &name)
{
  wxString text = wxControl::EscapeMnemonics(name);
  text.Replace("\t", " ");
  return text;
}

// True when the catalogue's `counter` moved since the view took its `copy`
// (the two differ; a copy lowered on purpose counts as moved).  Changes
// nothing.
inline bool CounterMoved(int copy, int counter) { return copy != counter; }

// Takes the catalogue's `counter` into the view's `copy`.  True when it had
// moved (CounterMoved before the copy), so that a view can write
//   if (TakeCounter(m_filterVersion, m_kivora->m_filterVersion)) Relabel();
// A view that has itself brought its display up to date with a change it
// made calls it for the copy alone, ignoring the result.
inline bool TakeCounter(int &copy, int counter)
{
  const bool moved = CounterMoved(copy, counter);
  copy = counter;
  return moved;
}

// Sets the toolkit's event modes that the views are made for; the main window
// calls it once, before its first idle event.  Idle events go to every window:
// the grid, the tree, the information pane and the photo pages each do their
// work in the idle handler of their own window.  Update-UI events go only to a
// window that asks for them with wxWS_EX_PROCESS_UI_UPDATES: no view handles
// one, and with idle events for every window the toolkit would send each shown
// window one at every idle event (twenty-odd in the main window), each passed
// up through all its window's parents to the application, while the
// catalogue's work goes one step an idle event (10,000 photos take some 30,000
// events to settle).  The modes are the toolkit's, for the whole process.
inline void SetViewEventModes()
{
  wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}
