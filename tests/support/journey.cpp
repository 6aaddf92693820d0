#include "journey.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/support_invariants.h"
#include "support/gui.h"

// Last: Xlib defines macros (Status, None, Bool) that the toolkit's headers
// would meet.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#ifndef KIVORA_PROGRAM_DIR
#error "KIVORA_PROGRAM_DIR names the build's program folder"
#endif

namespace kivora::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string Quoted(const wxString &text)
{
  std::string quoted = "'";
  for (const char c : std::string(text.utf8_str())) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// One line of `xwininfo -root -tree`:
//   0x4005ec "Kivora": ("kivora" "Kivora")  798x579+1+20  +241+230
// the window's name, its size and, last, its place on the root window.
bool ParseTreeLine(const std::string &line, const std::string &title, ScreenWindow &window)
{
  const std::string named = "\"" + title + "\":";
  const size_t name = line.find(named);
  if (name == std::string::npos)
    return false;
  unsigned long id = 0;
  if (sscanf(line.c_str(), " %lx", &id) != 1)
    return false;
  // The size follows the class in parentheses.
  const size_t close = line.find(')', name);
  if (close == std::string::npos)
    return false;
  int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
  if (sscanf(line.c_str() + close + 1, " %dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6)
    return false;
  window.id = id;
  window.rect = wxRect(ax, ay, w, h);
  return true;
}

// The pointer's moves and button presses, on a connection of their own to
// the test's X server.
class Pointer {
 public:
  Pointer() : m_display(XOpenDisplay(nullptr)) { EXPECT_NE(m_display, nullptr) << "no X display"; }
  ~Pointer()
  {
    if (m_display)
      XCloseDisplay(m_display);
  }
  void Move(wxPoint at)
  {
    if (!m_display)
      return;
    XTestFakeMotionEvent(m_display, -1, at.x, at.y, CurrentTime);
    XFlush(m_display);
  }
  void Button(unsigned button, bool down)
  {
    if (!m_display)
      return;
    XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
    XFlush(m_display);
  }
  void Click(unsigned button)
  {
    Button(button, true);
    Button(button, false);
  }
  // Two clicks sent to the server in one flush: the toolkit takes two
  // presses as a double click only when the server stamps them close
  // together, and a test process that loses the processor between two
  // flushes on a loaded machine would have them stamped too far apart.
  void DoubleClick(unsigned button)
  {
    if (!m_display)
      return;
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(m_display, button, True, CurrentTime);
      XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    }
    XFlush(m_display);
  }

 private:
  Display *m_display;
};

Pointer &ThePointer()
{
  static Pointer pointer;
  return pointer;
}

// Typing any text on the test's X server.  The toolkit's simulator types
// only what the keyboard map holds and drops the rest (a letter such as "Ä"
// in a path), so each character goes here as the key that carries its
// keysym, with Shift for the upper level; a character that no key carries
// gets a keycode that the map leaves empty, bound to its keysym on both
// levels, and keeps it for the life of the process: no key is ever bound
// again to another character, so the program, which reads the map when it
// gets to an event, never takes one key for another.  The server is the
// test's own, so the bindings trouble nobody.
class Keyboard {
 public:
  Keyboard() : m_display(XOpenDisplay(nullptr)) { EXPECT_NE(m_display, nullptr) << "no X display"; }
  ~Keyboard()
  {
    if (m_display)
      XCloseDisplay(m_display);
  }
  // Presses and releases the key of each character of `text` in turn, in
  // one flush; false (with a failure of the test) when the map has no empty
  // keycode left for a character.
  bool Type(const wxString &text)
  {
    if (!m_display)
      return false;
    std::vector<Key> keys;
    for (const wxUniChar c : text) {
      const Key key = KeyFor(static_cast<unsigned long>(c.GetValue()));
      if (key.code == 0) {
        ADD_FAILURE() << "no key for U+" << std::hex << static_cast<unsigned long>(c.GetValue());
        return false;
      }
      keys.push_back(key);
    }
    const KeyCode shift = XKeysymToKeycode(m_display, 0xffe1); // Shift_L
    // The bindings reach the server (and its notice of them the program)
    // before the first key does.
    XSync(m_display, False);
    for (const Key &key : keys) {
      if (key.shift)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
      XTestFakeKeyEvent(m_display, key.code, True, CurrentTime);
      XTestFakeKeyEvent(m_display, key.code, False, CurrentTime);
      if (key.shift)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    }
    XSync(m_display, False);
    return true;
  }

 private:
  struct Key {
    KeyCode code = 0;
    bool shift = false;
  };

  // The key of the character `code` (Latin-1 characters are their own
  // keysyms, the others U+ keysyms), binding an empty keycode when no key
  // carries it on its first two levels; a code of 0 when none is left.
  Key KeyFor(unsigned long code)
  {
    const auto known = m_keys.find(code);
    if (known != m_keys.end())
      return known->second;
    const KeySym sym = code < 0x100 ? code : 0x01000000 | code;
    int low = 0, high = 0;
    XDisplayKeycodes(m_display, &low, &high);
    int perKey = 0;
    KeySym *map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(low), high - low + 1, &perKey);
    if (!map)
      return Key();
    Key found;
    for (int key = low; key <= high && found.code == 0; ++key) {
      const KeySym *levels = map + (key - low) * perKey;
      if (perKey >= 1 && levels[0] == sym)
        found = Key{static_cast<KeyCode>(key), false};
      else if (perKey >= 2 && levels[1] == sym)
        found = Key{static_cast<KeyCode>(key), true};
    }
    for (int key = high; key >= low && found.code == 0; --key) {
      bool empty = true;
      for (int level = 0; level < perKey; ++level)
        empty = empty && map[(key - low) * perKey + level] == NoSymbol;
      if (empty) {
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(m_display, key, 2, both, 1);
        found = Key{static_cast<KeyCode>(key), false};
      }
    }
    XFree(map);
    if (found.code != 0)
      m_keys[code] = found;
    return found;
  }

  Display *m_display;
  std::map<unsigned long, Key> m_keys;
};

Keyboard &TheKeyboard()
{
  static Keyboard keyboard;
  return keyboard;
}

} // namespace

