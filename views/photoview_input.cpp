// The photo page's keys and mouse, its context menu, and the close request
// it posts to the main window.
#include "views/photoview.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "catalogue/kivora.h"
#include "views/frameids.h"
#include "views/photofiles.h"
#include "views/viewsupport.h"

void MyPhotoView::RequestClose()
{
  // One request per page: a repeated Esc before the main window has acted
  // would close the page that becomes current after this one.
  if (m_closeRequested)
    return;
  m_closeRequested = true;
  wxWindow *top = m_window;
  while (top->GetParent())
    top = top->GetParent();
  wxQueueEvent(top->GetEventHandler(), new wxCommandEvent(wxEVT_MENU, MyFrameIds::ID_CLOSEME));
}

namespace {

// The zoom command of a character typed without Ctrl and Alt, 0 for none.
long ZoomCommand(wxChar typed)
{
  switch (typed) {
    case '+': return MyPhotoView::ID_ZOOMIN;
    case '-': return MyPhotoView::ID_ZOOMOUT;
    case '*': return MyPhotoView::ID_ZOOMRESET;
    default: return 0;
  }
}

} // namespace

void MyPhotoView::SendCommand(long command)
{
  wxCommandEvent menu(wxEVT_MENU, static_cast<int>(command));
  menu.SetEventObject(m_window);
  ProcessEvent(menu);
}

void MyPhotoView::OnKeyDown(wxKeyEvent &event)
{
  const bool plain = !event.ControlDown() && !event.AltDown();
  if (event.GetKeyCode() == WXK_ESCAPE && plain) {
    // The close step of a release, at once.
    m_closePending = false;
    RequestClose();
    return;
  }
  // The keypad's own keys type the zoom characters too, but the toolkit
  // gives them codes of their own, which the accelerator table's "+", "-"
  // and "*" do not match: they come here and give the table's commands.
  long command = 0;
  switch (event.GetKeyCode()) {
    case WXK_NUMPAD_ADD: command = ID_ZOOMIN; break;
    case WXK_NUMPAD_SUBTRACT: command = ID_ZOOMOUT; break;
    case WXK_NUMPAD_MULTIPLY: command = ID_ZOOMRESET; break;
    default: break;
  }
  if (command != 0) {
    if (plain)
      SendCommand(command);
    return;
  }
  // The table's "+", "-" and "*" match only a key that gives the character
  // without Shift, since the key-down names the key, not the character: on
  // a US keyboard "+" and "*" are Shift+= and Shift+8, on a German one "*"
  // is Shift++.  Passed on, the key becomes its character event, which
  // carries the character the layout types (OnChar).  A key the table took
  // never gets here, so no zoom step is taken twice.
  event.Skip();
}

void MyPhotoView::OnChar(wxKeyEvent &event)
{
  const long command = ZoomCommand(static_cast<wxChar>(event.GetUnicodeKey()));
  if (command != 0 && !event.ControlDown() && !event.AltDown())
    SendCommand(command);
}

void MyPhotoView::OnLeftDClick(wxMouseEvent &)
{
  m_closePending = true;
}

void MyPhotoView::OnLeftUp(wxMouseEvent &)
{
  if (!m_closePending)
    return;
  m_closePending = false;
  RequestClose();
}

wxMenu *MyPhotoView::MakeContextMenu()
{
  SyncWithShownList();
  // Whether the zoom is offered depends on the decoded picture.
  ReadShown();
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  const bool shown = m_index >= 0;
  auto *menu = new wxMenu(shown ? MenuTitleText(m_kivora->m_shownPhotos[static_cast<size_t>(m_index)]->m_name)
                                : wxString(_("<none>")));
  menu->Append(MyFrameIds::ID_CLOSEME, _("Close &me\tEsc"));
  menu->Append(MyFrameIds::ID_CLOSEALLEXCEPTME, _("Close all &except me"));
  menu->Append(MyFrameIds::ID_CLOSEALL, _("Close &all"));
  menu->AppendSeparator();
  // Each paging item is enabled when its command would move the page:
  // on the first photo Home stays where it is, on the last End; on the end
  // position of an empty list none of the four has a photo to go to (Home
  // and End stay enabled on the end position of a list with photos).
  menu->Append(ID_NEXT, _("&Next photo\tPgDn|Right"))->Enable(GetNextIndex() != m_index);
  menu->Append(ID_PREV, _("&Previous photo\tPgUp|Left"))->Enable(GetPrevIndex() != m_index);
  menu->Append(ID_HOME, _("&Home\tHome"))->Enable(count > 0 && m_index != 0);
  menu->Append(ID_END, _("&End\tEnd"))->Enable(m_index != count - 1);
  menu->AppendSeparator();
  menu->Append(MyFrameIds::ID_FULLSCREEN, _("&Toggle Fullscreen\tAlt+Enter"));
  // A slide show goes on through the end position when the shown list was
  // rebuilt under it (the next tick starts from the first photo): its item
  // stays enabled while it runs, so that the tick can be taken off.
  const bool running = m_timer.IsRunning();
  wxMenuItem *slides = menu->AppendCheckItem(ID_SLIDESHOW, _("&Slide show\tSpace"));
  slides->Enable(shown || running);
  slides->Check(running);
  menu->AppendSeparator();
  auto *zoom = new wxMenu;
  zoom->Append(ID_ZOOMIN, _("&In\t+"));
  zoom->Append(ID_ZOOMOUT, _("&Out\t-"));
  zoom->Append(ID_ZOOMRESET, _("&Reset\t*"));
  // Nothing to zoom on the end position or without a decoded picture.
  menu->AppendSubMenu(zoom, _("&Zoom"))->Enable(shown && m_image->IsOk());
  menu->AppendSeparator();
  wxMenu *transforms = NewTransformsMenu(TransformIds());
  menu->Append(ID_TRANSFORMS, _("&Transforms"), transforms)->Enable(shown);
  menu->AppendSeparator();
  menu->Append(ID_DELETE, _("&Delete\tDel"))->Enable(shown);
  return menu;
}

void MyPhotoView::OnRightUp(wxMouseEvent &event)
{
  // A local menu, gone when the popup returns.  "Close me" only posts the
  // close, so the page is still whole when the popup returns.
  wxMenu *menu = MakeContextMenu();
  m_window->PopupMenu(menu, event.GetPosition());
  delete menu;
}
