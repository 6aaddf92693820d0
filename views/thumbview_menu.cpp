// The thumbnail grid's context menu: built by MakeContextMenu, so that its
// items and their enabling can be looked at without popping it up, and
// popped up by a right click.  The chosen command comes back as a menu event
// of the grid window (thumbview_commands.cpp).
#include "views/thumbview.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>

#include <memory>

#include "catalogue/kivora.h"
#include "views/frameids.h"
#include "views/photofiles.h"

wxMenu *MyThumbView::MakeContextMenu() const
{
  const int selected = static_cast<int>(m_kivora->m_selectedPhotos.GetCount());
  const bool anySelected = selected > 0;
  const bool anyShown = m_kivora->m_shownPhotos.GetCount() > 0;
  // The English text is one form for any count; the plural form lets a
  // translation say "1 ausgewähltes Foto".
  auto *menu = new wxMenu(
      wxString::Format(wxPLURAL("%d selected photos", "%d selected photos", selected), selected));
  menu->Append(ID_OPEN, _("&Open\tEnter"))->Enable(anySelected);
  menu->Append(ID_RENAME, _("&Rename"))->Enable(anySelected);
  menu->Append(ID_EXPORT, _("&Export"))->Enable(anyShown);
  menu->AppendSeparator();
  // The main window's command: the grid leaves it to travel up to it.
  menu->Append(MyFrameIds::ID_FULLSCREEN, _("&Toggle Fullscreen\tAlt+Enter"));
  menu->Append(ID_SLIDESHOW, _("&Slide show\tSpace"))->Enable(anyShown);
  menu->AppendSeparator();
  // The submenu's own items stay enabled; the submenu as a whole follows the
  // selection.
  wxMenu *transforms = NewTransformsMenu(TransformIds());
  menu->Append(ID_TRANSFORMS, _("&Transforms"), transforms)->Enable(anySelected);
  menu->AppendSeparator();
  menu->Append(ID_SELECTALL, _("Select &all\tCtrl+A"))->Enable(anyShown);
  menu->Append(ID_UPDATETHUMB, _("&Update thumbnail"))->Enable(anySelected);
  menu->Append(ID_DELETE, _("&Delete\tDel"))->Enable(anySelected);
  return menu;
}

void MyThumbView::OnRightUp(wxMouseEvent &event)
{
  // The right click leaves the selection as it is.  A local menu, gone when
  // the popup returns; the chosen command has then been sent to the window.
  std::unique_ptr<wxMenu> menu(MakeContextMenu());
  m_window->PopupMenu(menu.get(), event.GetPosition());
}
