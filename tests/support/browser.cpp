/*
 * Runs headless Chromium on a local page, waits for it to end and loads the screenshot it wrote as
 * a wxImage. The other two functions work on such an image's RGB bytes: one finds the white areas
 * by flood fill, the other measures the blue of the coloured pixels inside a rectangle. A failed
 * rendering gives an image that is not IsOk(), which they accept, answering with no boxes and with
 * -1. No state is kept between calls apart from wxImage's registered PNG handler.
 */
#include "browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "files/paths.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace kivora::test {

// Walks the PATH folder by folder. An empty part means the current folder, and the loop runs up to
// and including size() so that one after a last colon counts too: for "/usr/bin:" the second round
// starts at 9, the length, and tries ".".
bool HaveChromium()
{
  const char *path = getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos)
      end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (access((folder + "/chromium").c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

wxImage RenderPage(const wxString &page, const wxString &shot, const wxString &profile, wxSize window)
{
  if (!HaveChromium())
    return wxImage();
  const std::string size = "--window-size=" + std::to_string(window.x) + "," + std::to_string(window.y);
  const std::string profileArg = "--user-data-dir=" + NativePath(profile);
  const std::string shotArg = "--screenshot=" + NativePath(shot);
  const std::string url = "file://" + NativePath(wxFileName(page).GetAbsolutePath());
  std::vector<std::string> args = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--hide-scrollbars", size, profileArg, shotArg, url};
  // These point into the strings of `args`, which must stay unchanged until the browser has been
  // started. The null pointer ends the list.
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The browser's chatter goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Chromium does not start when TMPDIR names no folder, and it keeps a
  // socket in its temporary folder, whose path must stay short (a socket's
  // path holds at most 107 bytes, too few for a folder below the build
  // tree): a TMPDIR that names a folder is kept; otherwise the browser gets
  // a fresh folder of its own in the system's /tmp, removed afterwards.
  std::vector<std::string> variables;
  std::string ownTemporary;
  const char *given = getenv("TMPDIR");
  struct stat st;
  if (given && *given && !(stat(given, &st) == 0 && S_ISDIR(st.st_mode))) {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/kivora-chromium-XXXXXX";
    if (mkdtemp(pattern))
      ownTemporary = pattern;
    variables.push_back("TMPDIR=" + (ownTemporary.empty() ? std::string("/tmp") : ownTemporary));
  }
  for (char **variable = environ; *variable; ++variable)
    if (variables.empty() || std::string(*variable).compare(0, 7, "TMPDIR=") != 0)
      variables.push_back(*variable);
  // Taken only once `variables` is complete, since growing it can move the strings.
  std::vector<char *> envp;
  for (std::string &variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // Gives an error number instead of setting errno; anything but 0 means that no process was
  // started and there is none to wait for.
  const int spawned = posix_spawnp(&pid, "chromium", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return wxImage();
  int status = 0;
  // The screenshot is complete, and the temporary folder out of use, only once the browser has
  // ended.
  const bool ended = waitpid(pid, &status, 0) == pid;
  // Comes before the check of the exit status, so that a failed run leaves no folder behind
  // either.
  if (!ownTemporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(ownTemporary, ignored);
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return wxImage();
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
    wxImage::AddHandler(new wxPNGHandler);
  wxImage image;
  // Keeps wxWidgets from reporting an unreadable file; the caller sees that from IsOk().
  wxLogNull quiet;
  image.LoadFile(shot, wxBITMAP_TYPE_PNG);
  return image;
}

std::vector<wxRect> WhiteBoxes(const wxImage &image, int minSize)
{
  std::vector<wxRect> boxes;
  if (!image.IsOk())
    return boxes;
  const int width = image.GetWidth(), height = image.GetHeight();
  const unsigned char *data = image.GetData();
  const auto white = [&](int x, int y) {
    const unsigned char *p = data + (static_cast<size_t>(y) * width + x) * 3;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  // One mark per pixel, set when the pixel goes onto the stack and not when it comes off, so none
  // is stacked twice.
  std::vector<char> seen(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[static_cast<size_t>(y) * width + x] || !white(x, y))
        continue;
      int left = x, right = x, top = y, bottom = y;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<size_t>(y) * width + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
        // Only the four direct neighbours: areas that touch at a corner stay separate.
        const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (const auto &n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height)
            continue;
          char &mark = seen[static_cast<size_t>(n[1]) * width + n[0]];
          if (!mark && white(n[0], n[1])) {
            mark = 1;
            stack.push_back({n[0], n[1]});
          }
        }
      }
      // Both edges belong to the box, hence the + 1: from 10 to 19 is 10 pixels. A picture inside
      // a white cell is not white itself but lies within the cell's bounds.
      if (right - left + 1 >= minSize && bottom - top + 1 >= minSize)
        boxes.push_back(wxRect(wxPoint(left, top), wxPoint(right, bottom)));
    }
  }
  return boxes;
}

int MedianBlueOfColour(const wxImage &image, const wxRect &area)
{
  if (!image.IsOk())
    return -1;
  // Keeps the reads inside the image's data; an area wholly outside leaves no pixels and gives -1.
  const wxRect clipped = area.Intersect(wxRect(image.GetSize()));
  std::vector<unsigned char> blues;
  const unsigned char *data = image.GetData();
  for (int y = clipped.y; y < clipped.GetBottom() + 1; ++y)
    for (int x = clipped.x; x < clipped.GetRight() + 1; ++x) {
      const unsigned char *p = data + (static_cast<size_t>(y) * image.GetWidth() + x) * 3;
      const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
      // Strictly more: (200, 180, 170) differs by exactly 30 and is left out.
      if (high - low > 30)
        blues.push_back(p[2]);
    }
  if (blues.empty())
    return -1;
  // Sorts only as far as the middle needs. With an even count it is the upper of the two middle
  // values: 10, 20, 30, 40 gives 30.
  std::nth_element(blues.begin(), blues.begin() + blues.size() / 2, blues.end());
  return blues[blues.size() / 2];
}

}  // namespace kivora::test
