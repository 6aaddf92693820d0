// The grid's rename command: the rename dialog over the catalogue's
// selection.  The grid is not refreshed afterwards: the files that got new
// names reach the catalogue through its watcher, and the idle step asks for
// the new layout.
#include "views/thumbview.h"

#include <wx/scrolwin.h>

#include "export/dlgrename.h"

void MyThumbView::OnRename(wxCommandEvent &)
{
  MyDlgRename dialog(m_window, m_kivora, -1);
  dialog.ShowModal();
}
