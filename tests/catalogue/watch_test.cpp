// The file-system watcher: folder listing and the watched set, the change
// strings made from synthesised notifications, and one run against the real
// system notifications while a console event loop is pumped.
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "catalogue/watch.h"
#include "files/paths.h"
#include "files/programdir.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::TempDir;
using Strings = std::vector<std::string>;

void Put(const wxString &path, const std::string &bytes = "x")
{
  ASSERT_TRUE(kivora::test::AppendBytes(path, bytes));
}

void MakeDir(const wxString &path) { ASSERT_EQ(mkdir(path.fn_str(), 0755), 0) << path; }

Strings ToStrings(const wxArrayString &array)
{
  Strings out;
  for (const wxString &s : array)
    out.push_back(std::string(s.utf8_str()));
  return out;
}

Strings Sorted(Strings s)
{
  std::sort(s.begin(), s.end());
  return s;
}

// A watcher over the folders "a" and "b" of a fresh temporary folder, with
// the folder "u" beside them unwatched and "a/sub" below a unwatched.  The
// toolkit's watcher refuses to start without an active event loop, so the
// fixture activates a console loop (no display needed) for its lifetime.
class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    m_root = m_dir.Path();
    for (const char *folder : {"a", "b", "u", "a/sub"})
      MakeDir(m_dir.File(folder));
    MakeWatch("jpg;jpeg");
  }

  void TearDown() override
  {
    m_watch.reset(); // before the loop that its notifications go through
    SetCatalogueProgramDir(wxString());
  }

  void MakeWatch(const wxString &extensions)
  {
    m_watch.reset();
    m_changes.clear();
    m_watch = std::make_unique<MyWatch>(&m_changes, extensions);
    EXPECT_EQ(m_watch->AddFolder(m_dir.File("a"), 0), 0);
    EXPECT_EQ(m_watch->AddFolder(m_dir.File("b"), 0), 0);
  }

  // `text` with every '$' replaced by the temporary folder.
  std::string R(const std::string &text) const
  {
    std::string out;
    for (char c : text)
      out += c == '$' ? std::string(m_root.utf8_str()) : std::string(1, c);
    return out;
  }
  Strings R(const Strings &texts) const
  {
    Strings out;
    for (const std::string &t : texts)
      out.push_back(R(t));
    return out;
  }
  wxString P(const std::string &relative) const { return wxString::FromUTF8(R("$/" + relative)); }

  // Hands the watcher one synthesised notification; paths relative to the
  // temporary folder, the new path the old one when empty.
  void Notify(int kind, const std::string &path, const std::string &newPath = "")
  {
    const wxFileName from(P(path));
    const wxFileName to(newPath.empty() ? P(path) : P(newPath));
    wxFileSystemWatcherEvent event(kind, from, to);
    m_watch->OnFileSystemEvent(event);
  }
  void NotifyFolder(int kind, const std::string &folder)
  {
    const wxFileName dir = wxFileName::DirName(P(folder) + "/");
    wxFileSystemWatcherEvent event(kind, dir, dir);
    m_watch->OnFileSystemEvent(event);
  }
  // The deletion (or move away) of the watched folder `folder`, handed on
  // while the folder is not at its path, as when the system reports it; the
  // folder is back afterwards.  (The same notification while the folder is
  // still there is about a file whose name the toolkit could not read.)
  void NotifyFolderGone(int kind, const std::string &folder)
  {
    const wxString aside = P(folder) + ".aside";
    ASSERT_EQ(rename(P(folder).fn_str(), aside.fn_str()), 0) << folder;
    NotifyFolder(kind, folder);
    ASSERT_EQ(rename(aside.fn_str(), P(folder).fn_str()), 0) << folder;
  }

  // Pumps the event loop until the queue holds `change`.
  bool PumpFor(const std::string &change)
  {
    return kivora::test::DispatchUntil([&] {
      const Strings now = ToStrings(m_changes);
      return std::find(now.begin(), now.end(), change) != now.end();
    });
  }
  // Makes a picture in the watched folder "a" and waits for it: every
  // notification the system queued before it has then been handled too
  // (the toolkit hands on a move that it could not pair at the end of the
  // batch it read, so that one may come after the barrier's own strings).
  void Barrier()
  {
    static int count = 0;
    const std::string name = "a/barrier" + std::to_string(++count) + ".jpg";
    Put(P(name));
    ASSERT_TRUE(PumpFor(R(">$/" + name))) << name;
  }

  // The queue without the strings of barrier files.
  Strings WithoutBarriers() const
  {
    Strings out;
    for (const std::string &s : ToStrings(m_changes)) {
      if (s.find("/barrier") == std::string::npos)
        out.push_back(s);
    }
    return out;
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  wxString m_root;
  wxArrayString m_changes;
  std::unique_ptr<MyWatch> m_watch;
};