std::vector<ScreenWindow> FindWindows(const wxString &title)
{
  std::vector<ScreenWindow> found;
  FILE *pipe = popen("xwininfo -root -tree 2>/dev/null", "r");
  if (!pipe)
    return found;
  const std::string wanted(title.utf8_str());
  char line[8192];
  while (fgets(line, sizeof line, pipe)) {
    ScreenWindow window;
    if (ParseTreeLine(line, wanted, window))
      found.push_back(window);
  }
  pclose(pipe);
  std::sort(found.begin(), found.end(), [](const ScreenWindow &a, const ScreenWindow &b) {
    return static_cast<long long>(a.rect.width) * a.rect.height >
           static_cast<long long>(b.rect.width) * b.rect.height;
  });
  return found;
}

unsigned long ActiveWindow()
{
  // Printed as `_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1a00007`.
  FILE *pipe = popen("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null", "r");
  if (!pipe)
    return 0;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    text += buffer;
  pclose(pipe);
  const size_t hash = text.find('#');
  return hash == std::string::npos ? 0 : std::strtoul(text.c_str() + hash + 1, nullptr, 16);
}

wxImage CaptureScreen()
{
  TempDir dir;
  const wxString path = dir.File("screen.png");
  const std::string command = "import -window root " + Quoted(path) + " 2>/dev/null";
  wxImage image;
  // A capture can fail for a passing reason (the root window's image read
  // while the server is busy with a window that comes or goes, a child
  // that could not be started on a loaded machine): a few attempts before
  // the test fails.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts && !image.IsOk(); ++attempt) {
    if (attempt > 0)
      PumpFor(milliseconds(200));
    if (std::system(command.c_str()) == 0) {
      wxLogNull quiet;
      image.LoadFile(path, wxBITMAP_TYPE_PNG);
    }
  }
  if (!image.IsOk())
    ADD_FAILURE() << "the screen could not be captured (ImageMagick's import)";
  return image;
}

