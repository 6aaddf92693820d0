// The Options dialog's icon editor: the list of icon assignments (category
// name, icon path relative to the program folder, the icon itself), renaming
// a row to give its icon to another category, cloning a row, removing one
// and rebuilding them all from the icons folder.  OK rewrites the settings
// group "Icons" from the rows; Remove and Reset All change it at once.
#include "app/dlgconfig.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "imaging/icofile.h"
#include "settings/settings.h"

namespace {

// Whether `name` can be a key below "Icons" (settings::IconKeyName).
bool IsUsableCategoryName(const wxString &name) { return !settings::IconKeyName(name).empty(); }

// The icon path a stored value names: the part before its last '.' with
// ".ico" (a value without '.' gives just ".ico"), in the native form whether
// it was stored with '\' or '/'.
wxString IconPathOf(const wxString &stored)
{
  const int dot = stored.Find('.', true);
  const wxString stem = dot == wxNOT_FOUND ? wxString() : stored.Left(dot);
  return settings::IconPathFromSetting(stem + ".ico");
}

} // namespace

void MyDlgConfig::FillIconColumns()
{
  m_listIcons->ClearAll();
  const int width = std::max(m_listIcons->GetClientSize().GetWidth() - 16, 0);
  m_listIcons->InsertColumn(0, _("Category"), wxLIST_FORMAT_LEFT);
  m_listIcons->InsertColumn(1, _("Path"), wxLIST_FORMAT_LEFT);
  m_listIcons->SetColumnWidth(0, width / 3);
  m_listIcons->SetColumnWidth(1, 2 * width / 3);
}

void MyDlgConfig::FillIconList()
{
  wxConfigBase *config = wxConfigBase::Get();
  if (!config)
    return;
  // Collect first: the enumeration needs the current group moved, and the
  // rows are made after it is back at the root.
  wxArrayString names;
  {
    settings::RootPathGuard root(*config);
    config->SetPath(settings::kIconsGroup);
    wxString name;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(name, cookie); more;
         more = config->GetNextEntry(name, cookie))
      names.Add(name);
  }
  const wxString separator(wxFileName::GetPathSeparator());
  for (const wxString &name : names) {
    const wxString path = IconPathOf(settings::ReadString(*config, settings::IconKeyPath(name),
                                                          wxString()));
    const wxImage image = LoadIcon16(FindFileNoCase(CatalogueProgramDir() + separator + path));
    // An icon that does not load gets no row, but its entry stays: opening
    // the dialog must not change the settings.  OK, which rewrites the group
    // from the rows, drops it; Cancel keeps it.
    if (!image.IsOk())
      continue;
    const int index = m_smallImages->Add(wxBitmap(image));
    const long row = m_listIcons->InsertItem(m_listIcons->GetItemCount(), name, index);
    if (row >= 0)
      m_listIcons->SetItem(row, 1, path);
  }
}

void MyDlgConfig::SelectIconRow(long row)
{
  m_selectedIcon = row;
  const bool any = row >= 0;
  m_buttonAssign->Enable(any);
  m_buttonClone->Enable(any);
  m_buttonRemoveIcon->Enable(any);
}

void MyDlgConfig::OnListIconsSelection(wxListEvent &event)
{
  const long row = event.GetIndex();
  const bool selected =
      row >= 0 && m_listIcons->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED;
  SelectIconRow(selected ? row : -1);
}

void MyDlgConfig::OnButtonAssign(wxCommandEvent &)
{
  if (m_selectedIcon >= 0 && m_selectedIcon < m_listIcons->GetItemCount())
    m_listIcons->EditLabel(m_selectedIcon);
}

bool MyDlgConfig::IconNameTaken(const wxString &name, long except) const
{
  // Compared as keys: "Places " and "Places" would be stored under one.
  const wxString key = settings::IconKeyName(name);
  for (long row = 0; row < m_listIcons->GetItemCount(); ++row)
    if (row != except && settings::IconKeyName(m_listIcons->GetItemText(row, 0)).CmpNoCase(key) == 0)
      return true;
  return false;
}

void MyDlgConfig::OnListIconsEndLabelEdit(wxListEvent &event)
{
  if (event.IsEditCancelled())
    return;
  // The old name stays when the new one is taken by another row (in any
  // letter case) or cannot be a settings key.  No message.
  const wxString name = event.GetLabel();
  if (!IsUsableCategoryName(name) || IconNameTaken(name, event.GetIndex()))
    event.Veto();
}

void MyDlgConfig::OnButtonClone(wxCommandEvent &)
{
  const long row = m_selectedIcon;
  if (row < 0 || row >= m_listIcons->GetItemCount())
    return;
  const wxString name = m_listIcons->GetItemText(row, 0);
  const wxString path = m_listIcons->GetItemText(row, 1);
  wxListItem item;
  item.SetId(row);
  item.SetMask(wxLIST_MASK_IMAGE);
  const int image = m_listIcons->GetItem(item) ? item.GetImage() : -1;

  wxString candidate;
  for (int n = 1;; ++n) {
    candidate = wxString::Format(_("%s clone %d"), name, n);
    if (!IconNameTaken(candidate, -1))
      break;
  }
  // The new row takes the selected row's place; that one moves down.
  const long added = m_listIcons->InsertItem(row, candidate, image);
  if (added < 0)
    return;
  m_listIcons->SetItem(added, 1, path);
  // Select the new row (the toolkit may or may not report it), so that the
  // buttons act on the row the user sees selected.
  m_listIcons->SetItemState(row + 1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  m_listIcons->SetItemState(added, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  SelectIconRow(added);
  m_listIcons->EditLabel(added);
}

void MyDlgConfig::OnButtonRemoveIcon(wxCommandEvent &)
{
  const long row = m_selectedIcon;
  if (row < 0 || row >= m_listIcons->GetItemCount())
    return;
  const wxString key = settings::IconKeyPath(m_listIcons->GetItemText(row, 0));
  if (wxConfigBase *config = wxConfigBase::Get(); config && !key.empty())
    config->DeleteEntry(key, true);
  // The toolkit sends no deselection for a deleted row: without this a
  // second Remove would delete the row that moved into its place.
  SelectIconRow(-1);
  m_listIcons->DeleteItem(row);
}

void MyDlgConfig::OnButtonDefaultIcons(wxCommandEvent &)
{
  wxConfigBase *config = wxConfigBase::Get();
  if (config)
    config->DeleteGroup(settings::kIconsGroup);
  SelectIconRow(-1);
  m_listIcons->DeleteAllItems();
  // The images already in the list stay; the new ones are appended.
  MyKivora::ScanIcons(CatalogueProgramDir(), "icons");
  FillIconList();
}
