// The volume extras: the database copy (its bytes, and its records read back
// by the catalogue's own reader), autorun.inf byte for byte, the program copy
// from a stand-in program folder, and the inventory of a volume.  Headless,
// in temporary folders.
#include <sys/stat.h>

#include <set>
#include <string>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "export/volumeextras.h"

namespace {

using namespace kivora::test;

// The database tests need catalogue records, which CatalogueTest supplies; the autorun, program
// copy and inventory tests work on folders alone and use plain TEST.
class VolumeExtrasTest : public CatalogueTest {};

// Checks the copy in two ways: the raw bytes of the closed file, then the categories and comment
// that a second catalogue finds after reading that file from the place below the volume where it
// belongs.
TEST_F(VolumeExtrasTest, DatabaseCopyHoldsTheRecordsInExportOrderAndReadsBack)
{
  TempDir volume;
  MyCategory *places = Add("||Places/Paris");
  MyCategory *people = Add("||People/Ann");
  // The first two photos have the same name in different folders, so one of them has to go onto
  // the volume under another name.
  MyKivoraItem *a = AddPhoto("/photos/one", "a.jpg", {places, people});
  a->m_comment = wxString::FromUTF8("first line\nsecond line é");
  MyKivoraItem *b = AddPhoto("/photos/two", "a.jpg", {people});
  MyKivoraItem *c = AddPhoto("/photos/two", "c & <d>.jpg");

  const wxString path = volume.File("_kivora_.ini");
  ASSERT_TRUE(WriteBytes(path, "old content\r\n"));
  ExportDatabase database;
  ASSERT_TRUE(database.Create(path));
  EXPECT_EQ(ReadBytes(path), "") << "made empty at once, never appended to";
  // Added as c, a, b although made as a, b, c: the expected bytes can only match when the records
  // follow the order of the Add calls.
  database.Add(kivora, c, c->m_name);
  database.Add(kivora, a, a->m_name);
  // The record takes the name given here, not the item's own: b is still a.jpg in the catalogue,
  // but its file on the volume is "a (2).jpg".
  database.Add(kivora, b, wxS("a (2).jpg"));
  ASSERT_TRUE(database.Close());
  EXPECT_FALSE(database.IsOpen());
  // The markers and values end in CR LF, while the line break inside a comment stays a bare LF.
  // The é is written as its two UTF-8 bytes, and & and < are not escaped. A photo without
  // categories gets no line between the markers, but an empty comment still gets an empty line.
  EXPECT_EQ(ReadBytes(path),
            "<file>\r\n<name>\r\nc & <d>.jpg\r\n</name>\r\n<categories>\r\n</categories>\r\n<comment>\r\n"
            "\r\n</comment>\r\n</file>\r\n"
            "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||Places/Paris\r\n||People/Ann\r\n"
            "</categories>\r\n<comment>\r\nfirst line\nsecond line \xC3\xA9\r\n</comment>\r\n</file>\r\n"
            "<file>\r\n<name>\r\na (2).jpg\r\n</name>\r\n<categories>\r\n||People/Ann\r\n</categories>\r\n"
            "<comment>\r\n\r\n</comment>\r\n</file>\r\n");

  // The catalogue's own reader gives the same categories and comments.
  ASSERT_TRUE(WriteBytes(volume.File("a.jpg"), "x"));
  ASSERT_TRUE(WriteBytes(volume.File("a (2).jpg"), "x"));
  ASSERT_TRUE(WriteBytes(volume.File("c & <d>.jpg"), "x"));
  // rename() does not make the folder it moves into, so this must exist first.
  ASSERT_EQ(mkdir(NativePath(volume.File("_kivora_")).c_str(), 0777), 0);
  // Moved only after the byte comparison, since nothing lies at `path` from here on.
  ASSERT_EQ(rename(NativePath(path).c_str(), NativePath(volume.File("_kivora_/_kivora_.ini")).c_str()), 0);
  // A catalogue apart from the fixture's own, so that what it finds below cannot be left over from
  // a, b or c.
  MyKivora reader;
  ASSERT_GE(reader.FindOrAddCategory(wxS("dirs||Locations"), false, nullptr), 0);
  // The result is a position in m_sortedCategories, negative on failure, so it is checked before
  // it is used as an index.
  const int index =
      reader.FindOrAddCategory(wxS("dir||Locations/") + FolderToCategoryPath(volume.Path()), false, nullptr);
  ASSERT_GE(index, 0);
  ASSERT_EQ(reader.ReadFolderDatabase(reader.m_sortedCategories[index]), 0);
  const auto categoriesOf = [&](const wxString &name) {
    std::string keys;
    const int at = reader.FindItem(volume.Path(), name);
    if (at < 0)
      return std::string("<none>");
    for (const MyCategory *category : reader.m_photos[at]->m_categories)
      if (!(category->m_flags & (CAT_FOLDER | CAT_SPECIAL)))
        keys += std::string(category->GetPath().utf8_str()) + ";";
    return keys;
  };
  EXPECT_EQ(categoriesOf("a.jpg"), "Places/Paris;People/Ann;");
  EXPECT_EQ(categoriesOf("a (2).jpg"), "People/Ann;");
  EXPECT_EQ(categoriesOf("c & <d>.jpg"), "");
  const int at = reader.FindItem(volume.Path(), "a.jpg");
  ASSERT_GE(at, 0);
  EXPECT_EQ(reader.m_photos[at]->m_comment, a->m_comment) << "a multi-line comment comes back whole";
  // Both are checked: reading must leave the new catalogue in order, and exporting must not have
  // disturbed the one it took the records from.
  EXPECT_TRUE(CatalogueIsConsistent(reader));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Covers a failure at each end: Create in a folder that does not exist, and Close when the
// finished text cannot be put in place. A Close without a successful Create counts as success.
TEST_F(VolumeExtrasTest, DatabaseCopyThatCannotBeMadeOrWrittenFails)
{
  TempDir volume;
  ExportDatabase database;
  EXPECT_FALSE(database.Create(volume.File("missing/_kivora_.ini")));
  EXPECT_FALSE(database.IsOpen());
  EXPECT_TRUE(database.Close()) << "nothing started, nothing to write";
  ASSERT_TRUE(database.Create(volume.File("_kivora_.ini")));
  database.Add(kivora, AddPhoto("/p", "a.jpg"), wxS("a.jpg"));
  // The file's place becomes a folder: the write cannot replace it.
  ASSERT_EQ(unlink(NativePath(volume.File("_kivora_.ini")).c_str()), 0);
  // Done between Create and Close, so that Create has already succeeded and only the final write
  // meets the folder.
  ASSERT_EQ(mkdir(NativePath(volume.File("_kivora_.ini")).c_str(), 0777), 0);
  EXPECT_FALSE(database.Close());
  // The records that could not be written are dropped, not kept for a later Close.
  EXPECT_EQ(database.LineCount(), 0u);
}

// A database copy never comes to more than the catalogue's reader takes: at
// one byte over the bound the close fails and leaves the empty file that
// Create made; at the bound it is written.  The comment is of four-byte
// characters, which the catalogue's text holds in as many bytes as the
// file.
TEST_F(VolumeExtrasTest, DatabaseCopyTheReaderWouldRefuseIsNotWritten)
{
  TempDir volume;
  MyKivoraItem *photo = AddPhoto("/p", "a.jpg");
  const size_t bound = static_cast<size_t>(kMaxDatabaseBytes);
  // The bytes of a record whose comment is empty, 95 here. The rest of the bound is left for the
  // comment, so its length alone decides on which side of the bound the file falls.
  const size_t frame = std::string("<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n</categories>\r\n"
                                   "<comment>\r\n\r\n</comment>\r\n</file>\r\n")
                           .size();
  // The refused case runs first, so the one that is written also starts from the empty file left
  // behind by a failure.
  for (const size_t over : {size_t{1}, size_t{0}}) {
    SCOPED_TRACE(over ? "one byte over the bound" : "at the bound");
    const size_t text = bound - frame + over;
    // U+1F600 takes four bytes in UTF-8 and "c" takes one, so the comment has exactly `text` bytes
    // whatever the remainder: 4n + 3 bytes become n wide characters and three "c".
    photo->m_comment = wxString(wxUniChar(0x1F600), text / 4) + wxString('c', text % 4);
    const wxString path = volume.File("_kivora_.ini");
    ExportDatabase database;
    ASSERT_TRUE(database.Create(path));
    database.Add(kivora, photo, photo->m_name);
    EXPECT_EQ(database.Close(), over == 0);
    struct stat st;
    // The size on disk tells a clean refusal from a partial write, which would be neither 0 nor
    // the bound.
    ASSERT_EQ(stat(NativePath(path).c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), over ? 0 : bound);
  }
  photo->m_comment.clear();
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST(Autorun, ThreeLinesWithCrLfAndNoByteOrderMark)
{
  // `start` must come back unchanged in the OPEN line, and `icon` alone decides whether there is
  // an ICON line. The comparison covers the whole file, so a byte order mark or a leftover of the
  // longer old text would show.
  const struct {
    const char *what;
    const char *start;
    bool icon;
    const char *expected;
  } cases[] = {
      {"the program copied", "kivora", true, "[autorun]\r\nICON=Kivora.ico\r\nOPEN=kivora\r\n"},
      {"the album only: no icon that was not copied", "index.html", false,
       "[autorun]\r\nOPEN=index.html\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir volume;
    const wxString path = volume.File("autorun.inf");
    ASSERT_TRUE(WriteBytes(path, "an old and much longer autorun file\r\n"));
    ASSERT_TRUE(WriteAutorunFile(path, c.start, c.icon));
    EXPECT_EQ(ReadBytes(path), c.expected) << "replaced, never appended to";
  }
  TempDir volume;
  // The missing parent folder is not made; the write reports failure instead.
  EXPECT_FALSE(WriteAutorunFile(volume.File("no/autorun.inf"), "index.html", false));
}

// A stand-in program folder: a small executable, its files, and files that
// the copy leaves out.
void MakeProgramFolder(const TempDir &program)
{
  // An ASSERT returns from the function it stands in, which is why this helper is void and fills a
  // folder that the caller made.
  ASSERT_TRUE(WriteBytes(program.File("kivora"), "#!/bin/sh\nexit 0\n"));
  // Set explicitly, so that the mode does not depend on the umask; the copy's mode is compared
  // with it later.
  ASSERT_EQ(chmod(NativePath(program.File("kivora")).c_str(), 0755), 0);
  ASSERT_TRUE(WriteBytes(program.File("Kivora.ico"), "ico"));
  ASSERT_TRUE(WriteBytes(program.File("kivoradef.ini"), "<categories>\r\n</categories>\r\n"));
  ASSERT_TRUE(WriteBytes(program.File("kivora.cfg"), "[Frame]\n"));
  ASSERT_TRUE(WriteBytes(program.File("readme.txt"), "r"));
  ASSERT_TRUE(WriteBytes(program.File("kivora.ini"), "not copied"));
  // No mkdir comes before this: WriteBytes makes the missing parent folders. From here on most
  // folders hold a file that is copied beside one that is not, so a copy that took whole folders
  // would show in the listing.
  ASSERT_TRUE(WriteBytes(program.File("docs/more.txt"), "m"));
  ASSERT_TRUE(WriteBytes(program.File("docs/image.png"), "not copied"));
  ASSERT_TRUE(WriteBytes(program.File("icons/Places.ico"), "i"));
  ASSERT_TRUE(WriteBytes(program.File("icons/flags/France.xpm"), "x"));
  ASSERT_TRUE(WriteBytes(program.File("icons/notes.bmp"), "not copied"));
  ASSERT_TRUE(WriteBytes(program.File("locales/de/kivora.mo"), "mo"));
  ASSERT_TRUE(WriteBytes(program.File("locales/de/kivora.po"), "not copied"));
  ASSERT_TRUE(WriteBytes(program.File("templates/Gallery/index.html"), "<html>"));
  ASSERT_TRUE(WriteBytes(program.File("templates/Gallery/.hidden"), "h"));
  ASSERT_TRUE(WriteBytes(program.File("CDs/LABEL#0001/_kivora_/_kivora_.ini"), "not copied"));
}

// Every file below `folder`, relative, sorted.
std::string Listing(const wxString &folder, const std::string &prefix = "")
{
  // Only files add a line, so an empty folder leaves no trace here. A file more.txt in docs
  // appears as "docs/more.txt", its prefix built up on the way down.
  std::string result;
  for (const std::string &name : FolderEntries(folder)) {
    const wxString path = folder + "/" + wxString::FromUTF8(name);
    struct stat st;
    // lstat does not follow links, so a link to a folder is listed as an entry and never entered.
    if (lstat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      result += Listing(path, prefix + name + "/");
    else
      result += prefix + name + "\n";
  }
  return result;
}

TEST(ProgramCopy, CopiesTheProgramWithTheFilesItNeeds)
{
  TempDir program, volume;
  MakeProgramFolder(program);
  // Every folder the copy writes into is asked about, before anything is
  // copied.
  std::set<std::string> asked;
  // An empty answer allows the folder. The listing is taken again at each question, so even one
  // file copied before the last question fails the test.
  const auto ask = [&](const wxString &folder) {
    EXPECT_EQ(Listing(volume.Path()), "") << "asked after the copy began";
    asked.insert(std::string(folder.utf8_str()));
    return wxString();
  };
  const ProgramCopyFailure failure = CopyProgramFiles(program.File("kivora"), program.Path(), volume.Path(), ask);
  ASSERT_FALSE(failure.failed) << failure.from.utf8_str() << " -> " << failure.to.utf8_str();
  std::set<std::string> written;
  // "" stands for the volume itself. /locales and /templates are absent because no file goes
  // directly into them, only into folders below.
  for (const char *folder : {"", "/docs", "/icons", "/icons/flags", "/locales/de", "/templates/Gallery"})
    written.insert(std::string(volume.Path().utf8_str()) + folder);
  EXPECT_EQ(asked, written);
  EXPECT_EQ(Listing(volume.Path()),
            "Kivora.ico\ndocs/more.txt\nicons/Places.ico\nicons/flags/France.xpm\nkivora\nkivora.cfg\n"
            "kivoradef.ini\nlocales/de/kivora.mo\nreadme.txt\ntemplates/Gallery/.hidden\n"
            "templates/Gallery/index.html\n");
  struct stat st;
  ASSERT_EQ(stat(NativePath(volume.File("kivora")).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the executable stays executable";
  EXPECT_EQ(ReadBytes(volume.File("kivora")), ReadBytes(program.File("kivora")));
}

TEST(ProgramCopy, EachMissingPieceFailsItsStep)
{
  // `tree` tells whether the failed step copies a folder with its contents or a single file, and
  // `from` is the path that the failure must name, on both sides of the copy.
  const struct {
    const char *what;
    const char *remove;
    bool tree;
    const char *from;
  } cases[] = {
      {"the executable", "kivora", false, "kivora"},
      {"the icon", "Kivora.ico", false, "Kivora.ico"},
      {"the default category file", "kivoradef.ini", false, "kivoradef.ini"},
      {"no icons folder", "icons", true, "icons"},
      {"no locales folder", "locales", true, "locales"},
      {"no templates folder", "templates", true, "templates"},
      {"no settings file", "kivora.cfg", false, "kivora.cfg"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program, volume;
    MakeProgramFolder(program);
    // rm -rf removes a file or a whole folder alike, so one table serves both kinds.
    ASSERT_EQ(system(("rm -rf '" + NativePath(program.File(c.remove)) + "'").c_str()), 0);
    // Allows every folder, so the missing piece is the only cause of failure; `protecting` must
    // then stay empty.
    const auto nothing = [](const wxString &) { return wxString(); };
    const ProgramCopyFailure failure = CopyProgramFiles(program.File("kivora"), program.Path(), volume.Path(), nothing);
    EXPECT_TRUE(failure.failed);
    EXPECT_TRUE(failure.protecting.empty());
    EXPECT_EQ(failure.tree, c.tree);
    EXPECT_EQ(failure.from, program.File(c.from));
    EXPECT_EQ(failure.to, volume.File(c.from));
  }
}

// A folder that the caller's rule forbids refuses the whole copy before
// anything is written, wherever it lies among the trees; a folder that no
// file is written into (one without matches) is never asked about.
TEST(ProgramCopy, AForbiddenFolderRefusesTheCopyBeforeAnythingIsCopied)
{
  const struct {
    const char *what;
    const char *folder; // below the volume
    bool refused;
  } cases[] = {
      {"the volume", "", true},
      {"a folder of the text files", "/docs", true},
      {"a folder inside icons", "/icons/flags", true},
      {"the templates' last folder", "/templates/Gallery", true},
      {"a folder the copy only passes through", "/templates", false},
      {"a folder without matches", "/CDs", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program, volume;
    MakeProgramFolder(program);
    // Compared as text with what the copy asks about, so it has no trailing slash, and for "" it
    // is the volume's own path.
    const wxString forbidden = volume.Path() + c.folder;
    const ProgramCopyFailure failure =
        CopyProgramFiles(program.File("kivora"), program.Path(), volume.Path(), [&](const wxString &folder) {
          // Any text that is not empty refuses. Only the exact folder is refused, not those below
          // it, which is why "/templates" does not stop the copy into /templates/Gallery.
          return folder == forbidden ? wxString("/photos") : wxString();
        });
    EXPECT_EQ(failure.failed, c.refused);
    if (c.refused) {
      // The rule's answer comes back unchanged, and `to` names the folder that was refused.
      EXPECT_EQ(failure.protecting, "/photos");
      EXPECT_EQ(failure.to, forbidden);
      EXPECT_EQ(Listing(volume.Path()), "") << "nothing copied";
    } else {
      EXPECT_TRUE(failure.protecting.empty());
      EXPECT_NE(Listing(volume.Path()), "");
    }
  }
}

TEST(Inventory, CountsEveryFileBelowTheVolume)
{
  TempDir volume;
  // Neither start value is 0, so the zeros expected for an empty volume must have been set by the
  // call.
  long files = -1;
  uint64_t bytes = 1;
  InventoryFolder(volume.Path(), files, bytes);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(bytes, 0u);
  ASSERT_TRUE(WriteBytes(volume.File("a"), "12345"));
  ASSERT_TRUE(WriteBytes(volume.File(".hidden"), "1"));
  ASSERT_TRUE(WriteBytes(volume.File("sub/deeper/b"), "1234"));
  ASSERT_EQ(mkdir(NativePath(volume.File("empty")).c_str(), 0777), 0);
  // Following this link would walk the whole file system and throw both totals far off.
  ASSERT_EQ(symlink("/", NativePath(volume.File("link")).c_str()), 0);
  // The four entries are a, .hidden, sub/deeper/b and the link; folders, empty or not, do not
  // count. The bytes are 5 + 1 + 4 = 10, with nothing for the link.
  InventoryFolder(volume.Path(), files, bytes);
  EXPECT_EQ(files, 4) << "a link counts as an entry, never followed";
  EXPECT_EQ(bytes, 10u);
  // `files` still holds 4 here, so a folder that does not exist must reset it, not leave it alone.
  InventoryFolder(volume.File("missing"), files, bytes);
  EXPECT_EQ(files, 0);
}

} // namespace
