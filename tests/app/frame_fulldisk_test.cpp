// The main window over a folder on a full disk: a small tmpfs, filled to the
// last page after its photos are written, holds the catalogued folder, so no
// thumbnail can be written.  The grid's idle work must come to rest (the
// failed thumbnails are not tried again step after step, the cells that show
// them are not painted over and over, nothing is written again and again),
// the cells without thumbnail say "Loading...", no dialog comes, and once
// room is made the next repaint brings every thumbnail.
//
// The tmpfs needs the right to mount (the tests run as root); where mounting
// is not allowed the test is skipped with the reason.
#include "frame_fixture.h"

#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "views/photoinfo.h"
#include "catalogue/support_invariants.h"
#include "views/thumbview.h"
#include "views/treecat.h"
#include "support/messagebox.h"

namespace {

using kivora::test::milliseconds;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;

// A tmpfs of `bytes` mounted at a new folder "disk" of `parent`, unmounted
// when destroyed.
class SmallDisk {
 public:
  SmallDisk(const wxString &parent, size_t bytes) : m_point(NativePath(parent + "/disk"))
  {
    if (mkdir(m_point.c_str(), 0755) != 0) {
      m_error = std::string("mkdir: ") + strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = mount("tmpfs", m_point.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m_mounted)
      m_error = std::string("mount -t tmpfs: ") + strerror(errno);
  }
  ~SmallDisk()
  {
    if (m_mounted && umount(m_point.c_str()) != 0)
      umount2(m_point.c_str(), MNT_DETACH);
    rmdir(m_point.c_str());
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string &Error() const { return m_error; }
  wxString Path() const { return wxString::FromUTF8(m_point); }

  // Writes the file `name` at the disk's root until the disk has no byte
  // left; the bytes written.
  size_t Fill(const std::string &name)
  {
    const std::string path = m_point + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return 0;
    const std::vector<char> block(4096, 'x');
    size_t written = 0;
    for (;;) {
      const ssize_t put = write(fd, block.data(), block.size());
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        break;
      written += static_cast<size_t>(put);
    }
    // The last partial block, byte by byte.
    while (write(fd, block.data(), 1) == 1)
      ++written;
    close(fd);
    return written;
  }

  // Whether a file of one byte can still be made.
  bool HasRoom() const
  {
    const std::string probe = m_point + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    const bool room = write(fd, "x", 1) == 1;
    close(fd);
    unlink(probe.c_str());
    return room;
  }

 private:
  std::string m_point;
  std::string m_error;
  bool m_mounted = false;
};

// Everything below `root` (links not followed): relative path -> size and
// modification time, to see whether anything was written.
using Listing = std::map<std::string, std::string>;
void List(const std::string &root, const std::string &relative, Listing &listing)
{
  for (const std::string &name : kivora::test::FolderEntries(root + relative)) {
    const std::string path = relative + "/" + name;
    struct stat st;
    if (lstat((root + path).c_str(), &st) != 0)
      continue;
    listing[path] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode))
      List(root, path, listing);
  }
}
Listing ListAll(const wxString &root)
{
  Listing listing;
  List(NativePath(root), "", listing);
  return listing;
}

// Sits above the grid on its window: hands each idle event on to the grid
// as an event of its own, so that whether this one step asked for more
// (the catalogue's step did work) can be read, and counts the steps, those
// that did work, and the paints.
class IdleCounter : public wxEvtHandler {
 public:
  IdleCounter()
  {
    Bind(wxEVT_IDLE, &IdleCounter::OnIdle, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent &event) {
      ++m_paints;
      event.Skip();
    });
  }
  long m_steps = 0;     // idle events the grid got
  long m_busy = 0;      // of those, the ones whose step did work
  long m_restRun = 0;   // steps since the last one that did work
  long m_paints = 0;

 private:
  void OnIdle(wxIdleEvent &event)
  {
    wxIdleEvent own;
    own.SetEventObject(event.GetEventObject());
    GetNextHandler()->ProcessEvent(own);
    ++m_steps;
    if (own.MoreRequested()) {
      ++m_busy;
      m_restRun = 0;
      event.RequestMore();
    } else {
      ++m_restRun;
    }
  }
};

// Strong colours far from the grid's grey, from black text and from the
// marks' colours, one per photo.
wxColour PhotoColour(int i)
{
  static const wxColour colours[] = {wxColour(220, 30, 30), wxColour(30, 190, 40), wxColour(40, 60, 230),
                                     wxColour(230, 0, 230)};
  return colours[i % 4];
}

bool Near(const wxImage &image, int x, int y, const wxColour &colour)
{
  const int tolerance = 40;
  return std::abs(image.GetRed(x, y) - colour.Red()) < tolerance &&
         std::abs(image.GetGreen(x, y) - colour.Green()) < tolerance &&
         std::abs(image.GetBlue(x, y) - colour.Blue()) < tolerance;
}

