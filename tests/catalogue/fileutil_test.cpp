// The file and folder utilities: program folder, making, deleting and copying
// folder trees, copying a file with its time.
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/filestate.h"
#include "files/fileutil.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::FolderEntries;
using kivora::test::NativePath;
using kivora::test::ReadBytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

void Put(const std::string &path, const std::string &text, mode_t mode = 0644)
{
  ASSERT_TRUE(WriteBytes(path, text));
  chmod(path.c_str(), mode);
}

bool Exists(const std::string &path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void Dir(const std::string &path, mode_t mode = 0755)
{
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  chmod(path.c_str(), mode);
}

// Every path below `root`, relative to it, folders with a trailing '/'.
std::set<std::string> Tree(const std::string &root, const std::string &below = "")
{
  std::set<std::string> found;
  for (const std::string &name : FolderEntries(root + below)) {
    const std::string rel = below + "/" + name;
    struct stat st;
    if (lstat((root + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      found.insert(rel + "/");
      for (const std::string &inner : Tree(root, rel))
        found.insert(inner);
    } else {
      found.insert(rel);
    }
  }
  return found;
}

TEST(ProgramDir, IsTheFolderOfTheExecutable)
{
  char exe[4096];
  const ssize_t size = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(size, 0);
  std::string expected(exe, (size_t)size);
  expected.erase(expected.rfind('/'));
  const wxString dir = GetProgramDir();
  EXPECT_EQ(NativePath(dir), expected);
  EXPECT_FALSE(dir.EndsWith("/"));
  EXPECT_EQ(GetProgramDir(), dir);
  EXPECT_EQ(GetProgramFolder(), dir);
}

TEST(MakeDirPath, EndsOnEveryInput)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  Put(root + "/file", "x");
  const struct {
    std::string path;
    bool result;
    bool made; // the folder exists afterwards
  } cases[] = {
      {root, true, true},                           // exists: nothing touched
      {root + "/a/b", true, true},                  // two levels made
      {root + "/c/d/", true, true},                 // a trailing separator
      {root + "//e///f", true, true},               // doubled separators
      {root + "/file/sub", false, false},           // through a file
      {root + "/file", false, false},               // a file in the way
      {"", false, false},                           // empty
      {"kivora-no-such-relative-folder", false, false}, // no separator
      {"kivora-no-such-relative-folder/x", false, false},
      {"/", true, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(MakeDirPath(wxString(c.path)), c.result) << "'" << c.path << "'";
    struct stat st;
    EXPECT_EQ(stat(c.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.made) << c.path;
  }
  EXPECT_FALSE(Exists("kivora-no-such-relative-folder"));
  EXPECT_EQ(Tree(root), (std::set<std::string>{"/a/", "/a/b/", "/c/", "/c/d/", "/e/", "/e/f/",
                                               "/file"}));
}

TEST(MakeDirPath, StopsAtAFolderItMayNotWrite)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  Dir(root + "/locked", 0555);
  const int result = kivora::test::RunAsNobody([&] {
    return MakeDirPath(wxString(root + "/locked/a/b")) ? 1 : 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Exists(root + "/locked/a"));
}

// A tree with read-only and hidden files and a read-only folder holding files.
void MakeAwkwardTree(const std::string &top)
{
  Dir(top);
  Put(top + "/plain.jpg", "1");
  Put(top + "/readonly.jpg", "2", 0444);
  Put(top + "/.hidden", "3");
  Dir(top + "/sub");
  Put(top + "/sub/inner.txt", "4", 0400);
  Dir(top + "/sub/.hiddendir");
  Put(top + "/sub/.hiddendir/deep", "5");
  Dir(top + "/ro");
  Put(top + "/ro/kept.txt", "6", 0444);
  Dir(top + "/ro/inside");
  Put(top + "/ro/inside/x", "7");
  chmod((top + "/ro/inside").c_str(), 0555);
  chmod((top + "/ro").c_str(), 0555);
}

// What a second look at a file tells of the first (files/filestate.h): the
// checks of a photo before its thumbnail is kept, of a refused picture and
// of a file about to be replaced all rest on it.
TEST(FileState, TellsEveryChangeBetweenTwoLooks)
{
  TempDir tmp;
  const std::string file = NativePath(tmp.File("a.jpg"));
  const auto look = [&] {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? StateOf(st) : FileState();
  };
  // Gives the file back its modification time of `before`, as a program
  // that saves in place within the same second at the same size might.
  const auto keepTime = [&](const FileState &before) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.modified};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  struct Case {
    const char *what;
    std::function<void(const FileState &)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"nothing done", [](const FileState &) {}, true},
      {"read", [&](const FileState &) { EXPECT_EQ(ReadBytes(file), "abcd"); }, true},
      {"written in place, same size and time", [&](const FileState &before) {
         Put(file, "dcba");
         keepTime(before);
       }, false},
      {"replaced by a copy with its time", [&](const FileState &before) {
         Put(file + ".new", "abcd");
         ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
         keepTime(before);
       }, false},
      {"mode changed", [&](const FileState &) { ASSERT_EQ(chmod(file.c_str(), 0600), 0); }, false},
      {"removed", [&](const FileState &) { ASSERT_EQ(unlink(file.c_str()), 0); }, false},
      {"a folder in its place", [&](const FileState &) {
         ASSERT_EQ(unlink(file.c_str()), 0);
         Dir(file);
       }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ASSERT_EQ(rmdir(file.c_str()), 0);
    }
    Put(file, "abcd");
    const FileState before = look();
    ASSERT_TRUE(before.regular);
    EXPECT_EQ(before.size, 4u);
    // The file system stamps its times from the kernel's coarse clock: a
    // change within the same tick would keep the change time.  Programs
    // that write a photo are never that quick after its listing; the test
    // waits for the next tick.
    struct timespec now;
    do
      clock_gettime(CLOCK_REALTIME_COARSE, &now);
    while (now.tv_sec < before.changed.tv_sec ||
           (now.tv_sec == before.changed.tv_sec && now.tv_nsec <= before.changed.tv_nsec));
    c.change(before);
    EXPECT_EQ(look() == before, c.same);
  }

  // Anything but a regular file has the state of none, whatever it is.
  ASSERT_EQ(mkfifo(NativePath(tmp.File("fifo")).c_str(), 0644), 0);
  for (const char *name : {"a.jpg", "fifo", "missing"}) {
    SCOPED_TRACE(name);
    struct stat st;
    const FileState state =
        stat(NativePath(tmp.File(name)).c_str(), &st) == 0 ? StateOf(st) : FileState();
    EXPECT_FALSE(state.regular);
    EXPECT_EQ(state, FileState());
  }
}

TEST(DeleteDirTree, RemovesReadOnlyAndHiddenEntries)
{
  TempDir tmp;
  const std::string top = NativePath(tmp.Path()) + "/tree";
  MakeAwkwardTree(top);
  EXPECT_TRUE(DeleteDirTree(wxString(top)));
  EXPECT_FALSE(Exists(top));
}

TEST(DeleteDirTree, MissingFoldersAndOtherThingsAreLeftAlone)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  EXPECT_TRUE(DeleteDirTree(wxString(root + "/missing")));
  EXPECT_TRUE(DeleteDirTree(wxString(root + "/missing/deeper")));
  EXPECT_TRUE(DeleteDirTree(wxString()));
  Put(root + "/file", "keep");
  EXPECT_TRUE(DeleteDirTree(wxString(root + "/file"))) << "not a folder: nothing to delete";
  EXPECT_EQ(ReadBytes(root + "/file"), "keep");
  EXPECT_FALSE(DeleteDirTree("/")) << "the root is refused";
  EXPECT_FALSE(DeleteDirTree("//"));
}

TEST(DeleteDirTree, NeverFollowsSymbolicLinks)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  Dir(root + "/outside");
  Put(root + "/outside/precious.jpg", "p");
  Dir(root + "/outside/sub");
  Put(root + "/outside/sub/more.jpg", "m");
  Put(root + "/outside.txt", "o");
  Dir(root + "/tree");
  Dir(root + "/tree/a");
  ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/tree/a/linkdir").c_str()), 0);
  ASSERT_EQ(symlink("../../outside.txt", (root + "/tree/a/linkfile").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", (root + "/tree/dangling").c_str()), 0);
  ASSERT_EQ(symlink(".", (root + "/tree/loop").c_str()), 0);

  EXPECT_TRUE(DeleteDirTree(wxString(root + "/tree/")));
  EXPECT_FALSE(Exists(root + "/tree"));
  EXPECT_EQ(ReadBytes(root + "/outside/precious.jpg"), "p");
  EXPECT_EQ(ReadBytes(root + "/outside/sub/more.jpg"), "m");
  EXPECT_EQ(ReadBytes(root + "/outside.txt"), "o");

  // The folder given is itself a link: the link goes, its target stays.
  ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/toplink").c_str()), 0);
  EXPECT_TRUE(DeleteDirTree(wxString(root + "/toplink")));
  EXPECT_FALSE(Exists(root + "/toplink"));
  EXPECT_EQ(ReadBytes(root + "/outside/precious.jpg"), "p");
}

TEST(DeleteDirTree, PermissionCasesAsAnOrdinaryUser)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  chmod(root.c_str(), 0777);
  // nobody's tree with read-only files and a read-only folder of nobody's.
  const std::string own = root + "/own";
  MakeAwkwardTree(own);
  // nobody's folder that cannot be listed.
  const std::string closed = root + "/closed";
  Dir(closed);
  Put(closed + "/inside", "i");
  // nobody's tree holding a folder of root's that nobody may not write.
  const std::string mixed = root + "/mixed";
  Dir(mixed);
  Put(mixed + "/mine", "m");
  Dir(mixed + "/roots");
  Put(mixed + "/roots/locked", "l");
  for (const std::string &path : Tree(root)) {
    if (path.compare(0, 13, "/mixed/roots/") != 0) {
      ASSERT_TRUE(kivora::test::GiveToNobody(root + path)) << path;
    }
  }
  ASSERT_TRUE(kivora::test::GiveToNobody(mixed + "/roots/locked"));
  chmod(closed.c_str(), 0);

  const int result = kivora::test::RunAsNobody([&] {
    if (!DeleteDirTree(wxString(own)))
      return 1;
    if (DeleteDirTree(wxString(closed)))
      return 2;
    if (DeleteDirTree(wxString(mixed)))
      return 3;
    return 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Exists(own));
  chmod(closed.c_str(), 0755);
  EXPECT_EQ(ReadBytes(closed + "/inside"), "i") << "a folder that cannot be listed loses nothing";
  EXPECT_FALSE(Exists(mixed + "/mine")) << "what could go went";
  EXPECT_EQ(ReadBytes(mixed + "/roots/locked"), "l");
}

TEST(CopyFileWithTimes, CopiesBytesModeAndModificationTime)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  std::string big(300000, 'x');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = (char)(i * 7);
  Put(root + "/source.jpg", big, 0640);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "/source.jpg").c_str(), times, 0), 0);

  EXPECT_TRUE(CopyFileWithTimes(wxString(root + "/source.jpg"), wxString(root + "/target.jpg"),
                                true));
  EXPECT_EQ(ReadBytes(root + "/target.jpg"), big);
  struct stat st;
  ASSERT_EQ(stat((root + "/target.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_NE(st.st_atim.tv_sec, 1000000000) << "the access time is the copy's own";
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Overwriting an existing (even read-only) target, and refusing to.
  Put(root + "/old.jpg", "old", 0444);
  EXPECT_FALSE(CopyFileWithTimes(wxString(root + "/source.jpg"), wxString(root + "/old.jpg"),
                                 false));
  EXPECT_EQ(ReadBytes(root + "/old.jpg"), "old");
  EXPECT_TRUE(CopyFileWithTimes(wxString(root + "/source.jpg"), wxString(root + "/old.jpg"), true));
  EXPECT_EQ(ReadBytes(root + "/old.jpg"), big);
  // A file copied onto itself stays whole.
  EXPECT_TRUE(CopyFileWithTimes(wxString(root + "/old.jpg"), wxString(root + "/old.jpg"), true));
  EXPECT_EQ(ReadBytes(root + "/old.jpg"), big);
}

TEST(CopyFileWithTimes, FailuresLeaveNoTargetAndNoTemporaryFile)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  Put(root + "/source", "s");
  Dir(root + "/folder");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  const struct {
    std::string source, target;
  } cases[] = {
      {root + "/missing", root + "/t1"},          // no source
      {root + "/folder", root + "/t2"},           // a folder is no file
      {root + "/fifo", root + "/t3"},             // nor a FIFO (and no hang)
      {root + "/source", root + "/no/such/t4"},   // no target folder
      {root + "/source", root + "/folder"},       // a folder in the target's place
      {"", root + "/t5"},
      {root + "/source", ""},
  };
  for (const auto &c : cases)
    EXPECT_FALSE(CopyFileWithTimes(wxString(c.source), wxString(c.target), true)) << c.source
                                                                                  << " " << c.target;
  EXPECT_EQ(Tree(root), (std::set<std::string>{"/source", "/folder/", "/fifo"}));
}

TEST(CopyFileWithTimes, UnwritableTargetFolderKeepsTheOldTarget)
{
  TempDir tmp;
  const std::string root = NativePath(tmp.Path());
  chmod(root.c_str(), 0755);
  Put(root + "/source", "new", 0644);
  Dir(root + "/locked", 0755);
  Put(root + "/locked/target", "old", 0666);
  const int result = kivora::test::RunAsNobody([&] {
    return CopyFileWithTimes(wxString(root + "/source"), wxString(root + "/locked/target"), true)
               ? 1
               : 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(root + "/locked/target"), "old");
  EXPECT_EQ(Tree(root + "/locked"), (std::set<std::string>{"/target"}));
}

// A source tree of several levels: a/b/c with pictures only two levels down.
class CopyDirTreeTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    m_root = NativePath(m_tmp.Path());
    m_source = m_root + "/src";
    Dir(m_source);
    Put(m_source + "/notes.txt", "n");
    Dir(m_source + "/a");
    Put(m_source + "/a/readme", "r");
    Dir(m_source + "/a/b");
    Put(m_source + "/a/b/one.jpg", "1");
    Put(m_source + "/a/b/TWO.JPG", "2");
    Put(m_source + "/a/b/.hidden.jpg", "h");
    Dir(m_source + "/a/b/c");
    Dir(m_source + "/empty");
    m_target = m_root + "/dst";
  }

  TempDir m_tmp;
  std::string m_root, m_source, m_target;
};

