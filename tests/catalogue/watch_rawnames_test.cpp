// Files whose names are not UTF-8 (Latin-1 names from an old camera card or
// a Windows archive) changed in watched folders while the event loop runs.
// The toolkit's notifications lose such a name: each comes as a
// notification about the folder itself, the form a deleted watched folder
// is reported in.  First the watcher's strings from the real system
// notifications, then the catalogue that the idle work settles from them.
#include "support.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>

#include "catalogue/kivora.h"
#include "catalogue/watch.h"
#include "files/paths.h"
#include "disk_fixture.h"
#include "model_fixture.h"
#include "support_invariants.h"
#include "support_jpeg.h"

namespace {

using kivora::test::TempDir;
using Strings = std::vector<std::string>;
using Names = std::set<std::string>;

// Latin-1 bytes that are no UTF-8: "caf\xe9" is café, "th\xe9" thé.
const std::string kCafe = "caf\xe9.jpg";
const std::string kThe = "th\xe9.jpg";

// The watcher over the folders "a" and "b" of a fresh temporary folder, "u"
// beside them unwatched; paths are native bytes throughout, and the strings
// of the queue are read back into the bytes they name.
class RawNameWatchTest : public ::testing::Test {
 public:
  void TearDown() override { m_watch.reset(); } // before the loop

  std::string Native(const std::string &relative) const
  {
    return kivora::test::NativePath(m_dir.Path()) + "/" + relative;
  }
  wxString Text(const std::string &relative) const { return wxString(Native(relative).c_str(), *wxConvFileName); }
  void Put(const std::string &relative, const std::string &bytes = "x")
  {
    ASSERT_TRUE(kivora::test::AppendBytes(Native(relative), bytes)) << relative;
  }
  void Folder(const std::string &relative) { ASSERT_EQ(mkdir(Native(relative).c_str(), 0755), 0) << relative; }
  void Move(const std::string &from, const std::string &to)
  {
    ASSERT_EQ(rename(Native(from).c_str(), Native(to).c_str()), 0) << from;
  }

  void Watch()
  {
    m_watch = std::make_unique<MyWatch>(&m_changes, "jpg;jpeg");
    ASSERT_EQ(m_watch->AddFolder(Text("a"), 0), 0);
    ASSERT_EQ(m_watch->AddFolder(Text("b"), 0), 0);
    m_changes.clear();
  }

  // The queue as native bytes, '$' for the temporary folder, without the
  // barriers' strings.
  Strings Queue() const
  {
    const std::string root = kivora::test::NativePath(m_dir.Path());
    Strings out;
    for (const wxString &change : m_changes) {
      std::string bytes(change.mb_str(*wxConvFileName));
      if (bytes.find("barrier") != std::string::npos)
        continue;
      for (size_t at; (at = bytes.find(root)) != std::string::npos;)
        bytes.replace(at, root.size(), "$");
      out.push_back(bytes);
    }
    return out;
  }
  bool Queued(const std::string &native) const
  {
    for (const wxString &change : m_changes)
      if (std::string(change.mb_str(*wxConvFileName)) == native)
        return true;
    return false;
  }

