// MyFrame: the program's one main window.  It owns the catalogue and the three
// view handlers (grid, category tree, information pane), builds every control
// the views find by identifier, keeps the status bar with its two sliders,
// serves the file menu, the close question and the page-closing commands the
// views send, and writes its window state into the settings when it goes.
//
// Error policy of the main window: a failed file operation that the user asked
// for shows an "Error" box at once; everything else is silent.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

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

class MyFrame : public wxFrame {
 public:
  // Builds the catalogue, every window, the status bar and its sliders, the
  // view handlers, and reads the category list.  id is not used: the frame is
  // always made with wxID_ANY.  Does not show the frame.
  MyFrame(wxWindow *parent, wxWindowID id = wxID_ANY);
  // Writes the window state into the process-wide configuration, closes the
  // photo pages still open, pops and deletes the information, tree and grid
  // handlers in that order and deletes the catalogue last.
  ~MyFrame() override;

  // Identifiers of the main window's controls and commands, in ascending
  // order.  They are compile-time constants so that other units may use them
  // in their own static event tables whatever the order of static
  // initialisation; frame.cpp reserves their range with the toolkit so that
  // wxNewId never hands them out.  Each control's window name is its
  // identifier's name.  ID_CLOSEME, ID_CLOSEALLEXCEPTME and ID_CLOSEALL are
  // consecutive: one range entry of the event table catches exactly them.
  static constexpr long ID_FIRST = 21000;
  static constexpr long ID_MENUEXIT = ID_FIRST + 0;
  static constexpr long ID_MENUSAVEFILTER = ID_FIRST + 1;
  static constexpr long ID_MENUSAVEDATA = ID_FIRST + 2;
  static constexpr long ID_MENUOPTIONS = ID_FIRST + 3;
  static constexpr long ID_MENUABOUT = ID_FIRST + 4;
  static constexpr long ID_SLIDERTHUMB = ID_FIRST + 5;
  static constexpr long ID_SLIDERDELAY = ID_FIRST + 6;
  static constexpr long ID_CLOSEME = ID_FIRST + 7;
  static constexpr long ID_CLOSEALLEXCEPTME = ID_FIRST + 8;
  static constexpr long ID_CLOSEALL = ID_FIRST + 9;
  static constexpr long ID_FULLSCREEN = ID_FIRST + 10;
  static constexpr long ID_BITMAPBUTTONFILE = ID_FIRST + 11;
  static constexpr long ID_STATICTEXT1 = ID_FIRST + 12;
  static constexpr long ID_TEXTCTRLQFIND = ID_FIRST + 13;
  static constexpr long ID_BITMAPBUTTONASSIGN = ID_FIRST + 14;
  static constexpr long ID_BITMAPBUTTONUNASSIGN = ID_FIRST + 15;
  static constexpr long ID_TREECTRLCAT = ID_FIRST + 16;
  static constexpr long ID_NOTEBOOKCAT = ID_FIRST + 17;
  static constexpr long ID_PANELTREECAT = ID_FIRST + 18;
  static constexpr long ID_PANELPREVIEW = ID_FIRST + 19;
  static constexpr long ID_STATICTEXT6 = ID_FIRST + 20;
  static constexpr long ID_BITMAPBUTTONADDCAT = ID_FIRST + 21;
  static constexpr long ID_BITMAPBUTTONREMOVECAT = ID_FIRST + 22;
  static constexpr long ID_LISTCTRLCAT = ID_FIRST + 23;
  static constexpr long ID_STATICTEXT8 = ID_FIRST + 24;
  static constexpr long ID_TEXTCTRLCOMMENT = ID_FIRST + 25;
  static constexpr long ID_PANELDETAILS = ID_FIRST + 26;
  static constexpr long ID_HTMLWINEXIF = ID_FIRST + 27;
  static constexpr long ID_STATICTEXTWITH = ID_FIRST + 28;
  static constexpr long ID_CHECKBOXWITHSHARED = ID_FIRST + 29;
  static constexpr long ID_BITMAPBUTTONADDFILTER = ID_FIRST + 30;
  static constexpr long ID_BITMAPBUTTONREMOVEFILTER = ID_FIRST + 31;
  static constexpr long ID_LISTCTRLWITH = ID_FIRST + 32;
  static constexpr long ID_STATICTEXTWITHOUT = ID_FIRST + 33;
  static constexpr long ID_CHECKBOXWITHOUTSHARED = ID_FIRST + 34;
  static constexpr long ID_BITMAPBUTTONADDEXCLUDE = ID_FIRST + 35;
  static constexpr long ID_BITMAPBUTTONREMOVEEXCLUDE = ID_FIRST + 36;
  static constexpr long ID_LISTCTRLWITHOUT = ID_FIRST + 37;
  static constexpr long ID_PANELFILTER = ID_FIRST + 38;
  static constexpr long ID_NOTEBOOKINFO = ID_FIRST + 39;
  static constexpr long ID_SPLITTERWINDOW1 = ID_FIRST + 40;
  static constexpr long ID_SCROLLWINTHUMBS = ID_FIRST + 41;
  static constexpr long ID_NOTEBOOKTHUMBS = ID_FIRST + 42;
  static constexpr long ID_SPLITTERWINDOW2 = ID_FIRST + 43;
  static constexpr long ID_LAST = ID_SPLITTERWINDOW2;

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

 private:
  void BuildTree();         // the window tree (frame_layout.cpp)
  void BuildStatusBar(long delayIndex, long thumbIndex);
  void LoadCategoryList();  // kivora.ini, or kivoradef.ini and the built-ins
  void ClosePage(size_t i); // pops and deletes the page's handler, deletes it
  // Writes the category file; on failure shows an "Error" box and returns
  // false.  SaveData writes the folder databases the same way.
  bool SaveFilterReporting();
  bool SaveDataReporting();

  wxDECLARE_EVENT_TABLE();
};
