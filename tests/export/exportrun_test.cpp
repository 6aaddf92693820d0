// The export run without its dialog: the tree it writes for each combination
// of the options (a listing per case, with and without volumes), the album
// page and database copy it writes, resampling that never enlarges, and its
// refusals and failure ends with the files they leave.  Headless.
#include "export/exportrun_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>

#include "catalogue/kivora.h"
#include "catalogue/support_jpeg.h"
#include "catalogue/thumbnailpath.h"
#include "export/exportoptions.h"
#include "files/atomicfile.h"

namespace {

using namespace kivora::test;

const char kPictures[] = "a (2).jpg\na.jpg\nb.jpg\n";

TEST_F(ExportRunTest, EachCombinationOfOptionsGivesItsTree)
{
  const std::string program = "Kivora.ico\nicons/Places.ico\nkivora\nkivora.cfg\nkivoradef.ini\n"
                              "locales/de/kivora.mo\ntemplates/Simple/index.html\ntemplates/Simple/style.css\n";
  const std::string thumbs = "_kivora_/a (2).jpg\n_kivora_/a.jpg\n_kivora_/b.jpg\n";
  const std::string images = "images/a (2).jpg\nimages/a.jpg\nimages/b.jpg\n";
  const std::string imageThumbs = "images/_kivora_/a (2).jpg\nimages/_kivora_/a.jpg\nimages/_kivora_/b.jpg\n";
  const struct {
    const char *what;
    bool db, html, program, autorun;
    std::string expected;
  } cases[] = {
      {"pictures only", false, false, false, false, kPictures},
      {"the autorun box alone does nothing", false, false, false, true, kPictures},
      {"with the database", true, false, false, false,
       "_kivora_/_kivora_.ini\n_kivora_/a (2).jpg\n_kivora_/a.jpg\n_kivora_/b.jpg\n" + std::string(kPictures)},
      {"with the album", false, true, false, false,
       imageThumbs + images + "index.html\nstyle.css\n"},
      {"album and autorun", false, true, false, true,
       "autorun.inf\n" + imageThumbs + images + "index.html\nstyle.css\n"},
      {"album and database", true, true, false, false,
       "images/_kivora_/_kivora_.ini\n" + imageThumbs + images + "index.html\nstyle.css\n"},
      {"program copy with its database", true, false, true, false,
       "Kivora.ico\nicons/Places.ico\n" + std::string("images/_kivora_/_kivora_.ini\n") + imageThumbs + images +
           "kivora\nkivora.cfg\nkivoradef.ini\nlocales/de/kivora.mo\ntemplates/Simple/index.html\n"
           "templates/Simple/style.css\n"},
      {"everything", true, true, true, true,
       "Kivora.ico\nautorun.inf\nicons/Places.ico\nimages/_kivora_/_kivora_.ini\n" + imageThumbs + images +
           "index.html\nkivora\nkivora.cfg\nkivoradef.ini\nlocales/de/kivora.mo\nstyle.css\n"
           "templates/Simple/index.html\ntemplates/Simple/style.css\n"},
  };
  (void)program;
  (void)thumbs;
  MyKivoraItem *a1 = Picture(one, "a.jpg");
  MyKivoraItem *b = Picture(one, "b.jpg");
  MyKivoraItem *a2 = Picture(two, "a.jpg");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExportJob job = Job();
    job.withDatabase = c.db;
    job.addHtml = c.html;
    job.addProgram = c.program;
    job.addAutorun = c.autorun;
    RecordingHost host;
    EXPECT_EQ(Export(job, {a1, a2, b}, host), ExportResult::Finished);
    EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(TreeListing(job.target), c.expected);
    ASSERT_EQ(host.seen.size(), 3u);
    EXPECT_EQ(host.seen.back().done, 3);
    EXPECT_EQ(host.seen.back().volume, 1);
    EXPECT_EQ(host.seen.back().picturesInVolume, 3);
    ASSERT_EQ(system(("rm -rf '" + NativePath(job.target) + "'").c_str()), 0);
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(ExportRunTest, EachCombinationSplitIntoVolumesGivesItsTree)
{
  // Pictures of about 1.2 MB, two to a volume of 4 MB.
  MyKivoraItem *a = Picture(one, "a.jpg", 1200 * 1024);
  MyKivoraItem *b = Picture(one, "b.jpg", 1200 * 1024);
  MyKivoraItem *c = Picture(two, "a.jpg", 1200 * 1024);
  const std::string program = "kivora\nkivora.cfg\nkivoradef.ini\nlocales/de/kivora.mo\n";
  const std::string templates = "templates/Simple/index.html\ntemplates/Simple/style.css\n";
  const struct {
    const char *what;
    bool db, html, program, autorun;
    std::string first, second;
  } cases[] = {
      {"pictures only", false, false, false, false, "a.jpg\nb.jpg\n", "a.jpg\n"},
      {"with the database", true, false, false, false,
       "_kivora_/_kivora_.ini\n_kivora_/a.jpg\n_kivora_/b.jpg\na.jpg\nb.jpg\n",
       "_kivora_/_kivora_.ini\n_kivora_/a.jpg\na.jpg\n"},
      {"album and autorun", false, true, false, true,
       "autorun.inf\nimages/_kivora_/a.jpg\nimages/_kivora_/b.jpg\nimages/a.jpg\nimages/b.jpg\nindex.html\n"
       "style.css\n",
       "autorun.inf\nimages/_kivora_/a.jpg\nimages/a.jpg\nindex.html\nstyle.css\n"},
      {"everything", true, true, true, true,
       "Kivora.ico\nautorun.inf\nicons/Places.ico\nimages/_kivora_/_kivora_.ini\nimages/_kivora_/a.jpg\n"
       "images/_kivora_/b.jpg\nimages/a.jpg\nimages/b.jpg\nindex.html\n" + program + "style.css\n" + templates,
       "Kivora.ico\nautorun.inf\nicons/Places.ico\nimages/_kivora_/_kivora_.ini\nimages/_kivora_/a.jpg\n"
       "images/a.jpg\nindex.html\n" + program + "style.css\n" + templates},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    ExportJob job = Job();
    job.split = true;
    job.volumeMegabytes = 4;
    job.withDatabase = k.db;
    job.addHtml = k.html;
    job.addProgram = k.program;
    job.addAutorun = k.autorun;
    RecordingHost host;
    EXPECT_EQ(Export(job, {a, b, c}, host), ExportResult::Finished);
    EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(FolderEntries(job.target), (std::set<std::string>{"Disk001", "Disk002"}));
    EXPECT_EQ(TreeListing(job.target + "/Disk001"), k.first);
    EXPECT_EQ(TreeListing(job.target + "/Disk002"), k.second) << "a name is unique within its volume only";
    ASSERT_EQ(system(("rm -rf '" + NativePath(job.target) + "'").c_str()), 0);
  }
}

TEST_F(ExportRunTest, AlbumAndDatabaseHoldTheVolumesPicturesUnderTheirNamesThere)
{
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *a1 = Picture(one, "a.jpg", 0, {paris});
  MyKivoraItem *a2 = Picture(two, "a.jpg");
  MyKivoraItem *b = Picture(one, "b & <c>.jpg");
  b->m_comment = "two\nlines";
  // The corner caption as the grid shows it, escaped on the page.
  Config().Write("ThumbView/UpLeft", "<caption & more>");
  ExportJob job = Job();
  job.withDatabase = job.addHtml = job.addAutorun = true;
  RecordingHost host;
  ASSERT_EQ(Export(job, {a1, a2, b}, host), ExportResult::Finished);
  EXPECT_EQ(ReadBytes(job.target + "/index.html"),
            "<html>\r\n<body>\r\n<img src=\"images/_kivora_/a.jpg\">&lt;caption &amp; more&gt;\n\r\n"
            "<img src=\"images/_kivora_/a%20%282%29.jpg\">&lt;caption &amp; more&gt;\n\r\n<br>\n\r\n"
            "<img src=\"images/_kivora_/b%20%26%20%3Cc%3E.jpg\">&lt;caption &amp; more&gt;\n\r\n</body>\r\n"
            "</html>\r\n");
  EXPECT_EQ(ReadBytes(job.target + "/images/_kivora_/_kivora_.ini"),
            "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||Places/Paris\r\n</categories>\r\n<comment>\r\n"
            "\r\n</comment>\r\n</file>\r\n"
            "<file>\r\n<name>\r\na (2).jpg\r\n</name>\r\n<categories>\r\n</categories>\r\n<comment>\r\n"
            "\r\n</comment>\r\n</file>\r\n"
            "<file>\r\n<name>\r\nb & <c>.jpg\r\n</name>\r\n<categories>\r\n</categories>\r\n<comment>\r\n"
            "two\nlines\r\n</comment>\r\n</file>\r\n");
  EXPECT_EQ(ReadBytes(job.target + "/autorun.inf"), "[autorun]\r\nOPEN=index.html\r\n");
  EXPECT_EQ(ReadBytes(job.target + "/images/a (2).jpg"), ReadBytes(two + "/a.jpg"));
  EXPECT_EQ(ReadBytes(job.target + "/images/_kivora_/a (2).jpg"), ReadBytes(ThumbnailPath(*a2)))
      << "the thumbnail made for the export is the catalogue's own";
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(ExportRunTest, VolumesTakeWhatFitsAndEachGetsItsOwnPageAndDatabase)
{
  // Pictures of about 1.2 MB: an estimate of 1.2 MB, its thumbnail and a
  // megabyte for its record; two of them fit into 4 MB, the third not.
  std::vector<MyKivoraItem *> photos;
  for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"})
    photos.push_back(Picture(one, name, 1200 * 1024));
  ExportJob job = Job();
  job.split = true;
  job.volumeMegabytes = 4;
  job.withDatabase = job.addHtml = true;
  RecordingHost host;
  ASSERT_EQ(Export(job, photos, host), ExportResult::Finished);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(FolderEntries(job.target), (std::set<std::string>{"Disk001", "Disk002", "Disk003"}));
  EXPECT_EQ(TreeListing(job.target + "/Disk002"),
            "images/_kivora_/_kivora_.ini\nimages/_kivora_/p3.jpg\nimages/_kivora_/p4.jpg\nimages/p3.jpg\n"
            "images/p4.jpg\nindex.html\nstyle.css\n");
  const std::string page = ReadBytes(job.target + "/Disk003/index.html");
  EXPECT_NE(page.find("p5.jpg"), std::string::npos);
  EXPECT_EQ(page.find("p4.jpg"), std::string::npos) << "a page holds only its own volume's pictures";
  EXPECT_EQ(page.find("<$"), std::string::npos) << "every page was written";
  const std::string database = ReadBytes(job.target + "/Disk001/images/_kivora_/_kivora_.ini");
  EXPECT_NE(database.find("p2.jpg"), std::string::npos);
  EXPECT_EQ(database.find("p3.jpg"), std::string::npos);
  ASSERT_EQ(host.seen.size(), 5u);
  EXPECT_EQ(host.seen[2].volume, 2);
  EXPECT_EQ(host.seen[2].picturesInVolume, 1);
  EXPECT_EQ(host.seen[4].volume, 3);
}

TEST_F(ExportRunTest, AVolumeTooSmallForOnePictureAndTheExtrasIsAClearFailure)
{
  MakeProgram(3500 * 1024);
  MyKivoraItem *photo = Picture(one, "a.jpg", 600 * 1024);
  ExportJob job = Job();
  job.split = true;
  job.volumeMegabytes = 4;
  job.addProgram = job.withDatabase = true;
  RecordingHost host;
  EXPECT_EQ(Export(job, {photo}, host), ExportResult::Failed);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].rfind("The volume size 4 MB is too small for a.jpg", 0), 0u) << host.errors[0];
  EXPECT_FALSE(wxFileExists(job.target + "/Disk001/images/a.jpg"));
}

TEST_F(ExportRunTest, APictureThatComesOutLargerThanItsOriginalStillFitsItsVolume)
{
  // A picture saved at a low quality grows when it is encoded again at 95:
  // these by about 1.5 MB each, more than the megabyte a picture's estimate
  // keeps in reserve.
  JpegFixture fixture;
  fixture.width = 3600;
  fixture.height = 2700;
  fixture.quality = 50;
  MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(one));
  std::vector<MyKivoraItem *> photos;
  for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
    ASSERT_TRUE(WriteJpeg(one + "/" + name, fixture));
    photos.push_back(AddPhoto(one, name, {location}));
  }
  ExportJob job = Job();
  job.resample = job.strip = true;
  job.resampleSize = 3600;
  RecordingHost measure;
  ASSERT_EQ(Export(job, {photos[0]}, measure), ExportResult::Finished);
  const double original = static_cast<double>(ReadBinary(one + "/p1.jpg").size()) / kBytesPerMB;
  const double resampled = static_cast<double>(ReadBinary(job.target + "/p1.jpg").size()) / kBytesPerMB;
  ASSERT_GT(resampled, original + 1.2);
  ASSERT_EQ(system(("rm -rf '" + NativePath(job.target) + "'").c_str()), 0);

  // A volume into which the second picture's estimate fits beside the first
  // picture as it came out, but not the second as it comes out.
  job.split = true;
  job.volumeMegabytes = resampled + original + 1.0 + 0.05;
  RecordingHost host;
  ASSERT_EQ(Export(job, photos, host), ExportResult::Finished);
  EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
  EXPECT_EQ(FolderEntries(job.target), (std::set<std::string>{"Disk001", "Disk002", "Disk003"}));
  for (const char *disk : {"Disk001", "Disk002", "Disk003"}) {
    SCOPED_TRACE(disk);
    EXPECT_EQ(FolderEntries(job.target + "/" + disk).size(), 1u);
    long files = 0;
    uint64_t bytes = 0;
    InventoryFolder(job.target + "/" + disk, files, bytes);
    EXPECT_LE(static_cast<double>(bytes) / kBytesPerMB, job.volumeMegabytes);
  }
  EXPECT_EQ(ReadBinary(job.target + "/Disk002/p2.jpg").size(), ReadBinary(job.target + "/Disk001/p1.jpg").size());
  ASSERT_EQ(host.seen.size(), 3u);
  EXPECT_EQ(host.seen[1].volume, 2);
  EXPECT_EQ(host.seen[1].picturesInVolume, 1);
  EXPECT_NEAR(host.seen[1].megabytesUsed, resampled, 1e-6);
  EXPECT_NEAR(host.seen[2].megabytesTotal, 3 * resampled, 1e-6) << "the moved picture is counted once";
}

