// The private folder for temporary thumbnails: where it lies, that it is made
// private, and that anything at its place that is not this user's own real
// folder is neither used nor deleted.
#include "model_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <wx/file.h>

#include "files/tempfolder.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::NativePath;
using kivora::test::ScopedEnv;
using kivora::test::TempDir;

// Uses lstat, so a symbolic link reports its own mode and not that of its target; S_ISLNK below
// depends on this. A path that cannot be examined gives 0, which passes neither the type tests nor
// the comparison with 0700.
mode_t ModeOf(const wxString &path)
{
  struct stat st;
  return lstat(NativePath(path).c_str(), &st) == 0 ? st.st_mode : 0;
}

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolderTest() : m_tmpEnv("TMPDIR", m_tmp.Path().utf8_str().data()) {}

  // The folder used when XDG_RUNTIME_DIR does not serve.
  wxString Fallback() const
  {
    // The effective user id is part of the name, as in "_kivora_1000" for user 1000. The cast fits
    // %lu whatever the width of uid_t.
    return m_tmp.File(wxString::Format("_kivora_%lu", static_cast<unsigned long>(geteuid())));
  }

  // Members are built in the order of declaration, so m_tmp must stand before m_tmpEnv, whose
  // initialiser reads its path. Two separate folders show which of the two places was chosen.
  TempDir m_runtime, m_tmp;
  ScopedEnv m_tmpEnv;
};

TEST_F(TempFolderTest, UsesAPrivateRuntimeFolder)
{
  ScopedEnv runtime("XDG_RUNTIME_DIR", m_runtime.Path().utf8_str().data());
  const wxString expected = m_runtime.File("_kivora_");
  EXPECT_EQ(PrivateTempDirPath(), expected);
  // Has to run before GetPrivateTempDir, which creates the folder.
  EXPECT_FALSE(wxFileName::DirExists(expected)) << "naming it makes nothing";
  EXPECT_EQ(GetPrivateTempDir(), expected);
  EXPECT_TRUE(S_ISDIR(ModeOf(expected)));
  EXPECT_EQ(ModeOf(expected) & 0777, 0700u);
  EXPECT_EQ(GetPrivateTempDir(), expected) << "a second call finds it";
  EXPECT_TRUE(RemovePrivateTempDir());
  EXPECT_FALSE(wxFileName::DirExists(expected));
  EXPECT_TRUE(RemovePrivateTempDir()) << "nothing to remove";
}

TEST_F(TempFolderTest, FallsBackToTheTemporaryFolderWithTheUserId)
{
  // `runtime` is a function so that a row can give a null pointer for "unset" or point into the
  // local strings, which outlive the loop.
  struct Case {
    const char *name;
    std::function<const char *()> runtime; // the value of XDG_RUNTIME_DIR
  };
  const std::string shared = NativePath(m_runtime.File("shared"));
  ASSERT_TRUE(wxMkdir(shared, 0755));
  // The umask can take bits from wxMkdir's mode: with 077 the folder would be 0700 and no longer
  // open to others.
  ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
  const std::string missing = NativePath(m_runtime.File("missing"));
  const Case cases[] = {
      {"unset", [] { return static_cast<const char *>(nullptr); }},
      {"empty", [] { return ""; }},
      {"relative", [] { return "run/user"; }},
      {"missing", [&] { return missing.c_str(); }},
      {"open to others", [&] { return shared.c_str(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime());
    EXPECT_EQ(GetPrivateTempDir(), Fallback());
    EXPECT_EQ(ModeOf(Fallback()) & 0777, 0700u);
    // Clears the place, so that the next row has to create the folder anew.
    EXPECT_TRUE(RemovePrivateTempDir());
  }
}

TEST_F(TempFolderTest, NarrowsAnOwnFolderThatIsOpenToOthers)
{
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ASSERT_TRUE(wxMkdir(Fallback(), 0777));
  // Sets the full 0777 despite the umask; a mask of 077 would leave nothing to narrow.
  ASSERT_EQ(chmod(NativePath(Fallback()).c_str(), 0777), 0);
  EXPECT_EQ(GetPrivateTempDir(), Fallback());
  EXPECT_EQ(ModeOf(Fallback()) & 0777, 0700u);
}

TEST_F(TempFolderTest, RefusesALinkOrAFileAtItsPlace)
{
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  // A link planted at the place, pointing at a folder with content.
  const wxString target = m_runtime.File("target");
  ASSERT_TRUE(wxMkdir(target, 0700));
  ASSERT_TRUE(wxFile().Create(target + "/keep.txt"));
  ASSERT_EQ(symlink(NativePath(target).c_str(), NativePath(Fallback()).c_str()), 0);
  EXPECT_EQ(GetPrivateTempDir(), "");
  // False means something is there that was not removed, whereas an empty place gives true.
  EXPECT_FALSE(RemovePrivateTempDir());
  EXPECT_TRUE(S_ISLNK(ModeOf(Fallback())));
  EXPECT_TRUE(wxFileName::FileExists(target + "/keep.txt"));
  // Removes the link alone, freeing the place for the plain file below.
  ASSERT_EQ(unlink(NativePath(Fallback()).c_str()), 0);

  ASSERT_TRUE(wxFile().Create(Fallback()));
  EXPECT_EQ(GetPrivateTempDir(), "");
  EXPECT_FALSE(RemovePrivateTempDir());
  EXPECT_TRUE(wxFileName::FileExists(Fallback()));
}

TEST_F(TempFolderTest, RefusesAnotherUsersFolder)
{
  // As root the effective id is 0, so Fallback() ends in "_kivora_0".
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make a folder of another user";
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ASSERT_TRUE(wxMkdir(Fallback(), 0777));
  ASSERT_TRUE(wxFile().Create(Fallback() + "/planted.jpg"));
  ASSERT_TRUE(kivora::test::GiveToNobody(NativePath(Fallback())));
  EXPECT_EQ(GetPrivateTempDir(), "");
  EXPECT_FALSE(RemovePrivateTempDir());
  EXPECT_TRUE(wxFileName::FileExists(Fallback() + "/planted.jpg"));

  // Nor is a runtime folder of another user taken.
  ASSERT_TRUE(kivora::test::GiveToNobody(NativePath(m_runtime.Path())));
  ScopedEnv foreign("XDG_RUNTIME_DIR", m_runtime.Path().utf8_str().data());
  // Compares only the name: the fallback still belongs to the other user here, so
  // GetPrivateTempDir would give an empty path.
  EXPECT_EQ(PrivateTempDirPath(), Fallback());
}

} // namespace
