// The export run against the disks a user has: a target disk that fills up
// at every stage of the run, targets that are the source folder under
// another spelling, and names that HTML and URLs give a meaning.  Whatever
// happens, the sources stay as they were, a run that did not finish says so
// with its reason, and a finished one holds every picture whole.  Headless;
// the full disk is a small tmpfs (skipped where mounting is not allowed).
#include "export/exportrun_fixture.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctype.h>

#include <map>
#include <set>

#include <wx/config.h>

#include "catalogue/kivora.h"
#include "catalogue/support_jpeg.h"
#include "catalogue/thumbnailpath.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "files/htmltext.h"
#include "files/textlines.h"
#include "imaging/jpegfile.h"

namespace {

using namespace kivora::test;

// Every file below `folder` with its bytes, by relative path.
std::map<std::string, std::string> TreeContents(const wxString &folder)
{
  std::map<std::string, std::string> contents;
  std::string listing = TreeListing(folder);
  for (size_t start = 0; start < listing.size();) {
    const size_t end = listing.find('\n', start);
    const std::string name = listing.substr(start, end - start);
    if (!name.empty() && name.back() != '/')
      contents[name] = ReadBytes(NativePath(folder) + "/" + name);
    start = end + 1;
  }
  return contents;
}

// The names below `folder` that a file replacement leaves while it writes.
std::vector<std::string> TemporaryFiles(const wxString &folder)
{
  std::vector<std::string> found;
  std::string listing = TreeListing(folder);
  for (size_t start = 0; start < listing.size();) {
    const size_t end = listing.find('\n', start);
    const std::string path = listing.substr(start, end - start);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (IsReplacementTemporaryName(name.c_str()))
      found.push_back(path);
    start = end + 1;
  }
  return found;
}

class ExportDiskTest : public ExportRunTest {
 protected:
  ExportDiskTest() { EXPECT_TRUE(MakeDirPath(m_target.Path() + "/disk")); }
  wxString DiskPoint() const { return m_target.Path() + "/disk"; }
};

// A disk of 1 MB, left with less and less room, for each kind of run: the
// run either finishes with every picture, thumbnail, record and cell whole,
// or fails with a message that says the disk is full; it never leaves a
// temporary file, and it never changes a source.
TEST_F(ExportDiskTest, AFullTargetDiskFailsWithItsReasonAndNeverTouchesTheSources)
{
  SmallDisk disk(NativePath(DiskPoint()), 1 << 20);
  if (!disk.Mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  std::vector<MyKivoraItem *> photos;
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
    photos.push_back(Picture(one, name, 96 << 10));
  // A first run makes the thumbnails in the sources' own folder; after it
  // nothing below the sources may change.
  {
    ExportJob job = Job();
    job.withDatabase = job.addHtml = true;
    RecordingHost host;
    ASSERT_EQ(Export(job, photos, host), ExportResult::Finished);
  }
  const auto sources = TreeContents(m_photos.Path());
  ASSERT_EQ(sources.size(), 10u); // five pictures and their thumbnails
  const std::string full = strerror(ENOSPC);

  const struct {
    const char *what;
    bool database, album, resample;
  } kinds[] = {
      {"pictures only", false, false, false},
      {"with database and album", true, true, false},
      {"resampled, with database and album", true, true, true},
  };
  for (const auto &kind : kinds) {
    bool finished = false, failed = false;
    for (const unsigned long long room :
         {0ull, 8ull << 10, 48ull << 10, 120ull << 10, 250ull << 10, 400ull << 10, 520ull << 10, 900ull << 10}) {
      SCOPED_TRACE(std::string(kind.what) + ", room " + std::to_string(room));
      ExportJob job = Job();
      job.target = DiskPoint() + "/out";
      ASSERT_TRUE(DeleteDirTree(job.target) || !wxDirExists(job.target));
      ASSERT_TRUE(disk.Fill(room));
      job.withDatabase = kind.database;
      job.addHtml = kind.album;
      job.resample = kind.resample;
      job.resampleSize = 16;
      RecordingHost host;
      const ExportResult result = Export(job, photos, host);
      EXPECT_TRUE(TemporaryFiles(job.target).empty()) << TemporaryFiles(job.target).front();
      EXPECT_TRUE(TreeContents(m_photos.Path()) == sources) << "a source changed";
      if (result == ExportResult::Finished) {
        finished = true;
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        const wxString images = kind.album ? job.target + "/images" : job.target;
        for (MyKivoraItem *photo : photos) {
          const std::string name(photo->m_name.utf8_str());
          const wxString copy = images + "/" + photo->m_name;
          unsigned width = 0, height = 0;
          if (kind.resample) {
            EXPECT_TRUE(ReadJpegDimensions(copy, width, height)) << name << " has no frame";
          } else {
            EXPECT_EQ(ReadBytes(copy), ReadBytes(one + "/" + photo->m_name)) << name;
          }
          if (kind.database || kind.album) {
            EXPECT_EQ(ReadBytes(images + "/_kivora_/" + photo->m_name),
                      ReadBytes(one + "/_kivora_/" + photo->m_name));
          }
          if (kind.database) {
            EXPECT_NE(ReadBytes(images + "/_kivora_/_kivora_.ini").find(name), std::string::npos);
          }
          if (kind.album) {
            EXPECT_NE(ReadBytes(job.target + "/index.html").find("images/_kivora_/" + name), std::string::npos);
          }
        }
        if (kind.album) {
          EXPECT_EQ(ReadBytes(job.target + "/index.html").find("<$"), std::string::npos);
        }
      } else {
        failed = true;
        EXPECT_EQ(result, ExportResult::Failed);
        ASSERT_FALSE(host.errors.empty()) << "a failure that was not shown";
        EXPECT_NE(host.errors.front().find(full), std::string::npos)
            << "the message does not say why: " << host.errors.front();
      }
    }
    EXPECT_TRUE(failed) << kind.what << ": the disk never filled";
    EXPECT_TRUE(finished) << kind.what << ": no run got through";
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// A volume that is a disk of its own, mounted where the run makes that
// volume: a picture that moves there cannot be renamed into it and is
// written there again.  On a disk too full for the volume's files or the
// picture, the run fails with the disk's reason; either way the volume it
// left keeps nothing of the picture, and nothing is half written.
TEST_F(ExportRunTest, APictureMovedOntoAnotherDiskIsWrittenAgainAndAFullOneFailsWithItsReason)
{
  MyKivoraItem *p1 = LowQualityPicture(one, "p1.jpg");
  MyKivoraItem *p2 = LowQualityPicture(one, "p2.jpg");
  const std::string full = strerror(ENOSPC);
  const struct {
    const char *what;
    bool album;
    std::string listing; // of a volume with one picture, "p?"
  } kinds[] = {
      {"pictures only", false, "p?.jpg\n"},
      {"with database and album", true,
       "images/_kivora_/_kivora_.ini\nimages/_kivora_/p?.jpg\nimages/p?.jpg\nindex.html\nstyle.css\n"},
  };
  const auto with = [](std::string listing, char number) {
    for (size_t at = listing.find('?'); at != std::string::npos; at = listing.find('?', at))
      listing[at] = number;
    return listing;
  };
  for (const auto &kind : kinds) {
    ExportJob job = GrowingJob();
    job.split = true;
    job.withDatabase = job.addHtml = kind.album;
    job.volumeMegabytes = TightVolume(job, p1, p2);
    const wxString disk1 = job.target + "/Disk001", disk2 = job.target + "/Disk002";
    ASSERT_TRUE(MakeDirPath(disk2));
    SmallDisk disk(NativePath(disk2), 4 << 20);
    if (!disk.Mounted())
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // Room on the disk: all of it (no filler), none, and enough for the
    // volume's own files but not for the picture.
    for (const long long room : {-1ll, 0ll, 16ll << 10}) {
      SCOPED_TRACE(std::string(kind.what) + ", room " + std::to_string(room));
      ASSERT_TRUE(DeleteDirTree(disk1));
      for (const std::string &name : FolderEntries(NativePath(disk2)))
        ASSERT_EQ(system(("rm -rf '" + NativePath(disk2) + "/" + name + "'").c_str()), 0);
      if (room >= 0) {
        ASSERT_TRUE(disk.Fill(static_cast<unsigned long long>(room)));
      }
      RecordingHost host;
      const ExportResult result = Export(job, {p1, p2}, host);
      EXPECT_TRUE(TemporaryFiles(job.target).empty()) << TemporaryFiles(job.target).front();
      EXPECT_EQ(TreeListing(disk1), with(kind.listing, '1')) << "nothing of the moved picture stays";
      if (kind.album) {
        EXPECT_EQ(ReadBytes(disk1 + "/index.html").find("p2.jpg"), std::string::npos);
        EXPECT_EQ(ReadBytes(disk1 + "/images/_kivora_/_kivora_.ini").find("p2.jpg"), std::string::npos);
      }
      const wxString images1 = kind.album ? disk1 + "/images" : disk1;
      const wxString images2 = kind.album ? disk2 + "/images" : disk2;
      if (room < 0) {
        EXPECT_EQ(result, ExportResult::Finished);
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        EXPECT_EQ(TreeListing(disk2), with(kind.listing, '2'));
        EXPECT_TRUE(ReadBinary(images2 + "/p2.jpg") == ReadBinary(images1 + "/p1.jpg"))
            << "the two pictures are alike, and so are their copies";
      } else {
        EXPECT_EQ(result, ExportResult::Failed);
        ASSERT_FALSE(host.errors.empty()) << "a failure that was not shown";
        EXPECT_NE(host.errors.front().find(full), std::string::npos)
            << "the message does not say why: " << host.errors.front();
        EXPECT_EQ(TreeListing(disk2).find("p2.jpg"), std::string::npos) << TreeListing(disk2);
      }
    }
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// One folder under two paths that no link joins: a disk mounted twice, or a
// file system that ignores letter case ("Photos" typed as "photos" on an
// exFAT or FAT data disk).  The folders the export must not write into are
// told by what the system reaches, so a target that reaches a photo folder,
// a catalogued location or the program folder that way is refused before
// anything is touched, as under its own path; a target beside them on the
// same mount is taken.  The second paths are bind mounts (skipped where
// mounting is not allowed).
TEST_F(ExportRunTest, AFolderUnderASecondPathIsToldByWhatTheSystemReaches)
{
  MyKivoraItem *photo = Picture(one, "a.jpg");
  Picture(two, "other.jpg");
  // The photo folder's own database, which a copy written over it would
  // replace with the records of the exported pictures alone.
  ASSERT_TRUE(WriteBytes(one + "/_kivora_/_kivora_.ini", "<file>\r\n<name>\r\nb.jpg\r\n</name>\r\n</file>\r\n"));
  const struct {
    const char *what;
    wxString mounted; // the folder mounted again at m_target/alias
    wxString target;  // the export target, below m_target
    bool split;
    bool refused;
  } cases[] = {
      {"the folder of an exported photo", one, "/alias", false, true},
      {"a folder inside it, through the folder above", m_photos.Path(), "/alias/one/export", false, true},
      {"another catalogued location", two, "/alias", false, true},
      {"inside the program folder", CatalogueProgramDir(), "/alias/exports", false, true},
      {"a volume folder", one, "/volumes", true, true},
      {"beside the photo folders", m_photos.Path(), "/alias/elsewhere", false, false},
  };
  kivora.UpdateThumbnail(photo, false); // what the run taken makes
  ASSERT_TRUE(wxFileExists(ThumbnailPath(*photo)));
  const std::string before = TreeListing(m_photos.Path()) + ReadBytes(one + "/_kivora_/_kivora_.ini");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const wxString point = c.split ? m_target.Path() + "/volumes/Disk001" : m_target.Path() + "/alias";
    ASSERT_TRUE(MakeDirPath(point));
    {
      BindMount mount(NativePath(c.mounted), NativePath(point));
      if (!mount.Mounted())
        GTEST_SKIP() << "cannot bind-mount here (needs root)";
      ExportJob job = Job();
      job.target = m_target.Path() + c.target;
      job.withDatabase = true;
      job.split = c.split;
      job.volumeMegabytes = 700;
      RecordingHost host;
      const ExportResult result = Export(job, {photo}, host);
      if (c.refused) {
        EXPECT_EQ(result, ExportResult::Failed);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].rfind("Can't export into ", 0), 0u) << host.errors[0];
        EXPECT_TRUE(host.seen.empty());
      } else {
        EXPECT_EQ(result, ExportResult::Finished) << (host.errors.empty() ? "" : host.errors[0]);
        EXPECT_EQ(ReadBytes(job.target + "/a.jpg"), ReadBytes(one + "/a.jpg"));
        EXPECT_TRUE(DeleteDirTree(job.target));
      }
    }
    ASSERT_EQ(system(("rm -rf '" + NativePath(m_target.Path()) + "'/*").c_str()), 0);
  }
  EXPECT_EQ(TreeListing(m_photos.Path()) + ReadBytes(one + "/_kivora_/_kivora_.ini"), before);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// A target that goes away while the run yields (a medium pulled out, a
// folder removed or moved by another program) ends the run with a failure
// at the next picture or volume; the folder is never made again under its
// old path, where it would land on the disk below the mount point, and the
// run never reports that it finished.
TEST_F(ExportRunTest, ATargetThatGoesAwayMidRunIsAFailureAndNeverMadeAgain)
{
  // Pictures of about 1.2 MB, two to a volume of 4 MB: the third opens
  // Disk002.
  MyKivoraItem *a = Picture(one, "a.jpg", 1200 * 1024);
  MyKivoraItem *b = Picture(one, "b.jpg", 1200 * 1024);
  MyKivoraItem *c = Picture(two, "c.jpg", 1200 * 1024);
  const std::string before = ReadBytes(PhotoFilePath(*a)) + ReadBytes(PhotoFilePath(*b)) + ReadBytes(PhotoFilePath(*c));
  const struct {
    const char *what;
    bool split, album, moved;
    const char *message; // how the first error starts
  } cases[] = {
      {"volumes, the target removed", true, false, false, "Can't create folder "},
      // The volume done cannot be closed: its database is the first loss.
      {"volumes with album and database, the target removed", true, true, false,
       "Can't close database _kivora_.ini"},
      {"volumes, the target moved away", true, false, true, "Can't create folder "},
      {"one folder with album and database, the target removed", false, true, false, "Can't copy file from "},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    ExportJob job = Job();
    job.split = k.split;
    job.volumeMegabytes = 4;
    job.addHtml = job.withDatabase = k.album;
    const std::string target = NativePath(job.target);
    RecordingHost host;
    host.between = [&](int done) {
      if (done == 2) {
        const std::string command = k.moved ? "mv '" + target + "' '" + target + ".moved'" : "rm -rf '" + target + "'";
        EXPECT_EQ(system(command.c_str()), 0);
      }
      return true;
    };
    EXPECT_EQ(Export(job, {a, b, c}, host), ExportResult::Failed);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors[0].rfind(k.message, 0), 0u) << host.errors[0];
    EXPECT_NE(host.errors[0].find(strerror(ENOENT)), std::string::npos) << "the reason: " << host.errors[0];
    EXPECT_EQ(host.seen.size(), 2u);
    struct stat st;
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "made again:\n" << TreeListing(job.target);
    if (k.moved) {
      EXPECT_EQ(TreeListing(job.target + ".moved"), "Disk001/a.jpg\nDisk001/b.jpg\n");
    }
    ASSERT_EQ(system(("rm -rf '" + target + "' '" + target + ".moved'").c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(PhotoFilePath(*a)) + ReadBytes(PhotoFilePath(*b)) + ReadBytes(PhotoFilePath(*c)), before);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// The values of every src and href attribute of `page`, in order.
std::vector<std::string> Links(const std::string &page)
{
  std::vector<std::string> links;
  for (const char *attribute : {" src=\"", " href=\""}) {
    for (size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      const size_t start = at + strlen(attribute);
      links.push_back(page.substr(start, page.find('"', start) - start));
    }
  }
  return links;
}

// `link` with its %XX escapes decoded; a '%' not followed by two hex digits
// stays.
std::string PercentDecoded(const std::string &link)
{
  std::string result;
  for (size_t i = 0; i < link.size(); ++i) {
    if (link[i] == '%' && i + 2 < link.size() && isxdigit(static_cast<unsigned char>(link[i + 1])) &&
        isxdigit(static_cast<unsigned char>(link[i + 2]))) {
      result += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      result += link[i];
    }
  }
  return result;
}

// Names that HTML, URLs, paths and letter case give a meaning: the album
// shows each as text (escaped), links each to its own exported picture and
// thumbnail (percent-encoded, inside the volume), and two names that differ
// only in case get two files, as a FAT or ISO 9660 medium could not hold
// them under one; a name that is not UTF-8 links to its file too.  A target
// that already holds a name in other case, or a name that is not UTF-8, does
// not disturb the run.
TEST_F(ExportRunTest, MarkupPathAndCaseInNamesGiveSafeTextAndLinksToTheExportedFiles)
{
  EXPECT_TRUE(WriteBytes(CatalogueProgramDir() + "/templates/Links/index.html",
                         "<html>\n<$thumbnails columns=\"3\">\n<$cell>\n"
                         "<a href=\"images/<$name>\"><img src=\"images/_kivora_/<$name>\" alt=\"<$name>\"></a>"
                         "<p title='<$name>'><$botright></p>\n<$/cell>\n<$/thumbnails>\n</html>\n"));
  // A template file whose name is no UTF-8, as an archive from another
  // system may give one.
  EXPECT_TRUE(WriteBytes(NativePath(CatalogueProgramDir() + "/templates/Links") + "/th\xe9me.css", "p{}"));
  const char *const names[] = {"q\"uote's.jpg", "a&b;.jpg", "<i>x<b>.jpg", "%41 #x?.jpg", "..jpg", "A.jpg"};
  std::vector<MyKivoraItem *> photos;
  for (const char *name : names)
    photos.push_back(Picture(one, wxString::FromUTF8(name), 100 * (photos.size() + 1)));
  photos.push_back(Picture(two, "a.jpg", 4000)); // A.jpg of the other folder, in other case
  // A name that is no UTF-8 (a file from an older system), which the
  // catalogue holds as the toolkit's file-name conversion gives it: its link
  // holds the bytes the file system holds.
  photos.push_back(Picture(two, wxString("caf\xe9 1.jpg", *wxConvFileName), 5000));
  ExportJob job = Job();
  job.addHtml = true;
  job.templateName = "Links";
  ASSERT_TRUE(WriteBytes(job.target + "/images/B.JPG", "already there"));
  ASSERT_TRUE(WriteBytes(NativePath(job.target) + "/\xff\xfe.bin", "not UTF-8"));
  RecordingHost host;
  ASSERT_EQ(Export(job, photos, host), ExportResult::Finished) << (host.errors.empty() ? "" : host.errors[0]);
  EXPECT_NE(TreeListing(job.target).find("me.css\n"), std::string::npos) << "the template's file is copied";
  EXPECT_EQ(ReadBytes(job.target + "/images/B.JPG"), "already there");

  const std::string page = ReadBytes(job.target + "/index.html");
  // No name comes through as markup: the only tags are the template's.
  for (const char *tag : {"<i>", "<b>", "\"uote", "'s.jpg"})
    EXPECT_EQ(page.find(tag), std::string::npos) << tag << " in\n" << page;
  const std::vector<std::string> links = Links(page);
  ASSERT_EQ(links.size(), 2 * photos.size()) << page;
  std::set<std::string> pictures;
  for (const std::string &link : links) {
    SCOPED_TRACE(link);
    // Only unreserved characters, '/' and escapes: nothing a browser reads
    // as a query, a fragment or the end of the attribute.
    EXPECT_EQ(link.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%"),
              std::string::npos);
    const std::string path = PercentDecoded(link);
    EXPECT_NE(path[0], '/');
    EXPECT_EQ(("/" + path + "/").find("/../"), std::string::npos) << "leads out of the volume";
    const std::string file = NativePath(job.target) + "/" + path;
    EXPECT_NE(ReadBytes(file), "<missing>") << "links to no exported file";
    if (path.rfind("images/_kivora_/", 0) != 0)
      pictures.insert(ReadBytes(file));
  }
  // Each picture link leads to its own picture: all seven copies differ
  // (their padding does), and each is one of the sources.
  EXPECT_EQ(pictures.size(), photos.size());
  for (MyKivoraItem *photo : photos)
    EXPECT_EQ(pictures.count(ReadBytes(PhotoFilePath(*photo))), 1u) << photo->m_name;
  EXPECT_EQ(ReadBytes(job.target + "/images/A.jpg"), ReadBytes(one + "/A.jpg"));
  EXPECT_EQ(ReadBytes(job.target + "/images/a (2).jpg"), ReadBytes(two + "/a.jpg"))
      << "a name that differs only in case got a name of its own";
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Names and categories with characters no page may hold (controls from a
// camera's EXIF text or a file name, a NUL, an encoded surrogate that a
// lenient reader let in): the page is UTF-8 through and through, holds none
// of them, and still shows every picture with its caption.
TEST_F(ExportRunTest, ControlCharactersInNamesAndCaptionsLeaveAPageOfValidText)
{
  wxString model = wxS("Cam");
  for (wxUint32 c : {0x01u, 0x1Bu, 0x7Fu, 0x85u, 0xD800u, 0xFFFEu})
    model += wxUniChar(c);
  model += wxS("<b onclick=\"x\">");
  MyCategory *camera = Add("usr||Camera/Make/" + model);
  wxString name = wxS("a");
  name += wxUniChar(0x1B);
  name += wxS("\n\x7f.jpg");
  MyKivoraItem *photo = Picture(one, name, 0, {camera});
  MyKivoraItem *plain = Picture(two, "b.jpg", 0, {camera});
  ASSERT_TRUE(wxConfigBase::Get()->Write("/ThumbView/UpLeft", "%Camera/%"));
  ExportJob job = Job();
  job.addHtml = true;
  RecordingHost host;
  EXPECT_EQ(Export(job, {photo, plain}, host), ExportResult::Finished) << (host.errors.empty() ? "" : host.errors[0]);
  wxConfigBase::Get()->DeleteEntry("/ThumbView/UpLeft");
  const std::string page = ReadBytes(job.target + "/index.html");
  ASSERT_TRUE(IsUtf8Text(page.data(), page.size())) << page;
  for (wxUniChar c : wxString::FromUTF8(page.data(), page.size())) {
    const wxUint32 v = c.GetValue();
    EXPECT_FALSE((v < 0x20 && v != '\t' && v != '\n' && v != '\r') || (v >= 0x7F && v <= 0x9F) ||
                 (v >= 0xD800 && v <= 0xDFFF) || (v & 0xFFFE) == 0xFFFE)
        << "U+" << std::hex << v << " in\n" << page;
  }
  EXPECT_EQ(page.find("<b "), std::string::npos) << page;
  // Both captions, the hostile model shown with replacement characters.
  size_t captions = 0;
  for (size_t at = page.find("Cam\xEF\xBF\xBD"); at != std::string::npos; at = page.find("Cam\xEF\xBF\xBD", at + 1))
    ++captions;
  EXPECT_EQ(captions, 2u) << page;
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

}  // namespace
