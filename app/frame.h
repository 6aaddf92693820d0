// MyFrame: the program's one main window.  It owns the catalogue and the three
// view handlers (grid, category tree, information pane), builds every control
// the views find by identifier, keeps the status bar with its two sliders,
// serves the file menu, the close question and the page-closing commands the
// views send, and writes its window state into the settings when it goes.
//
// Error policy of the main window: a failed file operation that the user asked
// for shows an "Error" box at once; a category file that could not be read
// at the start (and so is never replaced) is told in one "Error" box once
// the window is up; everything else is silent.
#pragma once

#include <array>

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "views/frameids.h"

class MyKivora;
class MyTreeCat;
class MyThumbView;
class MyPhotoInfo;
class wxBitmapButton;
class wxBoxSizer;
class wxCommandEvent;
class wxCloseEvent;
class wxDropFilesEvent;
class wxBookCtrlEvent;
class wxNotebook;
class wxPanel;
class wxScrolledWindow;
class wxSizeEvent;
class wxSlider;
class wxSplitterWindow;
class wxStatusBar;
class wxTextCtrl;
class wxTreeCtrl;

// The identifiers of its controls and commands come from MyFrameIds
// (views/frameids.h): MyFrame::ID_TREECTRLCAT and the like.
class MyFrame : public wxFrame, public MyFrameIds {
 public:
  // Builds the catalogue, every window, the status bar and its sliders, the
  // view handlers, and reads the category list.  id is not used: the frame is
  // always made with wxID_ANY.  Does not show the frame.
  MyFrame(wxWindow *parent, wxWindowID id = wxID_ANY);
  // Writes the window state into the process-wide configuration, closes the
  // photo pages still open, pops and deletes the information, tree and grid
  // handlers in that order and deletes the catalogue last.
  ~MyFrame() override;

  // The smallest size of the window, in pixels (its size hints).
  static constexpr int kLeastWidth = 528;
  static constexpr int kLeastHeight = 396;

  // Slider value tables, indexed by the slider positions.
  static constexpr int kDelayCount = 14;
  static constexpr int kThumbCount = 16;
  static const int s_slideDelays[kDelayCount]; // milliseconds, 1 to 20000
  static const int s_thumbSizes[kThumbCount];  // pixels, 30 to 240

  // The texts of the status fields 2 and 4 for a delay in milliseconds and a
  // thumbnail size in pixels ("4.0s", "100x100"), translated.
  static wxString FormatDelay(int ms);
  static wxString FormatThumbSize(int size);

  // The owned catalogue and view handlers.
  MyKivora *m_kivora = nullptr;
  MyTreeCat *m_treeCat = nullptr;
  MyThumbView *m_thumbView = nullptr;
  MyPhotoInfo *m_photoInfo = nullptr;

  wxSlider *m_sliderThumb = nullptr;
  wxSlider *m_sliderDelay = nullptr;
  wxStatusBar *m_statusBar = nullptr; // none until the constructor makes it

  wxBitmapButton *BitmapButtonAssign = nullptr;
  wxBitmapButton *BitmapButtonUnassign = nullptr;
  wxBitmapButton *BitmapButtonFile = nullptr;
  wxBoxSizer *BoxSizerDetails = nullptr;
  wxBoxSizer *BoxSizerFilter = nullptr;
  wxBoxSizer *BoxSizerWith = nullptr;
  wxBoxSizer *BoxSizerWithout = nullptr;
  wxNotebook *NotebookCat = nullptr;
  wxNotebook *NotebookInfo = nullptr;
  wxNotebook *NotebookThumbs = nullptr;
  wxPanel *PanelDetails = nullptr;
  wxPanel *PanelFilter = nullptr;
  wxPanel *PanelTreeCat = nullptr;
  wxScrolledWindow *ScrollWinThumbs = nullptr;
  wxSplitterWindow *SplitterWindow1 = nullptr;
  wxSplitterWindow *SplitterWindow2 = nullptr;
  wxTextCtrl *TextCtrlComment = nullptr;
  wxTreeCtrl *TreeCtrlCat = nullptr;

