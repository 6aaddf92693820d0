// The rename dialog's window-free half: the new-name rule, the check of the
// whole batch before anything is renamed, and the renames on disk in their
// order.  Headless, on real files.
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "export/renamebatch.h"
#include "files/renamefile.h"
#include "support/wxtest.h"

namespace {

using namespace kivora::test;
using V = RenameVerdict;

TEST(NewName, FirstOccurrenceExactlyAndWithRegardToCase)
{
  const struct {
    const char *name, *search, *replacement, *expected;
  } cases[] = {
      {"banana.jpg", "a", "b", "bbnana.jpg"},
      {"img_0001.jpg", "IMG", "x", "img_0001.jpg"},
      {"img_0001.jpg", "img", "IMG", "IMG_0001.jpg"},
      {"x.jpg", ".jpg", ".jpeg", "x.jpeg"},
      {"x.jpg", "", "y", "x.jpg"},
      {"x.jpg", "", "", "x.jpg"},
      {"holiday 1.jpg", "holiday ", "", "1.jpg"},
      {"a.jpg", "a.jpg", "b.jpg", "b.jpg"},
      {"a.jpg", "a.jpgx", "b", "a.jpg"},
      {"aaa.jpg", "aa", "b", "ba.jpg"},
      {"x.jpg", "x", "../x", "../x.jpg"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.search + " / " + c.replacement);
    EXPECT_EQ(ComputeNewName(c.name, c.search, c.replacement), wxString(c.expected));
  }
  EXPECT_EQ(ComputeNewName(wxString::FromUTF8("Zürich.jpg"), wxString::FromUTF8("ü"), "ue"), "Zuerich.jpg");
}

// A folder of files, the batch of some of them, and what the disk holds.
class Folder {
 public:
  // Makes each file of `names` with its own name as its content.
  void Files(const std::vector<std::string> &names)
  {
    for (const std::string &name : names)
      ASSERT_TRUE(WriteBytes(m_dir.File(wxString::FromUTF8(name)), name));
  }

  RenameBatch Batch(const std::vector<std::string> &names) const
  {
    std::vector<RenameSource> sources;
    for (const std::string &name : names)
      sources.push_back({m_dir.Path(), wxString::FromUTF8(name)});
    return RenameBatch(sources);
  }

  static std::vector<V> Verdicts(const RenameBatch &batch)
  {
    std::vector<V> verdicts;
    for (const RenameRow &row : batch.Rows())
      verdicts.push_back(row.verdict);
    return verdicts;
  }

  // Every file of the folder with its content (the name it started with).
  std::map<std::string, std::string> Disk() const
  {
    std::map<std::string, std::string> disk;
    for (const std::string &name : FolderEntries(m_dir.Path()))
      disk[name] = ReadBytes(m_dir.File(wxString::FromUTF8(name)));
    return disk;
  }

  const TempDir &Dir() const { return m_dir; }

