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

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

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
      // Not the photo's file: the folder stays, and the lost photo's record
      // goes.
      {"a file replaced by a folder", Stand::ReplacedByFolder, true, "a.jpg: Kept {stays}\n",
       "a.jpg b.jpg"},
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

// What takes the name of the photo "b.jpg" in its place on the disk.
enum class Odd {
  Folder,
  Fifo,
  Socket,
  Device,
  LinkToFolder,
  LinkToFifo,
  DanglingLink,
  Picture, // a regular file again: the photo's own
  OtherCase, // nothing, and "B.jpg" beside it on a disk that tells case apart
};

// Makes `odd` at `path` (native) where nothing is, beside the helper folder
// `aside`; an empty text when it stands, else why the system refused it.
std::string MakeOdd(Odd odd, const std::string &path, const std::string &aside)
{
  const auto failed = [](const char *what) { return std::string(what) + ": " + strerror(errno); };
  switch (odd) {
  case Odd::Folder: return mkdir(path.c_str(), 0755) == 0 ? "" : failed("mkdir");
  case Odd::Fifo: return mkfifo(path.c_str(), 0644) == 0 ? "" : failed("mkfifo");
  case Odd::Socket: {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
      return "the socket's path is too long";
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const std::string why = bound ? "" : failed("bind");
    if (fd >= 0)
      close(fd); // the socket's name stays
    return why;
  }
  case Odd::Device: // the device of /dev/null
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : failed("mknod");
  case Odd::LinkToFolder:
    mkdir((aside + "/folder.jpg").c_str(), 0755);
    return symlink((aside + "/folder.jpg").c_str(), path.c_str()) == 0 ? "" : failed("symlink");
  case Odd::LinkToFifo:
    mkfifo((aside + "/fifo.jpg").c_str(), 0644);
    return symlink((aside + "/fifo.jpg").c_str(), path.c_str()) == 0 ? "" : failed("symlink");
  case Odd::DanglingLink:
    return symlink((aside + "/nothing.jpg").c_str(), path.c_str()) == 0 ? "" : failed("symlink");
  case Odd::Picture:
  case Odd::OtherCase: break; // written by the caller, as pictures are
  }
  return "";
}

