// The settle of a catalogue, from its first idle step to rest, compared with
// itself: the same generated tree, written twice, is settled once step by
// step as an idle event at a time would (events dispatched and the settings
// written anew before every step, so nothing the catalogue keeps between
// steps can go stale unseen), and once in bursts of steps with no event in
// between, as the grid's idle handler runs them.  Every photo's categories in
// their order, its flags, times, sizes and comment, its thumbnail file and
// image, the whole tree with its counts and flags, and the order of the shown
// list must be the same.  The real pictures of the shared collection are
// settled both ways as well (read in place as the user nobody, as
// realphotos_test.cpp does).
//
// With KIVORA_SETTLE_SNAPSHOT naming a folder, each settle's description is
// also written there (one file per case and way), so that two builds can be
// compared with diff.
#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "catalogue/watch.h"
#include "catalogue_fixture.h"
#include "run_as_nobody.h"
#include "settings/settings.h"
#include "support_jpeg.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>

namespace kivora::test {
namespace {

constexpr time_t kPhotoTime = 1262347200; // 2010-01-01 12:00 UTC

std::string Utf8(const wxString &text) { return std::string(text.utf8_str()); }

// `text` with every occurrence of `root` replaced by "$".
std::string Relative(std::string text, const std::string &root)
{
  if (root.empty())
    return text;
  for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 1))
    text.replace(at, root.size(), "$");
  return text;
}

// A hash of a file's bytes, "-" when it cannot be read.
std::string FileDigest(const wxString &path)
{
  if (path.empty() || !wxFileName::FileExists(path))
    return "-";
  const std::string bytes = ReadBytes(path);
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
}

// Everything a settle decides, as text with `root` (the folder of the tree,
// and of the private temporary folder) written as "$".  Times of files made
// during the settle (thumbnails) are left out; whether they are known is not.
std::string Describe(const MyKivora &kivora, const std::vector<std::string> &roots)
{
  std::ostringstream out;
  out << "categories " << kivora.m_categories.size() << "\n";
  for (const MyCategory *category : kivora.m_categories)
    out << Utf8(category->GetKey(true)) << " flags=" << std::hex << category->m_flags << std::dec
        << " count=" << category->m_count << " sub=" << category->m_subCount << " icon=" << category->m_icon
        << "\n";
  out << "photos " << kivora.m_photos.GetCount() << "\n";
  for (const MyKivoraItem *photo : kivora.m_photos.Items()) {
    out << Utf8(photo->GetPath()) << " flags=" << std::hex << photo->m_flags << std::dec
        << " size=" << photo->m_fileSize << " time="
        << (photo->m_fileTime.IsValid() ? std::to_string(photo->m_fileTime.GetTicks()) : "-")
        << " thumbsize=" << photo->m_thumbSize
        << " thumbtime=" << (photo->m_thumbTime.IsValid() && photo->m_thumbTime.GetValue() != 0)
        << " comment=" << Utf8(photo->m_comment) << "\n  in";
    for (const MyCategory *category : photo->m_categories)
      out << " [" << Utf8(category->GetKey(false)) << "]";
    out << "\n  thumbnail " << FileDigest(ThumbnailPath(*photo));
    if (photo->m_thumbnail)
      out << " loaded " << photo->m_thumbnail->GetWidth() << "x" << photo->m_thumbnail->GetHeight();
    out << "\n";
  }
  out << "shown";
  for (const MyKivoraItem *photo : kivora.m_shownPhotos.Items())
    out << " " << kivora.m_photos.IndexOfPointer(const_cast<MyKivoraItem *>(photo));
  out << "\ncurrent " << kivora.m_currentPhoto << " selected " << kivora.m_selectedPhotos.GetCount()
      << " queues " << kivora.m_visibleThumbQueue.GetCount() << " " << kivora.m_thumbQueue.GetCount() << " "
      << kivora.m_autoQueue.GetCount() << " " << kivora.m_folderQueue.size() << "\n";
  std::string text = out.str();
  for (const std::string &root : roots)
    text = Relative(text, root);
  return text;
}

// How a settle calls the idle work.
enum class Way { StepByStep, Bursts };

// The settings of automatic filing.
void SetFiling(wxConfigBase &config, bool on)
{
  settings::Write(config, settings::kAutoDate, on);
  settings::Write(config, settings::kAutoFileType, on);
  settings::Write(config, settings::kAutoFileDate, on);
  settings::Write(config, settings::kAutoFileSize, on);
  settings::Write(config, settings::kAutoExif, on);
  settings::Write(config, settings::kAutoExifCategories,
                  wxString("Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nMaker/%Manufacturer%"));
}