 private:
  TempDir m_dir;
};

// A name of 128 two-byte characters: 256 bytes, one more than NAME_MAX.
std::string LongUtf8Name()
{
  std::string text;
  for (int i = 0; i < 128; ++i)
    text += "\xc3\xa9";
  return text;
}

TEST(RenameBatch, TheWholeBatchIsCheckedBeforeAnythingIsRenamed)
{
  // "x.jpg" with its "x" replaced by these is NAME_MAX bytes long, one more.
  const std::string longest(NAME_MAX - 4, 'n'), tooLong(NAME_MAX - 3, 'n'), tooLongUtf8 = LongUtf8Name();
  const struct {
    const char *label;
    std::vector<std::string> files;    // on disk
    std::vector<std::string> selected; // the batch, a subset of the files
    const char *search, *replacement;
    std::vector<V> verdicts;
  } cases[] = {
      {"empty selection", {"a.jpg"}, {}, "a", "b", {}},
      {"empty search", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, "", "x", {V::kUnchanged, V::kUnchanged}},
      {"no match", {"a.jpg"}, {"a.jpg"}, "IMG", "x", {V::kUnchanged}},
      {"plain renames", {"a1.jpg", "a2.jpg"}, {"a1.jpg", "a2.jpg"}, "a", "b", {V::kRename, V::kRename}},
      {"case only", {"img.jpg"}, {"img.jpg"}, "img", "IMG", {V::kRename}},
      {"empty new name", {"x"}, {"x"}, "x", "", {V::kBadName}},
      {"dot", {"x"}, {"x"}, "x", ".", {V::kBadName}},
      {"dot dot", {"x"}, {"x"}, "x", "..", {V::kBadName}},
      {"out of the folder", {"x.jpg", "y.jpg"}, {"x.jpg", "y.jpg"}, "x", "../x", {V::kBadName, V::kUnchanged}},
      {"slash", {"x.jpg"}, {"x.jpg"}, "x", "a/b", {V::kBadName}},
      {"backslash", {"x.jpg"}, {"x.jpg"}, "x", "a\\b", {V::kBadName}},
      {"catalogue's separator", {"x.jpg"}, {"x.jpg"}, "x", "a|b", {V::kBadName}},
      {"duplicates in the batch", {"1a.jpg", "a1.jpg", "c.jpg"}, {"1a.jpg", "a1.jpg", "c.jpg"}, "1", "",
       {V::kDuplicate, V::kDuplicate, V::kUnchanged}},
      {"taken by an unselected file", {"a.jpg", "b.jpg"}, {"a.jpg"}, "a", "b", {V::kTaken}},
      {"taken by a selected file that keeps its name", {"ab.jpg", "bb.jpg"}, {"ab.jpg", "bb.jpg"}, "a", "b",
       {V::kTaken, V::kUnchanged}},
      {"taken by a folder", {"a.jpg", "b.jpg/inside"}, {"a.jpg"}, "a", "b", {V::kTaken}},
      {"the old name of a photo that moves away", {"a.jpg", "aa.jpg"}, {"a.jpg", "aa.jpg"}, "a", "",
       {V::kRename, V::kRename}},
      {"the old name of a photo whose name is refused", {"a.jpg", "aa.jpg", ".jpg"}, {"a.jpg", "aa.jpg"}, "a",
       "", {V::kTaken, V::kBlocked}},
      {"taken by an unselected file in other letter case", {"a.jpg", "B.jpg"}, {"a.jpg"}, "a", "b", {V::kTaken}},
      {"taken by a folder in other letter case", {"a.jpg", "B.JPG/inside"}, {"a.jpg"}, "a.jpg", "b.jpg",
       {V::kTaken}},
      {"duplicates in other letter case", {"1a.jpg", "A1.jpg"}, {"1a.jpg", "A1.jpg"}, "1", "",
       {V::kDuplicate, V::kDuplicate}},
      {"the own name in other letter case", {"img.jpg", "x.jpg"}, {"img.jpg"}, "img", "IMG", {V::kRename}},
      {"as long as a name may be", {"x.jpg"}, {"x.jpg"}, "x", longest.c_str(), {V::kRename}},
      {"one byte longer than a name may be", {"x.jpg"}, {"x.jpg"}, "x", tooLong.c_str(), {V::kTooLong}},
      {"longer than a name may be in bytes, not in characters", {"x.jpg"}, {"x.jpg"}, "x.jpg",
       tooLongUtf8.c_str(), {V::kTooLong}},
      // The folder database's lines are read back trimmed: the record of
      // " 1.jpg" would come back as one of "1.jpg" and miss its file.
      {"a blank left in front", {"holiday 1.jpg", "holiday2.jpg"}, {"holiday 1.jpg", "holiday2.jpg"}, "holiday",
       "", {V::kBadName, V::kRename}},
      {"a blank left behind", {"x.jpg"}, {"x.jpg"}, ".jpg", ".jpg ", {V::kBadName}},
      {"a tab in front", {"x.jpg"}, {"x.jpg"}, "x", "\tx", {V::kBadName}},
      {"blanks inside", {"x.jpg"}, {"x.jpg"}, "x", "a b\tc", {V::kRename}},
      // A photo whose file is gone would stop the walk halfway; a photo that
      // takes its name waits for it in vain.
      {"a photo whose file is gone", {"a1.jpg", "a3.jpg"}, {"a1.jpg", "a2.jpg", "a3.jpg"}, "a", "b",
       {V::kRename, V::kMissing, V::kRename}},
      {"the name of a photo whose file is gone", {"a.jpg"}, {"a.jpg", "aa.jpg"}, "a", "",
       {V::kRename, V::kMissing}},
      {"a photo whose file is gone that keeps its name", {"a1.jpg"}, {"a1.jpg", "b2.jpg"}, "a", "b",
       {V::kRename, V::kUnchanged}},
      // A folder made under the name of a photo whose file went is no photo:
      // it is not moved for it.
      {"a photo whose name a folder took", {"a1.jpg", "a2.jpg/inside"}, {"a1.jpg", "a2.jpg"}, "a",
       "b", {V::kRename, V::kMissing}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    folder.Files(c.files);
    const auto before = folder.Disk();
    RenameBatch batch = folder.Batch(c.selected);
    batch.Check(wxString::FromUTF8(c.search), wxString::FromUTF8(c.replacement));
    EXPECT_EQ(Folder::Verdicts(batch), c.verdicts);
    size_t refused = 0;
    for (const V verdict : c.verdicts)
      refused += IsRefused(verdict);
    EXPECT_EQ(batch.RefusedCount(), refused);
    EXPECT_EQ(batch.CanRun(), refused == 0);
    if (refused) {
      const RenameOutcome outcome = batch.Run();
      EXPECT_FALSE(outcome.ran);
      EXPECT_EQ(outcome.renamed, 0u);
      EXPECT_EQ(folder.Disk(), before) << "nothing renamed, the other file untouched";
    }
  }
}

// New names given one per row, compared without regard to letter case as
// the catalogue compares its photos' names: a name that another entry of
// the folder has in other case is taken, unless that entry moves away
// first; a name with a NUL is refused.  What is not refused is renamed.
TEST(RenameBatch, OtherLetterCaseIsTheSameNameAndANulIsRefused)
{
  const struct {
    const char *label;
    std::vector<std::string> files, selected;
    std::vector<wxString> newNames;
    std::vector<V> verdicts;
    std::map<std::string, std::string> after; // the disk after Run, when nothing is refused
  } cases[] = {
      {"taken in other case", {"a.jpg", "B.jpg"}, {"a.jpg"}, {"b.jpg"}, {V::kTaken}, {}},
      {"two new names in one case each", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, {"C.jpg", "c.jpg"},
       {V::kDuplicate, V::kDuplicate}, {}},
      {"the old name of a photo that moves away, in other case", {"a.jpg", "B.jpg"}, {"a.jpg", "B.jpg"},
       {"b.jpg", "z.jpg"}, {V::kRename, V::kRename}, {{"b.jpg", "a.jpg"}, {"z.jpg", "B.jpg"}}},
      {"the old name of a photo that keeps it, in other case", {"a.jpg", "B.jpg"}, {"a.jpg", "B.jpg"},
       {"b.jpg", "B.jpg"}, {V::kTaken, V::kUnchanged}, {}},
      {"a ring in other case", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, {"B.jpg", "A.jpg"},
       {V::kBlocked, V::kBlocked}, {}},
      {"only the case of its own name", {"img.jpg"}, {"img.jpg"}, {"IMG.jpg"}, {V::kRename},
       {{"IMG.jpg", "img.jpg"}}},
      {"a NUL", {"x.jpg"}, {"x.jpg"}, {wxString("a\0b.jpg", 7)}, {V::kBadName}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    folder.Files(c.files);
    const auto before = folder.Disk();
    RenameBatch batch = folder.Batch(c.selected);
    batch.CheckNames(c.newNames);
    EXPECT_EQ(Folder::Verdicts(batch), c.verdicts);
    const RenameOutcome outcome = batch.Run();
    if (batch.CanRun()) {
      EXPECT_EQ(outcome.renamed, outcome.planned);
      EXPECT_EQ(folder.Disk(), c.after);
    } else {
      EXPECT_FALSE(outcome.ran);
      EXPECT_EQ(folder.Disk(), before) << "nothing renamed";
    }
  }
}

TEST(RenameBatch, RenamesInOrderSoThatATakenNameIsFreeFirst)
{
  Folder folder;
  folder.Files({"a.jpg", "aa.jpg", "aaa.jpg", "b.jpg"});
  RenameBatch batch = folder.Batch({"a.jpg", "aa.jpg", "aaa.jpg"});
  batch.Check("a", "");
  ASSERT_TRUE(batch.CanRun());
  EXPECT_EQ(batch.RenameCount(), 3u);
  const RenameOutcome outcome = batch.Run();
  EXPECT_TRUE(outcome.ran);
  EXPECT_EQ(outcome.planned, 3u);
  EXPECT_EQ(outcome.renamed, 3u);
  EXPECT_EQ(outcome.failedRow, -1);
  EXPECT_TRUE(outcome.notRenamed.empty());
  // Each content under its new name; the unselected file untouched.
  EXPECT_EQ(folder.Disk(), (std::map<std::string, std::string>{
                               {".jpg", "a.jpg"}, {"a.jpg", "aa.jpg"}, {"aa.jpg", "aaa.jpg"}, {"b.jpg", "b.jpg"}}));
}

TEST(RenameBatch, APlainBatchWithAnUnchangedName)
{
  Folder folder;
  folder.Files({"banana.jpg", "cherry.jpg", "img.jpg"});
  RenameBatch batch = folder.Batch({"banana.jpg", "cherry.jpg", "img.jpg"});
  batch.Check("a", "b");
  EXPECT_EQ(batch.Rows()[0].newName, "bbnana.jpg");
  EXPECT_EQ(batch.Rows()[1].newName, "cherry.jpg");
  EXPECT_EQ(batch.OldPath(0), folder.Dir().File("banana.jpg"));
  EXPECT_EQ(batch.NewPath(0), folder.Dir().File("bbnana.jpg"));
  const RenameOutcome outcome = batch.Run();
  EXPECT_EQ(outcome.planned, 1u);
  EXPECT_EQ(outcome.renamed, 1u);
  EXPECT_EQ(folder.Disk(), (std::map<std::string, std::string>{
                               {"bbnana.jpg", "banana.jpg"}, {"cherry.jpg", "cherry.jpg"}, {"img.jpg", "img.jpg"}}));

  // Case only: a real rename on this file system.
  RenameBatch upper = folder.Batch({"img.jpg"});
  upper.Check("img", "IMG");
  EXPECT_EQ(upper.Run().renamed, 1u);
  EXPECT_EQ(folder.Disk().count("IMG.jpg"), 1u);
}

TEST(RenameBatch, ARingOfNamesIsRefused)
{
  Folder folder;
  folder.Files({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  const auto before = folder.Disk();
  RenameBatch batch = folder.Batch({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  // a -> b -> c -> a is a ring; d waits for a; e is free to go.
  batch.CheckNames({"b.jpg", "c.jpg", "a.jpg", "a.jpg", "f.jpg"});
  // d and c both want "a.jpg": duplicates first.
  EXPECT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kBlocked, V::kBlocked, V::kDuplicate, V::kDuplicate, V::kRename}));
  batch.CheckNames({"b.jpg", "c.jpg", "a.jpg", "b.jpg.x", "f.jpg"});
  EXPECT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kBlocked, V::kBlocked, V::kBlocked, V::kRename, V::kRename}));
  EXPECT_FALSE(batch.CanRun());
  EXPECT_FALSE(batch.Run().ran);
  EXPECT_EQ(folder.Disk(), before);
  // A chain into the ring is blocked with it.
  batch.CheckNames({"b.jpg", "a.jpg", "x.jpg", "c.jpg", "d.jpg"});
  EXPECT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kBlocked, V::kBlocked, V::kRename, V::kRename, V::kRename}));
}

