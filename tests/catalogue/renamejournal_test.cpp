// The journal of a batch of renames, which keeps a folder's database in step
// with its files' names: written before the batch, finished after it with
// the renames made, or at the folder's next load with those its listing
// shows made (the program died in between).  Each case ends with a
// catalogue that loads the folder: every file has its own record, with its
// categories and comment, and none is lost.
#include "disk_fixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/kivora_folderdb.h"
#include "catalogue/renamejournal.h"
#include "files/fileutil.h"
#include "support_invariants.h"

namespace kivora::test {
namespace {

// The database of `names`: each record holds the category "Kept/<name>" and
// the comment "said <name>", so its photo is known by them after a rename.
std::string DatabaseOf(const std::vector<std::string> &names)
{
  std::string records;
  for (const std::string &name : names)
    records += "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n||Kept/" + name +
               "\r\n</categories>\r\n<comment>\r\nsaid " + name + "\r\n</comment>\r\n</file>\r\n";
  return records;
}

class RenameJournalTest : public DiskCatalogueTest {
 protected:
  wxString Own(const std::string &name) const { return Text("photos/_kivora_/" + name); }

  // The photos `names` (each holding its own name), their thumbnails (each
  // "thumb of" the name) and the database of them.
  void Folder(const std::vector<std::string> &names)
  {
    for (const std::string &name : names) {
      Picture("photos/" + name);
      ASSERT_TRUE(WriteBytes(Text("photos/" + name + ".id"), name)) << name;
    }
    for (const std::string &name : names)
      ASSERT_TRUE(WriteBytes(Own(name), "thumb of " + name));
    ASSERT_TRUE(WriteBytes(Own(kDatabaseFile), DatabaseOf(names)));
  }
  // The folder made again from nothing with the photos `names` (Folder),
  // no catalogue over it, and the journal of `batch` begun for it.
  void BeginOver(const std::vector<std::string> &names,
                 const std::vector<std::pair<std::string, std::string>> &batch)
  {
    m_kivora.reset();
    ASSERT_TRUE(DeleteDirTree(Text("photos")) || !wxDirExists(Text("photos")));
    ASSERT_TRUE(wxFileName::Mkdir(Text("photos/_kivora_"), 0755, wxPATH_MKDIR_FULL));
    Folder(names);
    std::vector<JournalRename> renames;
    for (const auto &[from, to] : batch)
      renames.push_back({wxString::FromUTF8(from), wxString::FromUTF8(to)});
    ASSERT_TRUE(BeginRenameJournal(Text("photos"), renames));
  }
  // Renames a photo with its identity file, as the batch (and only the
  // photo) would: the identity file says which photo the file is.
  void Move(const std::string &from, const std::string &to)
  {
    ASSERT_EQ(rename(Native("photos/" + from).c_str(), Native("photos/" + to).c_str()), 0) << from;
    ASSERT_EQ(
        rename(Native("photos/" + from + ".id").c_str(), Native("photos/" + to + ".id").c_str()),
        0);
  }
  // The photos of the folder, each with the name it started as.
  std::map<std::string, std::string> Photos() const
  {
    std::map<std::string, std::string> photos;
    for (const std::string &name : FolderEntries(Text("photos")))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        photos[name] = ReadBytes(Text("photos/" + name + ".id"));
    return photos;
  }
  // A catalogue that loads the folder finds every photo with its own
  // record, category and comment, and no record without its file.
  void CheckLoad()
  {
    const std::map<std::string, std::string> photos = Photos();
    Catalogue("photos");
    Settle();
    EXPECT_FALSE(wxFileExists(Own(kRenameJournalFile))) << "the load finishes the journal";
    EXPECT_EQ(m_kivora->m_photos.GetCount(), photos.size())
        << "a record without its file, or a file without one";
    for (const auto &[name, was] : photos) {
      SCOPED_TRACE(name);
      const int at = m_kivora->FindItem(Text("photos"), wxString::FromUTF8(name));
      ASSERT_GE(at, 0);
      const MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
      EXPECT_EQ(photo->m_comment, wxString::FromUTF8("said " + was));
      bool kept = false;
      for (const MyCategory *category : photo->m_categories)
        kept = kept || category->m_name == wxString::FromUTF8(was);
      EXPECT_TRUE(kept) << "the photo's category";
    }
    MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
    EXPECT_TRUE(lost == nullptr || lost->m_count == 0);
    MyCategory *added = m_kivora->GetSpecialCategory(SPECIAL_NEW);
    EXPECT_TRUE(added == nullptr || added->m_count == 0) << "a photo came in as new";
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
};

// A batch that the program did not live to finish: the load finishes it
// with the renames the folder shows made, records and thumbnails alike.
TEST_F(RenameJournalTest, TheLoadFinishesWhatTheBatchMade)
{
  const struct {
    const char *label;
    std::vector<std::string> photos;
    std::vector<std::pair<std::string, std::string>> batch; // in the order of the renames
    size_t made;
  } cases[] = {
      {"none made", {"a.jpg", "b.jpg", "c.jpg"}, {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}}, 0},
      {"one of two made", {"a.jpg", "b.jpg", "c.jpg"}, {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}}, 1},
      {"all made", {"a.jpg", "b.jpg", "c.jpg"}, {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}}, 2},
      // b moves first so that a may take its name.
      {"a chain, its first made", {"a.jpg", "b.jpg"}, {{"b.jpg", "c.jpg"}, {"a.jpg", "b.jpg"}}, 1},
      {"a chain, all made", {"a.jpg", "b.jpg"}, {{"b.jpg", "c.jpg"}, {"a.jpg", "b.jpg"}}, 2},
      {"a change of case", {"img.jpg"}, {{"img.jpg", "IMG.jpg"}}, 1},
      {"names not ASCII", {"z\xc3\xbcrich.jpg"}, {{"z\xc3\xbcrich.jpg", "Z\xc3\xbcrich 1.jpg"}}, 1},
      // Another program made the names; the database's lines read back
      // without the blanks in front.
      {"names that begin with blanks", {" a.jpg", "\t\tb.jpg", "c.jpg"},
       {{" a.jpg", "x.jpg"}, {"\t\tb.jpg", "b.jpg"}}, 2},
      {"names that begin with blanks, none made", {" a.jpg", "\t\tb.jpg", "c.jpg"},
       {{" a.jpg", "x.jpg"}, {"\t\tb.jpg", "b.jpg"}}, 0},
  };
  for (const auto &c : cases)
    for (const bool byLoad : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (byLoad ? ", finished by the load" : ", finished first"));
      ASSERT_NO_FATAL_FAILURE(BeginOver(c.photos, c.batch));
      ASSERT_TRUE(wxFileExists(Own(kRenameJournalFile)));
      for (size_t i = 0; i < c.made; ++i)
        Move(c.batch[i].first, c.batch[i].second);
      // Killed here.  Finished, the thumbnails follow the renames made: each
      // photo's is its own, and none is left of a name no photo has.
      if (!byLoad) {
        ASSERT_TRUE(FinishRenameJournal(Text("photos")));
        std::set<std::string> thumbnails;
        for (const auto &[name, was] : Photos()) {
          EXPECT_EQ(ReadBytes(Own(name)), "thumb of " + was) << name;
          thumbnails.insert(name);
        }
        thumbnails.insert(kDatabaseFile);
        EXPECT_EQ(FolderEntries(Text("photos/_kivora_")), thumbnails);
      }
      CheckLoad();
    }
}

