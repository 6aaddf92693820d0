// Adding folders and media to the category tree over a fake volume layer:
// fixed disks, the program folder, CD databases asked for and linked, the
// drive memory across changed media, and the search for an old medium's
// folders that never climbs above the mount point.  Every question is
// answered through the modal-dialog hook and its text checked; a question
// nobody expected fails the test.
#include "treecat_fixture.h"

#include <map>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "support/pictures.h"
#include "catalogue/kivora_folderdb.h"
#include "files/paths.h"
#include "files/volume_detail.h"

namespace {

using kivora::test::TempDir;
using kivora::test::TreeCatTest;

// The volume layer of a machine with one drive: a mount point below the
// test's folder, a medium in it (an identifier) or none, and everything else
// on a fixed disk.  Gives what GetVolumeId gives: the medium's identifier,
// then "/" and the path below the mount point; the mount point as the drive.
struct FakeVolumes {
  wxString mountPoint;
  wxString medium;     // empty: nothing readable in the drive
  wxString mediumRoot; // the medium's folder a bind mount shows ("/photos"), or empty

  wxString operator()(const wxString &path, wxString *drive) const
  {
    if (path != mountPoint && !path.StartsWith(mountPoint + "/"))
      return wxString(); // a fixed disk; its mount point does not matter here
    if (drive)
      *drive = mountPoint;
    if (medium.empty())
      return wxString();
    return medium + mediumRoot + path.substr(mountPoint.length());
  }
};

// Answers the CD database question with `id` and records what it asked.
struct Asked {
  wxString message, caption;
  long style = 0;
  int count = 0;
};
class Answer : public wxExpectModalBase<wxMessageDialog, Answer> {
 public:
  Answer(int id, Asked *asked) : m_id(id), m_asked(asked) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    m_asked->message = dialog->GetMessage();
    m_asked->caption = dialog->GetTitle();
    m_asked->style = dialog->GetMessageDialogStyle();
    ++m_asked->count;
    return m_id;
  }

 private:
  int m_id;
  Asked *m_asked;
};

const char kQuestion[] =
    "You are adding folder located on CD/DVD or removable media.\nKivora can create thumbnail database for this "
    "folder,\nwhich you can also browse when the media is removed.\n\nDatabase name contains volume name and "
    "serial number.\n\nDo you want to create database %s?";

class AddFolderTest : public TreeCatTest {
 protected:
  void SetUp() override
  {
    TreeCatTest::SetUp();
    m_volumes.mountPoint = m_disk.File("media/CD");
    m_treeCat->m_volumeIdOf = [this](const wxString &path, wxString *drive) { return m_volumes(path, drive); };
  }

  // The folder `below` the test's folder, made on disk.
  wxString Folder(const wxString &below)
  {
    const wxString path = m_disk.File(below);
    EXPECT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    return path;
  }

  MyCategory *Location(const wxString &folder) { return Find("dir||Locations/" + FolderToCategoryPath(folder)); }
  MyCategory *Database(const wxString &idAndPath) { return Find("cds||Locations/CDs/" + idAndPath); }

  // AddFolder expecting no question.
  void AddQuietly(const wxString &folder) { m_treeCat->AddFolder(folder, false); }