// One synthesised notification: its kind and paths (relative to the temporary
// folder), the files that exist when it arrives, a string already in the
// queue, and the queue that must result ('$' for the temporary folder).
struct EventCase {
  const char *label;
  int kind;
  const char *path;
  const char *newPath; // "" for the path itself
  Strings existing;    // files; with a trailing '/', folders; with a trailing '|', named pipes
  const char *prior;   // "" for an empty queue
  Strings expected;
};

const std::vector<EventCase> &EventCases()
{
  const int C = wxFSW_EVENT_CREATE, D = wxFSW_EVENT_DELETE, M = wxFSW_EVENT_MODIFY,
            N = wxFSW_EVENT_RENAME;
  static const std::vector<EventCase> cases = {
      {"create", C, "a/x.jpg", "", {}, "", {">$/a/x.jpg"}},
      {"extension without case", C, "a/X.JPG", "", {}, "", {">$/a/X.JPG"}},
      {"second extension", C, "b/x.jpeg", "", {}, "", {">$/b/x.jpeg"}},
      {"other extension", C, "a/x.png", "", {}, "", {}},
      {"no extension", C, "a/jpeg", "", {}, "", {}},
      {"delete", D, "a/x.jpg", "", {}, "", {"$/a/x.jpg>"}},
      {"modify", M, "a/x.jpg", "", {}, "", {"<$/a/x.jpg"}},
      {"access is ignored", wxFSW_EVENT_ACCESS, "a/x.jpg", "", {}, "", {}},
      {"attributes are ignored", wxFSW_EVENT_ATTRIB, "a/x.jpg", "", {}, "", {}},
      {"unwatched folder", C, "u/x.jpg", "", {}, "", {}},
      {"subfolder of a watched folder", C, "a/sub/x.jpg", "", {}, "", {}},
      {"a folder named like a picture", C, "a/d.jpg", "", {"a/d.jpg/"}, "", {}},
      {"unsafe name '<'", C, "a/x<y.jpg", "", {}, "", {}},
      {"unsafe name '|'", C, "a/x|y.jpg", "", {}, "", {}},
      {"unsafe name LF", C, "a/x\ny.jpg", "", {}, "", {}},
      {"repeated modification dropped", M, "a/x.jpg", "", {}, "<$/a/x.jpg", {"<$/a/x.jpg"}},
      {"modification after another string kept", M, "a/x.jpg", "", {}, "<$/a/y.jpg",
       {"<$/a/y.jpg", "<$/a/x.jpg"}},
      {"rename in a folder", N, "a/x.jpg", "a/y.jpg", {}, "", {"$/a/x.jpg>$/a/y.jpg"}},
      {"rename in a folder, new extension case", N, "a/x.jpg", "a/x.JPEG", {}, "",
       {"$/a/x.jpg>$/a/x.JPEG"}},
      {"move between watched folders", N, "a/x.jpg", "b/y.jpg", {}, "",
       {"$/a/x.jpg>", ">$/b/y.jpg"}},
      {"the gone string of a move skips the repetition test", N, "a/x.jpg", "b/x.jpg", {},
       "$/a/x.jpg>", {"$/a/x.jpg>", "$/a/x.jpg>", ">$/b/x.jpg"}},
      {"move to an unwatched folder's name", N, "a/x.jpg", "u/x.jpg", {}, "", {}},
      {"move into a subfolder", N, "a/x.jpg", "a/sub/x.jpg", {}, "", {}},
      {"same path, file there: moved in", N, "a/e.jpg", "", {"a/e.jpg"}, "", {">$/a/e.jpg"}},
      {"same path, file missing: moved out", N, "a/x.jpg", "", {}, "", {"$/a/x.jpg>"}},
      {"temporary file renamed to a picture", N, "a/x.tmp", "a/y.jpg", {}, "", {">$/a/y.jpg"}},
      {"picture renamed to another extension", N, "a/x.jpg", "a/x.bak", {}, "",
       {"$/a/x.jpg>"}},
      {"neither name a picture", N, "a/x.tmp", "a/y.tmp", {}, "", {}},
      {"unsafe old name renamed to a safe one", N, "a/x>.jpg", "a/y.jpg", {}, "",
       {">$/a/y.jpg"}},
      {"safe name renamed to an unsafe one", N, "a/y.jpg", "a/x|.jpg", {}, "", {"$/a/y.jpg>"}},
      {"a folder renamed to a picture's name", N, "a/d", "a/d.jpg", {"a/d.jpg/"}, "", {}},
      // Whatever else than a file holds a picture's name is no photo; a
      // photo whose name it took is gone.
      {"a named pipe made under a picture's name", C, "a/p.jpg", "", {"a/p.jpg|"}, "", {}},
      {"a named pipe written to", M, "a/p.jpg", "", {"a/p.jpg|"}, "", {}},
      {"a deletion, a folder made at once in the file's place", D, "a/d.jpg", "", {"a/d.jpg/"}, "",
       {"$/a/d.jpg>"}},
      {"a named pipe renamed over a picture", N, "a/p.tmp", "a/x.jpg", {"a/x.jpg|"}, "",
       {"$/a/x.jpg>"}},
      {"a named pipe renamed from a picture's name to another", N, "a/p.jpg", "a/x.jpg",
       {"a/x.jpg|"}, "", {"$/a/p.jpg>", "$/a/x.jpg>"}},
  };
  return cases;
}

