// Journeys: the program itself, run as its own process from a fresh copy of
// the build's program folder, on the test's X server (with openbox managing
// it, tests/support/on-display.sh), and driven the way a user drives it.
//
// The test process stays the GUI harness's wxApp (tests/support/gui.h); it
// sends real pointer events (through the X server's test extension itself:
// the toolkit's simulator asks a window of the test process for its scale)
// and key events (wxUIActionSimulator, the same extension), so they reach
// whichever window is under the pointer or has the focus, the program's.  Windows are found by
// their titles in the X server's window tree (xwininfo); what the screen
// shows is read back as a picture of the root window (ImageMagick's import),
// saved for every step under <ScreenshotFolder()>/journeys/<journey>/ and
// given to the test for checks on its pixels.
//
// GTK 3 draws a window's controls without X windows of their own, so a
// control is reached by its place inside its top-level window: the places
// follow from the layout that the test's settings give the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "catalogue/support_jpeg.h"
#include "support/wxtest.h"

namespace kivora::test {

// A top-level window on the screen: its client area in root coordinates
// (what the manager's frame surrounds) and its X window id.
struct ScreenWindow {
  unsigned long id = 0;
  wxRect rect;
  bool IsOk() const { return id != 0; }
  // A point inside the client area, `x` and `y` from its top left corner.
  wxPoint At(int x, int y) const { return wxPoint(rect.x + x, rect.y + y); }
};

// `area` (from the top left of `window`'s client area) in root coordinates,
// where the screen's pictures have it.
wxRect OnScreen(const ScreenWindow &window, const wxRect &area);

// The top-level windows titled exactly `title` (not those that only the
// toolkit's hidden leader windows carry as their class), the largest first
// by area.  Empty when there is none or xwininfo fails.
std::vector<ScreenWindow> FindWindows(const wxString &title);

// The window that the manager has made the active one (its
// _NET_ACTIVE_WINDOW), or 0.
unsigned long ActiveWindow();

// What the root window shows now; an image that is not IsOk() when import
// fails (which also fails the test).
wxImage CaptureScreen();

// Whether `a` and `b` are both valid and hold the same size and the same
// pixels (their alpha, if any, not compared).
bool SameImage(const wxImage &a, const wxImage &b);
// Whether the JPEG files `a` and `b` decode to the same pixels; false when
// either cannot be read.
bool SameJpegPixels(const wxString &a, const wxString &b);

// The number of pixels in `area` of `image` (clipped to the image) for which
// `wanted` holds.
int CountPixels(const wxImage &image, const wxRect &area,
                const std::function<bool(unsigned char r, unsigned char g, unsigned char b)> &wanted);
// The grounds of the grid, the photo pages and the preview: RGB (211,211,211).
bool IsGridGround(unsigned char r, unsigned char g, unsigned char b);
// Whether `area` of `image` shows more than `colours` different colours
// (a picture, not a plain ground or a few lines of text).
bool ShowsManyColours(const wxImage &image, const wxRect &area, int colours);
// Whether `area` of `image` holds text on a white ground: a pixel at least
// as dark as the light grey of the tree's location labels.
bool HoldsText(const wxImage &image, const wxRect &area);

// The mean blue of the pixels in `area` of `image` (clipped to the image),
// which tells the photos of WritePhoto() apart; -1 when none lies inside.
int MeanBlue(const wxImage &image, const wxRect &area);

// The whole number at `key` (a path such as "Frame/Width") of the settings
// file `cfg` that the program wrote; -1 when the file cannot be read or the
// key is missing or not a number.
long ReadSetting(const wxString &cfg, const wxString &key);

// How many of the first `cells` cells of the grid in the main window
// `frame` (MainLayout) show a picture: more than 50 colours where a 4:3
// thumbnail lies.
int PicturesShown(const wxImage &screen, const ScreenWindow &frame, int cells);

// Writes a JPEG photo of `size` (whole 16-pixel blocks keep lossless
// transforms exact) to `path`: red rising to the right, green rising
// downwards, and blue `blue` (so photos of different blues tell apart and a
// turn or flip changes the picture), with an EXIF block of `exif` when it
// holds a make or a date.  False when it cannot be written.
bool WritePhoto(const wxString &path, wxSize size, unsigned char blue, const ExifTags &exif = ExifTags());

// A photo as the catalogue's own reader (MyKivora::ReadFolderDatabase)
// finds it in a folder database: its categories other than folders and
// special ones, as their paths each followed by ";" in the record's order,
// and its comment.
struct PhotoRecord {
  std::string categories;
  wxString comment;
};
// The photos of the folder database of `folder` (a catalogue of its own in
// this process reads it, and the invariant checker checks that catalogue),
// by file name.  Empty, with a failure of the test, when it cannot be read.
std::map<wxString, PhotoRecord> ReadFolderRecords(const wxString &folder);

// The main window's places at the settings that MainWindowSettings() gives
// (a normal window of 1000 by 760 near the top left, the sashes at 210 and
// 310, thumbnails of 100 pixels), from the top left of its client area.
struct MainLayout {
  // The right pane: the notebook's page area below its tabs (the grid, or a
  // photo page).
  static wxRect PageArea() { return wxRect(220, 42, 770, 600); }
  // The middle of grid cell `index` (cells of 110 pixels, 7 to a row).
  static wxPoint Cell(int index) { return wxPoint(271 + 110 * (index % 7), 93 + 110 * (index / 7)); }
  // The thumbnail of a 4:3 photo in that cell.
  static wxRect CellPicture(int index)
  {
    const wxPoint middle = Cell(index);
    return wxRect(middle.x - 45, middle.y - 32, 90, 64);
  }
  // The lower half of that thumbnail, below the "New" and "Modified" marks
  // drawn over its top.
  static wxRect CellPictureBelowMarks(int index)
  {
    const wxRect picture = CellPicture(index);
    return wxRect(picture.x, picture.y + picture.height / 2, picture.width, picture.height / 2);
  }
  // The category tree's rows (22 pixels high) and the x of the labels.
  static wxPoint TreeRow(int row, int indent = 0) { return wxPoint(75 + 20 * indent, 56 + 22 * row); }
  // The category tree's lines on screen (below the find box, above its
  // horizontal scroll bar), the labels' column.
  static wxRect TreeArea() { return wxRect(4, 45, 196, 215); }
  // Where the label of an item of depth `indent` in that row has its
  // first letters, over the text's whole height: the row's point above
  // lies at the top of its text, and a label of small letters alone (no
  // capital, digit or bracket among its first ones) shows nothing there.
  static wxRect TreeLabel(int row, int indent = 0)
  {
    const wxPoint at = TreeRow(row, indent);
    return wxRect(at.x - 8, at.y - 2, 30, 18);
  }
};
// The selected labels of the category tree in `screen` (the tree
// focused: the toolkit's selection colour), from the top: the box of each
// label's highlight in root coordinates.  Empty when none is in view.
std::vector<wxRect> SelectedTreeLabels(const wxImage &screen, const ScreenWindow &frame);

// "kivora.cfg" text of that layout.
std::string MainWindowSettings();

// Copies the build's program folder (the program, its resources and the
// CD databases' folder) into the existing folder `to`, with `cp -a` run
// without a shell (any byte of the path is safe); whether `to` then holds
// the program.
bool CopyProgramFolder(const wxString &to);

// Starts `command` (its first word a program, looked up on PATH when it
// holds no '/') in the folder `folder` (empty: this process's), with HOME
// set to `home` (empty: this process's) and the accessibility bus off, its
// standard and error output into `log` (made or emptied; empty: this
// process's).  The process id, or -1 when it could not be forked; a program
// that cannot be run exits with 127 (126 when `folder` cannot be entered).
pid_t StartProgram(const std::vector<std::string> &command, const wxString &home,
                   const wxString &log = wxString(), const wxString &folder = wxString());

class Journey {
 public:
  // A journey named `name` (the folder of its screenshots): a fresh copy of
  // the program folder of the build and an empty home folder of its own
  // (where the single-instance lock lives).  Fails the test when the copy
  // cannot be made.
  explicit Journey(const std::string &name);
  // Ends a program still running (SIGKILL) and removes the folders.
  ~Journey();