  // AddFolder expecting the database question for `medium`, answered `id`.
  void AddAsked(const wxString &folder, const wxString &medium, int id)
  {
    Asked asked;
    wxTEST_DIALOG(m_treeCat->AddFolder(folder, false), Answer(id, &asked));
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.caption, "Query");
    EXPECT_EQ(asked.message, wxString::Format(kQuestion, medium));
    EXPECT_TRUE(asked.style & wxYES_NO);
    EXPECT_TRUE(asked.style & wxICON_QUESTION);
  }

  // AddFolder expecting one "Error" box that names `folder` (without its
  // trailing separators; the message is given back) and a refusal that
  // changes nothing: no category made, no folder queued, the drive memory as
  // it was.
  wxString AddRefused(const wxString &folder, bool scan = false)
  {
    const size_t categories = m_kivora->m_categories.size();
    const size_t queued = m_kivora->m_folderQueue.size();
    const std::vector<wxString> drives = Drives();
    wxString named = folder;
    while (named.length() > 1 && named.Last() == '/')
      named.RemoveLast();
    Asked asked;
    bool added = true;
    wxTEST_DIALOG(added = m_treeCat->AddFolder(folder, scan), Answer(wxID_OK, &asked));
    EXPECT_FALSE(added);
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.caption, "Error");
    EXPECT_TRUE(asked.style & wxICON_ERROR);
    EXPECT_TRUE(asked.message.Contains(named)) << asked.message;
    EXPECT_EQ(m_kivora->m_categories.size(), categories);
    EXPECT_EQ(m_kivora->m_folderQueue.size(), queued);
    EXPECT_EQ(Drives(), drives);
    return asked.message;
  }

  // The drive memory as "drive=medium" entries.
  std::vector<wxString> Drives()
  {
    std::vector<wxString> entries;
    EXPECT_EQ(m_treeCat->m_cdDrives.GetCount(), m_treeCat->m_cdVolumes.GetCount());
    for (size_t i = 0; i < m_treeCat->m_cdDrives.GetCount(); ++i)
      entries.push_back(m_treeCat->m_cdDrives[i] + "=" + m_treeCat->m_cdVolumes[i]);
    return entries;
  }
  std::vector<wxString> Remembered(const wxString &medium) { return {m_volumes.mountPoint + "=" + medium}; }

  TempDir m_disk;
  FakeVolumes m_volumes;
};

TEST_F(AddFolderTest, FixedDiskFolderIsAPlainLocationWithoutQuestion)
{
  const wxString folder = Folder("photos/2024");
  AddQuietly(folder);
  MyCategory *location = Location(folder);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->GetKey(false), "dir||Locations/" + FolderToCategoryPath(folder));
  EXPECT_EQ(location->m_link, nullptr);
  EXPECT_FALSE(location->m_flags & CAT_READONLY);
  EXPECT_TRUE(Drives().empty());
  EXPECT_EQ(Database(""), nullptr);
  // Its parent folders are locations too (they catalogue their own pictures).
  EXPECT_NE(Location(m_disk.File("photos")), nullptr);
  EXPECT_NE(Location(m_disk.Path()), nullptr);
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, FolderInsideTheProgramFolderKeepsItsAbsolutePath)
{
  // A "dir" key names an absolute folder on Linux: the location must name
  // the folder itself, wherever the program folder lies.
  const wxString folder = m_programDir.File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/2010", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  AddQuietly(folder + "/2010");
  MyCategory *location = Location(folder + "/2010");
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->GetFolderPath(), folder + "/2010");
  EXPECT_NE(std::find(m_kivora->m_folderQueue.begin(), m_kivora->m_folderQueue.end(), location),
            m_kivora->m_folderQueue.end());
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, ReadOnlyProgramFolderNeverTreatsAFolderAsAMedium)
{
  m_volumes.medium = "MYDISC#1A2B3C4D";
  m_kivora->m_flags |= KV_PROGDIR_READONLY;
  const wxString folder = Folder("media/CD/photos");
  AddQuietly(folder);
  MyCategory *location = Location(folder);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->m_link, nullptr);
  EXPECT_TRUE(Drives().empty());
  EXPECT_EQ(Database("MYDISC#1A2B3C4D"), nullptr);
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, MediumWithoutReadableIdentifierIsAFixedFolder)
{
  const wxString folder = Folder("media/CD/photos");
  AddQuietly(folder);
  EXPECT_NE(Location(folder), nullptr);
  EXPECT_TRUE(Drives().empty());
}

