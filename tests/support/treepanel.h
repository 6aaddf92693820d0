// The category tree's panel as the main window builds it, for the tree's
// tests and benchmarks: the panel with the controls the tree handler looks
// up by the main window's identifiers (the find box, the two assign
// buttons, and the category tree control inside a notebook), the tree's
// hidden root, and the handler made over the catalogue and pushed onto the
// panel.  Header-only, and it needs neither the test framework nor the GUI
// harness, so that the benchmarks build the same panel as the tests.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "views/frameids.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

class MyKivora;

namespace kivora::test {

// The windows of one tree panel and its handler.  The windows belong to the
// parent given to BuildTreePanel (destroyed with it); the handler belongs to
// the caller, who pops it (when pushed) and deletes it before the panel
// goes, as the main window does.
struct TreePanel {
  wxPanel *panel = nullptr;
  wxTextCtrl *find = nullptr;
  wxBitmapButton *assign = nullptr;
  wxBitmapButton *unassign = nullptr;
  wxNotebook *notebook = nullptr;
  MyTreeCtrlCat *tree = nullptr;
  MyTreeCat *treeCat = nullptr;
};

// Builds the tree panel on `parent` over `kivora` (not owned; it must
// outlive the handler): the find box at the top left (200 by 30, reporting
// its Enter key as the main window's does), the assign and unassign
// buttons right of it, and below them a notebook of `notebookSize` whose
// one page "Photo" is the category tree with the main window's styles and
// a hidden root "Root".  The handler is made after the controls (it looks
// them up when made) and pushed onto the panel when `push` is set.  Window
// creation reports no failure.
inline TreePanel BuildTreePanel(wxWindow *parent, MyKivora *kivora, wxSize notebookSize = wxSize(380, 500),
                                bool push = true)
{
  TreePanel built;
  const wxBitmap bitmap(16, 16);
  built.panel = new wxPanel(parent, MyFrameIds::ID_PANELTREECAT);
  built.find = new wxTextCtrl(built.panel, MyFrameIds::ID_TEXTCTRLQFIND, wxString(), wxPoint(0, 0),
                              wxSize(200, 30), wxTE_PROCESS_ENTER);
  built.assign = new wxBitmapButton(built.panel, MyFrameIds::ID_BITMAPBUTTONASSIGN, bitmap, wxPoint(200, 0));
  built.unassign = new wxBitmapButton(built.panel, MyFrameIds::ID_BITMAPBUTTONUNASSIGN, bitmap, wxPoint(240, 0));
  built.notebook = new wxNotebook(built.panel, MyFrameIds::ID_NOTEBOOKCAT, wxPoint(0, 40), notebookSize);
  built.tree = new MyTreeCtrlCat(built.notebook, MyFrameIds::ID_TREECTRLCAT, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS |
                                     wxTR_HIDE_ROOT,
                                 wxDefaultValidator, "ID_TREECTRLCAT");
  built.notebook->AddPage(built.tree, "Photo");
  built.tree->AddRoot("Root");
  built.treeCat = new MyTreeCat(kivora, built.panel);
  if (push)
    built.panel->PushEventHandler(built.treeCat);
  return built;
}

} // namespace kivora::test