bool SameImage(const wxImage &a, const wxImage &b)
{
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

bool SameJpegPixels(const wxString &a, const wxString &b)
{
  wxLogNull quiet;
  wxImage ours, theirs;
  return ours.LoadFile(a, wxBITMAP_TYPE_JPEG) && theirs.LoadFile(b, wxBITMAP_TYPE_JPEG) && SameImage(ours, theirs);
}

int CountPixels(const wxImage &image, const wxRect &area,
                const std::function<bool(unsigned char, unsigned char, unsigned char)> &wanted)
{
  if (!image.IsOk())
    return 0;
  const wxRect clipped = area.Intersect(wxRect(image.GetSize()));
  int count = 0;
  const unsigned char *data = image.GetData();
  for (int y = clipped.y; y < clipped.GetBottom() + 1; ++y)
    for (int x = clipped.x; x < clipped.GetRight() + 1; ++x) {
      const unsigned char *p = data + (static_cast<size_t>(y) * image.GetWidth() + x) * 3;
      if (wanted(p[0], p[1], p[2]))
        ++count;
    }
  return count;
}

wxRect OnScreen(const ScreenWindow &window, const wxRect &area)
{
  return wxRect(window.At(area.x, area.y), area.GetSize());
}

int MeanBlue(const wxImage &image, const wxRect &area)
{
  long long sum = 0;
  int count = 0;
  CountPixels(image, area, [&](unsigned char, unsigned char, unsigned char b) {
    sum += b;
    ++count;
    return false;
  });
  return count ? static_cast<int>(sum / count) : -1;
}

long ReadSetting(const wxString &cfg, const wxString &key)
{
  wxFileInputStream in(cfg);
  if (!in.IsOk())
    return -1;
  wxFileConfig config(in);
  return config.ReadLong(key, -1);
}

bool IsGridGround(unsigned char r, unsigned char g, unsigned char b)
{
  return r == 211 && g == 211 && b == 211;
}

bool ShowsManyColours(const wxImage &image, const wxRect &area, int colours)
{
  std::set<unsigned long> seen;
  CountPixels(image, area, [&](unsigned char r, unsigned char g, unsigned char b) {
    if (static_cast<int>(seen.size()) <= colours)
      seen.insert((static_cast<unsigned long>(r) << 16) | (g << 8) | b);
    return false;
  });
  return static_cast<int>(seen.size()) > colours;
}

int PicturesShown(const wxImage &screen, const ScreenWindow &frame, int cells)
{
  int shown = 0;
  for (int i = 0; i < cells; ++i)
    if (ShowsManyColours(screen, OnScreen(frame, MainLayout::CellPicture(i)), 50))
      ++shown;
  return shown;
}

bool HoldsText(const wxImage &image, const wxRect &area)
{
  return CountPixels(image, area, [](unsigned char r, unsigned char g, unsigned char b) {
           return r + g + b < 3 * 200;
         }) > 0;
}

std::vector<wxRect> SelectedTreeLabels(const wxImage &screen, const ScreenWindow &frame)
{
  std::vector<wxRect> labels;
  if (!screen.IsOk())
    return labels;
  // The generic tree fills a selected label's box with the system's
  // highlight colour while it has the focus; the test process runs on the
  // same display with the same theme, so it reads the same colour.
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const auto isHighlight = [&](unsigned char r, unsigned char g, unsigned char b) {
    return std::abs(r - highlight.Red()) < 24 && std::abs(g - highlight.Green()) < 24 &&
           std::abs(b - highlight.Blue()) < 24;
  };
  const wxRect area = OnScreen(frame, MainLayout::TreeArea()).Intersect(wxRect(screen.GetSize()));
  // Runs of pixel lines that cross a box of the colour (a label's box is
  // some 20 lines high, the tree's lines and text leave it at most a few
  // pixels wide elsewhere).
  const auto boxLine = [&](int y) {
    return CountPixels(screen, wxRect(area.x, y, area.width, 1), isHighlight) >= 12;
  };
  for (int y = area.y; y < area.GetBottom() + 1;) {
    if (!boxLine(y)) {
      ++y;
      continue;
    }
    const int top = y;
    while (y < area.GetBottom() + 1 && boxLine(y))
      ++y;
    if (y - top < 8)
      continue;
    const int middle = (top + y) / 2;
    int left = -1, right = -1;
    for (int x = area.x; x < area.GetRight() + 1; ++x)
      if (isHighlight(screen.GetRed(x, middle), screen.GetGreen(x, middle), screen.GetBlue(x, middle))) {
        if (left < 0)
          left = x;
        right = x;
      }
    labels.push_back(wxRect(left, top, right - left + 1, y - top));
  }
  return labels;
}

bool WritePhoto(const wxString &path, wxSize size, unsigned char blue, const ExifTags &exif)
{
  wxImage image(size);
  unsigned char *data = image.GetData();
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      unsigned char *p = data + (static_cast<size_t>(y) * size.x + x) * 3;
      p[0] = static_cast<unsigned char>(255 * x / std::max(size.x - 1, 1));
      p[1] = static_cast<unsigned char>(255 * y / std::max(size.y - 1, 1));
      p[2] = blue;
    }
  image.SetOption(wxIMAGE_OPTION_QUALITY, 92);
  if (!image.SaveFile(path, wxBITMAP_TYPE_JPEG))
    return false;
  if (exif.make.empty() && exif.dateTimeOriginal.empty())
    return true;
  // The EXIF block goes right behind the start of image marker.
  Bytes jpeg = ReadBinary(path);
  const JpegSegment segment = ExifSegment(exif);
  if (jpeg.size() < 2 || segment.payload.size() + 2 > 0xFFFF)
    return false;
  const size_t length = segment.payload.size() + 2;
  Bytes block = {0xFF, static_cast<unsigned char>(segment.marker), static_cast<unsigned char>(length >> 8),
                 static_cast<unsigned char>(length & 0xFF)};
  block.insert(block.end(), segment.payload.begin(), segment.payload.end());
  jpeg.insert(jpeg.begin() + 2, block.begin(), block.end());
  return WriteBytes(path, jpeg);
}