TEST_F(AddFolderTest, FirstMediumAsksAndLinksTheFolderToItsMirror)
{
  m_volumes.medium = "MYDISC#1A2B3C4D";
  const wxString folder = Folder("media/CD/photos/2010");
  AddAsked(folder, "MYDISC#1A2B3C4D", wxID_YES);
  EXPECT_EQ(Drives(), Remembered("MYDISC#1A2B3C4D"));
  ASSERT_NE(Find("cds||Locations/CDs"), nullptr);
  MyCategory *database = Database("MYDISC#1A2B3C4D");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->m_flags & CAT_CD);
  MyCategory *mirror = Database("MYDISC#1A2B3C4D/photos/2010");
  ASSERT_NE(mirror, nullptr);
  MyCategory *location = Location(folder);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->m_link, mirror);
  EXPECT_TRUE(location->m_flags & CAT_READONLY);

  // A second folder of the same medium: the database exists, no question.
  const wxString second = Folder("media/CD/scans");
  AddQuietly(second);
  ASSERT_NE(Location(second), nullptr);
  EXPECT_EQ(Location(second)->m_link, Database("MYDISC#1A2B3C4D/scans"));
  EXPECT_EQ(Drives(), Remembered("MYDISC#1A2B3C4D"));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, MediumRootIsTheDrivesLocationLinkedToTheDatabase)
{
  m_volumes.medium = "MYDISC#1A2B3C4D";
  const wxString root = Folder("media/CD");
  AddAsked(root + "/", "MYDISC#1A2B3C4D", wxID_YES); // with a trailing separator
  MyCategory *location = Location(root);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->m_link, Database("MYDISC#1A2B3C4D"));
  EXPECT_EQ(Drives(), Remembered("MYDISC#1A2B3C4D"));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, TrailingSeparatorGivesTheSameLocation)
{
  const wxString folder = Folder("photos");
  AddQuietly(folder + "/");
  const size_t categories = m_kivora->m_categories.size();
  AddQuietly(folder);
  EXPECT_EQ(m_kivora->m_categories.size(), categories);
  EXPECT_NE(Location(folder), nullptr);
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, AnsweringNoAddsAPlainLocationAndTheNextFolderAsksAgain)
{
  m_volumes.medium = "MYDISC#1A2B3C4D";
  const wxString first = Folder("media/CD/a");
  AddAsked(first, "MYDISC#1A2B3C4D", wxID_NO);
  ASSERT_NE(Location(first), nullptr);
  EXPECT_EQ(Location(first)->m_link, nullptr);
  EXPECT_EQ(Database("MYDISC#1A2B3C4D"), nullptr);
  const wxString second = Folder("media/CD/b");
  AddAsked(second, "MYDISC#1A2B3C4D", wxID_NO);
  EXPECT_EQ(Location(second)->m_link, nullptr);
  EXPECT_EQ(Drives(), Remembered("MYDISC#1A2B3C4D"));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, ChangedMediumReplacesTheOldFoldersAndIsRememberedAtOnce)
{
  m_volumes.medium = "FIRST#00000001";
  const wxString old = Folder("media/CD/old/deep");
  AddAsked(old, "FIRST#00000001", wxID_YES);
  Idle();
  ASSERT_TRUE(Consistent());
  ASSERT_NE(Location(m_volumes.mountPoint), nullptr);

  m_volumes.medium = "SECOND#00000002";
  const wxString fresh = Folder("media/CD/new");
  AddAsked(fresh, "SECOND#00000002", wxID_YES);
  // The deepest old location on the new folder's path was the drive's own.
  EXPECT_EQ(Location(old), nullptr);
  EXPECT_EQ(Location(m_disk.File("media/CD/old")), nullptr);
  EXPECT_NE(Location(m_volumes.mountPoint), nullptr); // made again for the new folder
  EXPECT_NE(Location(m_disk.File("media")), nullptr); // above the mount point: kept
  ASSERT_NE(Location(fresh), nullptr);
  EXPECT_EQ(Location(fresh)->m_link, Database("SECOND#00000002/new"));
  EXPECT_EQ(Drives(), Remembered("SECOND#00000002"));
  EXPECT_TRUE(kivora::test::TreeMatchesList(*m_tree, *m_kivora, false));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, ThreeMediaInARowAreEachNoticed)
{
  const char *media[] = {"ONE#00000001", "TWO#00000002", "THREE#00000003"};
  for (const char *medium : media) {
    SCOPED_TRACE(medium);
    m_volumes.medium = medium;
    const wxString folder = Folder(wxString("media/CD/") + medium);
    AddAsked(folder, medium, wxID_NO);
    EXPECT_EQ(Drives(), Remembered(medium));
    // Only the folder of the medium in the drive is catalogued.
    for (const char *other : media)
      EXPECT_EQ(Location(m_disk.File(wxString("media/CD/") + other)) != nullptr, other == medium) << other;
    Idle();
    EXPECT_TRUE(Consistent());
  }
}