// A failure after the check (here a file removed behind the check's back)
// stops the walk: the files renamed before it keep their new names, the
// failed one and the rest keep their old ones, and the outcome lists them.
TEST(RenameBatch, AFailureMidwayStopsAndListsWhatWasNotRenamed)
{
  Folder folder;
  folder.Files({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"});
  RenameBatch batch = folder.Batch({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"});
  batch.Check("a", "b");
  ASSERT_TRUE(batch.CanRun());
  ASSERT_TRUE(wxRemoveFile(folder.Dir().File("a2.jpg")));
  const RenameOutcome outcome = batch.Run();
  EXPECT_TRUE(outcome.ran);
  EXPECT_EQ(outcome.planned, 4u);
  EXPECT_EQ(outcome.renamed, 2u); // a4 and a3, from the last row
  EXPECT_EQ(outcome.failedRow, 1);
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_EQ(outcome.notRenamed, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(folder.Disk(), (std::map<std::string, std::string>{
                               {"a1.jpg", "a1.jpg"}, {"b3.jpg", "a3.jpg"}, {"b4.jpg", "a4.jpg"}}));

  // A name taken after the check is not replaced.
  Folder other;
  other.Files({"x.jpg"});
  RenameBatch late = other.Batch({"x.jpg"});
  late.Check("x", "y");
  ASSERT_TRUE(late.CanRun());
  ASSERT_TRUE(WriteBytes(other.Dir().File("y.jpg"), "someone else's"));
  const RenameOutcome refused = late.Run();
  EXPECT_EQ(refused.renamed, 0u);
  EXPECT_EQ(refused.error, EEXIST);
  EXPECT_EQ(other.Disk(), (std::map<std::string, std::string>{{"x.jpg", "x.jpg"}, {"y.jpg", "someone else's"}}));
}

// The records' names of the database of `folder`.
std::set<std::string> RecordNames(const Folder &folder)
{
  const std::string database = ReadBytes(folder.Dir().File("_kivora_/_kivora_.ini"));
  std::set<std::string> names;
  for (size_t at = database.find("<name>\r\n"); at != std::string::npos;
       at = database.find("<name>\r\n", at + 1))
    names.insert(database.substr(at + 8, database.find('\r', at + 8) - at - 8));
  return names;
}

// A batch over photos of two folders, each with its database, that fails
// in the second folder: each database names the files as the disk has them
// after the batch, the renamed ones under their new names, and no journal
// is left.
TEST(RenameBatch, EachFoldersDatabaseFollowsTheRenamesMade)
{
  Folder one, two;
  one.Files({"a1.jpg", "a2.jpg", "_kivora_/x"});
  two.Files({"a3.jpg", "a4.jpg", "a5.jpg", "_kivora_/x"});
  for (const Folder *folder : {&one, &two}) {
    std::string records;
    for (const auto &[name, content] : folder->Disk())
      if (name.compare(0, 1, "a") == 0)
        records += "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n</file>\r\n";
    ASSERT_TRUE(WriteBytes(folder->Dir().File("_kivora_/_kivora_.ini"), records));
  }
  RenameBatch batch({{one.Dir().Path(), "a1.jpg"}, {one.Dir().Path(), "a2.jpg"},
                     {two.Dir().Path(), "a3.jpg"}, {two.Dir().Path(), "a4.jpg"},
                     {two.Dir().Path(), "a5.jpg"}});
  batch.Check("a", "b");
  ASSERT_TRUE(batch.CanRun());
  // a5 and a4 renamed, a3 fails, a2 and a1 not tried.
  ASSERT_TRUE(wxRemoveFile(two.Dir().File("a3.jpg")));
  const RenameOutcome outcome = batch.Run();
  EXPECT_EQ(outcome.renamed, 2u);
  EXPECT_EQ(RecordNames(one), (std::set<std::string>{"a1.jpg", "a2.jpg"}));
  EXPECT_EQ(RecordNames(two), (std::set<std::string>{"a3.jpg", "b4.jpg", "b5.jpg"}))
      << "a3.jpg's record stays, lost";
  for (const Folder *folder : {&one, &two})
    EXPECT_FALSE(wxFileExists(folder->Dir().File("_kivora_/_kivora_.ren")));

  // Now the rest, after a2 and a1: every record follows.
  RenameBatch rest({{one.Dir().Path(), "a1.jpg"}, {one.Dir().Path(), "a2.jpg"}});
  rest.Check("a", "b");
  ASSERT_TRUE(rest.CanRun());
  EXPECT_EQ(rest.Run().renamed, 2u);
  EXPECT_EQ(RecordNames(one), (std::set<std::string>{"b1.jpg", "b2.jpg"}));
}

// A long batch pauses after every kPauseInterval renames, for the watcher.
TEST(RenameBatch, ALongBatchPausesForTheWatcher)
{
  Folder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 2500; ++i)
    names.push_back(std::string(wxString::Format("p%04d.jpg", i).utf8_str()));
  folder.Files(names);
  RenameBatch batch = folder.Batch(names);
  batch.Check("p", "q");
  size_t pauses = 0, renamedAtPause = 0;
  const RenameOutcome outcome = batch.Run([&] {
    ++pauses;
    size_t moved = 0;
    for (const std::string &name : FolderEntries(folder.Dir().Path()))
      moved += name[0] == 'q';
    renamedAtPause = moved;
  });
  EXPECT_EQ(outcome.renamed, 2500u);
  EXPECT_EQ(pauses, 2u);
  EXPECT_EQ(renamedAtPause, 2 * RenameBatch::kPauseInterval);
}

// Photos of two folders: the same new name in each is no duplicate, and the
// disk is looked at in each photo's own folder.
TEST(RenameBatch, NamesAreComparedWithinTheirFolder)
{
  Folder one, two;
  one.Files({"a.jpg"});
  two.Files({"a.jpg", "b.jpg"});
  RenameBatch batch({{one.Dir().Path(), "a.jpg"}, {two.Dir().Path(), "a.jpg"}});
  batch.Check("a", "c");
  EXPECT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kRename, V::kRename}));
  batch.Check("a", "b");
  EXPECT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kRename, V::kTaken}));
}

