// Atomic file replacement: the encoding of DOS lines, what a replacement
// leaves in the folder (the new bytes, the old permission bits, no temporary
// file), and that a refused replacement leaves the target as it was.  The
// save-level faults (a full file-size limit, a read-only folder) are tested
// with the category file, which uses this helper.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "files/atomicfile.h"
#include "support.h"

namespace {

using kivora::test::FolderEntries;
using kivora::test::ReadBytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

wxArrayString Lines(std::initializer_list<const char *> lines)
{
  wxArrayString out;
  for (const char *line : lines)
    out.Add(wxString::FromUTF8(line));
  return out;
}

struct EncodingCase {
  const char *what;
  wxArrayString lines;
  bool ok;
  std::string bytes;
};

TEST(AtomicFileTest, EncodesEveryLineInUtf8WithCarriageReturnAndLineFeed)
{
  EncodingCase cases[] = {
      {"no lines, no bytes", Lines({}), true, ""},
      {"the last line has its end too", Lines({"a", "b"}), true, "a\r\nb\r\n"},
      {"empty lines stay", Lines({"", "x", ""}), true, "\r\nx\r\n\r\n"},
      {"UTF-8", Lines({"Ünïcødé/東京"}), true, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC\r\n"},
      {"a line feed inside a line", Lines({"ok", "two\nlines"}), false, "kept"},
      {"a carriage return inside a line", Lines({"one\r"}), false, "kept"},
      {"a lone surrogate (added below)", Lines({"fine"}), false, "kept"},
  };
  wxString surrogate("ab");
  surrogate += wxUniChar(0xD800);
  cases[6].lines.Add(surrogate);
  for (const EncodingCase &c : cases) {
    std::string bytes = c.ok ? "" : "kept";
    EXPECT_EQ(AppendDosLinesUtf8(c.lines, bytes), c.ok) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(AtomicFileTest, ReplacesTheFileKeepingItsModeAndLeavingNoTemporary)
{
  TempDir dir;
  const wxString target = dir.File("kivora.ini");
  WriteBytes(target, "old content that is longer than the new one\r\n");
  ASSERT_EQ(chmod(target.fn_str(), 0604), 0);

  ASSERT_TRUE(ReplaceFileWithLines(target, Lines({"<categories>", "</categories>"})));
  EXPECT_EQ(ReadBytes(target), "<categories>\r\n</categories>\r\n");
  struct stat st;
  ASSERT_EQ(stat(target.fn_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"kivora.ini"});
}

TEST(AtomicFileTest, NewFileTakesTheUmaskAndAnEmptyBufferGivesAnEmptyFile)
{
  TempDir dir;
  const wxString target = dir.File("new.ini");
  const mode_t old = umask(022);
  const bool ok = ReplaceFileAtomically(target, nullptr, 0);
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(target.fn_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(AtomicFileTest, LinkAtTheTargetIsReplacedAndWhatItPointedToStays)
{
  TempDir dir;
  WriteBytes(dir.File("real"), "real");
  ASSERT_EQ(symlink("real", dir.File("link").fn_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(dir.File("link"), "new", 3));
  struct stat st;
  ASSERT_EQ(lstat(dir.File("link").fn_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadBytes(dir.File("link")), "new");
  EXPECT_EQ(ReadBytes(dir.File("real")), "real");
}

TEST(AtomicFileTest, LongNameUsesAShortTemporaryName)
{
  TempDir dir;
  const wxString target = dir.File(wxString('n', 250));
  ASSERT_TRUE(ReplaceFileAtomically(target, "x", 1));
  EXPECT_EQ(ReadBytes(target), "x");
  EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
}

struct RefusalCase {
  const char *what;
  const char *target; // relative to the test's folder; "" for an empty path
  int error;
};

TEST(AtomicFileTest, RefusedReplacementLeavesTheTargetAndNoTemporary)
{
  const RefusalCase cases[] = {
      {"the target is a folder", "folder", EISDIR},
      {"the folder is missing", "missing/file.ini", ENOENT},
      {"an empty path", "", EINVAL},
      {"a lines-to-bytes refusal writes nothing", "lines.ini", EINVAL},
  };
  for (const RefusalCase &c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("folder").fn_str(), 0755), 0);
    WriteBytes(dir.File("folder/inside"), "inside");
    WriteBytes(dir.File("lines.ini"), "old");
    const std::set<std::string> before = FolderEntries(dir.Path());
    const wxString target = *c.target ? dir.File(c.target) : wxString();
    errno = 0;
    const bool ok = std::string(c.target) == "lines.ini"
                        ? ReplaceFileWithLines(target, Lines({"bad\nline"}))
                        : ReplaceFileWithLines(target, Lines({"new"}));
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_EQ(FolderEntries(dir.Path()), before) << c.what;
    EXPECT_EQ(ReadBytes(dir.File("folder/inside")), "inside") << c.what;
    EXPECT_EQ(ReadBytes(dir.File("lines.ini")), "old") << c.what;
  }
}

} // namespace