  // Handlers (frame_commands.cpp, frame_close.cpp).
  void OnFileButton(wxCommandEvent &event);
  void OnSaveFilter(wxCommandEvent &event);
  void OnSaveData(wxCommandEvent &event);
  void OnOptions(wxCommandEvent &event);
  void OnAbout(wxCommandEvent &event);
  void OnExit(wxCommandEvent &event);
  void OnToggleFullScreen(wxCommandEvent &event);
  void OnClosePages(wxCommandEvent &event);
  void OnNotebookPageChanged(wxBookCtrlEvent &event);
  void OnSlider(wxCommandEvent &event);
  void OnDropFiles(wxDropFilesEvent &event);
  void OnSize(wxSizeEvent &event);
  void OnClose(wxCloseEvent &event);

  // The full native path of "kivora.ini" in the program folder.
  static wxString CategoryFilePath();

  // True until the sash positions read from the settings have been given to
  // the splitters at the frame's final size (frame_geometry.cpp): a window
  // manager frames and resizes the window several times after it is shown,
  // and every one of those sizes would move the sashes by their gravity.
  bool SashesPending() const { return m_sashesPending; }
  // How long the frame's size must stay the same, once shown, for it to be
  // taken as final.
  static constexpr int kSteadySizeMs = 500;
  // How long a steady size that is still the framing's passing size
  // (AtPassingSize) is waited out before it is taken as final all the same:
  // a manager on a loaded machine keeps it for seconds, and a manager may
  // also refuse the size asked for.
  static constexpr int kPassingSizeLimitMs = 10000;

 private:
  void BuildTree();         // the window tree (frame_layout.cpp)
  // Gives the information notebook the least height at which its pages'
  // controls keep their least sizes, and keeps it fitted to the left
  // column's height as that changes (frame_layout.cpp).
  void KeepInformationPagesDrawable();
  void BuildStatusBar(long delayIndex, long thumbIndex); // frame_geometry.cpp
  // Places the sliders over the right part of the fields 1 and 3, from the
  // status bar's own size: only called once the status bar has been sized.
  void PlaceSliders();
  // The widths of the five fields for a status bar `barHeight` pixels high,
  // fitted into the bar's width (app/statusfields.h).
  void SetFieldWidths(int barHeight);
  void OnStatusBarSize(wxSizeEvent &event);
  // Gives the splitters the sash positions read from the settings; ends the
  // waiting for the final size when the frame's size has been steady.
  // Before the final size (`final` false) the positions of the maximised
  // state wait for the frame to be maximised.
  void ApplyWantedSashes(bool final = false);
  void OnSizeSteady(wxTimerEvent &event);
  // Whether the frame, its sashes waiting, is at the minimum size in one
  // dimension without having asked for it: the passing size through which
  // the window manager's framing raises a new window (OnSize), for at most
  // kPassingSizeLimitMs of steady size.
  bool AtPassingSize() const;
  void LoadCategoryList();  // kivora.ini, or kivoradef.ini and the built-ins
  // The "Error" box that says the category file could not be read.
  void ReportUnreadCategoryFile();
  void ClosePage(size_t i); // pops and deletes the page's handler, deletes it
  // Writes the category file; on failure shows an "Error" box and returns
  // false.  SaveData writes the folder databases the same way.
  bool SaveFilterReporting();
  bool SaveDataReporting();

  int m_labelRoom = 120;       // pixels of fields 1 and 3 left for their labels
  int m_delayTextRoom = 40;    // pixels the widest delay text needs (field 2)
  int m_sizeTextRoom = 90;     // pixels the widest size text needs (field 4)
  int m_fieldsHeight = 0;      // the bar height SetFieldWidths was given
  std::array<int, 5> m_fieldWidths{}; // the widths it gave the status bar last
  long m_wantedSashVert = 210; // the sash positions read from the settings
  long m_wantedSashHorz = 310;
  bool m_sashesPending = false;
  bool m_wantsMaximised = false; // the settings ask for the maximised state
  wxSize m_normalSize;           // the frame's size before it is maximised
  int m_passingWaitedMs = 0;     // steady time spent at the passing size
  bool m_sashCallQueued = false;
  wxTimer m_sizeSteady;        // restarted at every size event while pending

  wxDECLARE_EVENT_TABLE();
};