// After the batch, the renames made are given: the database's records take
// their new names at once, every other byte of it stays, and the journal
// goes; finishing again does nothing.
TEST_F(RenameJournalTest, TheBatchFinishesWithTheRenamesItMade)
{
  ASSERT_TRUE(wxFileName::Mkdir(Text("photos/_kivora_"), 0755, wxPATH_MKDIR_FULL));
  Folder({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_TRUE(BeginRenameJournal(Text("photos"),
                                 {{"c.jpg", "d.jpg"}, {"b.jpg", "c.jpg"}, {"a.jpg", "e.jpg"}}));
  Move("c.jpg", "d.jpg");
  Move("b.jpg", "c.jpg");
  // The third failed.
  ASSERT_TRUE(FinishRenameJournal(Text("photos"), 2));
  EXPECT_FALSE(wxFileExists(Own(kRenameJournalFile)));
  std::string expected = DatabaseOf({"a.jpg", "b.jpg", "c.jpg"});
  const size_t b = expected.find("<name>\r\nb.jpg"), c = expected.find("<name>\r\nc.jpg");
  expected.replace(c + 8, 1, "d");
  expected.replace(b + 8, 1, "c");
  EXPECT_EQ(ReadBytes(Own(kDatabaseFile)), expected);
  EXPECT_EQ(ReadBytes(Own("c.jpg")), "thumb of c.jpg")
      << "the catalogue moves the thumbnails as it follows";
  ASSERT_TRUE(FinishRenameJournal(Text("photos"), 2));
  EXPECT_EQ(ReadBytes(Own(kDatabaseFile)), expected);

  // A rename that the file system took but that left the name as it was
  // (vfat drops a final dot: "d.jpg." stays "d.jpg") changes no record.
  ASSERT_TRUE(BeginRenameJournal(Text("photos"), {{"d.jpg", "d.jpg."}}));
  ASSERT_TRUE(FinishRenameJournal(Text("photos"), 1));
  EXPECT_EQ(ReadBytes(Own(kDatabaseFile)), expected);
  CheckLoad();
}

// The records' names of the database, each with its comment.
std::vector<std::pair<std::string, std::string>> RecordsOf(const std::string &database)
{
  std::vector<std::pair<std::string, std::string>> records;
  for (size_t at = database.find("<name>\r\n"); at != std::string::npos;
       at = database.find("<name>\r\n", at + 1)) {
    const size_t name = at + 8, comment = database.find("<comment>\r\n", at) + 11;
    records.emplace_back(database.substr(name, database.find('\r', name) - name),
                         database.substr(comment, database.find('\r', comment) - comment));
  }
  return records;
}

// A new name that is no picture's: the catalogue takes the photo's file for
// gone and keeps its record under the old name ("Lost"), and so does the
// database; unless another photo takes that old name, whose record would
// then be read as one with it.
TEST_F(RenameJournalTest, ARecordKeepsItsNameWhenTheNewOneIsNoPictures)
{
  const struct {
    const char *label;
    std::vector<std::string> photos;
    std::vector<std::pair<std::string, std::string>> batch;
    std::vector<std::pair<std::string, std::string>> records; // name, comment
  } cases[] = {
      {"no picture",
       {"a.jpg", "b.jpg"},
       {{"a.jpg", "a.txt"}, {"b.jpg", "c.jpg"}},
       {{"a.jpg", "said a.jpg"}, {"c.jpg", "said b.jpg"}}},
      {"no picture, its name taken",
       {"a.jpg", "a.jpg.jpg"},
       {{"a.jpg", "a"}, {"a.jpg.jpg", "a.jpg"}},
       {{"a", "said a.jpg"}, {"a.jpg", "said a.jpg.jpg"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(BeginOver(c.photos, c.batch));
    for (const auto &[from, to] : c.batch)
      Move(from, to);
    ASSERT_TRUE(FinishRenameJournal(Text("photos"), c.batch.size()));
    EXPECT_EQ(RecordsOf(ReadBytes(Own(kDatabaseFile))), c.records);
  }
}

// A file whose name began with blanks: its record's line reads back without
// them, and the reader gives it to that file only where nothing else could
// be meant (no file of the plain name, none differing from it in case, no
// second one behind blanks), the first such line (a blank sorts first).  The
// journal renames that line where the reader would have read it so, and
// else leaves the database as it was.
TEST_F(RenameJournalTest, ARecordOfANameThatBeganWithBlanksFollowsWhereTheReaderFindsIt)
{
  const struct {
    const char *label;
    std::vector<std::string> photos;
    std::vector<std::string> records;
    std::pair<std::string, std::string> rename;
    std::vector<std::pair<std::string, std::string>> after; // name, comment
  } cases[] = {
      {"alone", {" a.jpg", "b.jpg"}, {" a.jpg", "b.jpg"}, {" a.jpg", "x.jpg"},
       {{"x.jpg", "said  a.jpg"}, {"b.jpg", "said b.jpg"}}},
      {"a lost photo of the plain name keeps its record", {" a.jpg"}, {" a.jpg", "a.jpg"},
       {" a.jpg", "x.jpg"}, {{"x.jpg", "said  a.jpg"}, {"a.jpg", "said a.jpg"}}},
      {"a file of the plain name", {" a.jpg", "a.jpg"}, {" a.jpg", "a.jpg"}, {" a.jpg", "x.jpg"},
       {{" a.jpg", "said  a.jpg"}, {"a.jpg", "said a.jpg"}}},
      {"a file that differs in case", {" a.jpg", "A.jpg"}, {" a.jpg", "A.jpg"}, {" a.jpg", "x.jpg"},
       {{" a.jpg", "said  a.jpg"}, {"A.jpg", "said A.jpg"}}},
      {"two files behind blanks", {"\ta.jpg", " a.jpg"}, {"\ta.jpg", " a.jpg"}, {" a.jpg", "x.jpg"},
       {{"\ta.jpg", "said \ta.jpg"}, {" a.jpg", "said  a.jpg"}}},
      {"renamed to its plain name", {" a.jpg"}, {" a.jpg"}, {" a.jpg", "a.jpg"},
       {{" a.jpg", "said  a.jpg"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    m_kivora.reset();
    ASSERT_TRUE(DeleteDirTree(Text("photos")) || !wxDirExists(Text("photos")));
    ASSERT_TRUE(wxFileName::Mkdir(Text("photos/_kivora_"), 0755, wxPATH_MKDIR_FULL));
    Folder(c.photos);
    ASSERT_TRUE(WriteBytes(Own(kDatabaseFile), DatabaseOf(c.records)));
    ASSERT_TRUE(BeginRenameJournal(Text("photos"), {{wxString::FromUTF8(c.rename.first),
                                                      wxString::FromUTF8(c.rename.second)}}));
    Move(c.rename.first, c.rename.second);
    ASSERT_TRUE(FinishRenameJournal(Text("photos"), 1));
    EXPECT_EQ(RecordsOf(ReadBytes(Own(kDatabaseFile))), c.after);
  }
}

// A name that is not UTF-8 (Latin-1 from a camera card), as the catalogue
// saves it: the journal finds the record the save wrote, both ways.
TEST_F(RenameJournalTest, ANameThatIsNotUtf8)
{
  ASSERT_TRUE(wxFileName::Mkdir(Text("photos"), 0755, wxPATH_MKDIR_FULL));
  const std::string odd = "caf\xe9.jpg";
  for (const bool toOdd : {false, true}) {
    SCOPED_TRACE(toOdd ? "to such a name" : "from such a name");
    const std::string from = toOdd ? "plain.jpg" : odd, to = toOdd ? odd : "plain.jpg";
    Picture("photos/" + from);
    Catalogue("photos");
    Settle();
    const int at = m_kivora->FindItem(Text("photos"), Text("photos/" + from).AfterLast('/'));
    ASSERT_GE(at, 0);
    MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
    photo->m_comment = "the odd one";
    ASSERT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    const wxString newName = Text("photos/" + to).AfterLast('/');
    ASSERT_TRUE(BeginRenameJournal(Text("photos"), {{photo->m_name, newName}}));
    m_kivora.reset();
    ASSERT_EQ(rename(Native("photos/" + from).c_str(), Native("photos/" + to).c_str()), 0);
    ASSERT_TRUE(FinishRenameJournal(Text("photos"), 1));
    Catalogue("photos");
    Settle();
    const int found = m_kivora->FindItem(Text("photos"), newName);
    ASSERT_GE(found, 0);
    EXPECT_EQ(m_kivora->m_photos[static_cast<size_t>(found)]->m_comment, "the odd one");
    EXPECT_EQ(m_kivora->m_photos.GetCount(), 1u);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
    ASSERT_EQ(unlink(Native("photos/" + to).c_str()), 0);
  }
}

// A database replaced since the journal was written (its renames brought
// in, the journal not yet removed; or a save) is not changed again: a
// record that took another's old name would move on.  Neither is a folder
// without a database given a journal.
TEST_F(RenameJournalTest, OnlyTheDatabaseTheJournalWasWrittenForIsChanged)
{
  ASSERT_TRUE(wxFileName::Mkdir(Text("photos/_kivora_"), 0755, wxPATH_MKDIR_FULL));
  Folder({"a.jpg", "b.jpg"});
  ASSERT_TRUE(BeginRenameJournal(Text("photos"), {{"b.jpg", "c.jpg"}, {"a.jpg", "b.jpg"}}));
  Move("b.jpg", "c.jpg");
  Move("a.jpg", "b.jpg");
  const std::string saved = DatabaseOf({"a.jpg", "b.jpg"});
  std::string inStep = saved;
  inStep.replace(saved.find("<name>\r\nb.jpg") + 8, 1, "c");
  inStep.replace(saved.find("<name>\r\na.jpg") + 8, 1, "b");
  ASSERT_TRUE(WriteBytes(Own(kDatabaseFile), inStep)); // as the batch's end wrote it
  CheckLoad();
  EXPECT_EQ(ReadBytes(Own(kDatabaseFile)), inStep);

  m_kivora.reset();
  ASSERT_TRUE(wxRemoveFile(Own(kDatabaseFile)));
  EXPECT_TRUE(BeginRenameJournal(Text("photos"), {{"b.jpg", "x.jpg"}}));
  EXPECT_FALSE(wxFileExists(Own(kRenameJournalFile))) << "nothing on disk to keep in step";
  EXPECT_TRUE(BeginRenameJournal(Text("elsewhere"), {{"b.jpg", "x.jpg"}})) << "no such folder";
}

} // namespace
} // namespace kivora::test
