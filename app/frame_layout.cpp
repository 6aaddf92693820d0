// The main window's tree of windows, built in one pass the way a dialog
// editor lays it out.  Every control that a view looks up carries its
// identifier and, as its window name, the identifier's name: the views find
// the controls by identifier below the window they are given.
#include "app/frame.h"

#include <algorithm>
#include <functional>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "app/toolkitfit.h"
#include "views/treecat_ctrl.h"

namespace {

// A bitmap button without a bitmap yet (the constructor sets it later).
wxBitmapButton *NewButton(wxWindow *parent, long id, const char *name, const wxString &tip)
{
  auto *button = new wxBitmapButton(parent, id, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                    wxBU_AUTODRAW, wxDefaultValidator, name);
  if (!tip.empty())
    button->SetToolTip(tip);
  return button;
}

wxListCtrl *NewList(wxWindow *parent, long id, const char *name, const wxString &tip)
{
  auto *list = new wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_NO_HEADER, wxDefaultValidator, name);
  list->SetToolTip(tip);
  // The pane of the information notebook is lower than the lists' natural
  // height at the default sash positions.
  AllowShrinkingToToolkitMinimum(list);
  return list;
}

wxStaticText *NewLabel(wxWindow *parent, long id, const char *name, const wxString &text)
{
  return new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
}

// The area of a split window's sash, in its client coordinates.
wxRect SashArea(const wxSplitterWindow &splitter)
{
  const wxSize size = splitter.GetClientSize();
  const int at = splitter.GetSashPosition(), width = splitter.GetSashSize();
  return splitter.GetSplitMode() == wxSPLIT_VERTICAL ? wxRect(at, 0, width, size.y) : wxRect(0, at, size.x, width);
}

// A splitter draws its sash at every paint, whatever part of it is drawn,
// and on GTK every paint of a window inside it has the toolkit draw the
// parents over that window's area first: each paint of the grid or the tree
// made a device context of each splitter and drew both sashes, the theme's
// background and handle, clipped away (some 0.1 ms a paint, at every frame
// of the grid's loading and scrolling).  A paint that does not reach the sash
// draws nothing of the splitter's own; one that does goes to the splitter's
// handler as before, as does any splitter that draws more than its sash (a
// border) or mirrors its layout.
void DrawSashOnlyWhenReached(wxSplitterWindow *splitter)
{
  splitter->Bind(wxEVT_PAINT, [splitter](wxPaintEvent &event) {
    if (splitter->IsSplit() && !splitter->HasFlag(wxSP_3DBORDER) &&
        splitter->GetLayoutDirection() != wxLayout_RightToLeft &&
        splitter->GetUpdateRegion().Contains(SashArea(*splitter)) == wxOutRegion)
      return;
    event.Skip();
  });
}

// A splitter whose least pane size is 0 (the toolkit's default) takes a pane
// out of the split when its sash is dragged within a few pixels of the edge
// or double-clicked, whatever the panes' minimum sizes: the category tree,
// the information pane or the grid was gone for the rest of the session, and
// no command shows it again.  Such a pane is put back at once: the split is
// made again at `position(firstGone)`, given whether the first pane went,
// and fitted into the splitter (the toolkit then applies the panes' minimum
// sizes as for any sash).  The panes are the split's own as it stands when
// this is called: by the time the toolkit tells of the unsplit, it has moved
// the pane that stays into the first place.
void KeepBothPanes(wxSplitterWindow *splitter, std::function<int(bool firstGone)> position)
{
  wxWindow *first = splitter->GetWindow1(), *second = splitter->GetWindow2();
  const wxSplitMode mode = splitter->GetSplitMode();
  if (!first || !second)
    return;
  splitter->Bind(wxEVT_SPLITTER_UNSPLIT, [splitter, position, first, second, mode](wxSplitterEvent &event) {
    event.Skip();
    const bool firstGone = event.GetWindowBeingRemoved() == first;
    splitter->CallAfter([splitter, position, first, second, firstGone, mode] {
      if (splitter->IsSplit())
        return;
      const wxSize client = splitter->GetClientSize();
      const int room =
          (mode == wxSPLIT_VERTICAL ? client.GetWidth() : client.GetHeight()) - splitter->GetSashSize();
      const int at = std::clamp(position(firstGone), 1, std::max(1, room - 1));
      first->Show();
      second->Show();
      if (mode == wxSPLIT_VERTICAL)
        splitter->SplitVertically(first, second, at);
      else
        splitter->SplitHorizontally(first, second, at);
    });
  });
}

} // namespace