TEST_F(AddFolderTest, ChangedMediumWithNothingLeftForgetsTheStaleDriveAndAdds)
{
  m_volumes.medium = "FIRST#00000001";
  const wxString old = Folder("media/CD/old");
  AddAsked(old, "FIRST#00000001", wxID_NO);
  // Another folder beside the drive, so that a location above the mount
  // point exists.
  const wxString beside = Folder("media/other");
  AddQuietly(beside);
  Idle();
  // The user removed the medium's folders, the drive's location included.
  MyCategory *drive = Location(m_volumes.mountPoint);
  ASSERT_NE(drive, nullptr);
  const wxTreeItemId item = drive->GetId();
  m_treeCat->ClearItems(item);
  m_kivora->RemoveCategory(drive, true);
  m_tree->Delete(item);
  Idle();
  ASSERT_TRUE(Consistent());

  m_volumes.medium = "SECOND#00000002";
  const wxString fresh = Folder("media/CD/new");
  AddAsked(fresh, "SECOND#00000002", wxID_NO); // no warning: the folder is added
  EXPECT_NE(Location(fresh), nullptr);
  // The search stopped at the mount point: nothing above it went.
  EXPECT_NE(Location(m_disk.File("media")), nullptr);
  EXPECT_NE(Location(beside), nullptr);
  EXPECT_EQ(Drives(), Remembered("SECOND#00000002"));
  Idle();
  EXPECT_TRUE(Consistent());
}

TEST_F(AddFolderTest, ChangedMediumSearchFindsTheRootLocationOfTheOldMedium)
{
  m_volumes.medium = "FIRST#00000001";
  AddAsked(Folder("media/CD"), "FIRST#00000001", wxID_YES);
  Idle();
  m_volumes.medium = "SECOND#00000002";
  AddAsked(m_volumes.mountPoint, "SECOND#00000002", wxID_YES);
  MyCategory *location = Location(m_volumes.mountPoint);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->m_link, Database("SECOND#00000002"));
  EXPECT_EQ(Drives(), Remembered("SECOND#00000002"));
  Idle();
  EXPECT_TRUE(Consistent());
}

