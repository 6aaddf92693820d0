// Renaming a file without replacing another one, by renameat2 and by the
// link-and-unlink fallback; the names a photo's file may be given; two
// spellings of one directory entry.
#include "support.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <functional>
#include <string>

#include "files/paths.h"
#include "files/renamefile.h"
#include "support/caseblinddisk.h"
#include "run_as_nobody.h"

namespace {

// The kernel's vfat takes "a.jpg" and "A.jpg" for one name, and rename(2)
// from the one to the other succeeds without changing anything.  This
// kernel may have no vfat: while set, the hook below does the same for a
// rename within one folder whose names differ in letter case alone.
bool g_caseRenameDoesNothing = false;

} // namespace

extern "C" int rename(const char *from, const char *to)
{
  using RealRename = int (*)(const char *, const char *);
  static const RealRename real = reinterpret_cast<RealRename>(dlsym(RTLD_NEXT, "rename"));
  if (g_caseRenameDoesNothing && strcmp(from, to) != 0 && strcasecmp(from, to) == 0)
    return 0;
  return real(from, to);
}

namespace {

using kivora::test::CaseBlindDisk;
using kivora::test::FolderEntries;
using kivora::test::ReadBytes;
using kivora::test::RunAsNobody;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

TEST(NewPhotoFileName, RefusesNamesThatLeaveTheFolderOrBreakRecords)
{
  const struct {
    const wxString name;
    bool accepted;
  } cases[] = {
      {"x.jpg", true},
      {"IMG_0001.JPG", true},
      {"spaced out.jpg", true},
      {"a\tb.jpg", true},
      // The folder database's lines are read back trimmed.
      {" 1.jpg", false},
      {"1.jpg ", false},
      {"\t1.jpg", false},
      {"1.jpg\t", false},
      {" ", false},
      {".hidden.jpg", true},
      {"...jpg", true},
      {wxString::FromUTF8("Zürich.jpg"), true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x.jpg", false},
      {"a/b.jpg", false},
      {"/x.jpg", false},
      {"a\\b.jpg", false},
      {"..\\x.jpg", false},
      {wxString("a\0b.jpg", 7), false},
      {"a|b.jpg", false},
      {"a<b.jpg", false},
      {"a>b.jpg", false},
      {"a\nb.jpg", false},
      {"a\rb.jpg", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.utf8_str().data());
    EXPECT_EQ(IsNewPhotoFileName(c.name), c.accepted);
  }
}

// The two ways of renaming, so each case runs through both.
struct Way {
  const char *label;
  std::function<bool(const wxString &, const wxString &)> rename;
};

const Way kWays[] = {
    {"renameat2", [](const wxString &a, const wxString &b) { return RenameWithoutReplacing(a, b); }},
    {"fallback through the hook",
     [](const wxString &a, const wxString &b) {
       SetRenameNoReplaceRefusedForTests(true);
       const bool ok = RenameWithoutReplacing(a, b);
       const int error = errno;
       SetRenameNoReplaceRefusedForTests(false);
       errno = error;
       return ok;
     }},
    {"look, then rename", [](const wxString &a, const wxString &b) { return RenameAfterLooking(a, b); }},
};

TEST(RenameWithoutReplacing, NeverReplacesAndSaysWhy)
{
  for (const Way &way : kWays) {
    SCOPED_TRACE(way.label);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("a.jpg"), "A"));
    ASSERT_TRUE(WriteBytes(dir.File("b.jpg"), "B"));

    // A free name.
    EXPECT_TRUE(way.rename(dir.File("a.jpg"), dir.File("c.jpg")));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(ReadBytes(dir.File("c.jpg")), "A");

    // Only the letter case differs: another name on this file system.
    EXPECT_TRUE(way.rename(dir.File("c.jpg"), dir.File("C.JPG")));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"C.JPG", "b.jpg"}));

    // A taken name: both files stay as they were.
    errno = 0;
    EXPECT_FALSE(way.rename(dir.File("C.JPG"), dir.File("b.jpg")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadBytes(dir.File("C.JPG")), "A");
    EXPECT_EQ(ReadBytes(dir.File("b.jpg")), "B");

    // A missing source.
    errno = 0;
    EXPECT_FALSE(way.rename(dir.File("gone.jpg"), dir.File("d.jpg")));
    EXPECT_EQ(errno, ENOENT);

    // A folder in the new name's place.
    ASSERT_EQ(mkdir(NativePath(dir.File("sub")).c_str(), 0755), 0);
    errno = 0;
    EXPECT_FALSE(way.rename(dir.File("b.jpg"), dir.File("sub")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadBytes(dir.File("b.jpg")), "B");

    // Another name of the same file (a hard link): rename(2) would do
    // nothing and succeed, so it counts as taken.
    ASSERT_EQ(link(NativePath(dir.File("b.jpg")).c_str(), NativePath(dir.File("hard.jpg")).c_str()), 0);
    errno = 0;
    EXPECT_FALSE(way.rename(dir.File("b.jpg"), dir.File("hard.jpg")));
    EXPECT_EQ(errno, EEXIST);

    // A symbolic link that leads nowhere is a name taken all the same.
    ASSERT_EQ(symlink("nowhere.jpg", NativePath(dir.File("soft.jpg")).c_str()), 0);
    errno = 0;
    EXPECT_FALSE(way.rename(dir.File("b.jpg"), dir.File("soft.jpg")));
    EXPECT_EQ(errno, EEXIST);

    // Empty paths.
    errno = 0;
    EXPECT_FALSE(way.rename("", dir.File("e.jpg")));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"C.JPG", "b.jpg", "hard.jpg", "soft.jpg", "sub"}));
    EXPECT_EQ(ReadBytes(dir.File("b.jpg")), "B");
  }
}

