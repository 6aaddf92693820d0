// Folder databases and descript.ion files with hostile sizes: many records,
// one enormous line, keys of thousands of levels, millions of distinct keys,
// and a large descript.ion read again for every new photo.  Each read runs in
// a child process with a memory bound (unchecked under AddressSanitizer) and
// a kill timer, and reports what it found; the catalogue must come out
// consistent with nothing of the file lost.
#include "catalogue/descriptIon.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "folderdb_fixture.h"
#include "hostile_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace kivora::test {
namespace {

using hostile::AppendRecord;
using hostile::ChildRun;
using hostile::RunInChild;

constexpr size_t kChildAddressLimit = size_t{4} << 30;
constexpr size_t kMiB = size_t{1} << 20;
// One more than the most new categories a database may add.
constexpr int kOverBound = static_cast<int>(kMaxDatabaseNewCategories) + 1;

std::string OneRecord(const std::string &name, const std::vector<std::string> &keys,
                      const std::string &comment)
{
  std::string text;
  AppendRecord(text, name, keys, comment);
  return text;
}

// `count` records, each with its own category "||Tag n".
std::string DistinctKeys(int count)
{
  std::string text;
  for (int i = 0; i < count; i++)
    AppendRecord(text, "p" + std::to_string(i) + ".jpg", {"||Tag " + std::to_string(i)}, "");
  return text;
}

struct DatabaseCase {
  const char *name;
  std::function<std::string()> make;
  int result;  // of ReadFolderDatabase
  // Checked in the child on the catalogue after the read.
  std::function<bool(MyKivora &, MyCategory *location)> check;
};

MyCategory *FindCategory(MyKivora &kivora, const wxString &key)
{
  MyCategory probe(key, nullptr);
  const int index = kivora.m_sortedCategories.Index(&probe);
  return index >= 0 ? kivora.m_sortedCategories[static_cast<size_t>(index)] : nullptr;
}

MyKivoraItem *OnlyPhoto(MyKivora &kivora)
{
  return kivora.m_photos.GetCount() == 1 ? kivora.m_photos[0] : nullptr;
}

std::vector<DatabaseCase> DatabaseCases()
{
  const std::string huge(8 * kMiB, 'x');
  std::string deep = "||";
  for (int i = 0; i < 1000000; i++)
    deep += "a/";
  deep += "a";
  return {
      {"ManyRecords", [] { return hostile::ManyRecords(8 * kMiB); }, 0,
       [](MyKivora &kivora, MyCategory *) {
         const std::string text = hostile::ManyRecords(8 * kMiB);
         size_t records = 0;
         for (size_t at = text.find("<file>"); at != std::string::npos; at = text.find("<file>", at + 1))
           records++;
         return kivora.m_photos.GetCount() == records &&
                FindCategory(kivora, "||Trips/2019/Place 29") != nullptr;
       }},
      // The enormous name names no file: its record is skipped, the next one
      // read.
      {"EnormousName", [huge] { return OneRecord(huge, {"||Kept"}, "") + OneRecord("b.jpg", {"||Kept"}, ""); },
       0,
       [](MyKivora &kivora, MyCategory *) {
         MyKivoraItem *photo = OnlyPhoto(kivora);
         return photo && photo->m_name == "b.jpg" && FindCategory(kivora, "||Kept") &&
                FindCategory(kivora, "||Kept")->m_count == 1;
       }},
      // Oversized keys are ignored, the photo keeps its other categories.
      {"EnormousKey", [huge] { return OneRecord("a.jpg", {"||" + huge, "||Kept"}, "note"); }, 0,
       [](MyKivora &kivora, MyCategory *) {
         MyKivoraItem *photo = OnlyPhoto(kivora);
         return photo && photo->m_comment == "note" && FindCategory(kivora, "||Kept") &&
                FindCategory(kivora, "||Kept")->m_count == 1;
       }},
      {"KeyOfAMillionLevels", [deep] { return OneRecord("a.jpg", {deep, "||Kept"}, ""); }, 0,
       [](MyKivora &kivora, MyCategory *) {
         return OnlyPhoto(kivora) && FindCategory(kivora, "||Kept") &&
                FindCategory(kivora, "||a") == nullptr;
       }},
      {"KeyOfThirtyTwoLevels",
       [] {
         std::string key = "||a";
         for (int i = 1; i < 32; i++)
           key += "/a";
         return OneRecord("a.jpg", {key}, "");
       },
       0,
       [](MyKivora &kivora, MyCategory *) {
         wxString key = "||a";
         for (int i = 1; i < 32; i++)
           key += "/a";
         return OnlyPhoto(kivora) && FindCategory(kivora, key);
       }},
      // A comment is not bounded: it is read whole, in linear time.
      {"EnormousComment", [huge] { return OneRecord("a.jpg", {}, huge); }, 0,
       [](MyKivora &kivora, MyCategory *) {
         MyKivoraItem *photo = OnlyPhoto(kivora);
         return photo && photo->m_comment.length() == 8 * kMiB;
       }},
      {"ManyDistinctKeysWithinTheBound", [] { return DistinctKeys(15000); }, 0,
       [](MyKivora &kivora, MyCategory *) {
         return kivora.m_photos.GetCount() == 15000 && FindCategory(kivora, "||Tag 14999");
       }},
      // More new categories than the bound: not read at all, and not loaded,
      // so no save replaces the file.
      {"TooManyDistinctKeys", [] { return DistinctKeys(kOverBound); }, -1,
       [](MyKivora &kivora, MyCategory *location) {
         return kivora.m_photos.GetCount() == 0 && !(location->m_flags & CAT_LOADED) &&
                FindCategory(kivora, "||Tag 1") == nullptr;
       }},
      // A "</file>" line among the keys is taken as a key by the reader, so
      // the keys after it count towards the bound as well.
      {"TooManyKeysBehindAClosingFileLine",
       [] {
         std::vector<std::string> keys = {"</file>"};
         for (int i = 0; i < kOverBound; i++)
           keys.push_back("||Tag " + std::to_string(i));
         return OneRecord("a.jpg", keys, "");
       },
       -1,
       [](MyKivora &kivora, MyCategory *location) {
         return kivora.m_photos.GetCount() == 0 && !(location->m_flags & CAT_LOADED) &&
                FindCategory(kivora, "||Tag 1") == nullptr;
       }},
      // The count is the reader's own walk: keys that the reader would not
      // take (those of a record whose name the folder cannot hold, and
      // reserved ones) add nothing and do not count.
      {"KeysTheReaderWouldNotTakeDoNotCount",
       [] {
         std::vector<std::string> keys;
         for (int i = 0; i < kOverBound; i++)
           keys.push_back("||Tag " + std::to_string(i));
         std::vector<std::string> reserved;
         for (int i = 0; i < kOverBound; i++)
           reserved.push_back("dir||Locations/Tag " + std::to_string(i));
         return OneRecord("sub/a.jpg", keys, "") + OneRecord("b.jpg", reserved, "") +
                OneRecord("c.jpg", {"||Kept"}, "");
       },
       0,
       [](MyKivora &kivora, MyCategory *location) {
         return kivora.m_photos.GetCount() == 2 && (location->m_flags & CAT_LOADED) &&
                FindCategory(kivora, "||Kept") && FindCategory(kivora, "||Tag 1") == nullptr;
       }},
  };
}

class HostileDatabases : public FolderDbTest,
                         public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(HostileDatabases, ReadInBoundedMemoryWithNothingLost)
{
  const DatabaseCase &c = GetParam();
  const wxString folder = MakeFolder("photos");
  const std::string text = c.make();
  WriteBytes(DatabasePath(folder), text);
  const long base = hostile::BaselineKb();

  // 1: the result and the check held; 2: the catalogue was inconsistent;
  // 3: the check failed; 4: the result differed.
  const ChildRun run = RunInChild(
      [&] {
        auto kivora = NewCatalogue();
        MyCategory *location = AddLocation(*kivora, folder);
        if (kivora->ReadFolderDatabase(location) != c.result)
          return 4;
        if (!c.check(*kivora, location))
          return 3;
        return CatalogueIsConsistent(*kivora) ? 1 : 2;
      },
      300, kChildAddressLimit);

  ASSERT_TRUE(run.finished) << "the child crashed or was killed after " << run.seconds << " s";
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), text) << "the database changed";
  // Linear memory: the text, its lines as wide strings, and the records.
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(static_cast<size_t>(run.peakKb - base) * 1024, 12 * text.size() + 32 * kMiB)
        << "peak " << run.peakKb << " KiB";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDatabases, ::testing::ValuesIn(DatabaseCases()),
                         [](const ::testing::TestParamInfo<DatabaseCase> &info) {
                           return std::string(info.param.name);
                         });