// Media as GetVolumeId names them, from labels a user's disk may carry:
// every one gets a database of its own, one folder directly below the
// program folder's "CDs", and its records are saved there.
TEST_F(AddFolderTest, MediaLabelsEachGiveOneDatabaseFolderBelowTheProgramFolder)
{
  wxString emoji;
  for (int i = 0; i < 79; ++i)
    emoji += wxString::FromUTF8("\xF0\x9F\x93\xB7");
  const struct {
    const char *what;
    wxString label;
    unsigned serial;
  } rows[] = {
      {"a bar", "A|B", 1},
      {"two dots", "..", 2},
      {"a path upwards", "../../etc", 3},
      {"no label", "", 4},
      {"long in characters of four bytes", emoji, 5},
      {"long in ASCII", wxString(300, 'L'), 6},
      {"bytes that are not UTF-8", wxString::From8BitData("\xE9t\xE9"), 7},
      {"a label of another medium", "SAME", 8},
      {"the same label again", "SAME", 9},
      {"angle brackets and a line break", "<x>\ny", 10},
  };
  const wxString databases = m_programDir.File("CDs");
  std::set<wxString> media;
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    m_volumes.mountPoint = m_disk.File(wxString::Format("media/cd%d", ++number));
    m_volumes.medium = volume_detail::CleanVolumeLabel(row.label) + wxString::Format("#%08X", row.serial);
    const wxString medium = m_volumes.medium;
    EXPECT_TRUE(media.insert(medium).second) << "two media share " << medium.utf8_str();
    EXPECT_TRUE(IsCatalogueSafeName(medium) && IsPlainFileName(medium)) << medium.utf8_str();
    EXPECT_LE(strlen(medium.utf8_str()), 255u);

    const wxString root = Folder(wxString::Format("media/cd%d", number));
    ASSERT_TRUE(kivora::test::NoiseImage(16, 16, 1).SaveFile(root + "/a.jpg", wxBITMAP_TYPE_JPEG));
    AddAsked(root, medium, wxID_YES);
    MyCategory *database = Database(medium);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->m_parent, Find("cds||Locations/CDs"));
    ASSERT_NE(Location(root), nullptr);
    EXPECT_EQ(Location(root)->m_link, database);
    EXPECT_EQ(AbsoluteCataloguePath(database->GetFolderPath()), databases + "/" + medium);
    while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
    wxArrayString unsaved;
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile, &unsaved), 0);
    for (const wxString &folder : unsaved)
      ADD_FAILURE() << "unsaved: " << folder.utf8_str();
    const std::string text = kivora::test::ReadBytes(NativePath(databases + "/" + medium + "/_kivora_/" + kDatabaseFile));
    EXPECT_EQ(text.find("<name>\r\na.jpg\r\n"), text.rfind("<name>\r\na.jpg\r\n"));
    EXPECT_NE(text.find("<name>\r\na.jpg\r\n"), std::string::npos);
    Idle();
    EXPECT_TRUE(Consistent());
  }
  // Nothing beside the databases, each a folder directly below "CDs".
  std::set<wxString> found;
  for (const std::string &name : kivora::test::FolderEntries(NativePath(databases)))
    found.insert(wxString(name.c_str(), *wxConvFileName));
  EXPECT_EQ(found, media);
  for (const std::string &name : kivora::test::FolderEntries(NativePath(m_programDir.Path())))
    EXPECT_EQ(name, "CDs") << "the program folder got " << name;
}

// A folder whose path cannot stand in a category key (a '|' ends a key's
// kind) or in the line-based files is refused with a message: it would
// otherwise name the locations root or another folder.
TEST_F(AddFolderTest, FolderWhosePathCannotBeAKeyIsRefused)
{
  const wxString whole = Folder("media/CD");
  for (const char *name : {"a|b", "x<y", "x>y", "two\nlines", "cr\rhere"}) {
    SCOPED_TRACE(name);
    for (const bool onMedium : {false, true}) {
      m_volumes.medium = onMedium ? "MYDISC#1A2B3C4D" : "";
      const wxString folder = Folder(wxString(onMedium ? "media/CD/" : "") + wxString::FromUTF8(name));
      AddRefused(folder);
      EXPECT_TRUE(Drives().empty());
      Idle();
      EXPECT_TRUE(Consistent());
    }
  }
  EXPECT_EQ(Location(whole), nullptr);
}