// The kind of entry at `path` (native), links not followed: 0 for none.
mode_t EntryType(const std::string &path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A photo whose name something else than a regular file took (the photo
// deleted, and a folder, a named pipe, a socket or a device made under its
// name, or a link to one of them) is no photo: it is under "Lost", found so
// at the folder's next load and while the program runs; nothing opens the
// thing in its place (a pipe would hold the program until a writer came:
// the alarm ends the test instead of a hang: not to make a thumbnail, nor
// to turn the photo, which is refused); and deleting the photo drops
// its record and its own thumbnail, leaving the thing in its place alone, so
// that it never comes back as a photo.  A link to nothing is what is left of
// a linked photo and goes as a link.  The regular file is the control.
TEST_F(DeletionTest, APhotoWhoseNameSomethingElseTookIsLostAndItsDeletionLeavesThatThingAlone)
{
  // Ended with the test, also by a failed assertion.
  struct Alarm {
    Alarm() { alarm(120); }
    ~Alarm() { alarm(0); }
  } const hangs;
  const struct {
    const char *what;
    Odd odd;
    bool lost; // under "Lost" before the deletion
    mode_t leftType; // what the name holds after the deletion (0: nothing)
  } rows[] = {
      {"a folder", Odd::Folder, true, S_IFDIR},
      {"a named pipe", Odd::Fifo, true, S_IFIFO},
      {"a socket", Odd::Socket, true, S_IFSOCK},
      {"a device", Odd::Device, true, S_IFCHR},
      {"a link to a folder", Odd::LinkToFolder, true, S_IFLNK},
      {"a link to a named pipe", Odd::LinkToFifo, true, S_IFLNK},
      {"a link to nothing", Odd::DanglingLink, true, 0},
      {"a picture", Odd::Picture, false, 0},
      {"its name in other case", Odd::OtherCase, true, 0},
  };
  int number = 0;
  for (const bool running : {false, true}) {
    for (const auto &row : rows) {
      // At a load, a record whose name has no file takes the one file whose
      // name differs from it in case alone (a disk that changed the case).
      if (row.odd == Odd::OtherCase && !running)
        continue;
      SCOPED_TRACE(std::string(row.what) +
                   (running ? ", made while the program runs" : ", found at the load"));
      const wxString folder = Folder(wxString::Format("o%d", ++number));
      const wxString aside = Folder(wxString::Format("x%d", number));
      WritePicture(folder + "/a.jpg");
      WritePicture(folder + "/b.jpg");
      WriteBytes(DatabasePath(folder),
                 Record("a.jpg", {"||Kept"}, "stays") + Record("b.jpg", {"||Gone"}, "goes"));
      NewCatalogue();
      m_own.clear();
      AddLocation(folder);
      Settle();
      ASSERT_NE(Photo(folder, "b.jpg"), nullptr);
      m_kivora->UpdateThumbnail(Photo(folder, "b.jpg"), false);
      const std::string thumb = NativePath(folder + "/_kivora_/b.jpg");
      ASSERT_EQ(EntryType(thumb), S_IFREG) << "the photo's thumbnail was not made";

      const std::string path = NativePath(folder + "/b.jpg");
      ASSERT_EQ(unlink(path.c_str()), 0);
      const std::string why = MakeOdd(row.odd, path, NativePath(aside));
      if (!why.empty()) {
        // A file system mounted "nodev" may refuse a device node.
        std::cout << "[  SKIPPED ] " << row.what << ": " << why << "\n";
        continue;
      }
      if (row.odd == Odd::Picture)
        WritePicture(folder + "/b.jpg");
      if (row.odd == Odd::OtherCase)
        WritePicture(folder + "/B.jpg");
      if (running) {
        // The notifications come in order: a picture written after the
        // change is handled after it.
        WritePicture(folder + "/sync.jpg");
        ASSERT_TRUE(RunUntil([&] { return Photo(folder, "sync.jpg") != nullptr; }));
        Settle();
      } else {
        NewCatalogue();
        m_own.clear();
        AddLocation(folder);
        Settle();
      }
      MyKivoraItem *photo = Photo(folder, "b.jpg");
      ASSERT_NE(photo, nullptr);
      EXPECT_EQ(InSlot(SPECIAL_LOST, photo), row.lost);
      EXPECT_EQ(Photos(folder).find("b.jpg: Gone {goes}\n") != std::string::npos, true)
          << Photos(folder);
      // Its thumbnail is asked for again, made anew and loaded: nothing
      // reads the thing in the photo's place (a lost photo keeps showing the
      // thumbnail it had).
      m_kivora->RemakeThumbnail(photo);
      m_kivora->UpdateThumbnail(photo, true);
      const mode_t before = EntryType(path);
      // Turning it turns nothing and leaves nothing beside it.
      const std::set<std::string> entries = kivora::test::FolderEntries(folder);
      if (row.lost) {
        m_kivora->TransformItem(photo, JXFORM_ROT_90);
        EXPECT_EQ(EntryType(path), before);
        EXPECT_EQ(kivora::test::FolderEntries(folder), entries);
      }

      EXPECT_EQ(m_kivora->RemoveItem(photo, true), 0);
      EXPECT_EQ(Photo(folder, "b.jpg"), nullptr);
      EXPECT_EQ(EntryType(path), row.leftType);
      if (row.leftType != 0) {
        EXPECT_EQ(before, row.leftType) << "the thing in the photo's place was replaced";
      }
      EXPECT_EQ(EntryType(thumb), 0u) << "the photo's own thumbnail stayed";
      if (row.odd == Odd::OtherCase) {
        EXPECT_EQ(EntryType(NativePath(folder + "/B.jpg")), S_IFREG);
      }
      EXPECT_EQ(EntryType(NativePath(aside + "/folder.jpg")),
                row.odd == Odd::LinkToFolder ? S_IFDIR : 0);
      EXPECT_EQ(EntryType(NativePath(aside + "/fifo.jpg")),
                row.odd == Odd::LinkToFifo ? S_IFIFO : 0);
      EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
      EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
      // Nothing comes back as a photo at the next load.
      const std::string left = Reloaded(folder);
      EXPECT_EQ(left.find("b.jpg"), std::string::npos) << left;
      EXPECT_NE(left.find("a.jpg: Kept {stays}\n"), std::string::npos) << left;
    }
  }
}

} // namespace