// The descript.ion of one folder, read for every new photo: a large file is
// parsed once and shared from then on while it stays the same file, and a
// change of it (its size, its times or its identity) is seen at the next read.
TEST_F(FolderDbTest, ALargeDescriptIonIsParsedOnceWhileItIsUnchanged)
{
  const wxString folder = MakeFolder("photos");
  std::string text;
  char line[96];
  for (unsigned i = 0; text.size() < 4 * kMiB; i++) {
    snprintf(line, sizeof line, "p%07u.jpg A walk by the river, number %u\r\n", i, i);
    text += line;
  }
  WriteBytes(folder + "/descript.ion", text);
  // A file changed within the last second is parsed anew at every read (its
  // time might not show the next change); this one then stands still.
  sleep(2);

  // 200 reads, as for 200 new photos, make one map: every later read hands
  // out the same one (the tries are not made again).
  const EPatrie *made = nullptr;
  for (int i = 0; i < 200; i++) {
    DescriptIonMap map = ReadDescriptIon(folder);
    ASSERT_NE(map.names, nullptr);
    if (made == nullptr)
      made = map.names;
    EXPECT_EQ(map.names, made) << "read " << i << " parsed the file again";
    EXPECT_EQ(FindDescriptIonComment(map, "p0000007.jpg"), "A walk by the river, number 7");
    FreeDescriptIonMap(map);
    EXPECT_EQ(map.names, nullptr);
  }

  // Two maps of the same file at once, freed in either order.
  DescriptIonMap first = ReadDescriptIon(folder);
  DescriptIonMap second = ReadDescriptIon(folder);
  EXPECT_EQ(FindDescriptIonComment(second, "p0000001.jpg"), "A walk by the river, number 1");
  FreeDescriptIonMap(first);
  EXPECT_EQ(FindDescriptIonComment(second, "p0000002.jpg"), "A walk by the river, number 2");

  // A change of the same length within the same second is still seen: the
  // time is compared to the nanosecond, and the file's identity too.
  std::string changed = text;
  changed.replace(changed.find("number 2"), 8, "number X");
  WriteBytes(folder + "/descript.ion", changed);
  DescriptIonMap third = ReadDescriptIon(folder);
  EXPECT_NE(third.names, second.names);
  EXPECT_EQ(FindDescriptIonComment(third, "p0000002.jpg"), "A walk by the river, number X");
  EXPECT_EQ(FindDescriptIonComment(second, "p0000002.jpg"), "A walk by the river, number 2")
      << "a map in use keeps its comments";
  FreeDescriptIonMap(second);
  FreeDescriptIonMap(third);

  // Gone: no comments.
  ASSERT_TRUE(wxRemoveFile(folder + "/descript.ion"));
  DescriptIonMap none = ReadDescriptIon(folder);
  EXPECT_EQ(none.names, nullptr);
  FreeDescriptIonMap(none);
}