class FrameFullDiskTest : public kivora::test::FrameFixture {
 protected:
  // Unmounted after TearDown has destroyed the window, whose watcher and
  // catalogue look at the disk to the end.
  std::unique_ptr<SmallDisk> m_disk;

  // The rectangle (client coordinates, the grid not scrolled) of the
  // lower half of cell `index`'s picture or placeholder: a 4:3 picture of
  // the thumbnail size, centred in the cell (the marks lie over its top).
  wxRect LowerPicture(int index) const
  {
    const MyThumbView &grid = *m_frame->m_thumbView;
    const int x = (index % grid.m_columns) * grid.m_cellWidth;
    const int y = (index / grid.m_columns) * grid.m_cellHeight;
    const int w = grid.m_thumbSize, h = grid.m_thumbSize * 3 / 4;
    const int x0 = x + (grid.m_cellWidth - w) / 2, y0 = y + (grid.m_cellHeight - h) / 2;
    return wxRect(x0 + 4, y0 + h / 2 + 2, w - 8, h / 2 - 4);
  }
  // The middle band of that placeholder, where "Loading..." lies.
  wxRect MiddleBand(int index) const
  {
    const MyThumbView &grid = *m_frame->m_thumbView;
    const int x = (index % grid.m_columns) * grid.m_cellWidth;
    const int y = (index / grid.m_columns) * grid.m_cellHeight;
    return wxRect(x + grid.m_cellWidth / 2 - 30, y + grid.m_cellHeight / 2 - 6, 60, 12);
  }
  static int Count(const wxImage &image, const wxRect &area, const std::function<bool(int, int)> &wanted)
  {
    int n = 0;
    const wxRect inside = area.Intersect(wxRect(image.GetSize()));
    for (int y = inside.y; y < inside.GetBottom() + 1; ++y)
      for (int x = inside.x; x < inside.GetRight() + 1; ++x)
        n += wanted(x, y) ? 1 : 0;
    return n;
  }
  wxImage Shot(const wxString &name)
  {
    const wxString path = kivora::test::SaveScreenshot(m_frame->ScrollWinThumbs, name);
    wxImage image;
    if (!path.empty()) {
      EXPECT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    }
    return image;
  }
  // Pumps until the grid's steps have done no work for `run` steps in a
  // row; false when that did not happen within `timeout`.
  bool UntilAtRest(const IdleCounter &counter, long run, milliseconds timeout)
  {
    return PumpUntil([&] { return counter.m_restRun >= run; }, timeout);
  }
};

