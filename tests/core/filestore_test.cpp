// File storages: EFile, and EStoreCopy reading and writing files in a
// temporary folder made by each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store.h"
#include "support.h"
#include "support/files.h"

namespace kivora::test {
namespace {

namespace fs = std::filesystem;

#ifndef KIVORA_TEST_TMP_ROOT
#error "KIVORA_TEST_TMP_ROOT names the folder that holds the tests' temporary folders"
#endif

// Runs file storages against real files in a folder that SetUp makes and TearDown removes for each
// test. EFile gives a handle that points at the path text, with a header that counts the file's
// items; EStoreCopy then opens the file when it first has items to move and keeps the stream for
// later copies. The tests write a file directly, copy through the storage, and compare the header
// and the bytes on disk. They read spare as 0 while the file is unopened.
class FileStoreTest : public CoreTest {
 protected:
  void SetUp() override
  {
    CoreTest::SetUp();
    // In the build tree, as every test's temporary folder (TMPDIR may name
    // a folder that does not exist).
    const fs::path root = KIVORA_TEST_TMP_ROOT;
    // With an error code, a failure is reported together with the path instead of being thrown.
    std::error_code error;
    fs::create_directories(root, error);
    ASSERT_FALSE(error) << root << ": " << error.message();
    // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards holds
    // the real folder name.
    std::string pattern = (root / "filestore-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    // Set only once the folder exists: TearDown also runs after a failed SetUp and then gets an
    // empty path.
    m_dir = pattern;
  }
  void TearDown() override
  {
    std::error_code ignored;
    // Removing entries needs write and search rights on the folder. This restores them for the top
    // folder only, so a test that locks a folder inside must unlock it itself.
    fs::permissions(m_dir, fs::perms::owner_all, ignored);
    fs::remove_all(m_dir, ignored);
    CoreTest::TearDown();
  }

  std::string Path(const std::string &name) const { return (m_dir / name).string(); }

  // n little-endian 32-bit numbers first, first + 1, ...
  static std::string Words(uint32_t first, size_t n)
  {
    // Four bytes a number: Words(7, 3) gives 7, 8 and 9 in 12 bytes.
    std::string bytes(n * 4, '\0');
    for (size_t i = 0; i < n; ++i) {
      uint32_t v = first + static_cast<uint32_t>(i);
      std::memcpy(&bytes[i * 4], &v, 4);
    }
    return bytes;
  }

  fs::path m_dir;
};

// Copies the raw items of a memory storage, amount times itemSize bytes, zeros included. It does
// not suit a file storage, where the handle points at the path and amount counts items on disk.
std::string Contents(const void *store)
{
  const EStoreHeader &h = *EStoreHead(store);
  return std::string(static_cast<const char *>(store), h.amount * h.itemSize);
}

TEST_F(FileStoreTest, MissingFileIsAnEmptyStorageThatIsNeverOpened)
{
  // Two ways to be missing: no such entry, and a parent that is a plain file. Both must give an
  // empty storage rather than an error.
  for (const std::string &path : {Path("missing.txt"), Path("plain/inside")}) {
    SCOPED_TRACE(path);
    WriteBytes(Path("plain"), "x");  // a file standing where a folder would be
    void *file = EFile(path.c_str(), 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(LastCode(), 0);
    const EStoreHeader &h = *EStoreHead(file);
    EXPECT_EQ(h.amount, 0u);
    // A file storage is told apart by this room value, which it keeps even when its amount
    // changes.
    EXPECT_EQ(h.room, E_NPOS);
    EXPECT_EQ(h.itemSize, 1u);
    EXPECT_STREQ(static_cast<const char *>(file), path.c_str());

    void *text = EStoreInit(1, 0, 0);
    // With no items to copy the call succeeds without touching the file, so a missing source is no
    // error here.
    EXPECT_EQ(EStoreCopy(&text, 0, file, 0, E_NPOS), 0);
    EXPECT_EQ(EStoreHead(text)->amount, 0u);
    EXPECT_EQ(EStoreHead(file)->spare, 0u) << "not opened";
    EXPECT_FALSE(fs::exists(path));
    EStoreFree(text);
    EStoreFree(file);
  }
}

TEST_F(FileStoreTest, ReadWholeFileAsText)
{
  WriteBytes(Path("db.txt"), "line 1\r\nline 2");
  void *file = EFile(Path("db.txt").c_str(), 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(EStoreHead(file)->amount, 14u);
  char *text = static_cast<char *>(EStoreInit(1, 0, 0));
  ASSERT_EQ(EStoreCopy(&text, 0, file, 0, E_NPOS), 0);
  // The file's bytes come without a terminating zero, so one is appended before the text is used
  // as a C string. E_NPOS as the target index appends; as the source index it goes with plain
  // memory that has no storage header. The amount goes from 14 to 15.
  const char zero = 0;
  ASSERT_EQ(EStoreCopy(&text, E_NPOS, &zero, E_NPOS, 1), 0);
  EXPECT_STREQ(text, "line 1\r\nline 2");
  EXPECT_EQ(EStoreHead(text)->amount, 15u);
  EStoreFree(text);
  EStoreFree(file);
}

TEST_F(FileStoreTest, ReadsFromAnIndex)
{
  WriteBytes(Path("n"), Words(0, 10));
  auto *file = EFile(Path("n").c_str(), 4);
  ASSERT_EQ(EStoreHead(file)->amount, 10u);
  auto *dest = static_cast<uint32_t *>(EStoreInit(4, 0, 0));
  // Index 7 to the end gives 7, 8 and 9. The next copy goes back to index 2, so it cannot rely on
  // where the stream stopped.
  ASSERT_EQ(EStoreCopy(&dest, 0, file, 7, E_NPOS), 0);
  ASSERT_EQ(EStoreCopy(&dest, E_NPOS, file, 2, 2), 0) << "each copy is positioned";
  EXPECT_EQ(Contents(dest), Words(7, 3) + Words(2, 2));
  EStoreFree(dest);
  EStoreFree(file);
}

TEST_F(FileStoreTest, EFileRefusals)
{
  MessagesOn();
  WriteBytes(Path("ten"), std::string(10, 'a'));
  const std::string ten = Path("ten");
  // Ten bytes are no whole number of 4-byte items, so no storage is made.
  EXPECT_EQ(EFile(ten.c_str(), 4), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(LastMessage(),
            "Invalid item size 4 for the file " + ten + " with length 10\nfile store, line 255.");

  EXPECT_EQ(EFile(ten.c_str(), 0), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(LastMessage(), "Invalid item size 0\nfile store, line 51.");

  EXPECT_EQ(EFile(nullptr, 1), nullptr);
  EXPECT_EQ(LastCode(), -3);

  // Item size 5 divides the 10 bytes, so only the allocation can make this call fail.
  ECoreFailAllocation(1);
  EXPECT_EQ(EFile(ten.c_str(), 5), nullptr);
  EXPECT_EQ(LastCode(), -4);
}

TEST_F(FileStoreTest, WritesArePositionedAndKeepTheItemsBehind)
{
  const std::string path = Path("n");
  WriteBytes(path, Words(0, 10));
  void *file = EFile(path.c_str(), 4);
  const uint32_t two[2] = {100, 101};
  ASSERT_EQ(EStoreCopy(&file, 0, two, E_NPOS, 2), 0);
  // Read from disk while the storage still holds its stream: written items must be visible as soon
  // as EStoreCopy returns.
  EXPECT_EQ(ReadBytes(path), Words(100, 2) + Words(2, 8)) << "not truncated";
  EXPECT_EQ(EStoreHead(file)->amount, 10u);

  // Item 5 is overwritten and 101 is appended, which gives 100, 101, 2, 3, 4, 100, 6, 7, 8, 9,
  // 101: eleven items, 44 bytes.
  ASSERT_EQ(EStoreCopy(&file, 5, two, E_NPOS, 1), 0);
  ASSERT_EQ(EStoreCopy(&file, E_NPOS, two + 1, E_NPOS, 1), 0);
  const std::string expected = Words(100, 2) + Words(2, 3) + Words(100, 1) + Words(6, 4) +
                               Words(101, 1);
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(EStoreHead(file)->amount, 11u) << "the amount follows the file";

  // Reading back through the same stream, then writing again.
  void *copy = EStoreInit(4, 0, 0);
  ASSERT_EQ(EStoreCopy(&copy, 0, file, 0, E_NPOS), 0);
  EXPECT_EQ(Contents(copy), expected);
  ASSERT_EQ(EStoreCopy(&file, 1, two, E_NPOS, 1), 0);
  EXPECT_EQ(ReadBytes(path).substr(0, 8), Words(100, 1) + Words(100, 1));
  EXPECT_EQ(ReadBytes(path).size(), 44u);
  EStoreFree(copy);
  EStoreFree(file);
}

TEST_F(FileStoreTest, WritingCreatesAMissingFile)
{
  const std::string path = Path("new.bin");
  void *file = EFile(path.c_str(), 2);
  const char bytes[] = "abcdef";
  // Three items of 2 bytes take the six letters and leave out the literal's terminating zero.
  ASSERT_EQ(EStoreCopy(&file, 0, bytes, E_NPOS, 3), 0);
  EXPECT_EQ(EStoreHead(file)->amount, 3u);
  EStoreFree(file);
  EXPECT_EQ(ReadBytes(path), "abcdef");
}

TEST_F(FileStoreTest, CopyBetweenFiles)
{
  WriteBytes(Path("in"), "0123456789");
  WriteBytes(Path("out"), "abc");
  void *in = EFile(Path("in").c_str(), 1);
  void *out = EFile(Path("out").c_str(), 1);
  // Five bytes from index 4, "45678", go over "abc" from index 1: "a45678". The amount rises from
  // 3 to 6, and the append then adds "01".
  ASSERT_EQ(EStoreCopy(&out, 1, in, 4, 5), 0);
  EXPECT_EQ(EStoreHead(out)->amount, 6u);
  ASSERT_EQ(EStoreCopy(&out, E_NPOS, in, 0, 2), 0);
  EStoreFree(in);
  EStoreFree(out);
  EXPECT_EQ(ReadBytes(Path("out")), "a4567801");
}

TEST_F(FileStoreTest, FilesRefuseGapsRemovalAndDynamicUse)
{
  MessagesOn();
  const std::string path = Path("n");
  WriteBytes(path, Words(0, 4));
  void *file = EFile(path.c_str(), 4);
  // A null source asks for two new items without content at index 1, which a file refuses before
  // it is opened.
  EXPECT_EQ(EStoreCopy(&file, 1, nullptr, 1, 2), -6);
  EXPECT_EQ(LastMessage(), "Can't add items to file " + path + ".");
  EXPECT_EQ(EStoreHead(file)->spare, 0u) << "not opened";
  // A null target asks for the removal of items 1 and 2 from the source.
  EXPECT_EQ(EStoreCopy(nullptr, 1, file, 1, 2), -6);
  EXPECT_EQ(LastMessage(), "Can't remove items from file " + path + ".");
  // EStoreNew returns an index, so its failure value is E_NPOS, while the other calls return the
  // code.
  EXPECT_EQ(EStoreNew(&file), E_NPOS);
  EXPECT_EQ(LastMessage(), "File can't be used as dynamic storage\nfile store, line 576.");
  EXPECT_EQ(EStoreDelete(&file, 1), -6);
  EXPECT_EQ(LastMessage(), "File can't be used as dynamic storage\nfile store, line 632.");
  EXPECT_EQ(EStoreNewRoom(&file, 10), -6);
  EXPECT_EQ(EStoreHead(file)->amount, 4u);
  EXPECT_EQ(EStoreHead(file)->room, E_NPOS);
  EXPECT_EQ(ReadBytes(path), Words(0, 4));
  EStoreFree(file);
}

TEST_F(FileStoreTest, ShortReadRaisesAmountOnlyByItemsRead)
{
  MessagesOn();
  const std::string path = Path("n");
  WriteBytes(path, Words(0, 10));
  void *file = EFile(path.c_str(), 4);
  // 24 bytes are 6 items, but the header still counts the 10 that EFile saw. The copy therefore
  // asks for 10, gets 6 and fails, yet keeps the 6 whole items that arrived.
  ASSERT_EQ(truncate(path.c_str(), 24), 0);  // the file shrinks behind the storage's back
  void *dest = EStoreInit(4, 0, 0);
  EXPECT_EQ(EStoreCopy(&dest, 0, file, 0, E_NPOS), -3);
  EXPECT_EQ(LastMessage(), "Can't read file " + path + ".");
  EXPECT_EQ(EStoreHead(dest)->amount, 6u);
  EXPECT_EQ(Contents(dest), Words(0, 6));
  EStoreFree(dest);
  EStoreFree(file);
}

// The first copy settles what the stream can do. Opened by a read, it refuses writes; opened by a
// write, it serves reads too, as WritesArePositionedAndKeepTheItemsBehind shows.
TEST_F(FileStoreTest, WriteThroughAReadingStreamFails)
{
  MessagesOn();
  const std::string path = Path("n");
  WriteBytes(path, Words(0, 3));
  void *file = EFile(path.c_str(), 4);
  void *dest = EStoreInit(4, 0, 0);
  ASSERT_EQ(EStoreCopy(&dest, 0, file, 0, 1), 0);  // opens the stream for reading
  const uint32_t value = 9;
  EXPECT_EQ(EStoreCopy(&file, E_NPOS, &value, E_NPOS, 1), -3);
  EXPECT_EQ(LastMessage(), "Can't write file " + path + ".");
  EXPECT_EQ(EStoreHead(file)->amount, 3u);
  EXPECT_EQ(ReadBytes(path), Words(0, 3));
  ASSERT_EQ(EStoreCopy(&dest, E_NPOS, file, 1, 1), 0) << "reading still works";
  EXPECT_EQ(Contents(dest), Words(0, 2));
  EStoreFree(dest);
  EStoreFree(file);
}

TEST_F(FileStoreTest, FailedWriteRaisesAmountOnlyByItemsWritten)
{
  // Every write to /dev/full fails with "no space left".
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  MessagesOn();
  void *file = EFile("/dev/full", 1);
  ASSERT_NE(file, nullptr);
  // The failure must come out of this very call, and the amount must not count items that never
  // reached the device.
  EXPECT_EQ(EStoreCopy(&file, E_NPOS, "abc", E_NPOS, 3), -3);
  EXPECT_EQ(LastMessage(), "Can't write file /dev/full.");
  EXPECT_EQ(EStoreHead(file)->amount, 0u);
  EStoreFree(file);
}

TEST_F(FileStoreTest, ReadIntoADestinationThatCannotGrowChangesNothing)
{
  WriteBytes(Path("n"), Words(0, 10));
  void *file = EFile(Path("n").c_str(), 4);
  // Two items in room for two: the storage is full, so appending the ten from the file must
  // allocate.
  char *dest = static_cast<char *>(EStoreInit(4, 2, 2));
  std::memcpy(dest, "abcdefgh", 8);
  ECoreFailAllocation(1);
  EXPECT_EQ(EStoreCopy(&dest, E_NPOS, file, 0, E_NPOS), -4);
  EXPECT_EQ(EStoreHead(dest)->amount, 2u);
  EXPECT_EQ(EStoreHead(dest)->room, 2u);
  EXPECT_EQ(std::string(dest, 8), "abcdefgh");
  // The same call works once memory is available and delivers all ten items, so the failed attempt
  // lost nothing.
  ASSERT_EQ(EStoreCopy(&dest, E_NPOS, file, 0, E_NPOS), 0);
  EXPECT_EQ(Contents(dest), "abcdefgh" + Words(0, 10));
  EStoreFree(dest);
  EStoreFree(file);
}

// Runs `check` in a child process without root's rights (nobody), so that
// permission bits count.  Returns the child's exit code, 77 when the rights
// could not be dropped.
template <typename Check>
int RunAsNobody(Check check)
{
  // The child works on a copy of the process, so failed expectations or changed variables there
  // would not reach the parent. Only the exit code comes back, which is why the check returns a
  // number.
  pid_t child = fork();
  if (child == 0) {
    // Root bypasses permission bits. The group goes first because after setuid the process may no
    // longer change it. A caller that is not root keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(77);
    // _exit leaves without running exit handlers or destructors, so the child does not clean up
    // what the parent still uses.
    _exit(check());
  }
  int status = 0;
  // -1 stands for a failed fork or wait, and for a child ended by a signal such as a crash.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST_F(FileStoreTest, FileThatCannotBeExaminedOrOpenedIsAnError)
{
  // Let the unprivileged child into the test folder; lock one folder and one
  // file inside it.
  fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                             fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(m_dir / "locked");
  WriteBytes(Path("locked/inner"), "abcd");
  // Without search rights even for its owner, so the case holds for any user.
  fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_write);
  WriteBytes(Path("secret"), "abcd");
  fs::permissions(m_dir / "secret", fs::perms::none);
  const std::string inner = Path("locked/inner");
  const std::string secret = Path("secret");

  int result = RunAsNobody([&]() -> int {
    // Switches messages on in the child's copy of the record only.
    ESetError(64, E_MESSAGES);
    // The status call fails with "permission denied": not an empty file.
    if (EFile(inner.c_str(), 1) != nullptr)
      return 1;
    // Contrast with the missing file, which gives an empty storage: here nothing is known about
    // the file, so EFile returns null.
    if (LastCode() != -3 || LastMessage() != "Can't open file " + inner + ".")
      return 2;
    // The status call works, opening does not.
    void *file = EFile(secret.c_str(), 1);
    // The size comes from the file's status, which needs search rights on the folder but no read
    // rights on the file.
    if (file == nullptr || EStoreHead(file)->amount != 4)
      return 3;
    char *text = EString("keep");
    // Room 5 is "keep" with its zero: the open fails before the target is changed or grown.
    if (EStoreCopy(&text, 0, file, 0, E_NPOS) != -3 ||
        LastMessage() != "Can't open file " + secret + "." || std::strcmp(text, "keep") != 0 ||
        EStoreHead(text)->room != 5)
      return 4;
    // A failed open for writing must leave the amount at 4 too.
    if (EStoreCopy(&file, 0, "x", E_NPOS, 1) != -3 || EStoreHead(file)->amount != 4)
      return 5;
    EStoreFree(text);
    EStoreFree(file);
    return 0;
  });
  // Runs in the parent before the skip below, which leaves the test body at once.
  fs::permissions(m_dir / "locked", fs::perms::owner_all);  // so TearDown can remove it
  if (result == 77)
    GTEST_SKIP() << "cannot run as an unprivileged user";
  // A result of 1 to 5 names the step that failed in the child.
  EXPECT_EQ(result, 0) << "failed check " << result;
}

}  // namespace
}  // namespace kivora::test