// The names of the catalogue's photos count too, though their files are
// gone (photos under "Lost"): the catalogue would take the rename for one
// onto such a photo and drop its record.  Its own record, a row that moves
// away and a photo of another folder do not count.
TEST(RenameBatch, ANameThatAPhotoWhoseFileIsGoneHasIsRefused)
{
  Folder other;
  const struct {
    const char *label;
    std::vector<std::string> files, selected, recorded;
    bool otherFolder; // the recorded names are of another folder
    const char *search, *replacement;
    std::vector<V> verdicts;
  } cases[] = {
      {"a lost photo's name", {"a.jpg"}, {"a.jpg"}, {"a.jpg", "b.jpg"}, false, "a", "b", {V::kRecorded}},
      {"in other letter case", {"a.jpg"}, {"a.jpg"}, {"a.jpg", "B.JPG"}, false, "a.jpg", "b.jpg", {V::kRecorded}},
      {"a photo whose file is there", {"a.jpg", "b.jpg"}, {"a.jpg"}, {"a.jpg", "b.jpg"}, false, "a", "b",
       {V::kTaken}},
      {"the photo's own record in other case", {"img.jpg"}, {"img.jpg"}, {"img.jpg"}, false, "img", "IMG",
       {V::kRename}},
      {"a row that moves away", {"a.jpg", "aa.jpg"}, {"a.jpg", "aa.jpg"}, {"a.jpg", "aa.jpg"}, false, "a", "",
       {V::kRename, V::kRename}},
      {"a photo of another folder", {"a.jpg"}, {"a.jpg"}, {"b.jpg"}, true, "a", "b", {V::kRename}},
      {"no record of the name", {"a.jpg"}, {"a.jpg"}, {"a.jpg", "c.jpg"}, false, "a", "b", {V::kRename}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    folder.Files(c.files);
    const auto before = folder.Disk();
    RenameBatch batch = folder.Batch(c.selected);
    std::vector<RenameSource> records;
    for (const std::string &name : c.recorded)
      records.push_back({(c.otherFolder ? other : folder).Dir().Path(), wxString::FromUTF8(name)});
    batch.SetRecordedNames(records);
    batch.Check(c.search, c.replacement);
    EXPECT_EQ(Folder::Verdicts(batch), c.verdicts);
    if (!batch.CanRun()) {
      EXPECT_FALSE(batch.Run().ran);
      EXPECT_EQ(folder.Disk(), before);
    }
  }
}

} // namespace

