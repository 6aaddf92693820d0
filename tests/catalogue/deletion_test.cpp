// Deleting the selected photos with their files on a disk as users have it:
// a file that vanished meanwhile, a file that is a symbolic link (to a picture
// outside the folder, to a folder, or dangling), a folder the user may not
// write, a disk that does not tell case apart (where turning a photo must
// not turn another's file either).  After the deletion and a save, a catalogue loaded afresh from the
// disk holds exactly what the first one holds: the records, categories and
// comments of the photos that stayed, none of the photos that went.
#include "faults_fixture.h"
#include "run_as_nobody.h"
#include "imaging/jpegfile.h"
#include "support/caseblinddisk.h"

#include <unistd.h>

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FaultTest;
using kivora::test::NativePath;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::WriteBytes;

class DeletionTest : public FaultTest {
 protected:
  // Each photo of `folder` as "name: categories {comment}", one a line, the
  // categories outside the locations in the photo's order.
  std::string Photos(const wxString &folder) const
  {
    std::string text;
    for (const MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      if (photo->m_folder != folder)
        continue;
      text += std::string(photo->m_name.utf8_str()) + ":";
      for (const MyCategory *category : photo->m_categories)
        if (!(category->m_flags & (CAT_FOLDER | CAT_LOCATIONS | CAT_SPECIAL)))
          text += " " + std::string(category->GetPath().utf8_str());
      text += " {" + std::string(photo->m_comment.utf8_str()) + "}\n";
    }
    return text;
  }

  // A fresh catalogue of `folder` alone, loaded from its database and its
  // listing.
  std::string Reloaded(const wxString &folder)
  {
    NewCatalogue();
    m_own.clear();
    AddLocation(folder);
    Settle();
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    return Photos(folder);
  }

  // In a new catalogue of the new `folder` on a disk that does not tell
  // case apart: a photo "A.jpg" (48 by 64, "Old", comment "old") whose file
  // was deleted while the program ran, so it is under "Lost", and the file
  // "a.jpg" (64 by 48) copied there afterwards, a photo of its own ("Copied",
  // comment "new") with its thumbnail made.
  void LostBesideNamesake(const wxString &folder)
  {
    ASSERT_TRUE(wxMkdir(folder, 0755));
    WritePicture(folder + "/A.jpg", 48, 64);
    WriteBytes(DatabasePath(folder), Record("A.jpg", {"||Old"}, "old"));
    NewCatalogue();
    m_own.clear();
    AddLocation(folder);
    Settle();
    ASSERT_NE(Photo(folder, "A.jpg"), nullptr);
    ASSERT_EQ(unlink(NativePath(folder + "/A.jpg").c_str()), 0);
    ASSERT_TRUE(RunUntil([&] { return InSlot(SPECIAL_LOST, Photo(folder, "A.jpg")); }));
    WritePicture(folder + "/a.jpg", 64, 48);
    ASSERT_TRUE(RunUntil([&] { return Photo(folder, "a.jpg") != nullptr; }));
    MyKivoraItem *copied = Photo(folder, "a.jpg");
    m_kivora->AssignCategory(Category("||Copied"), copied, false);
    copied->m_comment = "new";
    // Made anew, as "Update thumbnail" makes it: whether the idle work had
    // already made it again depends on the disk's file times, and with it
    // under which of the two names the disk lists the one thumbnail file.
    ASSERT_GE(m_kivora->RemakeThumbnail(copied), -3);
    ASSERT_EQ(kivora::test::FolderEntries(folder + "/_kivora_").count("a.jpg"), 1u);
  }
};

// How one file of the selection stands on the disk when the user deletes.
enum class Stand { Plain, Vanished, LinkToPicture, DanglingLink, ReplacedByFolder };

struct DeleteRow {
  const char *what;
  Stand stand;
  bool deleted; // the deletion reports success
  const char *left; // the photos of the folder afterwards, as Photos gives them
  const char *onDisk; // the folder's own entries afterwards, "_kivora_" left out
};