// The folders above a medium's mount point are no part of it: adding a
// folder of the medium links the locations from the mount point down to the
// database and its mirrors, and leaves those above plain folders, whose
// photos keep their records in their own databases.  Also above a bind
// mount of one of the medium's folders.
TEST_F(AddFolderTest, LocationsAboveTheMountPointStayPlainFolders)
{
  const struct {
    const char *what, *mountPoint, *mediumRoot, *added;
  } rows[] = {
      {"a folder below the root", "r1/media/CD", "", "r1/media/CD/photos/2010"},
      {"the medium's root", "r2/media/u/CD", "", "r2/media/u/CD"},
      {"a bind mount of a folder", "r3/home/u/cd", "/photos/2010", "r3/home/u/cd/trip"},
  };
  const wxString paris = "||Places/Paris";
  m_kivora->FindOrAddCategory(paris, false, nullptr);
  unsigned serial = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    m_volumes.mountPoint = m_disk.File(row.mountPoint);
    m_volumes.mediumRoot = row.mediumRoot;
    m_volumes.medium = wxString::Format("DISC#%08X", ++serial);
    const wxString above = m_volumes.mountPoint.BeforeLast('/');
    const wxString folder = Folder(row.added);
    ASSERT_TRUE(
        kivora::test::NoiseImage(16, 16, 1).SaveFile(above + "/up.jpg", wxBITMAP_TYPE_JPEG));
    ASSERT_TRUE(
        kivora::test::NoiseImage(16, 16, 2).SaveFile(folder + "/on.jpg", wxBITMAP_TYPE_JPEG));
    AddAsked(folder, m_volumes.medium, wxID_YES);

    for (wxString path = folder; !path.empty(); path = path.BeforeLast('/')) {
      MyCategory *location = Location(path);
      ASSERT_NE(location, nullptr) << path.utf8_str();
      if (path == m_volumes.mountPoint || path.StartsWith(m_volumes.mountPoint + "/")) {
        EXPECT_EQ(location->m_link, Database(m_volumes.medium + m_volumes.mediumRoot +
                                             path.substr(m_volumes.mountPoint.length())))
            << path.utf8_str();
        EXPECT_TRUE(location->m_flags & CAT_READONLY) << path.utf8_str();
      } else {
        EXPECT_EQ(location->m_link, nullptr) << path.utf8_str();
        EXPECT_FALSE(location->m_flags & CAT_READONLY) << path.utf8_str();
      }
    }

    while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
    MyKivoraItem *up = nullptr, *on = nullptr;
    for (size_t i = 0; i < m_kivora->m_photos.GetCount(); ++i) {
      MyKivoraItem *photo = m_kivora->m_photos[i];
      if (photo->m_folder == above && photo->m_name == "up.jpg")
        up = photo;
      if (photo->m_folder == folder && photo->m_name == "on.jpg")
        on = photo;
    }
    ASSERT_NE(up, nullptr);
    ASSERT_NE(on, nullptr);
    EXPECT_FALSE(up->m_flags & (ITEM_READONLY | ITEM_CDRECORD));
    EXPECT_EQ(on->m_flags & (ITEM_READONLY | ITEM_CDRECORD), ITEM_READONLY | ITEM_CDRECORD);
    m_kivora->AssignCategory(Find(paris), up, false);
    wxArrayString unsaved;
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile, &unsaved), 0);
    for (const wxString &name : unsaved)
      ADD_FAILURE() << "unsaved: " << name.utf8_str();
    // The photo above is saved beside it, and no database of the medium
    // holds it.
    const std::string own =
        kivora::test::ReadBytes(NativePath(above + "/_kivora_/" + kDatabaseFile));
    EXPECT_NE(own.find("<name>\r\nup.jpg\r\n"), std::string::npos);
    EXPECT_EQ(own.find("on.jpg"), std::string::npos);
    EXPECT_FALSE(wxFileName::Exists(m_programDir.File("CDs/_kivora_")));
    EXPECT_FALSE(wxFileName::Exists(m_programDir.File("_kivora_")));
    ASSERT_NE(Location(folder)->m_link, nullptr);
    const wxString mirror = AbsoluteCataloguePath(Location(folder)->m_link->GetFolderPath());
    const std::string medium =
        kivora::test::ReadBytes(NativePath(mirror + "/_kivora_/" + kDatabaseFile));
    EXPECT_NE(medium.find("<name>\r\non.jpg\r\n"), std::string::npos);
    EXPECT_EQ(medium.find("up.jpg"), std::string::npos);
    Idle();
    EXPECT_TRUE(Consistent());
  }
}

} // namespace