TEST_F(WatchTest, NotificationsBecomeChangeStrings)
{
  for (const EventCase &c : EventCases()) {
    SCOPED_TRACE(c.label);
    TempDir scratch; // each case in fresh folders
    m_root = scratch.Path();
    for (const char *folder : {"a", "b", "u", "a/sub"})
      MakeDir(P(folder));
    for (const std::string &e : c.existing) {
      if (e.back() == '/')
        MakeDir(P(e.substr(0, e.size() - 1)));
      else if (e.back() == '|')
        ASSERT_EQ(mkfifo(P(e.substr(0, e.size() - 1)).fn_str(), 0644), 0);
      else
        Put(P(e));
    }
    m_watch = std::make_unique<MyWatch>(&m_changes, "jpg;jpeg");
    ASSERT_EQ(m_watch->AddFolder(P("a"), 0), 0);
    ASSERT_EQ(m_watch->AddFolder(P("b"), 0), 0);
    m_changes.clear();
    if (*c.prior)
      m_changes.Add(wxString::FromUTF8(R(c.prior)));
    Notify(c.kind, c.path, c.newPath);
    EXPECT_EQ(ToStrings(m_changes), R(c.expected));
    m_watch.reset();
  }
}

TEST_F(WatchTest, ListingQueuesPicturesOnly)
{
  const wxString f = m_dir.File("f");
  MakeDir(f);
  for (const char *name : {"a.jpg", "B.JPEG", "c.png", "jpeg", ".hidden.jpg", "noext", "x>y.jpg",
                           "x|y.jpg", "x\ny.jpg", "x<y.jpeg"})
    Put(f + "/" + name);
  MakeDir(f + "/sub.jpg");
  EXPECT_EQ(m_watch->AddFolder(f, 0), 0);
  // A file named exactly "jpeg" counts: its whole name is taken as extension.
  EXPECT_EQ(Sorted(ToStrings(m_changes)),
            R(Strings{">$/f/.hidden.jpg", ">$/f/B.JPEG", ">$/f/a.jpg", ">$/f/jpeg"}));

  // Watched already: neither listed nor added again, the flags come back.
  m_changes.clear();
  EXPECT_EQ(m_watch->AddFolder(f, 6), 6);
  EXPECT_TRUE(m_changes.empty());
}

