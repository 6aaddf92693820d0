// The category tree's idle step: the shared category selection, the assign
// buttons, and following the catalogue's two counters.
#include <wx/bmpbuttn.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"
#include "views/viewsupport.h"

void MyTreeCat::OnIdle(wxIdleEvent &)
{
  if (!m_treeCtrlCat)
    return;
  ApplyQueuedFind(); // the find box changed

  // 1. The tree's selection, top down, is the shared category selection.
  //    Finding it walks every item of the generic tree; the category tree's
  //    own control says when it may have changed, so an idle event with
  //    nothing to do costs no walk.
  MyTreeCtrlCat *counting = CountingTree(); // the cast made once, not at every event
  if (!counting || counting->GetSelectionChanges() != m_selectionChanges) {
    wxArrayTreeItemIds selected;
    m_treeCtrlCat->GetSelections(selected);
    m_selectedItems = selected.GetCount();
    m_kivora->m_selectedCategories.clear();
    for (const wxTreeItemId item : selected)
      if (auto *record = static_cast<MyCategory *>(m_treeCtrlCat->GetItemData(item)))
        m_kivora->m_selectedCategories.push_back(record);
    if (counting)
      m_selectionChanges = counting->GetSelectionChanges();
  }

  // 2. Giving and taking need a category and a photo.  The button's own
  //    state is what Enable sets; IsEnabled would ask every window above it
  //    as well, twice at every idle event.
  const bool canAssign = m_selectedItems > 0 && m_kivora->m_selectedPhotos.GetCount() > 0;
  for (wxBitmapButton *button : {m_bitmapButtonAssign, m_bitmapButtonUnassign})
    if (button && button->IsThisEnabled() != canAssign)
      button->Enable(canAssign);

  // 3. The shown list was rebuilt or the styles changed.
  if (TakeCounter(m_filterVersion, m_kivora->m_filterVersion))
    UpdateAllItems(wxTreeItemId());

  // 4. A label edit that ended is finished; the data waits one more event.
  //    An edit box still open (a refused name on Return) keeps it pending.
  if (m_pendingItem.IsOk()) {
    FinishPendingEdit();
    return;
  }

  // 5. Categories or their photos changed; not while a label is edited
  //    (m_pendingCategory is 1 then).  The first synchronisation after the
  //    category list was loaded opens the branches of the filter's lists.
  if (m_pendingCategory < 0 && CounterMoved(m_dataVersion, m_kivora->m_dataVersion)) {
    SyncItems(wxTreeItemId(), m_dataVersion == 0);
    m_dataVersion = m_kivora->m_dataVersion;
  }
}