// A folder that nobody may write: the rename is refused and the file keeps
// its name, also when it was to go to a folder that may be written.
TEST(RenameWithoutReplacing, RefusedFoldersLeaveTheOldName)
{
  for (const Way &way : kWays) {
    SCOPED_TRACE(way.label);
    TempDir dir;
    ASSERT_EQ(chmod(NativePath(dir.Path()).c_str(), 0777), 0);
    const wxString locked = dir.File("locked"), open = dir.File("open");
    ASSERT_EQ(mkdir(NativePath(locked).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(NativePath(open).c_str(), 0777), 0);
    ASSERT_TRUE(WriteBytes(locked + "/a.jpg", "A"));
    ASSERT_EQ(chmod(NativePath(locked + "/a.jpg").c_str(), 0666), 0);
    const int result = RunAsNobody([&] {
      if (way.rename(locked + "/a.jpg", locked + "/b.jpg"))
        return 1;
      if (errno != EACCES)
        return 2;
      if (way.rename(locked + "/a.jpg", open + "/a.jpg"))
        return 3;
      return errno == EACCES ? 0 : 4;
    });
    if (result == kivora::test::kCannotDropRoot)
      GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(FolderEntries(locked), (std::set<std::string>{"a.jpg"}));
    EXPECT_EQ(FolderEntries(open), (std::set<std::string>{}));
  }
}

// On a disk blind to letter case (exFAT through FUSE, or vfat), where the
// new name of a change of case finds the file itself: RENAME_NOREPLACE and
// the look both took it for a taken name, and a FUSE file system gives the
// two spellings inode numbers of their own.  The change of case is made;
// another file's name in other case stays refused, that file untouched; a
// leftover of the temporary name's form is left alone; where rename(2)
// keeps the old spelling (vfat), the file goes through a temporary name.
TEST(RenameWithoutReplacing, OnADiskBlindToCase)
{
  TempDir scratch;
  CaseBlindDisk disk;
  const std::string why = disk.Mount(scratch.File("disk.img"), scratch.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  int round = 0;
  for (const Way &way : kWays) {
    SCOPED_TRACE(way.label);
    const wxString dir = scratch.File("mnt") + wxString::Format("/way%d", round++);
    ASSERT_EQ(mkdir(NativePath(dir).c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(dir + "/a.jpg", "A"));
    ASSERT_TRUE(WriteBytes(dir + "/b.jpg", "B"));
    ASSERT_EQ(ReadBytes(dir + "/B.JPG"), "B") << "the disk tells case apart";

    EXPECT_TRUE(IsSameDirectoryEntry(dir + "/a.jpg", dir + "/A.jpg"));
    EXPECT_FALSE(IsSameDirectoryEntry(dir + "/a.jpg", dir + "/B.jpg"));
    EXPECT_FALSE(IsSameDirectoryEntry(dir + "/a.jpg", dir + "/b.jpg"));

    EXPECT_TRUE(way.rename(dir + "/a.jpg", dir + "/A.JPG")) << strerror(errno);
    EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"A.JPG", "b.jpg"}))
        << "no temporary name left";
    EXPECT_EQ(ReadBytes(dir + "/A.JPG"), "A");

    // Another file's name in other letter case is that file's name here.
    errno = 0;
    EXPECT_FALSE(way.rename(dir + "/A.JPG", dir + "/B.jpg"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"A.JPG", "b.jpg"}));
    EXPECT_EQ(ReadBytes(dir + "/A.JPG"), "A");
    EXPECT_EQ(ReadBytes(dir + "/b.jpg"), "B");

    // A file of the temporary names' form, left by a rename that broke off.
    const std::string leftover = ".kivora-rename-" + std::to_string(getpid()) + "-0.jpg";
    ASSERT_TRUE(WriteBytes(dir + "/" + leftover, "L"));
    EXPECT_TRUE(way.rename(dir + "/A.JPG", dir + "/a.jpg"));
    EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"a.jpg", "b.jpg", leftover}));
    EXPECT_EQ(ReadBytes(dir + "/a.jpg"), "A");
    EXPECT_EQ(ReadBytes(dir + "/" + leftover), "L");

    // Where rename(2) keeps the old spelling (vfat), through a temporary
    // name, the leftover untouched.
    g_caseRenameDoesNothing = true;
    const bool renamed = way.rename(dir + "/a.jpg", dir + "/A.jpg");
    g_caseRenameDoesNothing = false;
    EXPECT_TRUE(renamed);
    EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"A.jpg", "b.jpg", leftover}));
    EXPECT_EQ(ReadBytes(dir + "/A.jpg"), "A");
    EXPECT_EQ(ReadBytes(dir + "/" + leftover), "L");
  }
}

TEST(SameDirectoryEntry, OneNameOfOneFileOnly)
{
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("a.jpg"), "A"));
  ASSERT_TRUE(WriteBytes(dir.File("b.jpg"), "A"));
  EXPECT_TRUE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.File("a.jpg")));
  EXPECT_TRUE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.Path() + "/./a.jpg"));
  EXPECT_FALSE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.File("b.jpg")));
  EXPECT_FALSE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.File("A.JPG")));
  EXPECT_FALSE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.File("missing.jpg")));
  ASSERT_EQ(link(NativePath(dir.File("a.jpg")).c_str(), NativePath(dir.File("hard.jpg")).c_str()), 0);
  EXPECT_FALSE(IsSameDirectoryEntry(dir.File("a.jpg"), dir.File("hard.jpg")));
  ASSERT_EQ(symlink("b.jpg", NativePath(dir.File("soft.jpg")).c_str()), 0);
  EXPECT_FALSE(IsSameDirectoryEntry(dir.File("b.jpg"), dir.File("soft.jpg")));
}

} // namespace