// "/" has no name below "Locations": its key would be the locations root
// itself.  It is refused with a message, with or without the subfolder
// scan, and nothing is made.
TEST_F(AddFolderTest, RootOfTheFileSystemIsRefused)
{
  for (const char *root : {"/", "//"}) {
    for (const bool scan : {false, true}) {
      SCOPED_TRACE(wxString::Format("%s scan %d", root, scan));
      const wxString message = AddRefused(root, scan);
      EXPECT_TRUE(message.StartsWith("Cannot catalogue the folder /:")) << message;
      EXPECT_TRUE(m_kivora->m_folderQueue.empty());
      EXPECT_TRUE(Drives().empty());
      Idle();
      EXPECT_TRUE(Consistent());
    }
  }
}

// One medium at several mount points at once (mounted twice, or a bind
// mount of one of its folders): the folders of one mount point are the
// same folders as those of the other, so only one of them may link to a
// CD database category; a second would give the database two records of
// each file.  A mount point that no longer holds the medium does not count:
// the medium mounted elsewhere after it was taken out is added there.
TEST_F(AddFolderTest, OneMediumAtTwoMountPointsIsCataloguedAtOneOfThem)
{
  // Mount point (below the test's folder) -> the medium's folder shown there.
  std::map<wxString, wxString> mounted;
  const wxString medium = "SAME#0000CAFE";
  m_treeCat->m_volumeIdOf = [&](const wxString &path, wxString *drive) -> wxString {
    for (const auto &mount : mounted) {
      const wxString point = m_disk.File(mount.first);
      if (path == point || path.StartsWith(point + "/")) {
        if (drive)
          *drive = point;
        return medium + mount.second + path.substr(point.length());
      }
    }
    return wxString();
  };
  const auto addRefused = [&](const wxString &folder, const wxString &at) {
    const wxString message = AddRefused(folder);
    EXPECT_TRUE(message.Contains(medium)) << message;
    EXPECT_TRUE(message.Contains(m_disk.File(at))) << message;
    EXPECT_EQ(Location(folder), nullptr);
  };
  for (const char *mount : {"m1", "m2", "bind"}) {
    ASSERT_TRUE(wxFileName::Mkdir(m_disk.File(wxString(mount) + "/p/deep"), wxS_DIR_DEFAULT,
                                  wxPATH_MKDIR_FULL));
    for (const char *file : {"/a.jpg", "/p/b.jpg", "/p/deep/c.jpg"})
      ASSERT_TRUE(kivora::test::NoiseImage(16, 16, 1).SaveFile(m_disk.File(mount + wxString(file)),
                                                               wxBITMAP_TYPE_JPEG));
  }
  mounted["m1"] = "";
  AddAsked(m_disk.File("m1/p"), medium, wxID_YES);
  Idle();
  mounted["m2"] = "";
  {
    SCOPED_TRACE("the same folder at the second mount point");
    addRefused(m_disk.File("m2/p"), "m1");
  }
  {
    SCOPED_TRACE("a folder below it, and the mount point itself");
    addRefused(m_disk.File("m2/p/deep"), "m1/p");
    addRefused(m_disk.File("m2"), "m1");
  }
  {
    SCOPED_TRACE("the same folder again at its own place");
    AddQuietly(m_disk.File("m1/p"));
    EXPECT_NE(Location(m_disk.File("m1/p")), nullptr);
  }
  {
    // A bind mount of the medium's folder "p/deep": no location of m1
    // shows that folder yet, so it may be added; then m1's own may not.
    SCOPED_TRACE("a bind mount of a folder not catalogued at the first");
    mounted["bind"] = "/p/deep";
    AddQuietly(m_disk.File("bind"));
    ASSERT_NE(Location(m_disk.File("bind")), nullptr);
    EXPECT_EQ(Location(m_disk.File("bind"))->m_link, Database(medium + "/p/deep"));
    addRefused(m_disk.File("m1/p/deep"), "bind");
  }
  while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  Idle();
  ASSERT_TRUE(Consistent());
  {
    // Taken out of m1 (its mount point bare) and of the bind mount, and
    // mounted at m2: the folder is added there and takes the database.
    SCOPED_TRACE("mounted elsewhere after it was taken out");
    for (const char *out : {"m1", "bind"}) {
      mounted.erase(out);
      ASSERT_TRUE(wxFileName::Rmdir(m_disk.File(out), wxPATH_RMDIR_RECURSIVE));
      ASSERT_TRUE(wxFileName::Mkdir(m_disk.File(out)));
    }
    AddQuietly(m_disk.File("m2/p"));
    ASSERT_NE(Location(m_disk.File("m2/p")), nullptr);
    EXPECT_EQ(Location(m_disk.File("m2/p"))->m_link, Database(medium + "/p"));
  }
  while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  Idle();
  EXPECT_TRUE(Consistent());
  wxArrayString unsaved;
  m_kivora->SaveDatabases(kDatabaseFile, &unsaved);
  // Every file of the medium has one record in its database.
  const wxString databases = m_programDir.File("CDs/" + medium);
  for (const char *place : {"", "/p", "/p/deep"}) {
    SCOPED_TRACE(place);
    const std::string text =
        kivora::test::ReadBytes(NativePath(databases + place + "/_kivora_/" + kDatabaseFile));
    size_t records = 0;
    for (size_t at = text.find("<name>"); at != std::string::npos; at = text.find("<name>", at + 1))
      ++records;
    EXPECT_EQ(records, 1u) << text;
  }
}

