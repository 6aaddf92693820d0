// A folder database whose reading fails part of the way (an I/O error of a
// failing disk or a network file system): the read is not taken for the
// whole file, the location does not count as loaded, and no save replaces
// the file with the part that was read.  The failure comes from a hook on
// read(2) that this executable puts in place of the C library's: it fails
// with EIO once the chosen file has given a chosen number of bytes.
#include "folderdb_fixture.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file the hook fails (by device and inode), and how many of its bytes
// are read before it fails; none while `armed` is false.
struct ReadFailure {
  bool armed = false;
  dev_t device = 0;
  ino_t inode = 0;
  size_t allowed = 0;
  size_t given = 0;
};
ReadFailure g_failure;

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
  using RealRead = ssize_t (*)(int, void *, size_t);
  static const RealRead real = reinterpret_cast<RealRead>(dlsym(RTLD_NEXT, "read"));
  struct stat status;
  if (!g_failure.armed || fstat(fd, &status) != 0 || status.st_dev != g_failure.device ||
      status.st_ino != g_failure.inode)
    return real(fd, buffer, count);
  if (g_failure.given >= g_failure.allowed) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = real(fd, buffer, std::min(count, g_failure.allowed - g_failure.given));
  if (got > 0)
    g_failure.given += static_cast<size_t>(got);
  return got;
}

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::WriteBytes;

// Arms the hook on the file `path` for the life of the object.
class ScopedReadFailure {
 public:
  ScopedReadFailure(const wxString &path, size_t allowed)
  {
    struct stat status;
    EXPECT_EQ(stat(path.fn_str(), &status), 0);
    g_failure = ReadFailure{true, status.st_dev, status.st_ino, allowed, 0};
  }
  ~ScopedReadFailure() { g_failure = ReadFailure(); }
  ScopedReadFailure(const ScopedReadFailure &) = delete;
  ScopedReadFailure &operator=(const ScopedReadFailure &) = delete;
  size_t Given() const { return g_failure.given; }
};

std::string ManyRecords(int count)
{
  std::string text;
  for (int i = 0; i < count; ++i)
    text += Record("p" + std::to_string(i) + ".jpg", {"||Tag " + std::to_string(i % 10)},
                   "comment " + std::to_string(i));
  return text;
}

struct FailureCase {
  const char *what;
  // How many bytes the file gives before it fails, from its size.
  size_t (*allowed)(size_t size);
  bool somethingTaken; // whether records of it reach the catalogue
};

TEST_F(FolderDbTest, ADatabaseNotReadToItsEndIsNeverReplaced)
{
  // Larger than one piece of the line reader, so that each pass reads more
  // than once.
  const std::string text = ManyRecords(3000);
  ASSERT_GT(text.size(), size_t{3} << 16);
  const FailureCase cases[] = {
      {"at the first read", [](size_t) { return size_t{0}; }, false},
      {"in the middle of the count", [](size_t size) { return size / 2; }, false},
      // The count reads the whole file; the records then read fail half-way.
      {"in the middle of the records", [](size_t size) { return size + size / 2; }, true},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.what);
    const wxString folder = MakeFolder(wxString("photos ") + c.what, {"p1.jpg", "new.jpg"});
    WriteBytes(DatabasePath(folder), text);
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    {
      ScopedReadFailure failure(DatabasePath(folder), c.allowed(text.size()));
      EXPECT_EQ(kivora->ReadFolderDatabase(location), -1);
    }
    EXPECT_FALSE(location->m_flags & CAT_LOADED);
    const size_t taken = kivora->m_photos.GetCount();
    if (c.somethingTaken) {
      EXPECT_GT(taken, 0u);
      EXPECT_LT(taken, 3000u);
    } else {
      EXPECT_EQ(taken, 0u);
    }
    // A photo the listing finds, and a change the user makes: the save fails
    // and keeps both unsaved instead of writing part of the database.
    AddPhoto(*kivora, location, "new.jpg", {Category(*kivora, "||Added")});
    kivora->m_dataModified = true;
    wxArrayString unsaved;
    EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile, &unsaved), -1);
    EXPECT_TRUE(kivora->m_dataModified);
    EXPECT_EQ(unsaved.size(), 1u);
    EXPECT_EQ(ReadBytes(DatabasePath(folder)), text);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// A database small enough to be read into memory at once: a failure at any
// byte of that one read takes nothing, and the location is not loaded.
TEST_F(FolderDbTest, ASmallDatabaseNotReadToItsEndIsNeitherTakenNorReplaced)
{
  const std::string text = ManyRecords(100);
  ASSERT_LT(text.size(), size_t{1} << 16);
  for (const size_t allowed : {size_t{0}, size_t{1}, text.size() / 2, text.size() - 1}) {
    SCOPED_TRACE(allowed);
    const wxString folder = MakeFolder("photos " + std::to_string(allowed), {"p1.jpg"});
    WriteBytes(DatabasePath(folder), text);
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    {
      ScopedReadFailure failure(DatabasePath(folder), allowed);
      EXPECT_EQ(kivora->ReadFolderDatabase(location), -1);
    }
    EXPECT_FALSE(location->m_flags & CAT_LOADED);
    EXPECT_EQ(kivora->m_photos.GetCount(), 0u);
    AddPhoto(*kivora, location, "p1.jpg", {Category(*kivora, "||Added")});
    kivora->m_dataModified = true;
    EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), -1);
    EXPECT_EQ(ReadBytes(DatabasePath(folder)), text);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
  // With the whole file let through, once is enough.
  const wxString folder = MakeFolder("photos whole", {"p1.jpg"});
  WriteBytes(DatabasePath(folder), text);
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ScopedReadFailure failure(DatabasePath(folder), text.size() + 1);
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  EXPECT_EQ(failure.Given(), text.size());
  EXPECT_EQ(kivora->m_photos.GetCount(), 100u);
}

TEST_F(FolderDbTest, TheReadFailureHookLetsAWholeReadThrough)
{
  // The hook itself: with room for the whole file twice (and the one byte
  // that the reads which find the end ask for), the read is whole.
  const wxString folder = MakeFolder("photos", {"p1.jpg"});
  const std::string text = ManyRecords(3000);
  WriteBytes(DatabasePath(folder), text);
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ScopedReadFailure failure(DatabasePath(folder), 2 * text.size() + 1);
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  EXPECT_EQ(failure.Given(), 2 * text.size()); // the count, then the records
  EXPECT_TRUE(location->m_flags & CAT_LOADED);
  EXPECT_EQ(kivora->m_photos.GetCount(), 3000u);
}

} // namespace