  // Waits until every notification of what was done before has been
  // handled, listings of lost names included: a readable barrier in "a",
  // then one whose name the toolkit loses, in "a" and in "b" (its string
  // comes from a listing that began after it was made, so after every
  // notification before it).
  void Barrier()
  {
    static int count = 0;
    const std::string n = std::to_string(++count);
    for (const std::string &name :
         {"a/barrier" + n + ".jpg", "a/barrier\xb0" + n + ".jpg", "b/barrier\xb0" + n + ".jpg"}) {
      Put(name);
      ASSERT_TRUE(kivora::test::DispatchUntil([&] { return Queued(">" + Native(name)); })) << name;
    }
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  wxArrayString m_changes;
  std::unique_ptr<MyWatch> m_watch;
};

// Each case in fresh folders: what is there when the watch begins, what is
// done while it runs, and the strings that must come of it (sorted, each
// once: a copy may be listed twice when its notifications straddle a
// listing, which does no harm).  The barrier's own name that the toolkit
// loses lists the folder, so every file of such a name there in the end
// gives a ">" string too.
TEST_F(RawNameWatchTest, NamesThatAreNotUtf8AreFollowed)
{
  struct Case {
    const char *what;
    std::function<void(RawNameWatchTest &)> before, act;
    Strings expected;
  };
  const auto nothing = [](RawNameWatchTest &) {};
  const std::vector<Case> cases = {
      {"a file created", nothing, [](RawNameWatchTest &t) { t.Put("a/" + kCafe); }, {">$/a/" + kCafe}},
      {"a file created in the second folder", nothing, [](RawNameWatchTest &t) { t.Put("b/" + kCafe); },
       {">$/b/" + kCafe}},
      {"several files at once", nothing,
       [](RawNameWatchTest &t) {
         for (const char *name : {"1\xe9.jpg", "2\xe9.JPG", "3\xe9.jpeg", "4\xe9.jpg"})
           t.Put(std::string("a/") + name);
       },
       {">$/a/1\xe9.jpg", ">$/a/2\xe9.JPG", ">$/a/3\xe9.jpeg", ">$/a/4\xe9.jpg"}},
      {"another extension", nothing, [](RawNameWatchTest &t) { t.Put("a/caf\xe9.png"); }, {}},
      {"a folder named like a picture", nothing, [](RawNameWatchTest &t) { t.Folder("a/" + kCafe); }, {}},
      {"a name that cannot stand in a change string", nothing,
       [](RawNameWatchTest &t) { t.Put("a/caf\xe9|.jpg"); }, {}},
      {"a file modified", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Put("a/" + kCafe, "more"); }, {">$/a/" + kCafe}},
      // A rename within the folder is told by the files of such names, read
      // at once, against the folder's last listing.
      {"renamed to such a name", [](RawNameWatchTest &t) { t.Put("a/x.jpg"); },
       [](RawNameWatchTest &t) { t.Move("a/x.jpg", "a/" + kCafe); },
       {"$/a/x.jpg>$/a/" + kCafe, ">$/a/" + kCafe}},
      {"renamed from such a name", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("a/" + kCafe, "a/y.jpg"); }, {"$/a/" + kCafe + ">$/a/y.jpg"}},
      {"renamed from one such name to another", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("a/" + kCafe, "a/" + kThe); },
       {"$/a/" + kCafe + ">$/a/" + kThe, ">$/a/" + kThe}},
      {"renamed among other files of such names",
       [](RawNameWatchTest &t) {
         t.Put("a/x.jpg");
         t.Put("a/" + kThe);
       },
       [](RawNameWatchTest &t) { t.Move("a/x.jpg", "a/" + kCafe); },
       {"$/a/x.jpg>$/a/" + kCafe, ">$/a/" + kCafe, ">$/a/" + kThe}},
      {"renamed from such a name to one that is no picture", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("a/" + kCafe, "a/y.txt"); }, {"$/a/" + kCafe + ">"}},
      {"renamed to such a name that is no picture", [](RawNameWatchTest &t) { t.Put("a/x.jpg"); },
       [](RawNameWatchTest &t) { t.Move("a/x.jpg", "a/caf\xe9.txt"); }, {"$/a/x.jpg>"}},
      // Another change of such a name before the rename was handled: which
      // file is the renamed one cannot be told, so the old name is gone and
      // the new one a new file.
      {"renamed after such a file was copied in", [](RawNameWatchTest &t) { t.Put("a/x.jpg"); },
       [](RawNameWatchTest &t) {
         t.Put("a/" + kThe);
         t.Move("a/x.jpg", "a/" + kCafe);
       },
       {"$/a/x.jpg>", ">$/a/" + kCafe, ">$/a/" + kThe}},
      {"renamed before such a file was deleted",
       [](RawNameWatchTest &t) {
         t.Put("a/x.jpg");
         t.Put("a/" + kThe);
       },
       [](RawNameWatchTest &t) {
         t.Move("a/x.jpg", "a/" + kCafe);
         ASSERT_EQ(unlink(t.Native("a/" + kThe).c_str()), 0);
       },
       {"$/a/" + kThe + ">", "$/a/x.jpg>", ">$/a/" + kCafe}},
      {"renamed from such a name after another was deleted",
       [](RawNameWatchTest &t) {
         t.Put("a/" + kCafe);
         t.Put("a/" + kThe);
       },
       [](RawNameWatchTest &t) {
         ASSERT_EQ(unlink(t.Native("a/" + kThe).c_str()), 0);
         t.Move("a/" + kCafe, "a/y.jpg");
       },
       {"$/a/" + kCafe + ">", "$/a/" + kThe + ">", ">$/a/y.jpg"}},
      {"saved through a temporary file", nothing,
       [](RawNameWatchTest &t) {
         t.Put("a/t.tmp", "data");
         t.Move("a/t.tmp", "a/" + kCafe);
       },
       {">$/a/" + kCafe}},
      {"moved between watched folders", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("a/" + kCafe, "b/" + kCafe); }, {"$/a/" + kCafe + ">", ">$/b/" + kCafe}},
      {"moved in from an unwatched folder", [](RawNameWatchTest &t) { t.Put("u/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("u/" + kCafe, "a/" + kCafe); }, {">$/a/" + kCafe}},
      // The listing misses a name its folder's last listing found: gone (and
      // the folder is still watched: the barrier is seen).
      {"a file deleted", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { ASSERT_EQ(unlink(t.Native("a/" + kCafe).c_str()), 0); }, {"$/a/" + kCafe + ">"}},
      {"moved out to an unwatched folder", [](RawNameWatchTest &t) { t.Put("a/" + kCafe); },
       [](RawNameWatchTest &t) { t.Move("a/" + kCafe, "u/" + kCafe); }, {"$/a/" + kCafe + ">"}},
      {"copied in and deleted again", nothing,
       [](RawNameWatchTest &t) {
         t.Put("a/" + kCafe);
         ASSERT_TRUE(kivora::test::DispatchUntil([&] { return t.Queued(">" + t.Native("a/" + kCafe)); }));
         ASSERT_EQ(unlink(t.Native("a/" + kCafe).c_str()), 0);
       },
       {"$/a/" + kCafe + ">", ">$/a/" + kCafe}},
      // The extensions changed while the watch runs (the Options dialog).
      {"such a file of an extension added, then deleted", [](RawNameWatchTest &t) { t.Put("a/caf\xe9.png"); },
       [](RawNameWatchTest &t) {
         t.m_watch->SetExtensions("jpg;jpeg;png");
         ASSERT_EQ(unlink(t.Native("a/caf\xe9.png").c_str()), 0);
       },
       {"$/a/caf\xe9.png>", ">$/a/caf\xe9.png"}},
      {"such a file of an extension taken out, then deleted", [](RawNameWatchTest &t) { t.Put("a/caf\xe9.jpeg"); },
       [](RawNameWatchTest &t) {
         t.m_watch->SetExtensions("jpg");
         ASSERT_EQ(unlink(t.Native("a/caf\xe9.jpeg").c_str()), 0);
       },
       {}},
      {"one of two deleted",
       [](RawNameWatchTest &t) {
         t.Put("a/" + kCafe);
         t.Put("a/" + kThe);
       },
       [](RawNameWatchTest &t) { ASSERT_EQ(unlink(t.Native("a/" + kThe).c_str()), 0); },
       {"$/a/" + kThe + ">", ">$/a/" + kCafe}},
      // The listing queues the names the notifications lose, not the
      // folder's other photos, which come with notifications of their own.
      {"a folder of many files",
       [](RawNameWatchTest &t) {
         for (int n = 0; n < 3000; ++n)
           ASSERT_TRUE(kivora::test::WriteBytes(t.Native("a/p" + std::to_string(n) + ".jpg"), std::string("x")));
       },
       [](RawNameWatchTest &t) { t.Put("a/" + kCafe); }, {">$/a/" + kCafe}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf '" + kivora::test::NativePath(m_dir.Path()) + "'/*").c_str()), 0);
    for (const char *folder : {"a", "b", "u"})
      Folder(folder);
    c.before(*this);
    Watch();
    c.act(*this);
    Barrier();
    Strings got = Queue();
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, c.expected);
    // Readable names are still followed as before.
    m_changes.clear();
    Put("a/after.jpg");
    EXPECT_TRUE(kivora::test::DispatchUntil([&] { return Queued(">" + Native("a/after.jpg")); }));
    m_watch.reset();
    m_changes.clear();
  }
}

// Takes every file descriptor the process may still open, until destroyed:
// a folder cannot be opened meanwhile, as on a system short of them.
class NoFileDescriptorLeft {
 public:
  NoFileDescriptorLeft()
  {
    getrlimit(RLIMIT_NOFILE, &m_limit);
    rlimit low = m_limit;
    low.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = dup(0)) >= 0;)
      m_taken.push_back(fd);
  }
  ~NoFileDescriptorLeft()
  {
    for (const int fd : m_taken)
      close(fd);
    setrlimit(RLIMIT_NOFILE, &m_limit);
  }
  NoFileDescriptorLeft(const NoFileDescriptorLeft &) = delete;
  NoFileDescriptorLeft &operator=(const NoFileDescriptorLeft &) = delete;

 private:
  rlimit m_limit{};
  std::vector<int> m_taken;
};

// A listing after a notification without a name that cannot open its folder
// tells nothing of what went: no file of such a name counts as gone, and the
// next listing that works gives what changed since the last one that did.
TEST_F(RawNameWatchTest, AListingThatFailsLosesNothing)
{
  for (const char *folder : {"a", "b", "u"})
    Folder(folder);
  Put("a/" + kCafe);
  Put("a/" + kThe);
  Put("u/\xc0.jpg");
  Watch();
  std::unique_ptr<NoFileDescriptorLeft> starved;
  int listings = 0;
  m_watch->SetLostNameListingHook([&](const wxString &) {
    ++listings;
    if (listings == 1)
      starved = std::make_unique<NoFileDescriptorLeft>();
  });
  // A rename makes no descriptor; the listing it brings fails.
  Move("u/\xc0.jpg", "a/\xc0.jpg");
  ASSERT_TRUE(kivora::test::DispatchUntil([&] { return listings == 1; }));
  starved.reset();
  EXPECT_EQ(Queue(), Strings{});
  // The next listing finds the file moved in and, of the two there from
  // the start, the one deleted since.
  ASSERT_EQ(unlink(Native("a/" + kThe).c_str()), 0);
  ASSERT_TRUE(kivora::test::DispatchUntil([&] { return listings == 2; }));
  Strings got = Queue();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Strings{"$/a/" + kThe + ">", ">$/a/" + kCafe, ">$/a/\xc0.jpg"}));
}

// After the system dropped notifications every watched folder is listed
// again: a file of such a name that went meanwhile is gone.
TEST_F(RawNameWatchTest, AnOverflowFindsTheFilesOfSuchNamesThatWent)
{
  for (const char *folder : {"a", "b", "u"})
    Folder(folder);
  Put("a/" + kCafe);
  Put("a/" + kThe);
  Put("b/" + kCafe);
  Watch();
  // Both deletions' notifications left in the system's queue, as lost.
  ASSERT_EQ(unlink(Native("a/" + kThe).c_str()), 0);
  ASSERT_EQ(unlink(Native("b/" + kCafe).c_str()), 0);
  wxFileSystemWatcherEvent overflow(wxFSW_EVENT_WARNING, wxFSW_WARNING_OVERFLOW, "overflow");
  m_watch->OnFileSystemEvent(overflow);
  Strings got = Queue();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Strings{"$/a/" + kThe + ">", "$/b/" + kCafe + ">", ">$/a/" + kCafe}));
}

// A watched folder replaced (moved away, another folder or a link to one put
// at its path) after a notification without a name and before the listing
// that follows it: the listing reads neither, so the files of the folder
// that went are not lost and the other's are not taken in under its path.
TEST_F(RawNameWatchTest, AListingOfAFolderReplacedMeanwhileGivesNothing)
{
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "by a link" : "by another folder");
    ASSERT_EQ(system(("rm -rf '" + kivora::test::NativePath(m_dir.Path()) + "'/*").c_str()), 0);
    for (const char *folder : {"a", "b", "u", "other"})
      Folder(folder);
    Put("a/" + kCafe);
    Put("other/" + kThe);
    Watch();
    bool listed = false;
    m_watch->SetLostNameListingHook([&](const wxString &folder) {
      if (listed || folder != Text("a"))
        return;
      listed = true;
      Move("a", "u/a");
      if (link)
        ASSERT_EQ(symlink(Native("other").c_str(), Native("a").c_str()), 0);
      else
        Move("other", "a");
    });
    Put("a/\xc0.jpg");
    ASSERT_TRUE(kivora::test::DispatchUntil([&] { return listed; }));
    // The folder's going reaches the watcher: "a" is no longer watched.
    Put("b/\xc1.jpg");
    ASSERT_TRUE(kivora::test::DispatchUntil([&] { return Queued(">" + Native("b/\xc1.jpg")); }));
    Strings got = Queue();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, Strings{">$/b/\xc1.jpg"});
    m_watch.reset();
    m_changes.clear();
  }
}

// A watched folder deleted or moved away still leaves the watched set, as
// its notification has the same form: files made at its path or at its new
// place are not reported until it is added again.
TEST_F(RawNameWatchTest, AWatchedFolderGoneIsStillForgotten)
{
  for (const char *folder : {"a", "b", "u"})
    Folder(folder);
  Watch();
  // Moved away to "u/c", or renamed to a name that is not UTF-8.
  for (const std::string away : {"", "u/c", "c\xe9"}) {
    const bool deleted = away.empty();
    SCOPED_TRACE(deleted ? std::string("deleted") : "moved to " + away);
    Folder("c");
    ASSERT_EQ(m_watch->AddFolder(Text("c"), 0), 0);
    if (deleted)
      ASSERT_EQ(rmdir(Native("c").c_str()), 0);
    else
      Move("c", away);
    Barrier();
    if (deleted)
      Folder("c");
    else
      Move(away, "c");
    m_changes.clear();
    Put("c/" + kCafe);
    Put("c/n.jpg");
    Barrier();
    EXPECT_EQ(Queue(), Strings{});
    EXPECT_EQ(m_watch->AddFolder(Text("c"), 0), 0);
    Strings listed = Queue();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Strings{">$/c/" + kCafe, ">$/c/n.jpg"}));
    m_watch->RemoveFolder(Text("c"));
    ASSERT_EQ(system(("rm -rf '" + Native("c") + "'").c_str()), 0);
  }
}

// The catalogue over the folder "p", settled by the idle work while the
// notifications come through the event loop.
class RawNameCatalogueTest : public kivora::test::DiskCatalogueTest {
 public:
  void Move(const std::string &from, const std::string &to)
  {
    ASSERT_EQ(rename(Native(from).c_str(), Native(to).c_str()), 0) << from;
  }

  void Catalogue() { DiskCatalogueTest::Catalogue("p"); }
  // The photos' names, "*" after one filed under "Lost".
  Names Photos() const
  {
    Names names;
    const MyCategory *lost = m_kivora->m_specialCategories[SPECIAL_LOST];
    for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      const auto &held = photo->m_categories;
      const bool isLost = m_kivora->IsSpecialInTree(SPECIAL_LOST) &&
                          std::find(held.begin(), held.end(), lost) != held.end();
      names.insert(std::string(photo->m_name.mb_str(*wxConvFileName)) + (isLost ? "*" : ""));
    }
    return names;
  }
  // Settles the notifications and idle work until the photos are `expected`
  // (for at most the bounded wait of DispatchUntil).
  bool SettleUntil(const Names &expected)
  {
    return kivora::test::DispatchUntil([&] {
      Settle();
      return Photos() == expected;
    });
  }

};

TEST_F(RawNameCatalogueTest, PhotosWhoseNamesAreNotUtf8AreCataloguedWhileTheProgramRuns)
{
  struct Case {
    const char *what;
    std::function<void(RawNameCatalogueTest &)> act;
    Names photos; // beside a.jpg, which is there from the start
  };
  const std::vector<Case> cases = {
      {"copied in", [](RawNameCatalogueTest &t) { t.Picture("p/" + kCafe); }, {"a.jpg", kCafe}},
      {"several copied in",
       [](RawNameCatalogueTest &t) {
         for (const std::string &name : {kCafe, kThe, std::string("\xc0\xe9.jpg")})
           t.Picture("p/" + name);
       },
       {"a.jpg", kCafe, kThe, "\xc0\xe9.jpg"}},
      // The record follows the new name (CategoriesFollowRenamesOfSuchNames).
      {"a photo renamed to such a name", [](RawNameCatalogueTest &t) { t.Move("p/a.jpg", "p/" + kCafe); },
       {kCafe}},
      {"such a photo renamed to a readable name",
       [](RawNameCatalogueTest &t) {
         t.Picture("p/" + kCafe);
         ASSERT_TRUE(t.SettleUntil({"a.jpg", kCafe}));
         t.Move("p/" + kCafe, "p/b.jpg");
       },
       {"a.jpg", "b.jpg"}},
      // Lost at once, as a photo of a readable name is.
      {"such a photo deleted",
       [](RawNameCatalogueTest &t) {
         t.Picture("p/" + kCafe);
         ASSERT_TRUE(t.SettleUntil({"a.jpg", kCafe}));
         ASSERT_EQ(unlink(t.Native("p/" + kCafe).c_str()), 0);
       },
       {"a.jpg", kCafe + "*"}},
      {"such a photo moved out of the catalogue",
       [](RawNameCatalogueTest &t) {
         t.Picture("p/" + kCafe);
         t.Picture("p/" + kThe);
         ASSERT_TRUE(t.SettleUntil({"a.jpg", kCafe, kThe}));
         t.Move("p/" + kCafe, kCafe);
       },
       {"a.jpg", kCafe + "*", kThe}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fresh = "rm -rf '" + kivora::test::NativePath(m_dir.Path()) + "'/* && mkdir '" + Native("p") + "'";
    ASSERT_EQ(system(fresh.c_str()), 0);
    Picture("p/a.jpg");
    Catalogue();
    Settle();
    ASSERT_EQ(Photos(), (Names{"a.jpg"}));
    c.act(*this);
    EXPECT_TRUE(SettleUntil(c.photos));
    EXPECT_EQ(Photos(), c.photos);
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
    // Every photo whose file is there has its thumbnail, and a second
    // catalogue finds them again in the saved database.
    Names there;
    for (const std::string &name : c.photos)
      if (access(Native("p/" + name).c_str(), F_OK) == 0) {
        there.insert(name);
        EXPECT_EQ(access(Native("p/_kivora_/" + name).c_str(), F_OK), 0) << "no thumbnail of " << name;
      }
    Catalogue();
    Settle();
    Names again;
    for (const std::string &name : Photos())
      if (name.back() != '*')
        again.insert(name);
    EXPECT_EQ(again, there);
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}

// A photo renamed outside the program from or to a name that is not UTF-8
// keeps its categories and comment under its new name, with its thumbnail,
// as one renamed between readable names does.
TEST_F(RawNameCatalogueTest, CategoriesFollowRenamesOfSuchNames)
{
  struct Case {
    std::string from, to;
  };
  const std::vector<Case> cases = {
      {"a.jpg", kCafe}, {kCafe, "b.jpg"}, {kCafe, kThe}, {"a.jpg", "b.jpg"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    const std::string fresh = "rm -rf '" + kivora::test::NativePath(m_dir.Path()) + "'/* && mkdir '" + Native("p") + "'";
    ASSERT_EQ(system(fresh.c_str()), 0);
    Picture("p/" + c.from);
    Picture("p/other.jpg", 48);
    Catalogue();
    Settle();
    ASSERT_EQ(Photos(), (Names{c.from, "other.jpg"}));
    const auto photo = [&](const std::string &name) -> MyKivoraItem * {
      for (MyKivoraItem *p : m_kivora->m_photos.Items())
        if (std::string(p->m_name.mb_str(*wxConvFileName)) == name)
          return p;
      return nullptr;
    };
    MyCategory *ann =
        m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory("||People/Ann", false, nullptr)];
    m_kivora->AssignCategory(ann, photo(c.from), false);
    photo(c.from)->m_comment = "by the lake";
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
    ASSERT_EQ(access(Native("p/_kivora_/" + c.from).c_str(), F_OK), 0);

    Move("p/" + c.from, "p/" + c.to);
    EXPECT_TRUE(SettleUntil({c.to, "other.jpg"}));
    const auto holdsAnn = [&](const MyKivoraItem *p) {
      return p && std::find(p->m_categories.begin(), p->m_categories.end(), ann) != p->m_categories.end();
    };
    ASSERT_NE(photo(c.to), nullptr);
    EXPECT_TRUE(holdsAnn(photo(c.to)));
    EXPECT_EQ(photo(c.to)->m_comment, "by the lake");
    EXPECT_FALSE(holdsAnn(photo("other.jpg")));
    EXPECT_EQ(access(Native("p/_kivora_/" + c.to).c_str(), F_OK), 0);
    EXPECT_NE(access(Native("p/_kivora_/" + c.from).c_str(), F_OK), 0);
    EXPECT_TRUE(m_kivora->m_dataModified);
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));

    // Saved, the next start finds them under the new name.
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
    Catalogue();
    Settle();
    EXPECT_EQ(Photos(), (Names{c.to, "other.jpg"}));
    ann = m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory("||People/Ann", false, nullptr)];
    EXPECT_TRUE(holdsAnn(photo(c.to)));
    if (photo(c.to)) {
      EXPECT_EQ(photo(c.to)->m_comment, "by the lake");
    }
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}

} // namespace