TEST_F(CopyDirTreeTest, MakesOnlyTheFoldersOnThePathToMatches)
{
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (m_source + "/a/b/one.jpg").c_str(), times, 0), 0);
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "*.jpg", wxString(m_target)));
  EXPECT_EQ(Tree(m_target), (std::set<std::string>{"/a/", "/a/b/", "/a/b/one.jpg", "/a/b/TWO.JPG",
                                                   "/a/b/.hidden.jpg"}));
  struct stat st;
  ASSERT_EQ(stat((m_target + "/a/b/one.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
}

TEST_F(CopyDirTreeTest, NoMatchMakesNothingAndAnEmptyMaskTakesAll)
{
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "*.png", wxString(m_target)));
  EXPECT_FALSE(Exists(m_target));
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "", wxString(m_target)));
  EXPECT_EQ(Tree(m_target), (std::set<std::string>{"/notes.txt", "/a/", "/a/readme", "/a/b/",
                                                   "/a/b/one.jpg", "/a/b/TWO.JPG",
                                                   "/a/b/.hidden.jpg"}));
}

TEST_F(CopyDirTreeTest, OverwritesExistingFiles)
{
  ASSERT_TRUE(MakeDirPath(wxString(m_target + "/a/b")));
  Put(m_target + "/a/b/one.jpg", "stale", 0444);
  Put(m_target + "/a/b/other.jpg", "kept");
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "*.jpg", wxString(m_target)));
  EXPECT_EQ(ReadBytes(m_target + "/a/b/one.jpg"), "1");
  EXPECT_EQ(ReadBytes(m_target + "/a/b/other.jpg"), "kept");
}