TEST_F(FrameFullDiskTest, GridComesToRestOnAFullDiskAndMakesTheThumbnailsOnceThereIsRoom)
{
  constexpr int kPhotos = 12;
  // Room for the photos and the folders, not for the 240-pixel thumbnails
  // once the filler has taken the rest.
  m_disk = std::make_unique<SmallDisk>(m_dir.Path(), 512 * 1024);
  SmallDisk &disk = *m_disk;
  if (!disk.Mounted())
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.Error() << "); the test needs that right";
  const wxString folder = disk.Path() + "/photos";
  ASSERT_EQ(mkdir(NativePath(folder).c_str(), 0755), 0);
  // The program folder is on the full disk too, as on a machine whose one
  // disk ran full.
  const wxString program = disk.Path() + "/program";
  ASSERT_EQ(mkdir(NativePath(program).c_str(), 0755), 0);
  SetCatalogueProgramDir(program);
  for (int i = 0; i < kPhotos; ++i) {
    const wxColour c = PhotoColour(i);
    wxImage image(160, 120);
    image.SetRGB(wxRect(0, 0, 160, 120), c.Red(), c.Green(), c.Blue());
    ASSERT_TRUE(image.SaveFile(folder + wxString::Format("/p%02d.jpg", i), wxBITMAP_TYPE_JPEG));
  }
  ASSERT_GT(disk.Fill("filler"), 0u);
  ASSERT_FALSE(disk.HasRoom());

  MakeFrame();
  MyKivora &kivora = *m_frame->m_kivora;
  auto *counter = new IdleCounter;
  m_frame->ScrollWinThumbs->PushEventHandler(counter);
  struct PopCounter {
    wxWindow *window;
    ~PopCounter() { delete window->PopEventHandler(false); }
  } pop{m_frame->ScrollWinThumbs};
  m_frame->SetClientSize(1000, 700);
  ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  ASSERT_TRUE(m_frame->m_treeCat->AddFolder(folder, false));

  // The folder loaded, its photos shown, and then rest: the work that
  // failed is not done again.  Twelve photos and the few folders above
  // them need some dozens of steps; a loop needs all there are.
  ASSERT_TRUE(PumpUntil([&] { return kivora.m_shownPhotos.GetCount() == kPhotos; }, milliseconds(30000)))
      << kivora.m_shownPhotos.GetCount() << " photos shown after " << counter->m_busy << " steps of work";
  ASSERT_TRUE(UntilAtRest(*counter, 200, milliseconds(60000)))
      << "no rest after " << counter->m_steps << " idle steps, " << counter->m_busy << " of them with work";
  EXPECT_LT(counter->m_busy, 1000) << "steps of work before the rest";
  std::printf("at rest after %ld steps of work (%ld idle steps)\n", counter->m_busy, counter->m_steps);

  // At rest it stays: idle events keep coming (the harness sends them
  // without end), yet no step does work, nothing is painted again and
  // nothing on the disk or in the program folder is written.
  const Listing before = ListAll(m_dir.Path());
  const long busy = counter->m_busy, paints = counter->m_paints, steps = counter->m_steps;
  PumpFor(milliseconds(2000));
  EXPECT_GT(counter->m_steps, steps + 10) << "the idle events stopped: the rest proves nothing";
  // A paint (an exposure from elsewhere) may queue the cells on screen
  // once each.
  EXPECT_LE(counter->m_busy - busy, (counter->m_paints - paints) * kPhotos)
      << "steps of work at rest, with " << counter->m_paints - paints << " paints";
  EXPECT_LE(counter->m_paints - paints, 2) << "the grid paints at rest";
  EXPECT_EQ(ListAll(m_dir.Path()), before) << "the program folder or the full disk was written at rest";

  // Every cell says "Loading..." in its placeholder, and no photo's
  // colour shows; no window but the main window came.  The shown list is
  // in name order: cell i is "p<i>.jpg".
  for (int i = 0; i < kPhotos; ++i)
    ASSERT_EQ(kivora.m_shownPhotos[static_cast<size_t>(i)]->m_name, wxString::Format("p%02d.jpg", i));
  for (size_t i = 0; i < kivora.m_shownPhotos.GetCount(); ++i)
    EXPECT_EQ(kivora.m_shownPhotos[i]->m_thumbnail, nullptr) << "a thumbnail on a full disk: " << i;
  const wxImage full = Shot("fulldisk-loading");
  ASSERT_TRUE(full.IsOk());
  for (int i = 0; i < kPhotos; ++i) {
    const wxColour colour = PhotoColour(i);
    EXPECT_GT(Count(full, MiddleBand(i),
                    [&](int x, int y) {
                      return full.GetRed(x, y) < 90 && full.GetGreen(x, y) < 90 && full.GetBlue(x, y) < 90;
                    }),
              10)
        << "no text in the middle of cell " << i;
    EXPECT_EQ(Count(full, LowerPicture(i), [&](int x, int y) { return Near(full, x, y, colour); }), 0)
        << "a picture in cell " << i;
  }
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u) << "a window besides the main window";

  // Room again: the next repaint (here a click on the grid, which selects
  // a photo) queues the cells on screen, and their thumbnails are made.
  ASSERT_EQ(unlink((NativePath(disk.Path()) + "/filler").c_str()), 0);
  ASSERT_TRUE(disk.HasRoom());
  kivora::test::ClickOn(m_frame->ScrollWinThumbs);
  const auto allLoaded = [&] {
    for (size_t i = 0; i < kivora.m_shownPhotos.GetCount(); ++i)
      if (!kivora.m_shownPhotos[i]->m_thumbnail)
        return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil(allLoaded, milliseconds(30000))) << "the thumbnails did not come with room";
  ASSERT_TRUE(UntilAtRest(*counter, 200, milliseconds(30000)));
  for (int i = 0; i < kPhotos; ++i) {
    const wxString thumb = wxString::Format("%s/_kivora_/p%02d.jpg", folder, i);
    EXPECT_TRUE(wxFileExists(thumb)) << thumb;
  }
  const wxImage made = Shot("fulldisk-room");
  ASSERT_TRUE(made.IsOk());
  for (int i = 0; i < kPhotos; ++i) {
    const wxColour colour = PhotoColour(i);
    const wxRect area = LowerPicture(i);
    EXPECT_GT(Count(made, area, [&](int x, int y) { return Near(made, x, y, colour); }),
              area.width * area.height / 2)
        << "cell " << i << " shows no picture";
  }
  EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
}

// One database record, as the folder database writes it.
std::string RecordText(const std::string &name, const std::string &key, const std::string &comment)
{
  return "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n" + key +
         "\r\n</categories>\r\n<comment>\r\n" + comment + "\r\n</comment>\r\n</file>\r\n";
}