// The listing gives the entries the toolkit's listing of files gives, in
// its order, that are regular files or links to one, for every kind of entry
// a folder may hold: a named pipe or a link to nothing is no photo.  It
// tells them by the listing's entry types and asks for a status only for
// links.
TEST_F(WatchTest, ListingTakesTheToolkitsFilesOfEveryKind)
{
  const wxString f = m_dir.File("kinds");
  MakeDir(f);
  const std::string native(f.fn_str());
  for (const char *name : {"file.jpg", ".hidden.jpg", "other.png", "\xff\xfe.jpg", "x\xc3\xa9.jpg"})
    ASSERT_TRUE(kivora::test::WriteBytes(native + "/" + name, std::string("x")));
  ASSERT_EQ(mkdir((native + "/folder.jpg").c_str(), 0755), 0);
  ASSERT_EQ(symlink("folder.jpg", (native + "/to-folder.jpg").c_str()), 0);
  ASSERT_EQ(symlink("file.jpg", (native + "/to-file.jpg").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.jpg", (native + "/dangling.jpg").c_str()), 0);
  ASSERT_EQ(symlink("to-folder.jpg", (native + "/to-link-to-folder.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((native + "/pipe.jpg").c_str(), 0644), 0);

  // What the toolkit lists, filtered as the listing filters names.
  Strings expected;
  {
    wxLogNull quiet;
    wxDir dir(f);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
      if (name.AfterLast('.').Lower() == "jpg" && IsCatalogueSafeName(f + "/" + name) &&
          wxFileName::FileExists(f + "/" + name))
        expected.push_back(std::string((">" + f + "/" + name).utf8_str()));
  }
  EXPECT_EQ(m_watch->AddFolder(f, 0), 0);
  EXPECT_EQ(ToStrings(m_changes), expected);
  // Files and links to files; never a folder, the pipe or the dangling link.
  EXPECT_GE(expected.size(), 4u);
  for (const std::string &change : expected)
    for (const char *other : {"folder.jpg", "pipe.jpg", "dangling.jpg"})
      EXPECT_EQ(change.find(other), std::string::npos) << change;
}

TEST_F(WatchTest, MissingFolderIsUnwatchedAndStaysOutOfTheSet)
{
  const wxString f = m_dir.File("later");
  EXPECT_EQ(m_watch->AddFolder(f, 0), WATCH_UNWATCHED);
  EXPECT_TRUE(m_changes.empty());
  MakeDir(f);
  Put(f + "/p.jpg");
  EXPECT_EQ(m_watch->AddFolder(f, 0), 0); // the set did not keep it
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/later/p.jpg"}));
}

TEST_F(WatchTest, UnwatchedRequestListsEveryTimeAndReportsNothing)
{
  Put(m_dir.File("u/p.jpg"));
  EXPECT_EQ(m_watch->AddFolder(m_dir.File("u"), WATCH_UNWATCHED), WATCH_UNWATCHED);
  EXPECT_EQ(m_watch->AddFolder(m_dir.File("u"), WATCH_UNWATCHED), WATCH_UNWATCHED);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/u/p.jpg", ">$/u/p.jpg"}));
  m_changes.clear();
  Notify(wxFSW_EVENT_CREATE, "u/q.jpg");
  EXPECT_TRUE(m_changes.empty());
}

TEST_F(WatchTest, ReadOnlyFolderIsUnwatched)
{
  const wxString f = m_dir.File("ro");
  MakeDir(f);
  Put(f + "/p.jpg");
  chmod(f.fn_str(), 0555);
  wxArrayString *changes = &m_changes;
  auto body = [f, changes]() {
    changes->clear();
    MyWatch watch(changes, "jpg");
    const int flags = watch.AddFolder(f, 0);
    return flags == WATCH_UNWATCHED && changes->size() == 1 ? 0 : 1;
  };
  // Root may write everywhere, so the folder is tried as nobody when the test
  // runs as root.
  if (geteuid() == 0) {
    chmod(m_dir.Path().fn_str(), 0755);
    EXPECT_EQ(kivora::test::RunAsNobody(body), 0);
  } else {
    EXPECT_EQ(body(), 0);
  }
  chmod(f.fn_str(), 0755);
}

TEST_F(WatchTest, ExtensionList)
{
  // An empty setting lists and reports nothing.
  Put(m_dir.File("a/p.jpg"));
  Put(m_dir.File("a/q."));
  Put(m_dir.File("a/r.png"));
  MakeWatch("");
  EXPECT_TRUE(m_changes.empty());
  Notify(wxFSW_EVENT_CREATE, "a/s.jpg");
  Notify(wxFSW_EVENT_CREATE, "a/noext");
  EXPECT_TRUE(m_changes.empty());

  // Two ';' in a row, a final ';' and an entry of blanks name no extension:
  // neither a name ending in '.' in the listing nor a name without extension
  // in notifications is a picture.
  for (const char *extensions : {"png;;", ";png", "png; ;", "png;;;"}) {
    SCOPED_TRACE(extensions);
    MakeWatch(extensions);
    EXPECT_EQ(Sorted(ToStrings(m_changes)), R(Strings{">$/a/r.png"}));
    m_changes.clear();
    Notify(wxFSW_EVENT_CREATE, "a/noext");
    Notify(wxFSW_EVENT_CREATE, "a/t.");
    EXPECT_TRUE(m_changes.empty());
  }
  // Only separators and blanks: nothing, as an empty setting.
  MakeWatch(" ; ;; ");
  EXPECT_TRUE(m_changes.empty());
  Notify(wxFSW_EVENT_CREATE, "a/noext");
  EXPECT_TRUE(m_changes.empty());

  // Blanks around an entry, as the Options dialog stores what was typed.
  MakeWatch("jpg; PNG ");
  EXPECT_EQ(Sorted(ToStrings(m_changes)), R(Strings{">$/a/p.jpg", ">$/a/r.png"}));
  m_changes.clear();
  Notify(wxFSW_EVENT_CREATE, "a/s.png");
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/a/s.png"}));
}

// The extensions changed while the watcher runs (the Options dialog): the
// watched folders are listed at once for the files of the extensions added,
// and from then on notifications follow the new list alone.  Each row goes
// from "jpg" to its text, over a.jpg, b.png, c.PNG, d.tif and e.jpeg in "a"
// and f.png in "b", the unwatched "u" holding g.png.
TEST_F(WatchTest, ExtensionsChangedWhileRunning)
{
  struct Case {
    const char *extensions;
    Strings listed;   // at the change, sorted
    Strings reported; // of creations of x.jpg, x.png, x.tif in "a" after it
  };
  const std::vector<Case> cases = {
      {"jpg", {}, {">$/a/x.jpg"}},
      {"JPG", {}, {">$/a/x.jpg"}},
      {"jpg;png", {">$/a/b.png", ">$/a/c.PNG", ">$/b/f.png"}, {">$/a/x.jpg", ">$/a/x.png"}},
      {" PNG ;jpg; png", {">$/a/b.png", ">$/a/c.PNG", ">$/b/f.png"}, {">$/a/x.jpg", ">$/a/x.png"}},
      {"tif", {">$/a/d.tif"}, {">$/a/x.tif"}},
      {"", {}, {}},
  };
  for (const char *name :
       {"a/a.jpg", "a/b.png", "a/c.PNG", "a/d.tif", "a/e.jpeg", "b/f.png", "u/g.png"})
    Put(P(name));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extensions);
    MakeWatch("jpg");
    m_changes.clear();
    m_watch->SetExtensions(c.extensions);
    EXPECT_EQ(Sorted(ToStrings(m_changes)), R(c.listed));
    // The same text again lists nothing.
    m_changes.clear();
    m_watch->SetExtensions(c.extensions);
    EXPECT_TRUE(m_changes.empty());
    for (const char *name : {"a/x.jpg", "a/x.png", "a/x.tif"})
      Notify(wxFSW_EVENT_CREATE, name);
    EXPECT_EQ(ToStrings(m_changes), R(c.reported));
  }
  // Real notifications follow a change too: a file of an extension added is
  // reported, one of an extension taken out is not.
  MakeWatch("jpg");
  m_watch->SetExtensions("jpg;png");
  m_changes.clear();
  Put(P("a/n.png"));
  EXPECT_TRUE(PumpFor(R(">$/a/n.png")));
  m_watch->SetExtensions("jpg");
  Barrier();
  m_changes.clear();
  Put(P("a/m.png"));
  Put(P("a/n.png"), "more");
  Barrier();
  EXPECT_EQ(WithoutBarriers(), Strings{});
}

TEST_F(WatchTest, RemovedFolderIsIgnoredAndCanComeBack)
{
  m_watch->RemoveFolder(m_dir.File("a"));
  m_watch->RemoveFolder(m_dir.File("a"));  // not watched: ignored
  m_watch->RemoveFolder(m_dir.File("zz")); // never watched: ignored
  Notify(wxFSW_EVENT_CREATE, "a/x.jpg");
  EXPECT_TRUE(m_changes.empty());
  Put(m_dir.File("a/p.jpg"));
  EXPECT_EQ(m_watch->AddFolder(m_dir.File("a"), 0), 0);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/a/p.jpg"}));
}

TEST_F(WatchTest, FolderGoneLeavesTheWatchedSet)
{
  Put(m_dir.File("a/p.jpg"));
  Put(m_dir.File("b/q.jpg"));
  NotifyFolderGone(wxFSW_EVENT_DELETE, "a");
  NotifyFolder(wxFSW_EVENT_UNMOUNT, "b");
  EXPECT_TRUE(m_changes.empty());
  Notify(wxFSW_EVENT_CREATE, "a/x.jpg");
  EXPECT_TRUE(m_changes.empty());
  // Both are listed and watched again when the catalogue adds them again.
  EXPECT_EQ(m_watch->AddFolder(m_dir.File("a"), 0), 0);
  EXPECT_EQ(m_watch->AddFolder(m_dir.File("b"), 0), 0);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/a/p.jpg", ">$/b/q.jpg"}));
  // A folder event about an unwatched folder changes nothing.
  m_changes.clear();
  NotifyFolder(wxFSW_EVENT_DELETE, "u");
  Notify(wxFSW_EVENT_CREATE, "a/x.jpg");
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/a/x.jpg"}));
}

// The toolkit gives a file whose name it cannot read the name of its folder,
// as it gives the deletion of the folder: while the watched folder is still
// there, no such notification takes it out of the watched set.  An unmount
// does, the folder being still there.
TEST_F(WatchTest, ANamelessNotificationOfAFolderStillThereKeepsItWatched)
{
  for (const int kind : {wxFSW_EVENT_CREATE, wxFSW_EVENT_DELETE, wxFSW_EVENT_MODIFY, wxFSW_EVENT_RENAME}) {
    SCOPED_TRACE(kind);
    m_changes.clear();
    NotifyFolder(kind, "a");
    EXPECT_TRUE(m_changes.empty()); // the folder holds no picture of such a name
    Notify(wxFSW_EVENT_CREATE, "a/x.jpg");
    EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/a/x.jpg"}));
  }
  m_changes.clear();
  NotifyFolder(wxFSW_EVENT_UNMOUNT, "a");
  Notify(wxFSW_EVENT_CREATE, "a/x.jpg");
  EXPECT_TRUE(m_changes.empty());
}

TEST_F(WatchTest, OverflowListsEveryWatchedFolderAgain)
{
  Put(m_dir.File("a/p.jpg"));
  Put(m_dir.File("b/q.jpeg"));
  Put(m_dir.File("u/r.jpg"));
  m_watch->RemoveFolder(m_dir.File("b"));
  ASSERT_EQ(m_watch->AddFolder(m_dir.File("b"), 0), 0); // reuses a freed trie node
  m_changes.clear();

  wxFileSystemWatcherEvent general(wxFSW_EVENT_WARNING, wxFSW_WARNING_GENERAL, "general");
  m_watch->OnFileSystemEvent(general);
  wxFileSystemWatcherEvent error(wxFSW_EVENT_ERROR, wxFSW_WARNING_NONE, "error");
  m_watch->OnFileSystemEvent(error);
  EXPECT_TRUE(m_changes.empty());

  wxFileSystemWatcherEvent overflow(wxFSW_EVENT_WARNING, wxFSW_WARNING_OVERFLOW, "overflow");
  m_watch->OnFileSystemEvent(overflow);
  EXPECT_EQ(Sorted(ToStrings(m_changes)), R(Strings{">$/a/p.jpg", ">$/b/q.jpeg"}));
}

TEST_F(WatchTest, FoldersRelativeToTheProgramFolder)
{
  SetCatalogueProgramDir(m_root);
  MakeDir(m_dir.File("rel"));
  Put(m_dir.File("rel/p.jpg"));
  EXPECT_EQ(m_watch->AddFolder("rel", 0), 0);
  EXPECT_EQ(m_watch->AddFolder("missing", 0), WATCH_UNWATCHED);
  EXPECT_EQ(ToStrings(m_changes), Strings{">rel/p.jpg"});
  m_changes.clear();
  // The system reports absolute paths; the strings keep the relative form.
  Notify(wxFSW_EVENT_CREATE, "rel/q.jpg");
  Notify(wxFSW_EVENT_RENAME, "rel/q.jpg", "rel/r.jpg");
  Notify(wxFSW_EVENT_RENAME, "rel/r.jpg", "a/r.jpg");
  Notify(wxFSW_EVENT_RENAME, "rel/p.jpg"); // exists: moved in
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">rel/q.jpg", "rel/q.jpg>rel/r.jpg", "rel/r.jpg>",
                                            ">$/a/r.jpg", ">rel/p.jpg"}));
  // Folder events find the relative entry too.
  NotifyFolderGone(wxFSW_EVENT_DELETE, "rel");
  m_changes.clear();
  EXPECT_EQ(m_watch->AddFolder("rel", 0), 0);
  EXPECT_EQ(ToStrings(m_changes), Strings{">rel/p.jpg"});
}