void MyFrame::BuildTree()
{
  SplitterWindow2 = new wxSplitterWindow(this, ID_SPLITTERWINDOW2, wxDefaultPosition,
                                         wxDefaultSize, 0, "ID_SPLITTERWINDOW2");
  SplitterWindow2->SetMinSize(wxSize(200, 200));
  SplitterWindow1 = new wxSplitterWindow(SplitterWindow2, ID_SPLITTERWINDOW1, wxDefaultPosition,
                                         wxDefaultSize, 0, "ID_SPLITTERWINDOW1");
  SplitterWindow1->SetMinSize(wxSize(150, 150));
  DrawSashOnlyWhenReached(SplitterWindow2);
  DrawSashOnlyWhenReached(SplitterWindow1);

  // Upper left: file button, quick find, assign buttons, category notebook.
  PanelTreeCat = new wxPanel(SplitterWindow1, ID_PANELTREECAT, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL, "ID_PANELTREECAT");
  auto *treeSizer = new wxBoxSizer(wxVERTICAL);
  auto *findRow = new wxBoxSizer(wxHORIZONTAL);
  BitmapButtonFile = NewButton(PanelTreeCat, ID_BITMAPBUTTONFILE, "ID_BITMAPBUTTONFILE", "");
  findRow->Add(BitmapButtonFile, 0, wxALL | wxALIGN_CENTER, 0);
  findRow->Add(NewLabel(PanelTreeCat, ID_STATICTEXT1, "ID_STATICTEXT1", _("Find:")), 0,
               wxTOP | wxALIGN_CENTER, 4);
  auto *quickFind = new wxTextCtrl(PanelTreeCat, ID_TEXTCTRLQFIND, wxEmptyString,
                                   wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                   wxDefaultValidator, "ID_TEXTCTRLQFIND");
  quickFind->SetToolTip(_("Quick search for categories"));
  // It takes what the buttons and the label leave of the pane's width.
  AllowShrinkingToToolkitMinimum(quickFind);
  findRow->Add(quickFind, 1, wxTOP | wxBOTTOM | wxALIGN_CENTER, 4);
  BitmapButtonAssign =
      NewButton(PanelTreeCat, ID_BITMAPBUTTONASSIGN, "ID_BITMAPBUTTONASSIGN",
                _("Add all selected pictures\nto categories, selected\nbelow in the tree"));
  findRow->Add(BitmapButtonAssign, 0, wxALL | wxALIGN_CENTER, 0);
  BitmapButtonUnassign =
      NewButton(PanelTreeCat, ID_BITMAPBUTTONUNASSIGN, "ID_BITMAPBUTTONUNASSIGN",
                _("Remove all selected pictures\nfrom categories, selected\nbelow in the tree"));
  findRow->Add(BitmapButtonUnassign, 0, wxALL | wxALIGN_CENTER, 0);
  treeSizer->Add(findRow, 0, wxALL | wxEXPAND, 0);
  // Made with its tabs at the bottom at once: wxGTK does not move the tabs of
  // a notebook whose style changes later.
  NotebookCat = new wxNotebook(PanelTreeCat, ID_NOTEBOOKCAT, wxDefaultPosition, wxDefaultSize,
                               wxNB_BOTTOM | wxCLIP_CHILDREN, "ID_NOTEBOOKCAT");
  NotebookCat->SetMinSize(wxSize(200, 200));
  // The category tree's own control: its sort ignores case (views/treecat_ctrl.h).
  TreeCtrlCat = new MyTreeCtrlCat(NotebookCat, ID_TREECTRLCAT, wxDefaultPosition, wxDefaultSize,
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE |
                                   wxTR_EDIT_LABELS | wxTR_HIDE_ROOT,
                               wxDefaultValidator, "ID_TREECTRLCAT");
  NotebookCat->AddPage(TreeCtrlCat, _("Photo"), false);
  treeSizer->Add(NotebookCat, 1, wxALL | wxEXPAND, 0);
  PanelTreeCat->SetSizer(treeSizer);
  treeSizer->Fit(PanelTreeCat);
  treeSizer->SetSizeHints(PanelTreeCat);

  // Lower left: the information notebook.
  NotebookInfo = new wxNotebook(SplitterWindow1, ID_NOTEBOOKINFO, wxDefaultPosition,
                                wxDefaultSize, wxNB_BOTTOM | wxCLIP_CHILDREN, "ID_NOTEBOOKINFO");
  NotebookInfo->SetMinSize(wxSize(200, -1));
  auto *preview = new wxPanel(NotebookInfo, ID_PANELPREVIEW, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "ID_PANELPREVIEW");

  PanelDetails = new wxPanel(NotebookInfo, ID_PANELDETAILS, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL, "ID_PANELDETAILS");
  BoxSizerDetails = new wxBoxSizer(wxVERTICAL);
  auto *catRow = new wxBoxSizer(wxHORIZONTAL);
  catRow->Add(NewLabel(PanelDetails, ID_STATICTEXT6, "ID_STATICTEXT6", _("Categories:")), 0,
              wxALL | wxALIGN_CENTER, 0);
  catRow->Add(-1, -1, 1, wxALL | wxEXPAND, 0);
  wxBitmapButton *button =
      NewButton(PanelDetails, ID_BITMAPBUTTONADDCAT, "ID_BITMAPBUTTONADDCAT",
                _("Assign categories, selected\nabove in the tree, to all\nselected pictures"));
  button->SetDefault();
  catRow->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  button = NewButton(PanelDetails, ID_BITMAPBUTTONREMOVECAT, "ID_BITMAPBUTTONREMOVECAT",
                     _("Remove categories, selected\nbelow in the list, from all\nselected pictures"));
  button->SetDefault();
  catRow->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  BoxSizerDetails->Add(catRow, 0, wxALL | wxEXPAND, 0);
  BoxSizerDetails->Add(NewList(PanelDetails, ID_LISTCTRLCAT, "ID_LISTCTRLCAT",
                               _("All categories, assigned\nto selected pictures")),
                       70, wxALL | wxEXPAND, 0);
  BoxSizerDetails->Add(NewLabel(PanelDetails, ID_STATICTEXT8, "ID_STATICTEXT8", _("Comment:")), 0,
                       wxALL | wxEXPAND, 0);
  TextCtrlComment = new wxTextCtrl(PanelDetails, ID_TEXTCTRLCOMMENT, wxEmptyString,
                                   wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_WORDWRAP | wxTE_AUTO_URL,
                                   wxDefaultValidator, "ID_TEXTCTRLCOMMENT");
  TextCtrlComment->SetToolTip(_("Comment to the\nfocused picture"));
  AllowShrinkingToToolkitMinimum(TextCtrlComment);
  BoxSizerDetails->Add(TextCtrlComment, 30, wxALL | wxEXPAND, 0);
  PanelDetails->SetSizer(BoxSizerDetails);
  BoxSizerDetails->Fit(PanelDetails);
  BoxSizerDetails->SetSizeHints(PanelDetails);

  auto *exif = new wxHtmlWindow(NotebookInfo, ID_HTMLWINEXIF, wxDefaultPosition, wxDefaultSize,
                                wxHW_SCROLLBAR_AUTO, "ID_HTMLWINEXIF");
  exif->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

  PanelFilter = new wxPanel(NotebookInfo, ID_PANELFILTER, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL, "ID_PANELFILTER");
  BoxSizerFilter = new wxBoxSizer(wxVERTICAL);
  BoxSizerWith = new wxBoxSizer(wxHORIZONTAL);
  BoxSizerWith->Add(NewLabel(PanelFilter, ID_STATICTEXTWITH, "ID_STATICTEXTWITH", _("Show")), 0,
                    wxALL | wxALIGN_CENTER_VERTICAL, 0);
  auto *check = new wxCheckBox(PanelFilter, ID_CHECKBOXWITHSHARED, _("SHARED / ALL items from:"),
                               wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "ID_CHECKBOXWITHSHARED");
  check->SetValue(false);
  check->SetToolTip(_("Switch between union and\nintersection of categories"));
  // The box, not the spacer behind it, takes the row's free width, and its
  // label ends in an ellipsis when the pane is narrower than the row: the
  // buttons on the right always keep their room.
  EllipsizeCheckBoxLabel(check);
  BoxSizerWith->Add(check, 1, wxTOP | wxALIGN_CENTER_VERTICAL, 6);
  BoxSizerWith->Add(-1, -1, 0, wxALL | wxEXPAND, 0);
  button = NewButton(PanelFilter, ID_BITMAPBUTTONADDFILTER, "ID_BITMAPBUTTONADDFILTER",
                     _("Add categories, selected\nabove in the tree, to the\nset of shown categories"));
  button->SetDefault();
  BoxSizerWith->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  button = NewButton(
      PanelFilter, ID_BITMAPBUTTONREMOVEFILTER, "ID_BITMAPBUTTONREMOVEFILTER",
      _("Remove categories, selected\nbelow in the list, from the\nset of shown categories"));
  BoxSizerWith->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  BoxSizerFilter->Add(BoxSizerWith, 0, wxALL | wxEXPAND, 0);
  BoxSizerFilter->Add(
      NewList(PanelFilter, ID_LISTCTRLWITH, "ID_LISTCTRLWITH", _("Categories to show")), 1,
      wxALL | wxEXPAND, 0);
  BoxSizerWithout = new wxBoxSizer(wxHORIZONTAL);
  BoxSizerWithout->Add(
      NewLabel(PanelFilter, ID_STATICTEXTWITHOUT, "ID_STATICTEXTWITHOUT", _("excluding")), 0,
      wxALL | wxALIGN_CENTER_VERTICAL, 0);
  check = new wxCheckBox(PanelFilter, ID_CHECKBOXWITHOUTSHARED, _("SHARED / ALL items from:"),
                         wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                         "ID_CHECKBOXWITHOUTSHARED");
  check->SetValue(false);
  check->SetToolTip(_("Exclude union or\nintersection of categories"));
  EllipsizeCheckBoxLabel(check);
  BoxSizerWithout->Add(check, 1, wxTOP | wxALIGN_CENTER_VERTICAL, 6);
  BoxSizerWithout->Add(-1, -1, 0, wxALL | wxEXPAND, 0);
  button = NewButton(
      PanelFilter, ID_BITMAPBUTTONADDEXCLUDE, "ID_BITMAPBUTTONADDEXCLUDE",
      _("Add categories, selected\nabove in the tree, to the\nset of excluded categories"));
  button->SetDefault();
  BoxSizerWithout->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  button = NewButton(
      PanelFilter, ID_BITMAPBUTTONREMOVEEXCLUDE, "ID_BITMAPBUTTONREMOVEEXCLUDE",
      _("Remove categories, selected\nbelow in the list, from the\nset of excluded categories"));
  button->SetDefault();
  BoxSizerWithout->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
  BoxSizerFilter->Add(BoxSizerWithout, 0, wxALL | wxEXPAND, 0);
  BoxSizerFilter->Add(
      NewList(PanelFilter, ID_LISTCTRLWITHOUT, "ID_LISTCTRLWITHOUT", _("Categories to exclude")),
      1, wxALL | wxEXPAND, 0);
  PanelFilter->SetSizer(BoxSizerFilter);
  BoxSizerFilter->Fit(PanelFilter);
  BoxSizerFilter->SetSizeHints(PanelFilter);

  NotebookInfo->AddPage(preview, _("Preview"), false);
  NotebookInfo->AddPage(PanelDetails, _("Details"), false);
  NotebookInfo->AddPage(exif, _("EXIF"), false);
  NotebookInfo->AddPage(PanelFilter, _("Filter"), false);
  SplitterWindow1->SplitHorizontally(PanelTreeCat, NotebookInfo, 350);
  // The left column is never narrower than its panes' rows need (the tree
  // panel's find row and notebook, the information pages' button rows, as
  // measured in the interface's language): the sash, dragged or stored,
  // stops at the column's minimum width, and below those rows' widths GTK
  // was handed controls narrower than it can draw (its criticals for the
  // find box and the check boxes) while the rows' last buttons were cut.
  int leastWidth = std::max(SplitterWindow1->GetMinSize().GetWidth(), PanelTreeCat->GetMinSize().GetWidth());
  for (wxWindow *page : {PanelDetails, PanelFilter})
    leastWidth = std::max(leastWidth, NotebookInfo->CalcSizeFromPage(page->GetMinSize()).GetWidth());
  SplitterWindow1->SetMinSize(wxSize(leastWidth, SplitterWindow1->GetMinSize().GetHeight()));
  // Right: the thumbnail notebook with the grid as its page 0.
  NotebookThumbs = new wxNotebook(SplitterWindow2, ID_NOTEBOOKTHUMBS, wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_NOTEBOOKTHUMBS");
  ScrollWinThumbs = new wxScrolledWindow(
      NotebookThumbs, ID_SCROLLWINTHUMBS, wxDefaultPosition, wxDefaultSize,
      wxVSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxWANTS_CHARS, "ID_SCROLLWINTHUMBS");
  ScrollWinThumbs->SetMinSize(wxSize(250, 250));
  NotebookThumbs->AddPage(ScrollWinThumbs, _("Thumbnails"), false);
  SplitterWindow2->SplitVertically(SplitterWindow1, NotebookThumbs, 210);

  // A pane taken out of a split comes back (KeepBothPanes): the left column
  // or the tree panel at its least size, the grid at its own, the
  // information notebook as high as its pages' rows need.
  KeepBothPanes(SplitterWindow2, [this](bool firstGone) {
    const int room = SplitterWindow2->GetClientSize().GetWidth() - SplitterWindow2->GetSashSize();
    return firstGone ? SplitterWindow1->GetMinSize().GetWidth()
                     : room - NotebookThumbs->GetEffectiveMinSize().GetWidth();
  });
  KeepBothPanes(SplitterWindow1, [this](bool firstGone) {
    if (firstGone)
      return PanelTreeCat->GetMinSize().GetHeight();
    int pagesHeight = 0;
    for (const wxWindow *page : {PanelDetails, PanelFilter})
      pagesHeight = std::max(pagesHeight, page->GetMinSize().GetHeight());
    const int room = SplitterWindow1->GetClientSize().GetHeight() - SplitterWindow1->GetSashSize();
    return room - NotebookInfo->CalcSizeFromPage(wxSize(0, pagesHeight)).GetHeight();
  });
}

void MyFrame::KeepInformationPagesDrawable()
{
  // The information notebook is never lower than its pages' columns need
  // with every control at its least size (the lists and the comment box at
  // GTK's, scroll bars included): the sash, dragged, stored or moved by the
  // window's resizing, stops there.  Lower, the Details page's rows and
  // labels took their full heights and the category list got a few pixels:
  // a click on a photo, which fills the list, showed its scroll bar in them
  // (GTK's critical "gtk_box_gadget_distribute: assertion 'size >= 0'
  // failed in GtkScrollbar"; at 640x480 the default sash left the page 59
  // pixels, the list 8).
  int pagesHeight = 0;
  for (wxWindow *page : {PanelDetails, PanelFilter})
    pagesHeight = std::max(pagesHeight, LeastColumnHeight(page->GetSizer()));
  const int drawable = ToolkitMinimumSize(NotebookInfo).GetHeight();
  const int least = std::max(NotebookInfo->CalcSizeFromPage(wxSize(0, pagesHeight)).GetHeight(), drawable);
  // Where the column is too low for that and the tree panel's own minimum
  // (a small screen under a window manager), the tree panel gives way, down
  // to what GTK needs to draw its rows and its notebook (the category
  // notebook's least height is this program's choice, not GTK's); where it
  // is too low for even that (the window at its minimum size under a
  // manager with a tall title bar), the information notebook gives way,
  // down to what GTK needs to draw its tabs and pages: its controls then
  // lose a few pixels, which GTK minds only while a list shows a scroll bar,
  // whereas a notebook given less than its tabs and page need is reported
  // at every frame.
  wxSizer *treeColumn = PanelTreeCat->GetSizer();
  const int treeLeast = LeastColumnHeight(treeColumn) - NotebookCat->GetMinSize().GetHeight() +
                        ToolkitMinimumSize(NotebookCat).GetHeight();
  auto fit = [this, least, drawable, treeLeast](int columnHeight) {
    const int room = columnHeight - SplitterWindow1->GetSashSize() - treeLeast;
    const int height = std::clamp(room, drawable, least);
    if (NotebookInfo->GetMinSize().GetHeight() != height)
      NotebookInfo->SetMinSize(wxSize(NotebookInfo->GetMinSize().GetWidth(), height));
  };
  fit(SplitterWindow1->GetClientSize().GetHeight());
  // Before the splitter's own handler, which fits the sash to the panes'
  // minimum sizes (the second pane's last).
  SplitterWindow1->Bind(wxEVT_SIZE, [this, fit](wxSizeEvent &event) {
    fit(SplitterWindow1->GetClientSize().GetHeight());
    event.Skip();
  });
}