// Without an exact "descript.ion" the folder is searched for a name that
// matches it without regard to case, once per new photo: among many files,
// a folder of such a name is passed over and the first matching file (in
// byte order) is read.
TEST_F(FolderDbTest, TheCaseBlindSearchAmongManyFilesFindsTheFirstFileOnly)
{
  const wxString folder = MakeFolder("photos");
  for (int i = 0; i < 3000; i++)
    WriteBytes(folder + wxString::Format("/IMG_%05d.JPG", i), "");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/DESCRIPT.ION"));
  WriteBytes(folder + "/Descript.ion", "a.jpg second\r\n");
  WriteBytes(folder + "/DESCRIPT.Ion", "a.jpg first\r\n");
  WriteBytes(folder + "/descript.ion.bak", "a.jpg backup\r\n");
  DescriptIonMap map = ReadDescriptIon(folder);
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "first");
  FreeDescriptIonMap(map);
}

// One line of 10 MiB: read once, in linear time and memory.
TEST_F(FolderDbTest, ADescriptIonLineOfTenMebibytesIsReadWhole)
{
  const wxString folder = MakeFolder("photos");
  const std::string comment(10 * kMiB, 'c');
  WriteBytes(folder + "/descript.ion", "a.jpg " + comment + "\r\nb.jpg short\r\n");
  const long base = hostile::BaselineKb();
  const ChildRun run = RunInChild(
      [&] {
        DescriptIonMap map = ReadDescriptIon(folder);
        const bool ok = FindDescriptIonComment(map, "a.jpg").length() == comment.size() &&
                        FindDescriptIonComment(map, "b.jpg") == "short";
        FreeDescriptIonMap(map);
        return ok ? 1 : 0;
      },
      300, kChildAddressLimit);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, 1);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(static_cast<size_t>(run.peakKb - base) * 1024, 16 * comment.size())
        << "peak " << run.peakKb << " KiB";
  }
}