// The real thing: files changed on disk while the loop is pumped, through the
// system's notifications.  Every wait is bounded.
TEST_F(WatchTest, FollowsRealChanges)
{
  // Create: an appearance, possibly followed by the modification of the write.
  Put(P("a/x.jpg"));
  ASSERT_TRUE(PumpFor(R(">$/a/x.jpg")));
  Barrier();
  for (const std::string &s : WithoutBarriers())
    EXPECT_TRUE(s == R(">$/a/x.jpg") || s == R("<$/a/x.jpg")) << s;

  struct Step {
    const char *label;
    std::function<void()> act;
    Strings expected;
  };
  const std::vector<Step> steps = {
      {"modify", [&] { Put(P("a/x.jpg"), "more"); }, {"<$/a/x.jpg"}},
      {"rename", [&] { rename(P("a/x.jpg").fn_str(), P("a/y.jpg").fn_str()); },
       {"$/a/x.jpg>$/a/y.jpg"}},
      {"move between watched folders",
       [&] { rename(P("a/y.jpg").fn_str(), P("b/y.jpg").fn_str()); },
       {"$/a/y.jpg>", ">$/b/y.jpg"}},
      {"move out to an unwatched folder",
       [&] { rename(P("b/y.jpg").fn_str(), P("u/y.jpg").fn_str()); },
       {"$/b/y.jpg>"}},
      {"move in from an unwatched folder",
       [&] { rename(P("u/y.jpg").fn_str(), P("a/y.jpg").fn_str()); },
       {">$/a/y.jpg"}},
      {"save through a temporary file",
       [&] {
         Put(P("a/t.tmp"), "data");
         rename(P("a/t.tmp").fn_str(), P("a/t.jpg").fn_str());
       },
       {">$/a/t.jpg"}},
      {"file in an unwatched subfolder", [&] { Put(P("a/sub/s.jpg")); }, {}},
      {"delete", [&] { unlink(P("a/y.jpg").fn_str()); }, {"$/a/y.jpg>"}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.label);
    m_changes.clear();
    step.act();
    Barrier();
    EXPECT_EQ(WithoutBarriers(), R(step.expected));
  }

  // A watched folder that is deleted leaves the set and is watched again when
  // it is added again.
  MakeDir(P("gone"));
  ASSERT_EQ(m_watch->AddFolder(P("gone"), 0), 0);
  ASSERT_EQ(rmdir(P("gone").fn_str()), 0);
  Barrier();
  MakeDir(P("gone"));
  Put(P("gone/g.jpg"));
  m_changes.clear();
  EXPECT_EQ(m_watch->AddFolder(P("gone"), 0), 0);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/gone/g.jpg"}));
  Put(P("gone/h.jpg"));
  EXPECT_TRUE(PumpFor(R(">$/gone/h.jpg")));

  // A watched folder moved away leaves the set: files made in it at its new
  // place are not reported under its old path.
  MakeDir(P("moved"));
  ASSERT_EQ(m_watch->AddFolder(P("moved"), 0), 0);
  ASSERT_EQ(rename(P("moved").fn_str(), P("u/moved").fn_str()), 0);
  Barrier();
  m_changes.clear();
  Put(P("u/moved/q.jpg"));
  Barrier();
  EXPECT_EQ(WithoutBarriers(), Strings{});
  ASSERT_EQ(rename(P("u/moved").fn_str(), P("moved").fn_str()), 0);
  m_changes.clear();
  EXPECT_EQ(m_watch->AddFolder(P("moved"), 0), 0);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/moved/q.jpg"}));
}