// Writes every setting again with the value it has, as the Options dialog
// does when it is closed with OK.
void RewriteSettings(wxConfigBase &config)
{
  const bool on = settings::Read(config, settings::kAutoExif);
  const wxString templates = settings::Read(config, settings::kAutoExifCategories);
  settings::Write(config, settings::kAutoDate, settings::Read(config, settings::kAutoDate));
  settings::Write(config, settings::kAutoFileType, settings::Read(config, settings::kAutoFileType));
  settings::Write(config, settings::kAutoFileDate, settings::Read(config, settings::kAutoFileDate));
  settings::Write(config, settings::kAutoFileSize, settings::Read(config, settings::kAutoFileSize));
  settings::Write(config, settings::kAutoExif, on);
  settings::Write(config, settings::kAutoExifCategories, templates);
}

// Runs the idle work of `kivora` to rest; false when it does not end.
bool Settle(MyKivora &kivora, Way way, wxConsoleEventLoop &loop)
{
  wxConfigBase *config = wxConfigBase::Get(false);
  for (long steps = 0; steps < 200000;) {
    while (loop.Pending())
      loop.Dispatch();
    if (way == Way::StepByStep) {
      if (config)
        RewriteSettings(*config);
      ++steps;
      if (kivora.DoIdleWork() == IDLE_NOTHING_LEFT)
        return true;
      continue;
    }
    // A burst: the steps one idle event of the grid may run.
    for (int burst = 0; burst < 37; ++burst, ++steps)
      if (kivora.DoIdleWork() == IDLE_NOTHING_LEFT)
        return true;
  }
  return false;
}

// Makes `root` a location of a new catalogue, with every folder below it
// that holds pictures; only those are loaded (the folders above became
// locations too).
void AddLocations(MyKivora &kivora, const wxString &root)
{
  kivora.FindOrAddCategory("dirs||Locations", false, nullptr);
  kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(root), true, nullptr);
  const wxString own = "Locations/" + FolderToCategoryPath(root);
  MyCategoryArray &queue = kivora.m_folderQueue;
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [&](MyCategory *c) { return !c->GetPath().StartsWith(own); }),
              queue.end());
}

// Shows only the photos of the location of `folder`.
void ShowOnly(MyKivora &kivora, const wxString &folder)
{
  MyCategory probe("dir||Locations/" + FolderToCategoryPath(folder), nullptr);
  const int index = kivora.m_sortedCategories.Index(&probe);
  if (index >= 0)
    kivora.m_sortedCategories[static_cast<size_t>(index)]->m_flags |= CAT_FILTER;
}

void SetTime(const wxString &path, time_t when)
{
  struct utimbuf times = {when, when};
  utime(path.fn_str(), &times);
}