namespace {

// A file whose name is not UTF-8 (written by a camera or another system in
// Latin-1) keeps its odd bytes through the rename: the name the catalogue
// holds for it converts back to the same bytes, and so does the new name
// made from it.
TEST(RenameBatch, ANameThatIsNotUtf8KeepsItsBytes)
{
  TempDir dir;
  const std::string odd = "caf\xe9 1.jpg";
  ASSERT_TRUE(WriteBytes(dir.Path() + "/" + wxString(odd.c_str(), *wxConvFileName), "picture"));
  ASSERT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{odd}));
  const wxString name(odd.c_str(), *wxConvFileName);
  ASSERT_FALSE(name.empty());
  RenameBatch batch({{dir.Path(), name}});
  batch.Check(" 1", "-2");
  ASSERT_EQ(Folder::Verdicts(batch), (std::vector<V>{V::kRename}));
  const RenameOutcome outcome = batch.Run();
  EXPECT_EQ(outcome.renamed, 1u);
  EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"caf\xe9-2.jpg"}));
  // A name of the folder in another letter case is found though the
  // listing holds a name that is not UTF-8.
  RenameBatch again({{dir.Path(), wxString("caf\xe9-2.jpg", *wxConvFileName)}});
  again.Check("caf", "CAF");
  EXPECT_EQ(Folder::Verdicts(again), (std::vector<V>{V::kRename}));
}

} // namespace