TEST_F(DeletionTest, SelectionOnAUsersDiskLeavesCatalogueAndDatabaseAgreeingWithTheDisk)
{
  const DeleteRow rows[] = {
      {"a plain file", Stand::Plain, true, "a.jpg: Kept {stays}\n", "a.jpg"},
      {"a file that vanished meanwhile", Stand::Vanished, true, "a.jpg: Kept {stays}\n", "a.jpg"},
      // The link goes, never what it points to.
      {"a link to a picture outside the folder", Stand::LinkToPicture, true, "a.jpg: Kept {stays}\n",
       "a.jpg"},
      {"a dangling link", Stand::DanglingLink, true, "a.jpg: Kept {stays}\n", "a.jpg"},
      // Not a file any more: it stays, and so does its record.
      {"a file replaced by a folder", Stand::ReplacedByFolder, false,
       "a.jpg: Kept {stays}\nb.jpg: Gone {goes}\n", "a.jpg b.jpg"},
  };
  int number = 0;
  for (const DeleteRow &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = Folder(wxString::Format("case%d", ++number));
    const wxString outside = Folder(wxString::Format("outside%d", number));
    WritePicture(folder + "/a.jpg");
    WritePicture(outside + "/target.jpg");
    const std::string target = ReadBytes(outside + "/target.jpg");
    if (row.stand == Stand::LinkToPicture)
      ASSERT_EQ(symlink(NativePath(outside + "/target.jpg").c_str(), NativePath(folder + "/b.jpg").c_str()), 0);
    else
      WritePicture(folder + "/b.jpg");
    WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Kept"}, "stays") + Record("b.jpg", {"||Gone"}, "goes"));

    NewCatalogue();
    m_own.clear();
    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "b.jpg");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(Photos(folder), "a.jpg: Kept {stays}\nb.jpg: Gone {goes}\n");

    const std::string link = NativePath(folder + "/b.jpg");
    switch (row.stand) {
    case Stand::Vanished:
      ASSERT_EQ(unlink(link.c_str()), 0);
      break;
    case Stand::DanglingLink:
      ASSERT_EQ(unlink(link.c_str()), 0);
      ASSERT_EQ(symlink(NativePath(outside + "/nothing.jpg").c_str(), link.c_str()), 0);
      break;
    case Stand::ReplacedByFolder:
      ASSERT_EQ(unlink(link.c_str()), 0);
      ASSERT_EQ(mkdir(link.c_str(), 0755), 0);
      WritePicture(folder + "/b.jpg/inside.jpg");
      break;
    default:
      break;
    }
    m_kivora->m_selectedPhotos.Add(photo);
    EXPECT_EQ(m_kivora->RemoveItem(nullptr, true), row.deleted ? 0 : -1);
    EXPECT_EQ(m_kivora->m_currentPhoto, -1);
    EXPECT_EQ(Photos(folder), row.left);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);

    std::string entries;
    for (const std::string &name : kivora::test::FolderEntries(folder))
      if (name != kCatalogueFolderName)
        entries += (entries.empty() ? "" : " ") + name;
    EXPECT_EQ(entries, row.onDisk);
    EXPECT_EQ(ReadBytes(outside + "/target.jpg"), target) << "the link's target was touched";
    EXPECT_EQ(Reloaded(folder), row.left);
  }
}

// A folder the user may not write: no file goes, no record goes, and after
// the failed deletion the database still holds every record.  The child
// reports through its exit code: bit 0 the deletion failed, bit 1 both
// photos kept their records and stay selected, bit 2 the save that follows
// passes, having nothing to write, bit 3 the catalogue is consistent.
TEST_F(DeletionTest, SelectionInAFolderTheUserMayNotWriteKeepsEverything)
{
  ASSERT_EQ(chmod(NativePath(m_dir.Path()).c_str(), 0755), 0); // nobody may look inside
  const wxString folder = Folder("locked");
  WritePicture(folder + "/a.jpg");
  WritePicture(folder + "/b.jpg");
  WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Kept"}, "stays") + Record("b.jpg", {"||Gone"}, "goes"));
  NewCatalogue();
  AddLocation(folder);
  Settle();
  for (const char *name : {"a.jpg", "b.jpg"}) {
    MyKivoraItem *photo = Photo(folder, name);
    ASSERT_NE(photo, nullptr);
    m_kivora->m_selectedPhotos.Add(photo);
  }
  const std::string database = ReadBytes(DatabasePath(folder));
  m_kivora->m_dataModified = false;
  const int result = kivora::test::RunAsNobody([&] {
    int bits = 0;
    if (m_kivora->RemoveItem(nullptr, true) == -1)
      bits |= 1;
    if (m_kivora->m_photos.GetCount() == 2 && m_kivora->m_selectedPhotos.GetCount() == 2)
      bits |= 2;
    // Nothing changed: the database the user may not write already holds
    // every record, so the save passes over it and names nothing.
    wxArrayString unsaved;
    if (!m_kivora->m_dataModified && m_kivora->SaveDatabases(kDatabaseFile, &unsaved) == 0 && unsaved.empty())
      bits |= 4;
    if (CatalogueIsConsistent(*m_kivora))
      bits |= 8;
    return bits;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "needs root to run a part as nobody";
  EXPECT_EQ(result, 15);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), database);
  EXPECT_TRUE(wxFileName::FileExists(folder + "/a.jpg"));
  EXPECT_TRUE(wxFileName::FileExists(folder + "/b.jpg"));
  EXPECT_EQ(Reloaded(folder), "a.jpg: Kept {stays}\nb.jpg: Gone {goes}\n");
}

