// Fixtures of the export run's tests: a catalogue with pictures in two
// folders (one name in both), a stand-in program folder with a small
// executable and a template, a target folder, a host that records what the
// run shows and can act between pictures, and a listing of an export tree.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/kivora.h"
#include "catalogue/support_jpeg.h"
#include "catalogue/thumbnailpath.h"
#include "export/exportoptions.h"
#include "export/exportrun.h"
#include "export/volumeextras.h"
#include "files/fileutil.h"
#include "files/programdir.h"

namespace kivora::test {

// Every file below the native folder `folder`, relative, sorted, one per
// line (names as the file system holds them, also when they are no UTF-8);
// folders with nothing in them as "name/".
inline std::string TreeListing(const std::string &folder, const std::string &prefix = "")
{
  std::string result;
  for (const std::string &name : FolderEntries(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string inner = TreeListing(path, prefix + name + "/");
      result += inner.empty() ? prefix + name + "/\n" : inner;
    } else {
      result += prefix + name + "\n";
    }
  }
  return result;
}
inline std::string TreeListing(const wxString &folder) { return TreeListing(NativePath(folder)); }

// The host of a run in a test: errors and progress recorded; `between`
// runs after every picture (with the number of pictures done) and gives
// false to interrupt.
class RecordingHost : public ExportHost {
 public:
  void ShowError(const wxString &message) override { errors.push_back(std::string(message.utf8_str())); }
  bool AfterPicture(const ExportProgress &progress) override
  {
    seen.push_back(progress);
    return between ? between(progress.done) : true;
  }
  std::vector<std::string> errors;
  std::vector<ExportProgress> seen;
  std::function<bool(int)> between;
};

class ExportRunTest : public CatalogueTest {
 protected:
  ExportRunTest()
  {
    EXPECT_GE(kivora.FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    one = m_photos.Path() + "/one";
    two = m_photos.Path() + "/two";
    MakeProgram();
  }
  ~ExportRunTest() override { SetExportExecutable(wxString()); }

  // A picture file of `folder`, `padding` bytes of trailing data after its
  // end, and its photo record filed under the folder's location.
  MyKivoraItem *Picture(const wxString &folder, const wxString &name, size_t padding = 0,
                        const std::vector<MyCategory *> &categories = {})
  {
    JpegFixture fixture;
    fixture.segments.push_back(CommentSegment("metadata"));
    Bytes bytes = MakeJpeg(fixture);
    bytes.insert(bytes.end(), padding, 0x55);
    EXPECT_TRUE(WriteBytes(folder + "/" + name, bytes));
    MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(folder));
    std::vector<MyCategory *> all{location};
    all.insert(all.end(), categories.begin(), categories.end());
    return AddPhoto(folder, name, all);
  }

  // A picture of 800 x 600 saved at a low quality, which comes out larger
  // when GrowingJob encodes it again, and its photo record filed under the
  // folder's location.
  MyKivoraItem *LowQualityPicture(const wxString &folder, const wxString &name,
                                  const std::vector<MyCategory *> &categories = {})
  {
    JpegFixture fixture;
    fixture.width = 800;
    fixture.height = 600;
    fixture.quality = 40;
    EXPECT_TRUE(WriteJpeg(folder + "/" + name, fixture));
    MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(folder));
    std::vector<MyCategory *> all{location};
    all.insert(all.end(), categories.begin(), categories.end());
    return AddPhoto(folder, name, all);
  }

  // The stand-in program folder (the catalogue's program folder).
  void MakeProgram(size_t executableSize = 32)
  {
    const TempDir &program = Program();
    EXPECT_TRUE(WriteBytes(program.File("kivora"), std::string(executableSize, '#')));
    chmod(NativePath(program.File("kivora")).c_str(), 0755);
    EXPECT_TRUE(WriteBytes(program.File("Kivora.ico"), "ico"));
    EXPECT_TRUE(WriteBytes(program.File("kivoradef.ini"), "<categories>\r\n</categories>\r\n"));
    EXPECT_TRUE(WriteBytes(program.File("kivora.cfg"), "[Frame]\n"));
    EXPECT_TRUE(WriteBytes(program.File("icons/Places.ico"), "i"));
    EXPECT_TRUE(WriteBytes(program.File("locales/de/kivora.mo"), "mo"));
    EXPECT_TRUE(WriteBytes(program.File("templates/Simple/index.html"),
                           "<html>\r\n<body>\r\n<$thumbnails columns=\"2\">\r\n<$cell>\r\n"
                           "<img src=\"images/_kivora_/<$name>\"><$topleft>\r\n<$/cell>\r\n<$rowsep>\r\n<br>\r\n"
                           "<$/rowsep>\r\n<$/thumbnails>\r\n</body>\r\n</html>\r\n"));
    EXPECT_TRUE(WriteBytes(program.File("templates/Simple/style.css"), "body{}"));
    SetExportExecutable(program.File("kivora"));
  }

  ExportJob Job() const
  {
    ExportJob job;
    job.target = m_target.Path() + "/out";
    job.programDir = CatalogueProgramDir();
    job.executable = ExportExecutable();
    job.templateName = "Simple";
    return job;
  }

  // A job that encodes every picture again, stripped, at the size of a
  // LowQualityPicture.
  ExportJob GrowingJob() const
  {
    ExportJob job = Job();
    job.resample = job.strip = true;
    job.resampleSize = 800;
    return job;
  }

  // The volume size, for `job` split into volumes, into which the estimate
  // of `second` fits beside `first` as written, but not `second` as it
  // comes out: it lies halfway between the two (measured by a run into one
  // large volume in the target, which is removed before and after).  Fails
  // the test when `second` does not grow.
  double TightVolume(ExportJob job, MyKivoraItem *first, MyKivoraItem *second)
  {
    EXPECT_TRUE(DeleteDirTree(job.target));
    job.split = true;
    job.volumeMegabytes = 1 << 20;
    RecordingHost host;
    EXPECT_EQ(Export(job, {first, second}, host), ExportResult::Finished);
    EXPECT_TRUE(DeleteDirTree(job.target));
    const size_t source = ReadBinary(PhotoFilePath(*second)).size();
    const size_t thumbnail = job.withDatabase || job.addHtml ? ReadBinary(ThumbnailPath(*second)).size() : 0;
    if (host.seen.size() != 2) {
      ADD_FAILURE() << "the measuring run did not export both pictures";
      return 0;
    }
    const double estimate = static_cast<double>(source + thumbnail) / kBytesPerMB;
    const double growth = host.seen[1].megabytesUsed - host.seen[0].megabytesUsed - estimate;
    EXPECT_GT(growth, 0.02) << "the picture does not grow";
    return host.seen[0].megabytesUsed + estimate + 1.0 + growth / 2;
  }

  // Runs `job` over `photos` as the dialog does (check, make the target,
  // run).
  ExportResult Export(const ExportJob &job, const std::vector<MyKivoraItem *> &photos, RecordingHost &host)
  {
    ExportRun run(kivora, job, photos, host);
    if (!run.CheckTarget() || !run.MakeTarget())
      return ExportResult::Failed;
    return run.Run();
  }

  TempDir m_photos, m_target;
  wxString one, two;
};

} // namespace kivora::test