// How often `what` stands in `text`.
size_t Occurrences(const std::string &text, const std::string &what)
{
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// The picture that moves had the name "a (2).jpg" in the first volume; in
// the next it is the only "a.jpg", and its thumbnail, record and cell go
// with it under that name, nothing of it staying behind.
TEST_F(ExportRunTest, AMovedPictureTakesItsThumbnailRecordAndCellAndTheNameFreeInTheNextVolume)
{
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *a1 = LowQualityPicture(one, "a.jpg");
  MyKivoraItem *a2 = LowQualityPicture(two, "a.jpg", {paris});
  ExportJob job = GrowingJob();
  job.withDatabase = job.addHtml = true;
  job.split = true;
  job.volumeMegabytes = TightVolume(job, a1, a2);
  RecordingHost host;
  ASSERT_EQ(Export(job, {a1, a2}, host), ExportResult::Finished);
  EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
  EXPECT_EQ(FolderEntries(job.target), (std::set<std::string>{"Disk001", "Disk002"}));
  const std::string listing =
      "images/_kivora_/_kivora_.ini\nimages/_kivora_/a.jpg\nimages/a.jpg\nindex.html\nstyle.css\n";
  const wxString disk1 = job.target + "/Disk001", disk2 = job.target + "/Disk002";
  EXPECT_EQ(TreeListing(disk1), listing);
  EXPECT_EQ(TreeListing(disk2), listing);
  EXPECT_EQ(ReadBytes(disk2 + "/images/_kivora_/a.jpg"), ReadBytes(ThumbnailPath(*a2)));
  const std::string database1 = ReadBytes(disk1 + "/images/_kivora_/_kivora_.ini");
  const std::string database2 = ReadBytes(disk2 + "/images/_kivora_/_kivora_.ini");
  EXPECT_EQ(Occurrences(database1, "<file>"), 1u);
  EXPECT_EQ(database1.find("Paris"), std::string::npos);
  EXPECT_EQ(Occurrences(database2, "<file>"), 1u);
  EXPECT_NE(database2.find("<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||Places/Paris\r\n"), std::string::npos)
      << database2;
  for (const wxString &disk : {disk1, disk2}) {
    const std::string page = ReadBytes(disk + "/index.html");
    EXPECT_EQ(Occurrences(page, "<img src=\"images/_kivora_/a.jpg\">"), 1u) << page;
    EXPECT_EQ(page.find("%282%29"), std::string::npos) << page;
    EXPECT_EQ(page.find("<$"), std::string::npos) << "every page was written";
  }

  // The second volume's counts hold the picture once, the first's not at
  // all: its files and megabytes are what the volume opened with and the
  // picture with its thumbnail, as the first volume's are.
  ASSERT_EQ(host.seen.size(), 2u);
  const ExportProgress &first = host.seen[0], &second = host.seen[1];
  EXPECT_EQ(second.volume, 2);
  EXPECT_EQ(second.picturesInVolume, 1);
  EXPECT_EQ(second.filesInVolume, first.filesInVolume);
  EXPECT_EQ(second.filesTotal, 2 * first.filesInVolume);
  const auto pictureMegabytes = [](const wxString &disk) {
    return static_cast<double>(ReadBinary(disk + "/images/a.jpg").size() +
                               ReadBinary(disk + "/images/_kivora_/a.jpg").size()) /
           kBytesPerMB;
  };
  const double opened = first.megabytesUsed - pictureMegabytes(disk1);
  EXPECT_NEAR(second.megabytesUsed, opened + pictureMegabytes(disk2), 1e-9);
  EXPECT_NEAR(second.megabytesTotal, first.megabytesUsed + second.megabytesUsed, 1e-9);
  EXPECT_LE(second.megabytesUsed + 1.0, job.volumeMegabytes);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// A volume of an earlier export into the same target can hold a file of
// the moved picture's name: it is replaced, as a picture written there
// directly replaces it.
TEST_F(ExportRunTest, AMovedPictureReplacesAFileOfItsNameLeftInTheNextVolume)
{
  MyKivoraItem *p1 = LowQualityPicture(one, "p1.jpg");
  MyKivoraItem *p2 = LowQualityPicture(one, "p2.jpg");
  ExportJob job = GrowingJob();
  job.split = true;
  job.volumeMegabytes = TightVolume(job, p1, p2);
  ASSERT_TRUE(WriteBytes(job.target + "/Disk002/p2.jpg", "left by an earlier export"));
  RecordingHost host;
  ASSERT_EQ(Export(job, {p1, p2}, host), ExportResult::Finished);
  EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
  EXPECT_EQ(TreeListing(job.target + "/Disk001"), "p1.jpg\n");
  EXPECT_EQ(TreeListing(job.target + "/Disk002"), "p2.jpg\n");
  EXPECT_TRUE(ReadBinary(job.target + "/Disk002/p2.jpg") == ReadBinary(job.target + "/Disk001/p1.jpg"))
      << "the two pictures are alike, and so are their copies";
  ASSERT_EQ(host.seen.size(), 2u);
  EXPECT_EQ(host.seen[1].volume, 2);
}

// An interrupt right after the move ends the run in the new volume: its
// page and database hold the moved picture, the old volume's not.
TEST_F(ExportRunTest, AnInterruptRightAfterAMoveWritesTheNewVolumesPageAndDatabase)
{
  std::vector<MyKivoraItem *> photos;
  for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg"})
    photos.push_back(LowQualityPicture(one, name));
  ExportJob job = GrowingJob();
  job.withDatabase = job.addHtml = true;
  job.split = true;
  job.volumeMegabytes = TightVolume(job, photos[0], photos[1]);
  RecordingHost host;
  host.between = [](int done) { return done < 2; };
  ASSERT_EQ(Export(job, photos, host), ExportResult::Interrupted);
  EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
  EXPECT_EQ(FolderEntries(job.target), (std::set<std::string>{"Disk001", "Disk002"}));
  const struct {
    const char *disk, *in, *out;
  } volumes[] = {{"Disk001", "p1.jpg", "p2.jpg"}, {"Disk002", "p2.jpg", "p1.jpg"}};
  for (const auto &v : volumes) {
    SCOPED_TRACE(v.disk);
    const wxString disk = job.target + "/" + v.disk;
    const std::string page = ReadBytes(disk + "/index.html");
    const std::string database = ReadBytes(disk + "/images/_kivora_/_kivora_.ini");
    EXPECT_EQ(TreeListing(disk), "images/_kivora_/_kivora_.ini\nimages/_kivora_/" + std::string(v.in) + "\nimages/" +
                                     v.in + "\nindex.html\nstyle.css\n");
    EXPECT_NE(page.find(v.in), std::string::npos);
    EXPECT_EQ(page.find(v.out), std::string::npos);
    EXPECT_EQ(page.find("<$"), std::string::npos);
    EXPECT_NE(database.find(v.in), std::string::npos);
    EXPECT_EQ(database.find(v.out), std::string::npos);
  }
}

// A picture that, as written, does not fit a volume of its own fails the
// run as a volume size too small for it, whether it was the first of its
// volume or moved there; the copy goes, what was done before stays.
TEST_F(ExportRunTest, APictureThatComesOutLargerThanAVolumeIsAVolumeSizeTooSmall)
{
  MyKivoraItem *small = Picture(one, "small.jpg");
  MyKivoraItem *large = LowQualityPicture(one, "large.jpg");
  // The estimate of the large picture fits a volume beside the small
  // picture (its copy is a few kilobytes), the picture as written not even
  // alone.
  ExportJob job = GrowingJob();
  RecordingHost measure;
  ASSERT_EQ(Export(job, {small, large}, measure), ExportResult::Finished);
  const double original = static_cast<double>(ReadBinary(one + "/large.jpg").size()) / kBytesPerMB;
  const double written = static_cast<double>(ReadBinary(job.target + "/large.jpg").size()) / kBytesPerMB;
  const double smallWritten = static_cast<double>(ReadBinary(job.target + "/small.jpg").size()) / kBytesPerMB;
  ASSERT_LT(smallWritten, (written - original) / 2);
  ASSERT_TRUE(DeleteDirTree(job.target));
  job.split = true;
  job.volumeMegabytes = original + 1.0 + (written - original) / 2;
  const struct {
    const char *what;
    std::vector<MyKivoraItem *> photos;
    std::string disk1, disk2;
  } cases[] = {
      {"first in its volume", {large}, "", ""},
      {"moved into the next volume", {small, large}, "small.jpg\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    EXPECT_EQ(Export(job, c.photos, host), ExportResult::Failed);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("The volume size " + std::string(FormatSize(job.volumeMegabytes).utf8_str()) +
                                       " is too small for large.jpg",
                                   0),
              0u)
        << host.errors[0];
    EXPECT_EQ(host.seen.size(), c.photos.size() - 1);
    EXPECT_EQ(TreeListing(job.target + "/Disk001"), c.disk1);
    if (c.photos.size() > 1) {
      EXPECT_EQ(TreeListing(job.target + "/Disk002"), c.disk2);
    }
    ASSERT_TRUE(DeleteDirTree(job.target));
  }
}

TEST_F(ExportRunTest, ResamplingNeverEnlargesAndStripsOnRequest)
{
  MyKivoraItem *photo = Picture(one, "a.jpg"); // 64 x 48 with a comment segment
  const struct {
    const char *what;
    unsigned size;
    bool strip;
    int width, height;
    bool identical, comment;
  } cases[] = {
      {"larger size, kept: the file as it is", 120, false, 64, 48, true, true},
      {"larger size, stripped: re-encoded at its own size", 120, true, 64, 48, false, false},
      {"smaller size: scaled down with the markers", 32, false, 32, 24, false, true},
      {"smaller size, stripped", 32, true, 32, 24, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExportJob job = Job();
    job.resample = true;
    job.resampleSize = c.size;
    job.strip = c.strip;
    RecordingHost host;
    ASSERT_EQ(Export(job, {photo}, host), ExportResult::Finished);
    const Bytes result = ReadBinary(job.target + "/a.jpg");
    const DecodedJpeg decoded = DecodeJpeg(result);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(result == ReadBinary(one + "/a.jpg"), c.identical);
    bool comment = false;
    for (const JpegSegment &segment : ListSegments(result))
      comment = comment || segment.marker == 0xFE;
    EXPECT_EQ(comment, c.comment);
    ASSERT_EQ(system(("rm -rf '" + NativePath(job.target) + "'").c_str()), 0);
  }
}

// A CMYK or YCCK picture (print work, some scanners) is resampled like any
// other: an RGB JPEG of the chosen size in the colours the photo page shows,
// with its thumbnail beside it.  Before, the run ended on "Can't resample".
TEST_F(ExportRunTest, ACmykPictureIsResampledIntoAnRgbCopy)
{
  for (const bool ycck : {false, true}) {
    const wxString name = ycck ? "ycck.jpg" : "cmyk.jpg";
    ASSERT_TRUE(WriteJpeg(one + "/" + name, InkBlocksPicture(ycck))); // 32 x 32
    MyKivoraItem *photo = AddPhoto(one, name, {Add("dir||Locations/" + FolderToCategoryPath(one))});
    for (const bool strip : {false, true}) {
      SCOPED_TRACE(std::string(name.utf8_str()) + (strip ? ", stripped" : ", with markers"));
      ExportJob job = Job();
      job.resample = true;
      job.resampleSize = 16;
      job.strip = strip;
      job.withDatabase = true;
      RecordingHost host;
      ASSERT_EQ(Export(job, {photo}, host), ExportResult::Finished);
      EXPECT_TRUE(host.errors.empty()) << host.errors[0];
      const DecodedJpeg decoded = DecodeJpeg(ReadBinary(job.target + "/" + name));
      ASSERT_TRUE(decoded.ok);
      EXPECT_EQ(decoded.components, 3);
      ASSERT_EQ(decoded.channels, 3);
      ASSERT_EQ(decoded.width, 16);
      ASSERT_EQ(decoded.height, 16);
      ExpectInkBlockColours(decoded.pixels.data(), 16, 12);
      EXPECT_TRUE(DecodeJpeg(ReadBinary(job.target + "/_kivora_/" + name)).ok) << "no thumbnail";
      ASSERT_EQ(system(("rm -rf '" + NativePath(job.target) + "'").c_str()), 0);
    }
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(ExportRunTest, ATargetWhereTheExportMustNotWriteIsRefusedBeforeAnythingIsTouched)
{
  MyKivoraItem *photo = Picture(one, "a.jpg");
  Picture(two, "other.jpg");
  const struct {
    const char *what;
    wxString target;
    bool html;
  } cases[] = {
      {"the folder of an exported photo", one, false},
      {"a folder inside it", one + "/export", false},
      {"another catalogued location", two, false},
      {"the program folder", CatalogueProgramDir(), false},
      {"inside the program folder", CatalogueProgramDir() + "/exports", false},
      {"the template being copied", CatalogueProgramDir() + "/templates/Simple", true},
      {"through a link to a photo folder", m_target.Path() + "/link", false},
      // The system takes ".." from where the link leads, not from where the
      // link lies: this is the photo folder itself.
      {"through a link and back out of where it leads", m_target.Path() + "/link/../one", false},
  };
  ASSERT_EQ(symlink(NativePath(one).c_str(), NativePath(m_target.Path() + "/link").c_str()), 0);
  const std::string before = TreeListing(m_photos.Path()) + TreeListing(CatalogueProgramDir());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExportJob job = Job();
    job.target = c.target;
    job.addHtml = c.html;
    RecordingHost host;
    ExportRun run(kivora, job, {photo}, host);
    EXPECT_FALSE(run.CheckTarget());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("Can't export into ", 0), 0u) << host.errors[0];
  }
  EXPECT_EQ(TreeListing(m_photos.Path()) + TreeListing(CatalogueProgramDir()), before);
}

// A catalogued folder with photos can be reached where the template's copy
// or the program copy puts a folder of its own, under a path that is not its
// own (a link, or a second mount of it: a disk mounted twice, a bind mount):
// the template's "img" over a folder of pictures where a template image
// meets a photo's name, the program copy's "icons", "locales" or
// "templates/<name>".  The run is refused before anything is written, in
// the first volume by the check and in a later one when it is opened.  (A
// catalogued folder under its own path below the target makes the target a
// catalogued location itself, which is refused as it is.)  The mounts are
// skipped where mounting is not allowed.
TEST_F(ExportRunTest, ACataloguedFolderWhereATreeCopyWritesIsRefusedBeforeAnythingIsWritten)
{
  MyKivoraItem *a = Picture(one, "a.jpg", 600 << 10);
  MyKivoraItem *b = Picture(two, "b.jpg", 600 << 10);
  const wxString pictures = m_photos.Path() + "/pictures";
  Picture(pictures, "back.jpg");
  const wxString templates = CatalogueProgramDir() + "/templates";
  ASSERT_TRUE(WriteBytes(templates + "/Simple/img/back.jpg", "template image"));
  ASSERT_TRUE(WriteBytes(templates + "/Simple/img/deeper/tile.png", "tile"));
  const struct {
    const char *what;
    const char *at; // below the target, where the photo folder is reached
    bool mounted;   // else a link
    bool html, program, split;
  } cases[] = {
      {"a link for a folder of the template", "/img", false, true, false, false},
      {"a link for the program copy's icons", "/icons", false, false, true, false},
      {"a folder of the template", "/img", true, true, false, false},
      {"a folder inside one of the template", "/img/deeper", true, true, false, false},
      {"the program copy's icons", "/icons", true, false, true, false},
      {"the program copy's templates", "/templates/Simple", true, false, true, false},
      {"a folder of the template in a later volume", "/Disk002/img", true, true, false, true},
      {"the program copy's locales in a later volume", "/Disk002/locales/de", true, false, true, true},
  };
  kivora.UpdateThumbnail(a, false); // what the run makes
  kivora.UpdateThumbnail(b, false);
  const std::string listing = TreeListing(m_photos.Path()), photo = ReadBytes(pictures + "/back.jpg");
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    ExportJob job = Job();
    job.addHtml = k.html;
    job.addProgram = k.program;
    job.split = k.split;
    job.volumeMegabytes = 2; // one picture of 600 KB and the reserve of its record
    const wxString at = job.target + k.at;
    {
      std::unique_ptr<BindMount> mount;
      if (k.mounted) {
        ASSERT_TRUE(MakeDirPath(at));
        mount = std::make_unique<BindMount>(NativePath(pictures), NativePath(at));
        if (!mount->Mounted()) {
          mount.reset();
          ASSERT_TRUE(DeleteDirTree(job.target));
          GTEST_SKIP() << "cannot bind-mount here (needs root)";
        }
      } else {
        ASSERT_TRUE(MakeDirPath(at.BeforeLast('/')));
        ASSERT_EQ(symlink(NativePath(pictures).c_str(), NativePath(at).c_str()), 0);
      }
      const std::string around = TreeListing(job.target);
      RecordingHost host;
      EXPECT_EQ(Export(job, {a, b}, host), ExportResult::Failed);
      if (!k.split) {
        EXPECT_TRUE(host.seen.empty());
        EXPECT_EQ(TreeListing(job.target), around) << "nothing written into the target";
      } else {
        EXPECT_EQ(host.seen.size(), 1u) << "the first volume is written whole";
        EXPECT_TRUE(wxFileExists(job.target + "/Disk001/images/a.jpg"));
      }
      EXPECT_EQ(host.errors.size(), 1u);
      const std::string first = host.errors.empty() ? std::string() : host.errors[0];
      EXPECT_EQ(first.rfind("Can't export into " + std::string(at.utf8_str()) + ":", 0), 0u) << first;
      EXPECT_EQ(TreeListing(m_photos.Path()), listing) << "written into the photo folders";
      EXPECT_TRUE(ReadBytes(pictures + "/back.jpg") == photo) << "the photo replaced";
    }
    ASSERT_TRUE(DeleteDirTree(job.target));
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// A run killed in the middle of a file's replacement (kill -9, a crash, a
// power cut) leaves the temporary file beside it.  The next run into that
// target clears those left for an hour from every folder it writes into as
// it opens it: the volume, "images", "_kivora_", a folder of the template
// and one of the program copy.  A young one may be another run's at work,
// and names that only look alike are the user's: both stay, and so does
// everything in a folder the run does not write into.
TEST_F(ExportRunTest, TemporaryFilesThatAKilledRunLeftAreClearedFromTheFoldersTheRunWritesInto)
{
  MyKivoraItem *a = Picture(one, "a.jpg");
  ASSERT_TRUE(WriteBytes(CatalogueProgramDir() + "/templates/Simple/css/site.css", "p{}"));
  const char kStale[] = ".kivora-0stale00.tmp", kYoung[] = ".kivora-0young00.tmp";
  const char *const kLookAlikes[] = {".kivora-0STALE00.tmp", ".kivora-0stale0.tmp", "kivora-0stale00.tmp",
                                     ".kivora-0stale00.tmp.jpg"};
  const struct {
    const char *what;
    const char *folder; // below the target
    bool cleared;
  } cases[] = {
      {"the volume", "", true},
      {"the pictures' folder", "/images", true},
      {"the thumbnails' folder", "/images/_kivora_", true},
      {"a folder of the template", "/css", true},
      {"a folder of the program copy", "/icons", true},
      {"a folder of the program copy's templates", "/templates/Simple", true},
      {"a folder the run does not write into", "/mine", false},
  };
  ExportJob job = Job();
  job.addHtml = job.withDatabase = job.addProgram = true;
  const time_t old = time(nullptr) - 2 * kStaleTemporaryAge;
  const struct timespec times[2] = {{old, 0}, {old, 0}};
  for (const auto &k : cases) {
    const wxString folder = job.target + k.folder;
    for (const char *name : {kStale, kLookAlikes[0], kLookAlikes[1], kLookAlikes[2], kLookAlikes[3]}) {
      ASSERT_TRUE(WriteBytes(folder + "/" + name, "left"));
      ASSERT_EQ(utimensat(AT_FDCWD, NativePath(folder + "/" + name).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(WriteBytes(folder + "/" + kYoung, "at work"));
  }
  RecordingHost host;
  ASSERT_EQ(Export(job, {a}, host), ExportResult::Finished) << host.errors[0];
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const wxString folder = job.target + k.folder;
    EXPECT_EQ(wxFileExists(folder + "/" + kStale), !k.cleared);
    EXPECT_EQ(ReadBytes(folder + "/" + kYoung), "at work");
    for (const char *name : kLookAlikes)
      EXPECT_EQ(ReadBytes(folder + "/" + name), "left") << name;
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// A target reused from elsewhere may hold links (an unpacked archive, a web
// folder): the run writes through none of them, whether in the place of a
// folder it makes (a volume, "images", "_kivora_"), of a folder of the
// template or of the program copy; the target itself may be a link.
TEST_F(ExportRunTest, ALinkInsideTheTargetIsNeverWrittenThrough)
{
  MyKivoraItem *photo = Picture(one, "a.jpg");
  EXPECT_TRUE(WriteBytes(CatalogueProgramDir() + "/templates/Simple/css/site.css", "p{}"));
  const wxString outside = m_target.Path() + "/outside";
  const struct {
    const char *what;
    const char *link; // below the target, to `outside`
    bool split, program;
    const char *message; // how the error starts
  } cases[] = {
      {"the target itself", "", false, false, nullptr},
      {"the pictures' folder", "/images", false, false, "Can't create folder "},
      {"the thumbnails' folder", "/images/_kivora_", false, false, "Can't create folder "},
      {"a volume", "/Disk001", true, false, "Can't create folder "},
      {"a folder of the template", "/css", false, false, "Can't copy from "},
      {"a folder of the program copy", "/icons", false, true, "Can't copy from "},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(WriteBytes(outside + "/keep.txt", "keep"));
    ExportJob job = Job();
    job.addHtml = job.withDatabase = true;
    job.split = k.split;
    job.volumeMegabytes = 100;
    job.addProgram = k.program;
    const wxString at = job.target + k.link;
    if (*k.link) {
      ASSERT_TRUE(MakeDirPath(at.BeforeLast('/')));
      // A file replacement's temporary file, left for hours, that the run
      // clears in the folders it writes into, never through a link.
      const wxString stale = outside + "/.kivora-0stale00.tmp";
      ASSERT_TRUE(WriteBytes(stale, "left"));
      const time_t old = time(nullptr) - 2 * kStaleTemporaryAge;
      const struct timespec times[2] = {{old, 0}, {old, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, NativePath(stale).c_str(), times, 0), 0);
    }
    ASSERT_EQ(symlink(NativePath(outside).c_str(), NativePath(at).c_str()), 0);
    RecordingHost host;
    const ExportResult result = Export(job, {photo}, host);
    if (!k.message) {
      EXPECT_EQ(result, ExportResult::Finished) << (host.errors.empty() ? "" : host.errors[0]);
      EXPECT_EQ(ReadBytes(outside + "/images/a.jpg"), ReadBytes(one + "/a.jpg"));
    } else {
      EXPECT_EQ(result, ExportResult::Failed);
      const std::string first = host.errors.empty() ? std::string() : host.errors[0];
      EXPECT_EQ(first.rfind(k.message, 0), 0u) << first;
      EXPECT_EQ(TreeListing(outside), ".kivora-0stale00.tmp\nkeep.txt\n") << "written outside the target";
    }
    EXPECT_EQ(ReadBytes(outside + "/keep.txt"), "keep");
    ASSERT_TRUE(DeleteDirTree(job.target));
    ASSERT_TRUE(DeleteDirTree(outside));
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(ExportRunTest, AFileNamedImagesEndsTheRunWithItsMessage)
{
  MyKivoraItem *photo = Picture(one, "a.jpg");
  ExportJob job = Job();
  job.addHtml = true;
  ASSERT_TRUE(WriteBytes(job.target + "/images", "a file"));
  RecordingHost host;
  EXPECT_EQ(Export(job, {photo}, host), ExportResult::Failed);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].rfind("Can't create folder " + std::string((job.target + "/images.").utf8_str()), 0), 0u)
      << host.errors[0];
  EXPECT_TRUE(host.seen.empty());
  EXPECT_EQ(ReadBytes(job.target + "/images"), "a file");
}

TEST_F(ExportRunTest, ASourceDeletedMidRunEndsItAndThePicturesDoneKeepTheirRecordsAndCells)
{
  MyKivoraItem *a = Picture(one, "a.jpg");
  MyKivoraItem *b = Picture(one, "b.jpg");
  ExportJob job = Job();
  job.withDatabase = job.addHtml = true;
  RecordingHost host;
  host.between = [&](int) {
    EXPECT_EQ(unlink(NativePath(one + "/b.jpg").c_str()), 0);
    return true;
  };
  EXPECT_EQ(Export(job, {a, b}, host), ExportResult::Failed);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].rfind("Can't copy file from " + std::string((one + "/b.jpg").utf8_str()), 0), 0u)
      << host.errors[0];
  EXPECT_EQ(TreeListing(job.target + "/images"), "_kivora_/_kivora_.ini\n_kivora_/a.jpg\na.jpg\n");
  const std::string database = ReadBytes(job.target + "/images/_kivora_/_kivora_.ini");
  EXPECT_NE(database.find("a.jpg"), std::string::npos);
  const std::string page = ReadBytes(job.target + "/index.html");
  EXPECT_NE(page.find("images/_kivora_/a.jpg"), std::string::npos);
  EXPECT_EQ(page.find("<$"), std::string::npos);
}

// The catalogue's lists change while the run yields: a record deleted is
// passed over (the rest exported, the volume complete) and the run ends as
// failed, naming it; a record renamed (the watcher follows a rename on disk
// so) is exported under its new name.
TEST_F(ExportRunTest, PhotosThatLeaveTheCatalogueMidRunArePassedOverAndNamed)
{
  const struct {
    const char *what;
    bool remove, rename;
    ExportResult result;
    const char *listing;
  } cases[] = {
      {"nothing changes", false, false, ExportResult::Finished,
       "_kivora_/_kivora_.ini\n_kivora_/a.jpg\n_kivora_/b.jpg\n_kivora_/c.jpg\na.jpg\nb.jpg\nc.jpg\n"},
      {"a record is deleted", true, false, ExportResult::Failed,
       "_kivora_/_kivora_.ini\n_kivora_/a.jpg\n_kivora_/c.jpg\na.jpg\nc.jpg\n"},
      {"a record is renamed", false, true, ExportResult::Finished,
       "_kivora_/_kivora_.ini\n_kivora_/a.jpg\n_kivora_/c.jpg\n_kivora_/d.jpg\na.jpg\nc.jpg\nd.jpg\n"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    MyKivoraItem *a = Picture(one, "a.jpg");
    MyKivoraItem *b = Picture(one, "b.jpg");
    MyKivoraItem *c = Picture(one, "c.jpg");
    kivora.ApplyFilter();
    ExportJob job = Job();
    job.withDatabase = true;
    RecordingHost host;
    host.between = [&](int done) {
      if (done == 1 && k.remove) {
        kivora.RemoveItem(b, false); // the record is deleted
        kivora.ApplyFilter();        // the lists shrink and are rebuilt
      }
      if (done == 1 && k.rename) {
        EXPECT_EQ(rename(NativePath(one + "/b.jpg").c_str(), NativePath(one + "/d.jpg").c_str()), 0);
        kivora.RenamePhoto(b, "d.jpg");
      }
      return true;
    };
    EXPECT_EQ(Export(job, {a, b, c}, host), k.result);
    if (k.remove) {
      EXPECT_EQ(host.errors,
                std::vector<std::string>{"1 picture was not exported: it left the catalogue while the export ran.\nb.jpg"});
    } else {
      EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    }
    EXPECT_EQ(host.seen.size(), 3u);
    EXPECT_EQ(TreeListing(job.target), k.listing);
    const std::string database = ReadBytes(job.target + "/_kivora_/_kivora_.ini");
    EXPECT_EQ(database.find("\r\nb.jpg\r\n") != std::string::npos, !k.remove && !k.rename) << database;
    EXPECT_EQ(database.find("\r\nd.jpg\r\n") != std::string::npos, k.rename) << database;
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
    ASSERT_TRUE(DeleteDirTree(job.target));
    for (const MyKivoraItem *photo : std::vector<MyKivoraItem *>(kivora.m_photos.Items()))
      kivora.RemoveItem(const_cast<MyKivoraItem *>(photo), true);
    kivora.ApplyFilter();
    ASSERT_TRUE(DeleteDirTree(one));
    ASSERT_TRUE(MakeDirPath(one));
  }
}

TEST_F(ExportRunTest, AnInterruptWritesTheCurrentVolumesPageAndDatabase)
{
  MyKivoraItem *a = Picture(one, "a.jpg");
  MyKivoraItem *b = Picture(one, "b.jpg");
  ExportJob job = Job();
  job.withDatabase = job.addHtml = true;
  RecordingHost host;
  host.between = [](int done) { return done < 1; };
  EXPECT_EQ(Export(job, {a, b}, host), ExportResult::Interrupted);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_FALSE(wxFileExists(job.target + "/images/b.jpg"));
  const std::string page = ReadBytes(job.target + "/index.html");
  EXPECT_NE(page.find("a.jpg"), std::string::npos);
  EXPECT_EQ(page.find("<$"), std::string::npos);
  EXPECT_NE(ReadBytes(job.target + "/images/_kivora_/_kivora_.ini").find("a.jpg"), std::string::npos);
}

TEST_F(ExportRunTest, APictureWithoutAThumbnailGoesWithoutOne)
{
  MyKivoraItem *photo = Picture(one, "a.jpg");
  // No thumbnail can be made: the "_kivora_" of the folder is a file.
  ASSERT_TRUE(WriteBytes(one + "/_kivora_", "no folder"));
  ExportJob job = Job();
  job.addHtml = true;
  RecordingHost host;
  EXPECT_EQ(Export(job, {photo}, host), ExportResult::Finished);
  EXPECT_TRUE(host.errors.empty()) << host.errors[0];
  EXPECT_TRUE(wxFileExists(job.target + "/images/a.jpg"));
  EXPECT_NE(ReadBytes(job.target + "/index.html").find("a.jpg"), std::string::npos);
}

// The album page comes from the template's own "index.html": a page that an
// earlier export left in the target is never read as the template (its
// cells kept and the new ones added after its end), whether the template
// has no page or only a link in its place, which its copy leaves out.
TEST_F(ExportRunTest, APageLeftInTheTargetIsNeverTakenForTheTemplate)
{
  MyKivoraItem *a = Picture(one, "a.jpg");
  const wxString templates = CatalogueProgramDir() + "/templates";
  EXPECT_TRUE(WriteBytes(templates + "/NoPage/style.css", "p{}"));
  EXPECT_TRUE(WriteBytes(templates + "/Linked/style.css", "p{}"));
  EXPECT_TRUE(WriteBytes(m_photos.Path() + "/elsewhere.html", "<html>\n<$thumbnails>\n</html>\n"));
  ASSERT_EQ(symlink(NativePath(m_photos.Path() + "/elsewhere.html").c_str(),
                    NativePath(templates + "/Linked/index.html").c_str()),
            0);
  const std::string old = "<html>\n<p>old.jpg</p>\n</html>\n";
  const struct {
    const char *what, *templateName;
    bool finished;
  } cases[] = {
      {"a template without a page", "NoPage", false},
      {"a template with a link for its page", "Linked", false},
      {"a template with its page replaces the old one", "Simple", true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    ExportJob job = Job();
    job.addHtml = true;
    job.templateName = k.templateName;
    ASSERT_TRUE(WriteBytes(job.target + "/index.html", old));
    RecordingHost host;
    const ExportResult result = Export(job, {a}, host);
    const std::string page = ReadBytes(job.target + "/index.html");
    if (k.finished) {
      EXPECT_EQ(result, ExportResult::Finished) << (host.errors.empty() ? "" : host.errors[0]);
      EXPECT_EQ(page.find("old.jpg"), std::string::npos) << page;
      EXPECT_NE(page.find("images/_kivora_/a.jpg"), std::string::npos) << page;
    } else {
      EXPECT_EQ(result, ExportResult::Failed);
      EXPECT_EQ(host.errors, std::vector<std::string>{"Can't create index.html"});
      EXPECT_EQ(page, old) << "the old page is left as it was";
      EXPECT_FALSE(wxFileExists(job.target + "/images/a.jpg"));
    }
    ASSERT_TRUE(DeleteDirTree(job.target));
  }
  EXPECT_EQ(ReadBytes(m_photos.Path() + "/elsewhere.html"), "<html>\n<$thumbnails>\n</html>\n");
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(ExportRunTest, AnEmptyScopeMakesTheTargetOnly)
{
  ExportJob job = Job();
  job.addHtml = true;
  RecordingHost host;
  EXPECT_EQ(Export(job, {}, host), ExportResult::Finished);
  EXPECT_EQ(TreeListing(m_target.Path()), "out/\n");
}

TEST(JpegDimensions, FromTheFrameHeader)
{
  TempDir folder;
  JpegFixture fixture;
  fixture.width = 300;
  fixture.height = 17;
  fixture.segments.push_back(CommentSegment("before the frame"));
  ASSERT_TRUE(WriteJpeg(folder.File("a.jpg"), fixture));
  unsigned width = 0, height = 0;
  ASSERT_TRUE(ReadJpegDimensions(folder.File("a.jpg"), width, height));
  EXPECT_EQ(width, 300u);
  EXPECT_EQ(height, 17u);
  ASSERT_TRUE(WriteBytes(folder.File("b.jpg"), "\xFF\xD8\xFF"));
  EXPECT_FALSE(ReadJpegDimensions(folder.File("b.jpg"), width, height));
  EXPECT_FALSE(ReadJpegDimensions(folder.File("missing.jpg"), width, height));
}

} // namespace