// A sparse database: `head` at the start, `tail` at the end of a file of
// `size` bytes, zeros (a hole, which takes no disk) between.
void WriteSparse(const wxString &path, const std::string &head, off_t size, const std::string &tail)
{
  ASSERT_TRUE(wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL));
  const int fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  const off_t tailAt = size - static_cast<off_t>(tail.size());
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), tailAt), static_cast<ssize_t>(tail.size()));
  close(fd);
}

// The first `count` bytes of a file and its size, without reading it all.
std::string FileHead(const wxString &path, size_t count, off_t &size)
{
  struct stat status;
  size = stat(path.fn_str(), &status) == 0 ? status.st_size : -1;
  std::string bytes(count, '\0');
  const int fd = open(path.fn_str(), O_RDONLY);
  const ssize_t got = fd >= 0 ? pread(fd, &bytes[0], count, 0) : -1;
  if (fd >= 0)
    close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Reading needs memory for the records, not for the file: a database of
// 200 MiB whose zeros (a line of their own) lie between two records costs
// the two records.
TEST_F(FolderDbTest, ASparseDatabaseIsReadInTheMemoryOfItsRecords)
{
  const wxString folder = MakeFolder("photos");
  const std::string first = OneRecord("a.jpg", {"||First"}, "one");
  const std::string last = "\r\n" + OneRecord("b.jpg", {"||Last"}, "two");
  WriteSparse(DatabasePath(folder), first, off_t{200} << 20, last);
  const long base = hostile::BaselineKb();
  const ChildRun run = RunInChild(
      [&] {
        auto kivora = NewCatalogue();
        MyCategory *location = AddLocation(*kivora, folder);
        if (kivora->ReadFolderDatabase(location) != 0 || !(location->m_flags & CAT_LOADED))
          return 4;
        if (kivora->m_photos.GetCount() != 2 || !FindCategory(*kivora, "||First") ||
            !FindCategory(*kivora, "||Last"))
          return 3;
        return CatalogueIsConsistent(*kivora) ? 1 : 2;
      },
      300, kChildAddressLimit);
  ASSERT_TRUE(run.finished) << "the child crashed or was killed after " << run.seconds << " s";
  EXPECT_EQ(run.result, 1);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(static_cast<size_t>(run.peakKb - base) * 1024, 8 * kMiB) << "peak " << run.peakKb << " KiB";
  }
}