// The catalogue's own folders are no photo folders: a "_kivora_" (its
// thumbnails would be taken for photos, with thumbnails of their own below
// them) and the folder of a CD database (the medium's database would be
// read as the folder's own, each record a photo whose file is gone).  Each
// is refused with a message and nothing is made; folders merely named like
// them, and the program folder itself, are added.
TEST_F(AddFolderTest, TheCataloguesOwnFoldersAreRefused)
{
  m_volumes.medium = "MYDISC#1A2B3C4D";
  const wxString photos = Folder("photos");
  ASSERT_TRUE(kivora::test::NoiseImage(16, 16, 1).SaveFile(photos + "/a.jpg", wxBITMAP_TYPE_JPEG));
  const wxString medium = Folder("media/CD/trip");
  ASSERT_TRUE(kivora::test::NoiseImage(16, 16, 2).SaveFile(medium + "/b.jpg", wxBITMAP_TYPE_JPEG));
  AddQuietly(photos);
  AddAsked(medium, "MYDISC#1A2B3C4D", wxID_YES);
  while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  wxArrayString unsaved;
  ASSERT_EQ(m_kivora->SaveDatabases(kDatabaseFile, &unsaved), 0);
  const wxString database = m_programDir.File("CDs/MYDISC#1A2B3C4D");
  ASSERT_TRUE(wxFileName::DirExists(database + "/trip/_kivora_"));
  ASSERT_TRUE(wxFileName::DirExists(photos + "/_kivora_"));
  ASSERT_TRUE(wxFileName::Mkdir(photos + "/_KIVORA_/x", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  Idle();
  ASSERT_TRUE(Consistent());

  const wxString refused[] = {
      photos + "/_kivora_",        photos + "/_KIVORA_",  photos + "/_KIVORA_/x",
      database,                    database + "/trip",    database + "/trip/_kivora_",
      m_programDir.File("CDs"),
  };
  const size_t photoCount = m_kivora->m_photos.GetCount();
  for (const wxString &folder : refused) {
    SCOPED_TRACE(folder.utf8_string());
    for (const bool scan : {false, true}) {
      AddRefused(folder, scan);
      EXPECT_TRUE(m_kivora->m_folderQueue.empty());
    }
  }
  while (m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  EXPECT_EQ(m_kivora->m_photos.GetCount(), photoCount);
  EXPECT_FALSE(wxFileName::Exists(photos + "/_kivora_/_kivora_"));
  EXPECT_FALSE(wxFileName::Exists(database + "/trip/_kivora_/_kivora_"));

  for (const wxString &folder :
       {Folder("photos/_kivora_x"), Folder("photos/kivora"), m_programDir.Path()}) {
    SCOPED_TRACE(folder.utf8_string());
    AddQuietly(folder);
    EXPECT_NE(Location(folder), nullptr);
  }
  Idle();
  EXPECT_TRUE(Consistent());
}
