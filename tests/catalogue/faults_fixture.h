// Fixture of the fault-injection tests of the catalogue: a headless catalogue
// driven as the thumbnail grid drives it (the console event loop pumped
// between idle calls, so the watcher's notifications arrive), a full disk
// made with a file-size limit, snapshots of whole folders for byte
// comparisons, and small pictures and database records written at test time.
#pragma once

#include <signal.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/time.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "model_fixture.h"
#include "support_invariants.h"
#include "support_jpeg.h"

namespace kivora::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
      return;
    m_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!m_active)
      signal(SIGXFSZ, m_handler);
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool Active() const { return m_active; }
  void Lift()
  {
    if (!m_active)
      return;
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_handler);
    m_active = false;
  }

 private:
  struct rlimit m_old = {};
  void (*m_handler)(int) = SIG_DFL;
  bool m_active = false;
};

// Everything below a folder: relative path -> "dir" or the file's bytes
// (links are not followed).  A missing folder gives {"" -> "<missing>"}.
using Tree = std::map<std::string, std::string>;

inline void Walk(const std::string &root, const std::string &relative, Tree &tree)
{
  for (const std::string &name : FolderEntries(root + relative)) {
    const std::string path = relative + "/" + name;
    struct stat st;
    if (lstat((root + path).c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      tree[path] = "dir";
      Walk(root, path, tree);
    } else {
      tree[path] = ReadBytes(root + path);
    }
  }
}

inline Tree Snapshot(const wxString &folder)
{
  Tree tree;
  struct stat st;
  if (lstat(NativePath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    tree[""] = "<missing>";
    return tree;
  }
  Walk(NativePath(folder), "", tree);
  return tree;
}

// The names of a tree, for messages.
inline std::string Names(const Tree &tree)
{
  std::string text;
  for (const auto &entry : tree)
    text += entry.first + " ";
  return text;
}

// One record of a folder database, every line ended by CR LF.
inline std::string Record(const std::string &name, const std::vector<std::string> &keys, const std::string &comment = "")
{
  std::string text = "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n";
  for (const std::string &key : keys)
    text += key + "\r\n";
  return text + "</categories>\r\n<comment>\r\n" + comment + "\r\n</comment>\r\n</file>\r\n";
}

inline JpegFixture Picture(int width, int height)
{
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return fixture;
}

// "WxH" of a JPEG file, "missing" or "not a JPEG".
inline std::string Dimensions(const wxString &path)
{
  const kivora::test::Bytes bytes = kivora::test::ReadBinary(path);
  if (bytes.empty())
    return "missing";
  const kivora::test::DecodedJpeg decoded = DecodeJpeg(bytes);
  return decoded.ok ? std::to_string(decoded.width) + "x" + std::to_string(decoded.height) : "not a JPEG";
}

inline std::string Dimensions(const wxImage *image)
{
  return image ? std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()) : "none";
}

inline int64_t TimeValue(const wxDateTime &time) { return time.IsValid() ? time.GetValue().GetValue() : INT64_MIN; }

class FaultTest : public kivora::test::ModelTest {
 protected:
  void TearDown() override { m_kivora.reset(); } // before the event loop ends

  // A new folder below the test's own temporary folder.
  wxString Folder(const wxString &name)
  {
    const wxString folder = m_dir.File(name);
    EXPECT_TRUE(wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL));
    return folder;
  }

  void WritePicture(const wxString &path, int width = 64, int height = 48)
  {
    ASSERT_TRUE(kivora::test::WriteJpeg(path, Picture(width, height))) << NativePath(path);
  }

  // A new catalogue with the locations root, as the main window builds it.
  MyKivora &NewCatalogue()
  {
    m_kivora.reset();
    m_kivora = std::make_unique<MyKivora>();
    EXPECT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    return *m_kivora;
  }

  // The folder location of `key`'s folder, queued for loading.  Adding a
  // folder makes every existing folder above it a location too and queues it
  // (the build tree's folders above the test's folder); those are shared
  // with other tests, so only the test's own folders stay queued.
  MyCategory *AddLocationKey(const wxString &key)
  {
    const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
    EXPECT_GE(index, 0) << key;
    if (index < 0)
      return nullptr;
    MyCategory *location = m_kivora->m_sortedCategories[static_cast<size_t>(index)];
    m_own.insert(location);
    MyCategoryArray &queue = m_kivora->m_folderQueue;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](MyCategory *c) { return !m_own.count(c); }),
                queue.end());
    return location;
  }
  MyCategory *AddLocation(const wxString &folder)
  {
    return AddLocationKey("dir||Locations/" + FolderToCategoryPath(folder));
  }

  void DispatchPending()
  {
    while (m_loop.Pending())
      m_loop.Dispatch();
  }

  // One idle call after the pending events.
  int Step()
  {
    DispatchPending();
    return m_kivora->DoIdleWork();
  }

  // Idle calls until `done` holds (checked before each); false when the work
  // ends first.
  bool StepUntil(const std::function<bool()> &done)
  {
    for (int steps = 0; steps < 5000; ++steps) {
      if (done())
        return true;
      if (Step() == IDLE_NOTHING_LEFT)
        return done();
    }
    return false;
  }

  // Idle calls until one reports that nothing is left; the number of calls
  // that did work.
  int RunIdle()
  {
    for (int steps = 0;; ++steps) {
      if (Step() == IDLE_NOTHING_LEFT)
        return steps;
      if (steps > 5000) {
        ADD_FAILURE() << "the idle work does not end";
        return steps;
      }
    }
  }

  // Lets late notifications arrive and be handled, then runs to rest.
  void Settle()
  {
    RunIdle();
    for (int i = 0; i < 5; ++i) {
      m_loop.DispatchTimeout(10);
      RunIdle();
    }
  }

  // Waits for notifications and runs the idle work until `done` holds, for
  // at most five seconds; false on time-out.
  bool RunUntil(const std::function<bool()> &done)
  {
    const wxLongLong end = wxGetLocalTimeMillis() + 5000;
    RunIdle();
    while (!done()) {
      if (wxGetLocalTimeMillis() > end)
        return false;
      m_loop.DispatchTimeout(10);
      RunIdle();
    }
    return true;
  }

  MyKivoraItem *Photo(const wxString &folder, const wxString &name) const
  {
    const int index = m_kivora->FindItem(folder, name);
    return index >= 0 ? m_kivora->m_photos[static_cast<size_t>(index)] : nullptr;
  }

  static bool Holds(const MyKivoraItem *photo, const MyCategory *category)
  {
    return category && std::find(photo->m_categories.begin(), photo->m_categories.end(), category) !=
                           photo->m_categories.end();
  }
  bool InSlot(int slot, const MyKivoraItem *photo) const
  {
    return m_kivora->IsSpecialInTree(slot) && Holds(photo, m_kivora->m_specialCategories[slot]);
  }
  bool IsModified(const MyKivoraItem *photo) const { return InSlot(SPECIAL_MODIFIED, photo); }

  // The photos that hold `location`.
  std::vector<MyKivoraItem *> PhotosOf(const MyCategory *location) const
  {
    std::vector<MyKivoraItem *> photos;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      if (Holds(photo, location))
        photos.push_back(photo);
    return photos;
  }

  MyCategory *Category(const wxString &key)
  {
    const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
    EXPECT_GE(index, 0) << key;
    return index >= 0 ? m_kivora->m_sortedCategories[static_cast<size_t>(index)] : nullptr;
  }

  static wxString DatabasePath(const wxString &folder)
  {
    return folder + "/" + kCatalogueFolderName + "/" + kDatabaseFile;
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  std::set<const MyCategory *> m_own;
  std::unique_ptr<MyKivora> m_kivora;
};


} // namespace kivora::test
