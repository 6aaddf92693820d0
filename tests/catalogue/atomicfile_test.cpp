// Atomic file replacement: the encoding of DOS lines, what a replacement
// leaves in the folder (the new bytes, the old permission bits, on request
// the owner and times, no temporary file), links replaced at their final
// target, the one temporary naming scheme, and that a refused or discarded
// replacement leaves the target as it was.  The save-level faults (a full
// file-size limit, a read-only folder) are tested with the category file,
// which uses this helper.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <set>
#include <string>

#include "files/atomicfile.h"
#include "files/wholefile.h"
#include "support.h"

namespace {

using kivora::test::FolderEntries;
using kivora::test::ReadBytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

// Every literal must be valid UTF-8, since wxString::FromUTF8 gives an empty string for anything
// else. That is why the encoding test adds its lone surrogate to the array by hand.
wxArrayString Lines(std::initializer_list<const char *> lines)
{
  wxArrayString out;
  for (const char *line : lines)
    out.Add(wxString::FromUTF8(line));
  return out;
}

// One row for AppendDosLinesUtf8. `bytes` is what the output string must hold after the call: the
// encoded lines for an accepted row, the text it held before for a refused one.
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
  // U+D800 is half of a UTF-16 pair and has no UTF-8 form. It goes into the last row, index 6,
  // after the encodable line "fine", so the refusal comes on the second line. A row inserted above
  // shifts that index.
  wxString surrogate("ab");
  surrogate += wxUniChar(0xD800);
  cases[6].lines.Add(surrogate);
  for (const EncodingCase &c : cases) {
    // A refused row starts with text in the output so that a partial append would show: with
    // {"ok", "two\nlines"}, writing the first line before refusing would leave "keptok\r\n"
    // instead of "kept".
    std::string bytes = c.ok ? "" : "kept";
    EXPECT_EQ(AppendDosLinesUtf8(c.lines, bytes), c.ok) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(AtomicFileTest, ReplacesTheFileKeepingItsModeAndLeavingNoTemporary)
{
  TempDir dir;
  const wxString target = dir.File("kivora.ini");
  // Longer than the replacement, so that bytes written over the old ones without cutting the file
  // would leave a visible tail.
  WriteBytes(target, "old content that is longer than the new one\r\n");
  // An unusual mode on purpose: a new file under the common umask 022 would get 0644, and a
  // private temporary file 0600, so finding 0604 afterwards shows that the bits were carried over.
  ASSERT_EQ(chmod(target.fn_str(), 0604), 0);

  ASSERT_TRUE(ReplaceFileWithLines(target, Lines({"<categories>", "</categories>"})));
  EXPECT_EQ(ReadBytes(target), "<categories>\r\n</categories>\r\n");
  struct stat st;
  ASSERT_EQ(stat(target.fn_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so an extra
  // special bit would fail the test as well.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"kivora.ini"});
}

TEST(AtomicFileTest, NewFileTakesTheUmaskAndAnEmptyBufferGivesAnEmptyFile)
{
  TempDir dir;
  const wxString target = dir.File("new.ini");
  // The umask belongs to the whole process. It is fixed here to make the result predictable (0666
  // without 022 is 0644) and put back before the first ASSERT, which could leave the test early
  // and pass the changed mask on to later tests.
  const mode_t old = umask(022);
  const bool ok = ReplaceFileAtomically(target, nullptr, 0);
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(target.fn_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// One row of the link test. `prepare` runs in a fresh folder that already holds a regular file
// "real", and must leave a link named "target" there. `replaced` also decides the expected return
// value, and `error` is compared only when it is null.
struct LinkCase {
  const char *what;
  std::function<void(const TempDir &)> prepare;
  unsigned flags;
  const char *replaced; // the file that receives the bytes; null: none, refused
  int error;            // errno of a refusal
};

TEST(AtomicFileTest, LinkIsReplacedAtItsFinalTargetAndStaysALink)
{
  // Gives back a function that makes the link later, in the folder of its round. `to` is stored in
  // the link unchanged, so a relative one counts from the folder that holds the link, while `at`
  // counts from the test's folder. The pointers are copied, not the text, so pass literals.
  const auto link = [](const char *to, const char *at) {
    return [=](const TempDir &dir) { ASSERT_EQ(symlink(to, dir.File(at).fn_str()), 0); };
  };
  const LinkCase cases[] = {
      {"a link", link("real", "target"), 0, "real", 0},
      {"a chain through another folder",
       [&](const TempDir &dir) {
         ASSERT_EQ(mkdir(dir.File("sub").fn_str(), 0755), 0);
         link("sub/second", "target")(dir);
         // Seen from "sub", where this link lies, "../real" is the file in the test's folder:
         // target leads to sub/second, which leads to real. Resolving the second step against the
         // folder of the first link would miss it.
         link("../real", "sub/second")(dir);
       },
       0, "real", 0},
      {"an absolute link",
       [](const TempDir &dir) { ASSERT_EQ(symlink(dir.File("real").fn_str(), dir.File("target").fn_str()), 0); },
       0, "real", 0},
      {"a dangling link makes its target", link("made", "target"), 0, "made", 0},
      {"a loop", [&](const TempDir &dir) { link("target", "other")(dir), link("other", "target")(dir); }, 0,
       nullptr, ELOOP},
      {"a link refused", link("real", "target"), FileReplacement::kRefuseLink, nullptr, ELOOP},
      {"a link to a folder", [&](const TempDir &dir) {
         ASSERT_EQ(mkdir(dir.File("folder").fn_str(), 0755), 0);
         link("folder", "target")(dir);
       }, 0, nullptr, EISDIR},
  };
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.File("real"), "real");
    c.prepare(dir);
    // Taken after `prepare`, so the links and folders of the row count as present already.
    const std::set<std::string> before = FolderEntries(dir.Path());
    errno = 0;
    const bool ok = ReplaceFileAtomically(dir.File("target"), "new", 3, c.flags);
    // Taken at once: the conversions of the paths below may set errno.
    const int error = errno;
    EXPECT_EQ(ok, c.replaced != nullptr);
    struct stat st;
    // lstat looks at the link itself; stat would follow it, report the file behind it, and fail
    // for the loop.
    ASSERT_EQ(lstat(dir.File("target").fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(dir.File(c.replaced)), "new");
      ASSERT_EQ(lstat(dir.File(c.replaced).fn_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(ReadBytes(dir.File("real")), "real");
      EXPECT_EQ(FolderEntries(dir.Path()), before) << "nothing made";
    }
    // The dangling link is left out because its success adds "made" to the folder, so the listing
    // rightly differs. The row is recognised by its text: changing `what` in the table means
    // changing it here.
    if (std::string(c.what) != "a dangling link makes its target" && c.replaced) {
      EXPECT_EQ(FolderEntries(dir.Path()), before) << "no temporary file left";
    }
  }
}

TEST(AtomicFileTest, KeepsOwnerTimesAndModeOnRequest)
{
  struct OptionCase {
    const char *what;
    unsigned flags;
    // Whether the new file must carry the old owner and the old times; false means that they must
    // differ, not that they are ignored.
    bool ownerKept, timesKept;
  };
  const OptionCase cases[] = {
      {"nothing asked: the mode only", 0, false, false},
      {"the owner", FileReplacement::kKeepOwner, true, false},
      {"the times", FileReplacement::kKeepTimes, false, true},
      {"all of it, flushed", FileReplacement::kDurable | FileReplacement::kKeepOwner | FileReplacement::kKeepTimes,
       true, true},
  };
  for (const OptionCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const wxString target = dir.File("photo.jpg");
    WriteBytes(target, "old");
    ASSERT_EQ(chmod(target.fn_str(), 0640), 0);
    // Only root can give a file to another user. Otherwise old and new file both belong to the
    // user running the test, and the owner check could not tell kept from not kept.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
      ASSERT_EQ(chown(target.fn_str(), 65534, 65534), 0);
    }
    // Access time first, then modification time. Both lie years back, so a file just written
    // cannot have them by chance, and the odd nanoseconds 5 and 7 show whether the fraction is
    // kept too.
    const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
    ASSERT_EQ(utimensat(AT_FDCWD, target.fn_str(), times, 0), 0);

    ASSERT_TRUE(ReplaceFileAtomically(target, "new", 3, c.flags));
    struct stat st;
    // Read before ReadBytes opens the file, because reading can move the access time that is
    // checked below.
    ASSERT_EQ(stat(target.fn_str(), &st), 0);
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (asRoot) {
      EXPECT_EQ(st.st_uid == 65534u, c.ownerKept);
    }
    EXPECT_EQ(st.st_mtim.tv_sec == 1100000000 && st.st_mtim.tv_nsec == 7, c.timesKept);
    EXPECT_EQ(st.st_atim.tv_sec == 1000000000 && st.st_atim.tv_nsec == 5, c.timesKept);
  }
}

TEST(AtomicFileTest, StreamWritesDiscardAndTheTemporaryName)
{
  TempDir dir;
  const wxString target = dir.File("thumb.jpg");
  WriteBytes(target, "old");
  {
    FileReplacement file;
    ASSERT_TRUE(file.Open(target, 0));
    // The refused second Open must leave the first in use: the writes that follow still go into
    // the same replacement.
    EXPECT_FALSE(file.Open(target, 0)) << "open already";
    EXPECT_EQ(errno, EBUSY);
    ASSERT_TRUE(file.Write("ab", 2));
    // Bytes put straight into the stream and bytes passed to Write must land in call order and
    // count together: "ab", "cd" and "e" make "abcde", length 5.
    FILE *stream = file.Stream();
    ASSERT_NE(stream, nullptr);
    fputs("cd", stream);
    ASSERT_TRUE(file.Write("e", 1));
    EXPECT_EQ(file.Length(), 5u);
    EXPECT_EQ(file.TargetPath(), std::string(target.fn_str()));
    ASSERT_NE(file.Replaced(), nullptr);
    // While it is written, the one temporary file lies beside the target
    // under the one naming scheme.
    const std::set<std::string> during = FolderEntries(dir.Path());
    ASSERT_EQ(during.size(), 2u);
    for (const std::string &name : during)
      EXPECT_TRUE(name == "thumb.jpg" || IsReplacementTemporaryName(name.c_str())) << name;
    // Opened without kKeepTimes, so the time checked after the commit can come only from this
    // call, which has to precede Commit.
    file.SetModificationTime({1200000000, 0});
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(file.Commit()) << "nothing open any more";
  }
  EXPECT_EQ(ReadBytes(target), "abcde");
  struct stat st;
  ASSERT_EQ(stat(target.fn_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"thumb.jpg"});

  // Discarded, or destroyed without a commit: the target stays, nothing else.
  for (const bool discard : {true, false}) {
    {
      // The inner block ends the object's life before the folder is checked. In the second round
      // nothing but the destructor can remove the temporary file.
      FileReplacement file;
      ASSERT_TRUE(file.Open(target, FileReplacement::kDurable));
      ASSERT_TRUE(file.Write("lost", 4));
      if (discard)
        file.Discard();
    }
    EXPECT_EQ(ReadBytes(target), "abcde");
    EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"thumb.jpg"});
  }
}

TEST(AtomicFileTest, RecognisesOnlyItsOwnTemporaryNames)
{
  // The accepted form is ".kivora-", exactly eight digits or lower-case letters, then ".tmp". The
  // refused rows each break it: seven or nine characters, capitals, no leading dot, something
  // after the end, a dash among the eight.
  const struct {
    const char *name;
    bool ours;
  } cases[] = {
      {".kivora-0a1b2c3d.tmp", true},  {".kivora-zzzzzzzz.tmp", true}, {".kivora-0a1b2c3.tmp", false},
      {".kivora-0a1b2c3de.tmp", false}, {".kivora-0A1B2C3D.tmp", false}, {"kivora-0a1b2c3d.tmp", false},
      {".kivora-0a1b2c3d.tmp~", false}, {".kivora-0a1b-c3d.tmp", false}, {"a.jpg", false},
      {"kivora.cfg.tmp-abcdef", false}, {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsReplacementTemporaryName(c.name), c.ours) << c.name;
}

TEST(AtomicFileTest, LongNameUsesAShortTemporaryName)
{
  TempDir dir;
  // File names commonly may have 255 bytes. With 250 taken, a temporary name made by adding a
  // suffix of more than five to the target's would be too long, while the scheme's own name has 20
  // whatever the target is called.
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
    // The empty path is built directly, since File() is meant for names inside the folder.
    const wxString target = *c.target ? dir.File(c.target) : wxString();
    errno = 0;
    // Only the lines.ini row gets a line that cannot be encoded. The others get a good line, so
    // that their refusal comes from the path.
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

// The writers that leave a file alone when it already holds what they would
// write (the settings, the category file, the folder databases) ask
// FileHoldsBytes and FileHoldsBytesAt: only a regular file of exactly these
// bytes counts, a link counts only where it is followed, and nothing that
// is no file can hold the caller up.
TEST(AtomicFileTest, TellsAFileThatAlreadyHoldsTheBytes)
{
  // The row that differs in one byte keeps this length and changes only the last byte, so
  // comparing sizes or a beginning is not enough to pass.
  const std::string text = "<categories>\r\n</categories>\r\n";
  const struct Case {
    const char *what;
    std::function<void(const wxString &entry)> make; // what stands at the entry
    // `path` is for FileHoldsBytes, `at` for FileHoldsBytesAt. They part only at the link, which
    // the first follows and the second does not.
    bool path, at;                                    // the two answers
  } cases[] = {
      {"the same bytes", [&](const wxString &e) { WriteBytes(e, text); }, true, true},
      {"one byte differs", [&](const wxString &e) { WriteBytes(e, "<categories>\r\n</categories>\r\r"); }, false,
       false},
      {"one byte more", [&](const wxString &e) { WriteBytes(e, text + "x"); }, false, false},
      {"one byte less", [&](const wxString &e) { WriteBytes(e, text.substr(1)); }, false, false},
      {"empty", [&](const wxString &e) { WriteBytes(e, ""); }, false, false},
      {"missing", [](const wxString &) {}, false, false},
      {"a folder", [](const wxString &e) { ASSERT_EQ(mkdir(e.fn_str(), 0755), 0); }, false, false},
      {"a pipe (must not wait for a writer)", [](const wxString &e) { ASSERT_EQ(mkfifo(e.fn_str(), 0644), 0); },
       false, false},
      {"a link to the same bytes", [&](const wxString &e) {
         WriteBytes(e + ".target", text);
         ASSERT_EQ(symlink((e + ".target").fn_str(), e.fn_str()), 0);
       },
       true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir.File("entry"));
    EXPECT_EQ(FileHoldsBytes(dir.File("entry"), text.data(), text.size()), c.path);
    const int folder = open(dir.Path().fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(FileHoldsBytesAt(folder, "entry", text.data(), text.size()), c.at);
    EXPECT_FALSE(FileHoldsBytesAt(folder, "../entry", text.data(), text.size())) << "a name, never a path";
    close(folder);
  }
  TempDir dir;
  WriteBytes(dir.File("empty"), "");
  EXPECT_TRUE(FileHoldsBytes(dir.File("empty"), nullptr, 0)) << "no bytes are held by an empty file";
}

// A category file saved unchanged is left as it is: the same file (inode),
// its time kept; a changed one is replaced.
TEST(AtomicFileTest, LinesThatTheFileHoldsAlreadyLeaveItAsItIs)
{
  TempDir dir;
  const wxString target = dir.File("kivora.ini");
  WriteBytes(target, "<categories>\r\n||A\r\n</categories>\r\n");
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // An old time makes a rewrite visible even where the inode stays the same, as when the file is
  // written in place.
  ASSERT_EQ(utimensat(AT_FDCWD, target.fn_str(), old, 0), 0);
  struct stat before, after;
  ASSERT_EQ(stat(target.fn_str(), &before), 0);

  ASSERT_TRUE(ReplaceFileWithLines(target, Lines({"<categories>", "||A", "</categories>"})));
  ASSERT_EQ(stat(target.fn_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, 1000000000);

  // One letter changes and the length stays, so the difference can be found only by comparing
  // contents.
  ASSERT_TRUE(ReplaceFileWithLines(target, Lines({"<categories>", "||B", "</categories>"})));
  ASSERT_EQ(stat(target.fn_str(), &after), 0);
  // The new file is written while the old one still exists, so the two cannot share an inode
  // number.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(target), "<categories>\r\n||B\r\n</categories>\r\n");
  EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"kivora.ini"});
}

} // namespace
