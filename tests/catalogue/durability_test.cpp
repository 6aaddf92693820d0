// Which replacements are flushed to the disk: what cannot be made again (a
// rotated photo, the settings kivora.cfg, also through a link, the category
// file kivora.ini, a folder database) has its data flushed before the rename
// and its folder after it; a thumbnail, made again when it fails to load, is
// not flushed at all.  The calls are watched by an interposed fsync,
// fdatasync, rename and renameat (fsync_spy.h).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <wx/filename.h>

#include "catalogue/kivora_folderdb.h"
#include "catalogue/kivora.h"
#include "model_fixture.h"
#include "support_invariants.h"
#include "fsync_spy.h"
#include "imaging/jpegfile.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FsyncEvent;
using kivora::test::ScopedFsyncSpy;
using kivora::test::TempDir;

std::string Native(const wxString &path) { return std::string(path.fn_str()); }

// `path` with its folder's links resolved, as /proc names descriptors.
std::string Canonical(const std::string &path)
{
  const size_t slash = path.rfind('/');
  char folder[PATH_MAX];
  if (slash == std::string::npos || !realpath(path.substr(0, slash).c_str(), folder))
    return path;
  return std::string(folder) + path.substr(slash);
}

std::string Describe(const std::vector<FsyncEvent> &events)
{
  std::string text;
  for (const FsyncEvent &e : events)
    text += e.kind == FsyncEvent::Flush ? "  flush " + e.path + "\n" : "  rename " + e.from + " -> " + e.path + "\n";
  return text;
}

// A category found or made by key.
MyCategory *Add(MyKivora &kivora, const wxString &key)
{
  const int index = kivora.FindOrAddCategory(key, false, nullptr);
  EXPECT_GE(index, 0) << key.utf8_str();
  return index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
}

// A photo of the loaded folder location of `folder`, given a category, as a
// save finds it.
MyKivoraItem *LocatedPhoto(MyKivora &kivora, const TempDir &folder, const wxString &name)
{
  EXPECT_TRUE(kivora::test::WriteJpeg(folder.File(name), kivora::test::JpegFixture()));
  Add(kivora, "dirs||Locations");
  MyCategory *location = Add(kivora, "dir||Locations/" + FolderToCategoryPath(folder.Path()));
  MarkLocationLoaded(location, folder.Path());
  auto *photo = new MyKivoraItem(folder.Path(), name);
  kivora.m_photos.Add(photo);
  kivora.AssignCategory(location, photo, true);
  kivora.AssignCategory(Add(kivora, "||People/Ann"), photo, false);
  return photo;
}

class DurabilityTest : public kivora::test::ModelTest {};

TEST_F(DurabilityTest, WhatCannotBeMadeAgainIsFlushedBeforeItsRename)
{
  struct Case {
    const char *what;
    bool durable;
    // Makes the file's old version in the folder, runs the replacement and
    // gives the path that must be replaced (the final target, for a link).
    std::function<std::string(MyKivora &, const TempDir &)> run;
  };
  const Case cases[] = {
      {"a rotated photo", true,
       [](MyKivora &kivora, const TempDir &folder) {
         MyKivoraItem *photo = LocatedPhoto(kivora, folder, "a.jpg");
         EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_90), 0);
         return Native(folder.File("a.jpg"));
       }},
      {"kivora.cfg", true,
       [](MyKivora &, const TempDir &folder) {
         const wxString path = folder.File("kivora.cfg");
         std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path);
         settings::Write(*config, settings::kFrameX, 5L);
         EXPECT_TRUE(settings::SaveSettingsFile(*config, path));
         return Native(path);
       }},
      {"a linked kivora.cfg", true,
       [](MyKivora &, const TempDir &folder) {
         const wxString real = folder.File("real.cfg");
         const wxString link = folder.File("kivora.cfg");
         EXPECT_EQ(symlink("real.cfg", link.fn_str()), 0);
         std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(link);
         settings::Write(*config, settings::kFrameX, 6L);
         EXPECT_TRUE(settings::SaveSettingsFile(*config, link));
         // The link stays a link, to the new content.
         struct stat st;
         EXPECT_EQ(lstat(link.fn_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_EQ(settings::Read(*settings::LoadSettingsFile(link), settings::kFrameX), 6);
         return Native(real);
       }},
      {"kivora.ini", true,
       [](MyKivora &kivora, const TempDir &folder) {
         Add(kivora, "||Places/Paris");
         const wxString path = folder.File("kivora.ini");
         EXPECT_EQ(kivora.SaveCategories(path), 0);
         return Native(path);
       }},
      {"a folder database", true,
       [](MyKivora &kivora, const TempDir &folder) {
         LocatedPhoto(kivora, folder, "a.jpg");
         EXPECT_EQ(kivora.SaveDatabases(kDatabaseFile), 0);
         return Native(folder.Path() + "/" + kCatalogueFolderName + "/" + kDatabaseFile);
       }},
      {"a thumbnail", false,
       [](MyKivora &kivora, const TempDir &folder) {
         MyKivoraItem *photo = LocatedPhoto(kivora, folder, "a.jpg");
         kivora.UpdateThumbnail(photo, false);
         return Native(folder.Path() + "/" + kCatalogueFolderName + "/a.jpg");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MyKivora kivora;
    const TempDir folder;
    std::vector<FsyncEvent> events;
    std::string target;
    {
      ScopedFsyncSpy spy;
      target = c.run(kivora, folder);
      events = spy.Events();
    }
    target = Canonical(target);
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));

    size_t rename = events.size();
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == FsyncEvent::Rename && events[i].path == target)
        rename = i;
    ASSERT_LT(rename, events.size()) << "replaced by a rename\n" << Describe(events);
    const std::string temporary = events[rename].from;
    bool dataFlushed = false, folderFlushed = false, anyFlush = false;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind != FsyncEvent::Flush)
        continue;
      anyFlush = true;
      if (i < rename && events[i].path == temporary)
        dataFlushed = true;
      if (i > rename && events[i].path == target.substr(0, target.rfind('/')))
        folderFlushed = true;
    }
    if (c.durable) {
      EXPECT_TRUE(dataFlushed) << "the data before the rename\n" << Describe(events);
      EXPECT_TRUE(folderFlushed) << "the folder after the rename\n" << Describe(events);
    } else {
      EXPECT_FALSE(anyFlush) << Describe(events);
    }
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
}

} // namespace