  // The program folder (kivora, kivora.cfg, kivora.ini and the CD
  // databases live here) and a scratch folder for the journey's fixtures.
  const wxString &ProgramDir() const { return m_program.Path(); }
  wxString ProgramFile(const wxString &name) const { return m_program.File(name); }
  const TempDir &Scratch() const { return m_scratch; }

  // Writes kivora.cfg (MainWindowSettings() and `more`) and a kivora.ini
  // whose tree holds the folders `locations` as locations; false on failure.
  bool Prepare(const std::vector<wxString> &locations, const std::string &more = std::string());

  // Starts the program from its folder with HOME in the journey's home and
  // its output into a log; false when it could not be started.  One program
  // at a time.
  bool Start();
  // Later starts run the program through `launcher`: a command and its
  // arguments that end by executing the program named after them in the
  // same process (such as nsenter into another mount namespace), so that
  // the journey's process id is the program's.  Empty: the program itself.
  void SetLauncher(const std::vector<std::string> &launcher) { m_launcher = launcher; }
  bool Running();
  // Waits until the program has ended (true) or `timeout` passed; its exit
  // status in ExitStatus().
  bool WaitForExit(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
  int ExitStatus() const { return m_status; }
  // The program's standard and error output of its last start.
  std::string Log() const;

  // Waits until a window titled `title` at least `minimum` large is on the
  // screen and its place and size have stayed the same for half a second
  // (the manager has framed and placed it); the window, or one that is not
  // IsOk() after `timeout`.
  ScreenWindow WaitForWindow(const wxString &title, wxSize minimum = wxSize(1, 1),
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  // Waits until no window titled `title` is left; false after `timeout`.
  bool WaitForNoWindow(const wxString &title,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

  // Waits until the manager has made `window` the active one (keys go to
  // it); false after `timeout`.
  bool WaitUntilActive(const ScreenWindow &window,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Closes the program the way a user does when nothing is left to ask:
  // Alt+F4 once `window` is active, which the manager turns into a close
  // request, sent again while the program runs (a loaded machine focuses
  // and closes late), up to `timeout` in all; whether the program ended.
  bool CloseWithAltF4(const ScreenWindow &window,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
  // Alt+F4 once `window` is active; when the close question ("Query")
  // comes, a shot of it is saved as `step` and it is answered with Yes
  // (Return, its default button).  Whether the program then ended; `asked`
  // (when given) tells whether the question came.
  bool CloseSaying(const ScreenWindow &window, const std::string &step, bool *asked = nullptr,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

  // The grid's commands on all its photos: a click on cell `cell` of the
  // main window `frame` (MainLayout) gives the grid the focus, Ctrl+A
  // selects every photo, a right click on the cell opens the context menu
  // (saved as step "menu") and `mnemonic` (an upper-case letter) chooses its
  // item.  The window titled `title` that the item opens, once the manager
  // has made it active; one that is not IsOk() when none comes.
  ScreenWindow ChooseFromGridMenu(const ScreenWindow &frame, int cell, int mnemonic, const wxString &title);
  // In the toolkit's folder dialog titled `title` (GtkFileChooser): the side
  // bar's "Home" first when the dialog starts in its recent files
  // (`leaveRecent`: typing a path there selects nothing), then Ctrl+L for the
  // location field, `folder` typed (the completion's "/" after it taken
  // away, a shot saved as step "path-typed") and Return, which chooses it.
  // Whether the dialog came and went (a failure of the test when not).
  bool ChooseInFolderDialog(const wxString &title, const wxString &folder, bool leaveRecent);

  // Finds the item of the category tree (which has the focus) by its label
  // and scrolls it into view: `label` (the beginning of the item's label,
  // of letters, digits and "_" alone, which is what the toolkit's tree
  // searches by) is typed at once, and the tree selects the first item
  // from the current one on (wrapping at the end) whose label begins with
  // all of it (the toolkit's tree takes the letters typed in quick
  // succession as one prefix), so only that item's label may begin with
  // it; Up and Down then select that item alone, and the wheel scrolls it
  // into view (sideways too, for a row deeper in than the pane is wide).
  // A shot is saved as `step`.  The box of the item's label in root
  // coordinates, or an empty one (with a failure of the test when `label`
  // holds other characters) when no label is selected in view.
  wxRect FindTreeLabel(const ScreenWindow &frame, const wxString &label, const std::string &step);

  // Saves what the screen shows as step <n>-<step>.png (numbered in the
  // order of the calls) and gives it back.
  wxImage Shot(const std::string &step);
  // Saves `picture` (one not taken of the screen, such as a browser's) as
  // the next step <n>-<step>.png; false when it cannot be written.
  bool SaveStep(const std::string &step, const wxImage &picture);
  // Shot() once `ready` holds for its picture, or the last picture after
  // `timeout` (for repaints that come when the program's idle work gets to
  // them; a loaded machine gets to them late, and a condition that holds
  // ends the wait at once).
  wxImage ShotWhen(const std::string &step, const std::function<bool(const wxImage &)> &ready,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

  // Real input (root coordinates), with time afterwards for the program to
  // take it.
  void Click(wxPoint at);
  void DoubleClick(wxPoint at);
  void RightClick(wxPoint at);
  void MoveTo(wxPoint at);
  // One notch of the vertical wheel at `at`, up or down.
  void Wheel(wxPoint at, bool up);
  // Presses the left button at `from`, moves in steps to `to` and releases
  // it there.
  void Drag(wxPoint from, wxPoint to);
  void Key(int keycode, int modifiers = 0);
  void Type(const wxString &text);
  // Time for the program to work (its idle steps, a repaint).
  void Wait(std::chrono::milliseconds duration);

 private:
  std::string m_name;
  std::vector<std::string> m_launcher;
  TempDir m_program, m_home, m_scratch;
  wxString m_shots;
  int m_step = 0;
  pid_t m_pid = -1;
  int m_status = -1;
};

}  // namespace kivora::test
