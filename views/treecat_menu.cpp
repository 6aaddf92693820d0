// The category tree's context menu: built anew for each right click from the
// selection, so that what it offers follows the kinds of the selected
// categories, their number, the photo selection and the quick-find text.
#include <memory>

#include <wx/menu.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

wxMenu *MyTreeCat::MakeContextMenu()
{
  wxArrayTreeItemIds selected;
  if (m_treeCtrlCat)
    m_treeCtrlCat->GetSelections(selected);

  // What the selection holds; the hidden root (no record) takes no part.
  uint32_t flags = 0;
  bool system = false, folder = false, location = false;
  size_t count = 0;
  wxString firstName;
  for (const wxTreeItemId item : selected) {
    if (item == m_treeCtrlCat->GetRootItem())
      continue;
    if (count++ == 0) {
      const wxString label = m_treeCtrlCat->GetItemText(item);
      const size_t blank = label.find_last_of(' ');
      firstName = blank == wxString::npos ? label : label.substr(0, blank);
    }
    const auto *category = static_cast<const MyCategory *>(m_treeCtrlCat->GetItemData(item));
    if (!category)
      continue;
    flags |= category->m_flags;
    system = system || (category->m_flags & CAT_SYSTEM);
    folder = folder || (category->m_flags & CAT_FOLDER);
    location = location || (category->m_flags & (CAT_LOCATIONS | CAT_FOLDER));
  }
  const bool single = count == 1;
  const bool photos = m_kivora->m_selectedPhotos.GetCount() > 0;
  const bool finding = !m_findText.empty();

  wxString title = _("Category ");
  if (count == 0)
    title += _("<none>");
  else if (single)
    title += MenuTitleText(firstName);
  else
    title += wxString::Format(_("<multiple> [%d]"), static_cast<int>(count));
  auto menu = std::make_unique<wxMenu>(title);

  if (!system && !location) {
    menu->Append(ID_ADDPHOTOS, _("Add selected &photos"))->Enable(photos);
    menu->Append(ID_REMOVEPHOTOS, _("Re&move selected photos"))->Enable(photos);
    menu->AppendSeparator();
  }
  menu->AppendCheckItem(ID_FILTER, _("&Filter"))->Check((flags & CAT_FILTER) && !(flags & CAT_EXCLUDE));
  menu->AppendCheckItem(ID_EXCLUDE, _("E&xclude"))->Check((flags & CAT_EXCLUDE) && !(flags & CAT_FILTER));
  menu->AppendSeparator();
  if (!location) {
    menu->Append(ID_NEWSUBCATEGORY, _("&New subcategory"))->Enable(single && !system);
    menu->Append(ID_MOVEUP, _("Move &up\tAlt+Up"))->Enable(single && !finding);
    menu->Append(ID_MOVEDOWN, _("Move &down\tAlt+Dn"))->Enable(single && !finding);
    menu->Append(ID_SORTCHILDREN, _("&Sort children"))->Enable(single && !finding);
    menu->Append(ID_DELETECATEGORY, _("&Delete category"))->Enable(single && !system);
  } else {
    const bool cd = (flags & CAT_CD) != 0;
    menu->Append(ID_FINDFOLDERS, _("Find folders &with photos"))->Enable(single && !cd);
    menu->Append(ID_ADDFOLDER, _("&Add folder"))->Enable(single && !cd);
    menu->Append(ID_REMOVEFOLDER, _("Re&move folder"))->Enable(single && folder);
  }
  menu->AppendSeparator();
  menu->Append(ID_NEWROOT, _("New &root category"));
  return menu.release();
}

void MyTreeCat::SelectForContextMenu(const wxTreeItemId &clicked)
{
  if (!m_treeCtrlCat || !clicked.IsOk())
    return;
  wxArrayTreeItemIds selected;
  m_treeCtrlCat->GetSelections(selected);
  for (const wxTreeItemId item : selected)
    if (item == clicked)
      return;
  // SelectItem(false), not UnselectItem: the tree announces it, so the idle
  // handler copies the new selection.
  for (size_t i = selected.GetCount(); i-- > 0;)
    m_treeCtrlCat->SelectItem(selected[i], false);
  m_treeCtrlCat->SelectItem(clicked, true);
}

void MyTreeCat::OnItemRightClick(wxTreeEvent &event)
{
  if (!m_treeCtrlCat)
    return;
  SelectForContextMenu(event.GetItem());
  std::unique_ptr<wxMenu> menu(MakeContextMenu());
  // The chosen command reaches this handler as a menu event of the tree.
  m_treeCtrlCat->PopupMenu(menu.get(), event.GetPoint());
}