// A database larger than any real folder's (here a sparse gigabyte) is
// refused unread, in no memory to speak of, and no save replaces it.
TEST_F(FolderDbTest, ADatabaseOverTheLimitIsRefusedUnreadAndNeverReplaced)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  const std::string first = OneRecord("a.jpg", {"||Kept"}, "years of work");
  const off_t size = off_t{1} << 30;
  WriteSparse(DatabasePath(folder), first, size, "\r\n" + OneRecord("b.jpg", {"||Kept"}, ""));
  const long base = hostile::BaselineKb();
  const ChildRun run = RunInChild(
      [&] {
        auto kivora = NewCatalogue();
        MyCategory *location = AddLocation(*kivora, folder);
        if (kivora->ReadFolderDatabase(location) != -1 || (location->m_flags & CAT_LOADED))
          return 4;
        if (kivora->m_photos.GetCount() != 0 || FindCategory(*kivora, "||Kept"))
          return 3;
        // The listing finds the picture as a new photo: the save fails
        // rather than put that one record in place of the database.
        AddPhoto(*kivora, location, "a.jpg", {Category(*kivora, "||New one")});
        kivora->m_dataModified = true;
        if (kivora->SaveDatabases(kDatabaseFile) != -1 || !kivora->m_dataModified)
          return 5;
        return CatalogueIsConsistent(*kivora) ? 1 : 2;
      },
      300, kChildAddressLimit);
  ASSERT_TRUE(run.finished) << "the child crashed or was killed after " << run.seconds << " s";
  EXPECT_EQ(run.result, 1);
  EXPECT_LT(run.seconds, 10.0);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(static_cast<size_t>(run.peakKb - base) * 1024, 8 * kMiB) << "peak " << run.peakKb << " KiB";
  }
  off_t after = 0;
  EXPECT_EQ(FileHead(DatabasePath(folder), first.size(), after), first);
  EXPECT_EQ(after, size);

  // One byte less than 256 MiB past the limit, and the limit itself.
  for (const off_t bytes : {(off_t{256} << 20) + 1, off_t{256} << 20}) {
    SCOPED_TRACE(bytes);
    WriteSparse(DatabasePath(folder), first, bytes, "\r\n");
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    const bool within = bytes <= (off_t{256} << 20);
    EXPECT_EQ(kivora->ReadFolderDatabase(location), within ? 0 : -1);
    EXPECT_EQ(kivora->m_photos.GetCount(), within ? 1u : 0u);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// The writer never writes what the reader refuses: a folder whose records
// come to one byte more than the reader takes keeps its old database, byte
// for byte, and the save names it and keeps the photo under "Modified"; at
// exactly the bound the database is written and read back whole at the
// next start.  The comment is of four-byte characters, which the
// catalogue's text holds in as many bytes as the file.
TEST_F(FolderDbTest, TheWriterWritesNoDatabaseTheReaderRefuses)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  const std::string old = OneRecord("a.jpg", {"||Kept"}, "old");
  const size_t bound = static_cast<size_t>(kMaxDatabaseBytes);
  // The record of a.jpg without its comment's text.
  const size_t frame = OneRecord("a.jpg", {"||Kept", "||Added"}, "").size();
  for (const size_t over : {size_t{1}, size_t{0}}) {
    SCOPED_TRACE(over ? "one byte over the bound" : "at the bound");
    WriteBytes(DatabasePath(folder), old);
    // 1: all held; 2: the catalogue was inconsistent; 3 to 9: a check failed.
    const ChildRun run = RunInChild(
        [&] {
          const size_t text = bound - frame + over;
          wxString comment(wxUniChar(0x1F600), text / 4);
          comment += wxString('c', text % 4);
          {
            auto kivora = NewCatalogue();
            MyCategory *location = AddLocation(*kivora, folder);
            if (kivora->ReadFolderDatabase(location) != 0 || kivora->m_photos.GetCount() != 1)
              return 3;
            MyKivoraItem *photo = kivora->m_photos[0];
            photo->m_comment = comment;
            kivora->AssignCategory(Category(*kivora, "||Added"), photo, false);
            kivora->m_dataModified = true;
            wxArrayString unsaved;
            const int saved = kivora->SaveDatabases(kDatabaseFile, &unsaved);
            if (!CatalogueIsConsistent(*kivora))
              return 2;
            if (over)
              return saved == -1 && unsaved.size() == 1 && kivora->m_dataModified && IsModified(*kivora, photo)
                         ? 1
                         : 4;
            if (saved != 0 || !unsaved.empty() || IsModified(*kivora, photo))
              return 5;
          }
          struct stat st;
          if (stat(DatabasePath(folder).fn_str(), &st) != 0 || static_cast<size_t>(st.st_size) != bound)
            return 6;
          auto kivora = NewCatalogue();
          MyCategory *location = AddLocation(*kivora, folder);
          if (kivora->ReadFolderDatabase(location) != 0 || kivora->m_photos.GetCount() != 1)
            return 7;
          const MyKivoraItem *photo = kivora->m_photos[0];
          if (photo->m_comment != comment)
            return 8;
          if (!Holds(photo, Category(*kivora, "||Kept")) || !Holds(photo, Category(*kivora, "||Added")))
            return 9;
          return CatalogueIsConsistent(*kivora) ? 1 : 2;
        },
        300, kChildAddressLimit);
    ASSERT_TRUE(run.finished) << "the child crashed or was killed after " << run.seconds << " s";
    EXPECT_EQ(run.result, 1);
    // Compared as a truth value: a failure must not print (and diff) a
    // database of 256 MiB.
    if (over) {
      EXPECT_TRUE(ReadBytes(DatabasePath(folder)) == old) << "the old database changed";
    }
  }
}

}  // namespace
}  // namespace kivora::test