// A folder catalogued by its own path and through a link to it is one watch
// of the system's: the second name is taken into the set and listed, but not
// watched again (the toolkit asserts on it), and the notifications come under
// the name watched first.  Taking the second name out leaves the watch.
TEST_F(WatchTest, AFolderAndALinkToItAreOneWatch)
{
  Put(P("a/x.jpg"));
  MakeDir(P("c"));
  for (const auto &link : {std::make_pair("la", "a"), std::make_pair("lc", "c")})
    ASSERT_EQ(symlink(P(link.second).fn_str(), P(link.first).fn_str()), 0) << link.first;
  m_changes.clear();
  EXPECT_EQ(m_watch->AddFolder(P("la"), 0), 0);
  EXPECT_EQ(ToStrings(m_changes), R(Strings{">$/la/x.jpg"}));
  // The link first, then its folder.
  EXPECT_EQ(m_watch->AddFolder(P("lc"), 0), 0);
  EXPECT_EQ(m_watch->AddFolder(P("c"), 0), 0);
  Barrier();
  // The appearances (a write may add its modification).
  const auto appeared = [&] {
    Strings out;
    for (const std::string &change : WithoutBarriers())
      if (change[0] != '<')
        out.push_back(change);
    return out;
  };

  m_changes.clear();
  Put(P("a/y.jpg"));
  Put(P("c/z.jpg"));
  Barrier();
  EXPECT_EQ(appeared(), R(Strings{">$/a/y.jpg", ">$/lc/z.jpg"}));

  m_watch->RemoveFolder(P("la"));
  m_changes.clear();
  Put(P("a/w.jpg"));
  Barrier();
  EXPECT_EQ(appeared(), R(Strings{">$/a/w.jpg"}));
}

} // namespace