TEST_F(CopyDirTreeTest, RefusesATargetInsideTheSource)
{
  const std::string inside[] = {m_source, m_source + "/", m_source + "/a/copy",
                                m_source + "/new/deeper", m_root + "/./src/../src/x"};
  for (const std::string &target : inside)
    EXPECT_FALSE(CopyDirTree(wxString(m_source), "", wxString(target))) << target;
  // Also when the target reaches into the source through a link.
  ASSERT_EQ(symlink(m_source.c_str(), (m_root + "/alias").c_str()), 0);
  EXPECT_FALSE(CopyDirTree(wxString(m_source), "", wxString(m_root + "/alias/sub")));
  EXPECT_FALSE(Exists(m_source + "/a/copy"));
  EXPECT_FALSE(Exists(m_source + "/new"));
  EXPECT_FALSE(Exists(m_source + "/sub"));
  // A sibling whose name merely begins like the source is no part of it.
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "*.jpg", wxString(m_root + "/src2")));
  EXPECT_TRUE(Exists(m_root + "/src2/a/b/one.jpg"));
}

TEST_F(CopyDirTreeTest, LeavesSymbolicLinksOutAndEndsOnLoops)
{
  Dir(m_root + "/outside");
  Put(m_root + "/outside/secret.jpg", "s");
  ASSERT_EQ(symlink("..", (m_source + "/a/b/c/up").c_str()), 0);
  ASSERT_EQ(symlink(m_source.c_str(), (m_source + "/self").c_str()), 0);
  ASSERT_EQ(symlink((m_root + "/outside").c_str(), (m_source + "/out").c_str()), 0);
  ASSERT_EQ(symlink((m_root + "/outside/secret.jpg").c_str(), (m_source + "/link.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((m_source + "/pipe.jpg").c_str(), 0644), 0);
  EXPECT_TRUE(CopyDirTree(wxString(m_source), "*.jpg", wxString(m_target)));
  EXPECT_EQ(Tree(m_target), (std::set<std::string>{"/a/", "/a/b/", "/a/b/one.jpg", "/a/b/TWO.JPG",
                                                   "/a/b/.hidden.jpg"}));
}

// The folders TreeCopyFolders names are those the copy then writes files
// into, for each mask, with links, a pipe and a loop in the source left out
// as the copy leaves them out; it touches nothing, and a missing source
// fails.
TEST_F(CopyDirTreeTest, TheFoldersItWritesIntoAreKnownBeforeTheCopy)
{
  Dir(m_root + "/outside");
  Put(m_root + "/outside/secret.jpg", "s");
  ASSERT_EQ(symlink((m_root + "/outside").c_str(), (m_source + "/out").c_str()), 0);
  ASSERT_EQ(symlink("..", (m_source + "/a/b/c/up").c_str()), 0);
  ASSERT_EQ(mkfifo((m_source + "/a/pipe.txt").c_str(), 0644), 0);
  const struct {
    const char *mask;
    std::set<std::string> folders; // below the target; "" for itself
  } cases[] = {
      {"*.jpg", {"/a/b"}},
      {"*.txt", {""}},
      {"", {"", "/a", "/a/b"}},
      {"*.png", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<wxString> folders;
    ASSERT_TRUE(TreeCopyFolders(wxString(m_source), c.mask, wxString(m_target), folders));
    EXPECT_FALSE(Exists(m_target)) << "the walk made something";
    std::set<std::string> named, written;
    for (const wxString &folder : folders)
      named.insert(std::string(NativePath(folder)).substr(m_target.size()));
    EXPECT_EQ(named, c.folders);
    ASSERT_TRUE(CopyDirTree(wxString(m_source), c.mask, wxString(m_target)));
    for (const std::string &entry : Tree(m_target))
      if (entry.back() != '/')
        written.insert(entry.substr(0, entry.rfind('/')));
    EXPECT_EQ(written, c.folders) << "the copy wrote elsewhere";
    ASSERT_TRUE(DeleteDirTree(wxString(m_target)));
  }
  std::vector<wxString> folders;
  EXPECT_FALSE(TreeCopyFolders(wxString(m_root + "/missing"), "", wxString(m_target), folders));
  EXPECT_TRUE(folders.empty());
}

// Links in the target tree: the target itself may be one (the caller chose
// it), but the copy never writes through a link in the place of a folder
// or file inside it, which would take it out of the tree.
TEST_F(CopyDirTreeTest, NeverWritesThroughALinkInsideTheTarget)
{
  const struct {
    const char *what;
    const char *link;   // below the target, to the outside folder
    bool file;          // a link to the outside file instead
    bool copied;
  } cases[] = {
      {"the target itself is a link", "", false, true},
      {"a folder of the tree is a link", "/a", false, false},
      {"a deeper folder is a link", "/a/b", false, false},
      {"a file of the tree is a link", "/notes.txt", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string outside = m_root + "/outside";
    Dir(outside);
    Put(outside + "/one.jpg", "keep");
    Put(outside + "/notes.txt", "keep");
    std::string target = m_target;
    if (*c.link == 0) {
      ASSERT_EQ(symlink(outside.c_str(), target.c_str()), 0);
    } else {
      const std::string at = target + c.link;
      ASSERT_TRUE(MakeDirPath(wxString(at.substr(0, at.rfind('/')))));
      ASSERT_EQ(symlink(c.file ? (outside + "/notes.txt").c_str() : outside.c_str(), at.c_str()), 0);
    }
    const bool copied = CopyDirTree(wxString(m_source), "", wxString(target));
    EXPECT_EQ(copied, c.copied);
    if (c.copied) {
      EXPECT_EQ(ReadBytes(outside + "/notes.txt"), "n");
    } else {
      EXPECT_EQ(Tree(outside), (std::set<std::string>{"/one.jpg", "/notes.txt"})) << "written outside";
      EXPECT_EQ(ReadBytes(outside + "/one.jpg"), "keep");
      EXPECT_EQ(ReadBytes(outside + "/notes.txt"), "keep");
    }
    ASSERT_TRUE(DeleteDirTree(wxString(m_target)));
    ASSERT_TRUE(DeleteDirTree(wxString(outside)));
  }
}

TEST_F(CopyDirTreeTest, FailsOnAMissingSourceAndAnUnreadableFile)
{
  EXPECT_FALSE(CopyDirTree(wxString(m_root + "/missing"), "", wxString(m_target)));
  EXPECT_FALSE(Exists(m_target));
  Put(m_root + "/blocker", "x");
  EXPECT_FALSE(CopyDirTree(wxString(m_source), "", wxString(m_root + "/blocker/t")));

  chmod(m_root.c_str(), 0777);
  for (const std::string &path : Tree(m_root))
    ASSERT_TRUE(kivora::test::GiveToNobody(m_root + path)) << path;
  const int result = kivora::test::RunAsNobody([&] {
    chmod((m_source + "/a/b/one.jpg").c_str(), 0);
    return CopyDirTree(wxString(m_source), "*.jpg", wxString(m_target)) ? 1 : 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
}

} // namespace