// The generated tree: folders of photos with EXIF data from a few cameras
// (two makers that differ only in case, a model with a '/'), dates that
// exist and some that do not, photos without EXIF data, names repeated across
// folders and names differing only in case; per folder a database with
// categories (also a record of a file that is missing), and thumbnails of
// which some are fresh, some stale and some missing.  Every file time is set.
void WriteTree(const wxString &root)
{
  const char *const makers[] = {"Canon", "CANON", "Nikon", "Maker/One", ""};
  const char *const models[] = {"EOS 5D", "EOS 5D", "D70", "M 1/2", "X"};
  const char *const dates[] = {"2010:01:01 10:00:00", "2011:02:29 10:00:00", "2012:02:29 08:30:00",
                               "0000:00:00 00:00:00", "2009:12:31 23:59:59", ""};
  JpegFixture small;
  small.width = 24;
  small.height = 18;
  const Bytes thumbnail = MakeJpeg(small);
  for (int f = 0; f < 5; ++f) {
    const wxString folder = root + wxString::Format("/f%d", f);
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/_kivora_", 0755, wxPATH_MKDIR_FULL));
    std::string database;
    for (int i = 0; i < 24; ++i) {
      wxString name = wxString::Format("IMG_%04d.jpg", i % 20);
      if (i >= 20)
        name = wxString::Format(i % 2 ? "img_%04d.JPG" : "Pic_%04d.jpeg", i - 18);
      JpegFixture picture;
      picture.width = 32 + 8 * ((f + i) % 4);
      picture.height = 24;
      if ((f + i) % 7 != 3) {
        ExifTags tags;
        const int v = (f * 24 + i) % 5;
        tags.make = makers[v];
        tags.model = models[(v + i / 5) % 5];
        tags.dateTimeOriginal = dates[(f + i) % 6];
        if (i % 3 == 0) {
          tags.exposureNumerator = 1;
          tags.exposureDenominator = 125u << (i % 2);
        }
        tags.iso = i % 4 ? 100u * static_cast<unsigned>(i % 4) : 0u;
        picture.segments.push_back(ExifSegment(tags));
      }
      const wxString path = folder + "/" + name;
      ASSERT_TRUE(WriteJpeg(path, picture));
      SetTime(path, kPhotoTime + 86400 * (f * 24 + i) / 3);
      const wxString thumbPath = folder + "/_kivora_/" + name;
      if (i % 5 != 1) {
        ASSERT_TRUE(WriteBytes(thumbPath, thumbnail));
        // Every fourth thumbnail is older than its photo.
        SetTime(thumbPath, kPhotoTime + 86400 * (f * 24 + i) / 3 + (i % 4 == 2 ? -60 : 60));
      }
      if (i % 3 != 2) {
        database += "<file>\r\n<name>\r\n" + Utf8(name) + "\r\n</name>\r\n<categories>\r\n";
        database += i % 2 ? "||Places/Country " + std::to_string(f % 3) + "/Town\r\n"
                          : "||places/country " + std::to_string(f % 3) + "/town\r\n";
        database += "||Films/Roll " + std::to_string(f) + "\r\n</categories>\r\n<comment>\r\n";
        database += i % 4 == 0 ? "A comment\r\n" : "\r\n";
        database += "</comment>\r\n</file>\r\n";
      }
    }
    database += "<file>\r\n<name>\r\nGONE.jpg\r\n</name>\r\n<categories>\r\n||Films/Lost roll\r\n"
                "</categories>\r\n<comment>\r\n\r\n</comment>\r\n</file>\r\n";
    ASSERT_TRUE(WriteBytes(folder + "/_kivora_/_kivora_.ini", database));
  }
  // Folders whose "_kivora_" the thumbnail check cannot open: none at all
  // (made with the thumbnails), a link to a folder of no pictures and a
  // plain file (the thumbnails then lie in the private temporary folder).
  ASSERT_TRUE(wxFileName::Mkdir(root + "/target", 0755, wxPATH_MKDIR_FULL));
  for (const char *kind : {"bare", "linked", "filed"}) {
    const wxString folder = root + "/" + kind;
    ASSERT_TRUE(wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL));
    if (std::string(kind) == "linked") {
      ASSERT_EQ(symlink("../target", (folder + "/_kivora_").fn_str()), 0);
    } else if (std::string(kind) == "filed") {
      ASSERT_TRUE(WriteBytes(folder + "/_kivora_", "no folder"));
    }
    for (int i = 0; i < 3; ++i) {
      JpegFixture picture;
      picture.width = 40;
      picture.height = 24 + 8 * i;
      ExifTags tags;
      tags.make = makers[i];
      tags.model = models[i];
      tags.dateTimeOriginal = dates[i];
      picture.segments.push_back(ExifSegment(tags));
      const wxString path = folder + wxString::Format("/IMG_%04d.jpg", i * 7);
      ASSERT_TRUE(WriteJpeg(path, picture));
      SetTime(path, kPhotoTime + 3600 * i);
    }
  }
}

// The photos WriteTree writes.
constexpr size_t kTreePhotos = 5 * 25 + 3 * 3;

// Writes `text` to $KIVORA_SETTLE_SNAPSHOT/<name>.txt when it is set.
void KeepSnapshot(const std::string &name, const std::string &text)
{
  const char *folder = getenv("KIVORA_SETTLE_SNAPSHOT");
  if (!folder || !*folder)
    return;
  std::ofstream out(std::string(folder) + "/" + name + ".txt", std::ios::binary);
  out << text;
}

struct SettleCase {
  const char *name;
  bool filing;
  bool oneFolderShown;
};