// A comment typed into the information pane and saved while the folder's
// disk is full or mounted read-only: the user is told which folder was not
// written, the old database stays whole (no cut file, no temporary file
// left), and the comment is neither dropped nor forgotten: once the disk
// takes writes again, the next save writes it.
TEST_F(FrameFullDiskTest, ACommentSavedOnAFullOrReadOnlyDiskIsToldKeptAndSavedLater)
{
  enum class Deny { FullDisk, ReadOnlyDisk };
  for (const Deny deny : {Deny::FullDisk, Deny::ReadOnlyDisk}) {
    SCOPED_TRACE(deny == Deny::FullDisk ? "full disk" : "read-only disk");
    DestroyFrame();
    m_disk.reset();
    m_disk = std::make_unique<SmallDisk>(m_dir.Path(), 1024 * 1024);
    SmallDisk &disk = *m_disk;
    if (!disk.Mounted())
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.Error() << "); the test needs that right";
    const wxString folder = disk.Path() + "/photos";
    ASSERT_EQ(mkdir(NativePath(folder).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(NativePath(folder + "/_kivora_").c_str(), 0755), 0);
    for (const char *name : {"a.jpg", "b.jpg"}) {
      wxImage image(64, 48);
      image.SetRGB(wxRect(0, 0, 64, 48), 200, 40, 40);
      ASSERT_TRUE(image.SaveFile(folder + "/" + name, wxBITMAP_TYPE_JPEG));
    }
    const wxString database = folder + "/_kivora_/" + kDatabaseFile;
    const std::string old = RecordText("a.jpg", "||Kept", "years of work") + RecordText("b.jpg", "||Other", "");
    ASSERT_TRUE(kivora::test::WriteBytes(NativePath(database), old));

    MakeFrame();
    MyKivora &kivora = *m_frame->m_kivora;
    m_frame->SetClientSize(1000, 700);
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
    ASSERT_TRUE(m_frame->m_treeCat->AddFolder(folder, false));
    ASSERT_TRUE(PumpUntil([&] { return kivora.m_shownPhotos.GetCount() == 2; }, milliseconds(30000)));
    // The thumbnails are made while there is room, so that only the save
    // meets the full disk.
    ASSERT_TRUE(PumpUntil(
        [&] { return kivora.m_shownPhotos[0]->m_thumbnail && kivora.m_shownPhotos[1]->m_thumbnail; },
        milliseconds(30000)));
    MyKivoraItem *photo = kivora.m_shownPhotos[0];
    ASSERT_EQ(photo->m_name, "a.jpg");
    kivora.m_currentPhoto = 0;
    wxTextCtrl *box = m_frame->m_photoInfo->m_textCtrlComment;
    ASSERT_TRUE(PumpUntil([&] { return box->IsEnabled() && box->GetValue() == "years of work"; }));
    // The user's edit, as the box's text event delivers it.
    const wxString typed = "years of work\nand one more line";
    box->SetValue(typed);
    ASSERT_EQ(photo->m_comment, typed);
    ASSERT_TRUE(kivora.m_dataModified);

    if (deny == Deny::FullDisk) {
      ASSERT_GT(disk.Fill("filler"), 0u);
      ASSERT_FALSE(disk.HasRoom());
    } else {
      ASSERT_EQ(mount(nullptr, NativePath(disk.Path()).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
          << strerror(errno);
    }
    const auto entries = kivora::test::FolderEntries(NativePath(folder + "/_kivora_"));
    wxString told;
    wxCommandEvent save(wxEVT_MENU, MyFrame::ID_MENUSAVEDATA);
    wxTEST_DIALOG(m_frame->GetEventHandler()->ProcessEvent(save), kivora::test::ToldBox(&told));
    EXPECT_TRUE(told.StartsWith("Error: ")) << told.utf8_str();
    EXPECT_TRUE(told.Contains(folder)) << told.utf8_str();
    EXPECT_EQ(kivora::test::ReadBytes(NativePath(database)), old) << "the old database was changed";
    EXPECT_EQ(kivora::test::FolderEntries(NativePath(folder + "/_kivora_")), entries)
        << "a file was left beside the database";
    EXPECT_EQ(photo->m_comment, typed);
    EXPECT_TRUE(kivora.m_dataModified);
    EXPECT_EQ(box->GetValue(), typed);
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));

    // The disk takes writes again: the next save writes the comment.
    if (deny == Deny::FullDisk)
      ASSERT_EQ(unlink((NativePath(disk.Path()) + "/filler").c_str()), 0);
    else
      ASSERT_EQ(mount(nullptr, NativePath(disk.Path()).c_str(), nullptr, MS_REMOUNT, nullptr), 0)
          << strerror(errno);
    m_frame->GetEventHandler()->ProcessEvent(save); // no dialog may come
    EXPECT_FALSE(kivora.m_dataModified);
    EXPECT_EQ(kivora::test::ReadBytes(NativePath(database)),
              RecordText("a.jpg", "||Kept", "years of work\nand one more line") + RecordText("b.jpg", "||Other", ""));
    DestroyFrame();
  }
}

} // namespace