std::map<wxString, PhotoRecord> ReadFolderRecords(const wxString &folder)
{
  std::map<wxString, PhotoRecord> records;
  MyKivora reader;
  if (reader.FindOrAddCategory(wxS("dirs||Locations"), false, nullptr) < 0) {
    ADD_FAILURE() << "no Locations category";
    return records;
  }
  const int index = reader.FindOrAddCategory(wxS("dir||Locations/") + FolderToCategoryPath(folder), false, nullptr);
  if (index < 0) {
    ADD_FAILURE() << "no location for " << folder.utf8_str();
    return records;
  }
  if (reader.ReadFolderDatabase(reader.m_sortedCategories[index]) != 0) {
    ADD_FAILURE() << "the folder database of " << folder.utf8_str() << " could not be read";
    return records;
  }
  for (size_t i = 0; i < reader.m_photos.GetCount(); ++i) {
    const MyKivoraItem *photo = reader.m_photos[i];
    PhotoRecord &record = records[photo->m_name];
    for (const MyCategory *category : photo->m_categories)
      if (!(category->m_flags & (CAT_FOLDER | CAT_SPECIAL)))
        record.categories += std::string(category->GetPath().utf8_str()) + ";";
    record.comment = photo->m_comment;
  }
  EXPECT_TRUE(CatalogueIsConsistent(reader));
  return records;
}

bool CopyProgramFolder(const wxString &to)
{
  const pid_t pid = StartProgram({"cp", "-a", std::string(KIVORA_PROGRAM_DIR) + "/.",
                                  std::string(to.utf8_str()) + "/"},
                                 wxString());
  int status = -1;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  return wxFileName::FileExists(to + "/kivora");
}

pid_t StartProgram(const std::vector<std::string> &command, const wxString &home, const wxString &log,
                   const wxString &folder)
{
  // Everything the child needs, its environment included, is made before
  // the fork: after it the child makes only system calls.
  std::vector<std::string> words = command;
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(&word[0]);
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char **entry = environ; *entry; ++entry)
    if (strncmp(*entry, "NO_AT_BRIDGE=", 13) != 0 && (home.empty() || strncmp(*entry, "HOME=", 5) != 0))
      environment.emplace_back(*entry);
  environment.push_back("NO_AT_BRIDGE=1");
  if (!home.empty())
    environment.push_back("HOME=" + std::string(home.utf8_str()));
  std::vector<char *> envp;
  for (std::string &entry : environment)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  const std::string logPath(log.utf8_str()), dir(folder.utf8_str());
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  if (!logPath.empty()) {
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
  }
  if (!dir.empty() && chdir(dir.c_str()) != 0)
    _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