// A disk that does not tell case apart (FAT, exFAT) finds a file under any
// letter case of its name.  A photo under "Lost" whose name differs only in
// case from a file that came while the program ran (a picture copied onto
// the stick after the old one was deleted) is two records there for one
// file: the lost one goes from the catalogue without deleting the file,
// which is the other photo's; that photo keeps its file, thumbnail, record
// and categories.  Deleting the other photo deletes its file, and then the
// lost record's deletion has nothing to delete.
TEST_F(DeletionTest, ALostPhotoOnACaseBlindDiskLeavesTheFileOfItsNamesakeAlone)
{
  kivora::test::CaseBlindDisk blind;
  const std::string why = blind.Mount(m_dir.File("disk.img"), m_dir.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  const struct {
    const char *what;
    const char *selected; // the photos selected, by name
    const char *left;     // the photos of the folder afterwards
    const char *onDisk;   // the folder's own entries afterwards
    // The entries of its "_kivora_" besides the database.  The disk keeps
    // the name a file was made under: the one thumbnail file of both names,
    // made last for the copied photo, is "a.jpg", and it goes only with the
    // name it is listed under.
    const char *thumbs;
  } rows[] = {
      {"the lost photo alone", "A.jpg", "a.jpg: Copied {new}\n", "a.jpg", "a.jpg"},
      {"both", "A.jpg a.jpg", "", "", ""},
      {"the photo of the file alone", "a.jpg", "A.jpg: Old {old}\n", "", ""},
  };
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = m_dir.File(wxString::Format("mnt/stick%d", ++number));
    ASSERT_NO_FATAL_FAILURE(LostBesideNamesake(folder));

    for (const wxString &name : wxSplit(row.selected, ' '))
      m_kivora->m_selectedPhotos.Add(Photo(folder, name));
    EXPECT_EQ(m_kivora->RemoveItem(nullptr, true), 0);
    EXPECT_EQ(Photos(folder), row.left);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    std::string entries, thumbs;
    for (const std::string &name : kivora::test::FolderEntries(folder))
      if (name != kCatalogueFolderName)
        entries += (entries.empty() ? "" : " ") + name;
    for (const std::string &name : kivora::test::FolderEntries(folder + "/_kivora_"))
      if (name != std::string(wxString(kDatabaseFile).utf8_str()))
        thumbs += (thumbs.empty() ? "" : " ") + name;
    EXPECT_EQ(entries, row.onDisk);
    EXPECT_EQ(thumbs, row.thumbs);
  }
}

// Turning the lost photo turns nothing: the file its name finds is the
// other photo's (turned, it took the lost photo's name on the disk).
// Turning that photo turns its file.
TEST_F(DeletionTest, TurningALostPhotoOnACaseBlindDiskLeavesTheFileOfItsNamesakeAlone)
{
  kivora::test::CaseBlindDisk blind;
  const std::string why = blind.Mount(m_dir.File("disk.img"), m_dir.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  const struct {
    const char *what;
    const char *selected;
    const char *onDisk; // the folder's one picture afterwards, and its size
  } rows[] = {
      {"the lost photo alone", "A.jpg", "a.jpg 64x48"},
      {"the photo of the file alone", "a.jpg", "a.jpg 48x64"},
      {"both", "A.jpg a.jpg", "a.jpg 48x64"},
  };
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = m_dir.File(wxString::Format("mnt/turn%d", ++number));
    ASSERT_NO_FATAL_FAILURE(LostBesideNamesake(folder));
    for (const wxString &name : wxSplit(row.selected, ' '))
      m_kivora->m_selectedPhotos.Add(Photo(folder, name));
    EXPECT_EQ(m_kivora->TransformItem(nullptr, JXFORM_ROT_90), 0);
    // Named as the folder lists them: the disk may still find the file
    // of before under a name that differs in case from the one it lists.
    std::string entries;
    for (const std::string &name : kivora::test::FolderEntries(folder))
      if (name != kCatalogueFolderName)
        entries += name + " " + kivora::test::Dimensions(folder + "/" + wxString::FromUTF8(name));
    EXPECT_EQ(entries, row.onDisk);
    EXPECT_EQ(Photos(folder), "A.jpg: Old {old}\na.jpg: Copied {new}\n");
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

} // namespace