class SettleTest : public ModelTest {
 protected:
  // The description of a settle of a freshly written tree.
  std::string SettleTree(const SettleCase &row, Way way)
  {
    TempDir tree;
    WriteTree(tree.Path());
    SetFiling(Config(), row.filing);
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    std::string text;
    {
      MyKivora kivora;
      AddLocations(kivora, tree.Path());
      if (row.oneFolderShown)
        ShowOnly(kivora, tree.Path() + "/f2");
      kivora.ApplyFilter();
      EXPECT_TRUE(Settle(kivora, way, loop)) << row.name;
      EXPECT_EQ(kivora.m_photos.GetCount(), kTreePhotos) << row.name;
      EXPECT_TRUE(CatalogueIsConsistent(kivora)) << row.name;
      wxArrayString throughLink;
      wxDir::GetAllFiles(tree.Path() + "/target", &throughLink, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
      EXPECT_TRUE(throughLink.IsEmpty()) << row.name << ": written through the link " << throughLink[0];
      text = Describe(kivora, {Utf8(tree.Path()), Utf8(Runtime().Path())});
      delete kivora.m_watch;
      kivora.m_watch = nullptr;
    }
    return text;
  }
};

TEST_F(SettleTest, BurstsDecideExactlyWhatSingleStepsDecide)
{
  const SettleCase rows[] = {
      {"filing-on-all-shown", true, false},
      {"filing-off-all-shown", false, false},
      {"filing-on-one-folder", true, true},
      {"filing-off-one-folder", false, true},
  };
  for (const SettleCase &row : rows) {
    const std::string single = SettleTree(row, Way::StepByStep);
    const std::string bursts = SettleTree(row, Way::Bursts);
    KeepSnapshot(std::string(row.name) + "-single", single);
    KeepSnapshot(std::string(row.name) + "-bursts", bursts);
    EXPECT_EQ(single, bursts) << row.name;
    // The description holds what the settle is for.
    if (row.filing) {
      EXPECT_NE(single.find("[%auto||Date/2010/January/01]"), std::string::npos) << row.name;
      EXPECT_NE(single.find("[auto||Camera/Canon/EOS 5D]"), std::string::npos) << row.name;
      EXPECT_NE(single.find("[auto||Exposure/1:125 sec.]"), std::string::npos) << row.name;
    }
    EXPECT_NE(single.find("[||places/country 1/town]"), std::string::npos) << row.name;
    EXPECT_NE(single.find(" loaded "), std::string::npos) << row.name;
  }
}

// The shared collection of real pictures, found as realphotos_test.cpp finds
// it; empty when it is not there.
std::string PhotosFolder()
{
  std::string path;
  if (const char *given = getenv("KIVORA_TESTDATA"))
    path = given;
  if (path.empty())
    path = KIVORA_TESTDATA_PHOTOS;
  char resolved[PATH_MAX];
  struct stat status;
  if (!realpath(path.c_str(), resolved) || stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode))
    return std::string();
  return resolved;
}

TEST_F(SettleTest, RealPicturesSettleAlikeBothWays)
{
  const std::string root = PhotosFolder();
  if (root.empty())
    GTEST_SKIP() << "no real photos";
  if (geteuid() != 0 && access(root.c_str(), W_OK) == 0)
    GTEST_SKIP() << "the collection is writable: it is read only as nobody, by root";
  SetFiling(Config(), true);
  const TempDir out;
  if (geteuid() == 0) {
    ASSERT_TRUE(GiveToNobody(std::string(Runtime().Path().fn_str())));
    ASSERT_TRUE(GiveToNobody(std::string(Program().Path().fn_str())));
    ASSERT_TRUE(GiveToNobody(std::string(out.Path().fn_str())));
  }
  // The child writes each description to `out`, its result says whether the
  // settles ended.
  const auto settleBothWays = [&]() -> int {
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    int failures = 0;
    for (const Way way : {Way::StepByStep, Way::Bursts}) {
      MyKivora kivora;
      AddLocations(kivora, wxString::FromUTF8(root.c_str()));
      kivora.ApplyFilter();
      failures += !Settle(kivora, way, loop);
      failures += !CatalogueIsConsistent(kivora);
      std::ofstream file(Utf8(out.File(way == Way::StepByStep ? "single" : "bursts")), std::ios::binary);
      file << Describe(kivora, {root, Utf8(Runtime().Path())});
      delete kivora.m_watch;
      kivora.m_watch = nullptr;
    }
    return failures;
  };
  const int result = geteuid() == 0 ? RunAsNobody(settleBothWays) : settleBothWays();
  ASSERT_EQ(result, 0);
  const std::string single = ReadBytes(out.File("single"));
  const std::string bursts = ReadBytes(out.File("bursts"));
  KeepSnapshot("real-single", single);
  KeepSnapshot("real-bursts", bursts);
  EXPECT_FALSE(single.empty());
  EXPECT_EQ(single, bursts);
  EXPECT_NE(single.find("[auto||Camera/"), std::string::npos);
  // Nothing was written into the collection.
  EXPECT_FALSE(wxFileName::DirExists(wxString::FromUTF8((root + "/cameras/_kivora_").c_str())));
}

}  // namespace
}  // namespace kivora::test