std::string MainWindowSettings()
{
  return "[Frame]\r\nShowState=0\r\nX=30\r\nY=20\r\nWidth=1000\r\nHeight=760\r\n"
         "[Frame/Sash]\r\nVert=210\r\nHorz=310\r\n";
}

bool Journey::Prepare(const std::vector<wxString> &locations, const std::string &more)
{
  std::string tree = "<categories>\r\n";
  for (const wxString &folder : locations)
    tree += std::string(("dir||Locations/" + FolderToCategoryPath(folder)).utf8_str()) + "\r\n";
  tree += "</categories>\r\n";
  return WriteBytes(ProgramFile("kivora.cfg"), MainWindowSettings() + more) &&
         WriteBytes(ProgramFile("kivora.ini"), tree);
}

Journey::Journey(const std::string &name) : m_name(name)
{
  EXPECT_TRUE(CopyProgramFolder(m_program.Path())) << "the program folder could not be copied";
  m_shots = ScreenshotFolder() + "/journeys/" + wxString::FromUTF8(name);
  // The pictures of an earlier run are replaced, not mixed with these.
  if (wxFileName::DirExists(m_shots))
    wxFileName::Rmdir(m_shots, wxPATH_RMDIR_RECURSIVE);
  wxFileName::Mkdir(m_shots, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

Journey::~Journey()
{
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
}

bool Journey::Start()
{
  if (m_pid > 0) {
    ADD_FAILURE() << "the program still runs";
    return false;
  }
  std::vector<std::string> command = m_launcher;
  command.push_back(std::string(ProgramFile("kivora").utf8_str()));
  m_pid = StartProgram(command, m_home.Path(), m_scratch.File("program.log"), ProgramDir());
  m_status = -1;
  return m_pid > 0;
}

bool Journey::Running()
{
  if (m_pid <= 0)
    return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return false;
  }
  return true;
}

bool Journey::WaitForExit(milliseconds timeout)
{
  return PumpUntil([this] { return !Running(); }, timeout);
}

std::string Journey::Log() const { return ReadBytes(m_scratch.File("program.log")); }

ScreenWindow Journey::WaitForWindow(const wxString &title, wxSize minimum, milliseconds timeout)
{
  // Steady means half a second in which this process kept looking and a
  // number of looks that all found the same place: on a loaded machine this
  // process (or the manager) may not run for longer than that, and time in
  // which nobody looked is no proof that the manager has placed the window.
  constexpr int kSteadyLooks = 6;
  const Clock::time_point end = Clock::now() + timeout;
  ScreenWindow last;
  Clock::time_point steadySince = Clock::now();
  int looks = 0;
  while (Clock::now() < end) {
    ScreenWindow now;
    for (const ScreenWindow &window : FindWindows(title))
      if (window.rect.width >= minimum.x && window.rect.height >= minimum.y) {
        now = window;
        break;
      }
    if (!now.IsOk() || now.id != last.id || now.rect != last.rect) {
      steadySince = Clock::now();
      looks = 0;
    } else if (++looks >= kSteadyLooks && Clock::now() - steadySince >= milliseconds(500)) {
      return now;
    }
    last = now;
    PumpFor(milliseconds(50));
  }
  ADD_FAILURE() << "no steady window \"" << title.utf8_str() << "\" of at least " << minimum.x << "x"
                << minimum.y << " appeared";
  return ScreenWindow();
}

bool Journey::WaitForNoWindow(const wxString &title, milliseconds timeout)
{
  return PumpUntil([&title] { return FindWindows(title).empty(); }, timeout);
}

bool Journey::WaitUntilActive(const ScreenWindow &window, milliseconds timeout)
{
  return PumpUntil([&window] { return ActiveWindow() == window.id; }, timeout);
}

bool Journey::CloseWithAltF4(const ScreenWindow &window, milliseconds timeout)
{
  const Clock::time_point end = Clock::now() + timeout;
  while (Clock::now() < end) {
    WaitUntilActive(window);
    wxUIActionSimulator simulator;
    simulator.Char(WXK_F4, wxMOD_ALT);
    if (WaitForExit(milliseconds(5000)))
      return true;
  }
  return false;
}

bool Journey::CloseSaying(const ScreenWindow &window, const std::string &step, bool *asked, milliseconds timeout)
{
  if (asked)
    *asked = false;
  const Clock::time_point end = Clock::now() + timeout;
  while (Clock::now() < end) {
    WaitUntilActive(window);
    wxUIActionSimulator simulator;
    simulator.Char(WXK_F4, wxMOD_ALT);
    // The question, the end, or neither (the keys came too early): again.
    const Clock::time_point retry = Clock::now() + milliseconds(5000);
    while (Clock::now() < retry) {
      if (!Running())
        return true;
      const std::vector<ScreenWindow> question = FindWindows("Query");
      if (!question.empty()) {
        if (asked)
          *asked = true;
        // Time for it to be drawn and to take the focus.
        WaitForWindow("Query", wxSize(100, 50));
        Shot(step);
        WaitUntilActive(question.front());
        simulator.Char(WXK_RETURN);
        return WaitForExit(timeout);
      }
      PumpFor(milliseconds(100));
    }
  }
  return !Running();
}

ScreenWindow Journey::ChooseFromGridMenu(const ScreenWindow &frame, int cell, int mnemonic, const wxString &title)
{
  const wxPoint at = frame.At(MainLayout::Cell(cell).x, MainLayout::Cell(cell).y);
  Click(at);
  Key('A', wxMOD_CONTROL);
  RightClick(at);
  Wait(milliseconds(500));
  Shot("menu");
  Key(mnemonic);
  const ScreenWindow window = WaitForWindow(title, wxSize(200, 200));
  if (!window.IsOk() || !WaitUntilActive(window))
    return ScreenWindow();
  return window;
}

bool Journey::ChooseInFolderDialog(const wxString &title, const wxString &folder, bool leaveRecent)
{
  const ScreenWindow dialog = WaitForWindow(title, wxSize(300, 200));
  EXPECT_TRUE(dialog.IsOk()) << "no folder dialog \"" << title << "\"";
  if (!dialog.IsOk())
    return false;
  Shot("dialog");
  if (leaveRecent) {
    Click(dialog.At(60, 59));
    Wait(milliseconds(800));
  }
  Key('L', wxMOD_CONTROL);
  Wait(milliseconds(500));
  Type(folder);
  Wait(milliseconds(800));
  Key(WXK_DELETE);
  Wait(milliseconds(300));
  Shot("path-typed");
  Key(WXK_RETURN);
  const bool gone = WaitForNoWindow(title);
  EXPECT_TRUE(gone) << "the folder dialog did not close";
  return gone;
}

wxImage Journey::Shot(const std::string &step)
{
  PumpFor(milliseconds(100));
  wxImage image = CaptureScreen();
  if (image.IsOk())
    SaveStep(step, image);
  return image;
}

bool Journey::SaveStep(const std::string &step, const wxImage &picture)
{
  char number[16];
  snprintf(number, sizeof number, "%02d-", ++m_step);
  return picture.IsOk() && picture.SaveFile(m_shots + "/" + number + wxString::FromUTF8(step) + ".png",
                                            wxBITMAP_TYPE_PNG);
}

wxImage Journey::ShotWhen(const std::string &step, const std::function<bool(const wxImage &)> &ready,
                          milliseconds timeout)
{
  const Clock::time_point end = Clock::now() + timeout;
  while (Clock::now() < end) {
    const wxImage image = CaptureScreen();
    if (image.IsOk() && ready(image))
      break;
    PumpFor(milliseconds(200));
  }
  return Shot(step);
}

void Journey::MoveTo(wxPoint at)
{
  ThePointer().Move(at);
  // GTK takes a press as a click only after the pointer has entered.
  PumpFor(milliseconds(150));
}

void Journey::Click(wxPoint at)
{
  MoveTo(at);
  ThePointer().Click(1);
  PumpFor(milliseconds(300));
}

void Journey::Drag(wxPoint from, wxPoint to)
{
  MoveTo(from);
  ThePointer().Button(1, true);
  PumpFor(milliseconds(150));
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    ThePointer().Move(wxPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
    PumpFor(milliseconds(50));
  }
  PumpFor(milliseconds(150));
  ThePointer().Button(1, false);
  PumpFor(milliseconds(300));
}

void Journey::DoubleClick(wxPoint at)
{
  MoveTo(at);
  ThePointer().DoubleClick(1);
  PumpFor(milliseconds(300));
}

void Journey::RightClick(wxPoint at)
{
  MoveTo(at);
  ThePointer().Click(3);
  PumpFor(milliseconds(300));
}

void Journey::Wheel(wxPoint at, bool up)
{
  MoveTo(at);
  ThePointer().Click(up ? 4 : 5);
  PumpFor(milliseconds(150));
}

void Journey::Key(int keycode, int modifiers)
{
  wxUIActionSimulator simulator;
  simulator.Char(keycode, modifiers);
  PumpFor(milliseconds(200));
}

void Journey::Type(const wxString &text)
{
  // A text of ASCII alone goes through the toolkit's simulator, which
  // types it with the keyboard's own keys; any other text (a path below a
  // folder such as "Fotos Ärchiv") key by key through keys bound to its
  // characters.
  if (text.IsAscii()) {
    wxUIActionSimulator simulator;
    simulator.Text(text.utf8_str());
  } else {
    TheKeyboard().Type(text);
  }
  PumpFor(milliseconds(200));
}

void Journey::Wait(milliseconds duration) { PumpFor(duration); }

wxRect Journey::FindTreeLabel(const ScreenWindow &frame, const wxString &label, const std::string &step)
{
  // The tree's search takes a letter, a digit or "_" without Ctrl or Alt
  // (Shift does not count) and drops its prefix half a second after the
  // last one: the whole label goes in one burst of key events (the
  // simulator's text).
  const bool searchable = !label.empty() && std::all_of(label.begin(), label.end(), [](wxUniChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!searchable) {
    ADD_FAILURE() << "the tree cannot search for \"" << label.utf8_str() << "\"";
    return wxRect();
  }
  Type(label);
  // The search leaves the items selected before; Up and Down leave the
  // found item alone selected.  Neither scrolls the tree: the wheel over it
  // does, down to its end and then up to its top, until the one selected
  // label is in view.  How far in a folder's row is depends on how deep the
  // checkout is, so a label may lie past the pane's right edge, or show too
  // little of itself to be told from the tree's lines: after each sweep
  // that does not find it, the tree goes one notch of the horizontal wheel
  // to the right, until it goes no further.
  Key(WXK_UP);
  Key(WXK_DOWN);
  const wxRect area = OnScreen(frame, MainLayout::TreeArea());
  MoveTo(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
  // Enough of a label to click on and to measure its left edge by: some
  // three letters of a short name.
  constexpr int kShownWidth = 30;
  enum : unsigned { kWheelUp = 4, kWheelDown = 5, kWheelRight = 7 };
  const auto look = [&] {
    PumpFor(milliseconds(150));
    return CaptureScreen();
  };
  wxImage screen = look();
  for (int across = 0; across < 40; ++across) {
    unsigned wheel = kWheelDown;
    for (int notch = 0; notch < 80; ++notch) {
      const std::vector<wxRect> labels = SelectedTreeLabels(screen, frame);
      if (labels.size() == 1 && labels.front().width >= kShownWidth) {
        SaveStep(step, screen);
        return labels.front();
      }
      ThePointer().Click(wheel);
      const wxImage next = look();
      if (SameImage(next, screen)) {
        if (wheel == kWheelUp)
          break; // at the top as well
        wheel = kWheelUp;
      }
      screen = next;
    }
    ThePointer().Click(kWheelRight);
    const wxImage next = look();
    if (SameImage(next, screen))
      break; // at the right end
    screen = next;
  }
  Shot(step);
  return wxRect();
}

}  // namespace kivora::test
