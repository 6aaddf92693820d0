// Crashes in the middle of the catalogue's writes: a driver process
// (crash_driver.cpp) saves kivora.cfg, kivora.ini and a folder database or
// rotates a photo, and is killed with SIGKILL, at a chosen system call
// (strace's injection, where strace is installed) or at a random moment.
// After each kill every file must be its old or its new version, and once
// the next start has run (an hour later, as far as the temporary files'
// age goes) no temporary file is left and the photo's thumbnail shows the
// photo as it is.
//
// The random kills are few by default; KIVORA_CRASH_KILLS=N asks for N of
// each kind (say 100, for a few hundred in all).
#include "support.h"
#include "support_jpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>

#include "files/atomicfile.h"
#include "imaging/jpegfile.h"

namespace kivora::test {
namespace {

const std::string kDriver = KIVORA_CRASH_DRIVER;

// How a driver run ended.
struct Ending {
  bool killed = false; // by SIGKILL
  int code = -1;       // the exit code otherwise
};

Ending EndingOf(int status)
{
  Ending ending;
  if (WIFSIGNALED(status))
    ending.killed = WTERMSIG(status) == SIGKILL;
  else if (WIFEXITED(status))
    ending.code = WEXITSTATUS(status);
  // strace ends with the exit code 128 + the signal that ended its child.
  if (!ending.killed && ending.code == 128 + SIGKILL) {
    ending.killed = true;
    ending.code = -1;
  }
  return ending;
}

bool HaveStrace()
{
  return system("strace -V >/dev/null 2>&1") == 0;
}

// One scene: a program folder with kivora.cfg, a photo folder with a.jpg and
// b.jpg and a database holding both, a private runtime folder, and the
// thumbnails the first start makes.
class Scene {
 public:
  explicit Scene(const JpegFixture &photo = JpegFixture())
  {
    EXPECT_TRUE(WriteBytes(Program() + "/kivora.cfg", ""));
    EXPECT_TRUE(wxFileName::Mkdir(Folder(), 0755, wxPATH_MKDIR_FULL));
    EXPECT_TRUE(wxFileName::Mkdir(Runtime(), 0700, wxPATH_MKDIR_FULL));
    EXPECT_TRUE(WriteJpeg(Folder() + "/a.jpg", photo));
    JpegFixture other;
    other.width = 32;
    other.height = 32;
    EXPECT_TRUE(WriteJpeg(Folder() + "/b.jpg", other));
    // The photos' file times lie in the past, as a camera's do.
    const struct timespec past[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    for (const char *name : {"/a.jpg", "/b.jpg"})
      EXPECT_EQ(utimensat(AT_FDCWD, NativePath(Folder() + name).c_str(), past, 0), 0);
    EXPECT_TRUE(wxFileName::Mkdir(Folder() + "/_kivora_", 0755));
    std::string records;
    for (const char *name : {"a.jpg", "b.jpg"})
      records += std::string("<file>\r\n<name>\r\n") + name +
                 "\r\n</name>\r\n<categories>\r\n||Kept\r\n</categories>\r\n<comment>\r\nsaid\r\n"
                 "</comment>\r\n</file>\r\n";
    EXPECT_TRUE(WriteBytes(Database(), records));
    EXPECT_EQ(Run({"start"}).code, 0);
  }

  wxString Program() const { return m_dir.File("program"); }
  wxString Folder() const { return m_dir.File("photos"); }
  wxString Runtime() const { return m_dir.File("runtime"); }
  wxString Database() const { return Folder() + "/_kivora_/_kivora_.ini"; }
  wxString Thumbnail() const { return Folder() + "/_kivora_/a.jpg"; }

  // Runs the driver with `args` after the program and photo folders; under
  // strace with `inject` ("SYSCALLS:signal=SIGKILL:when=N") when not empty.
  Ending Run(const std::vector<std::string> &args, const std::string &inject = "") const
  {
    std::vector<std::string> argv;
    if (!inject.empty())
      argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
    argv.push_back(kDriver);
    argv.push_back(args.at(0));
    argv.push_back(NativePath(Program()));
    argv.push_back(NativePath(Folder()));
    argv.insert(argv.end(), args.begin() + 1, args.end());
    const pid_t pid = Spawn(argv, nullptr, !inject.empty());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
      return Ending();
    return EndingOf(status);
  }

  // Starts the driver with `args`, waits for its "ready" line, lets it work
  // for `delay` and kills it.
  Ending KillAfter(const std::vector<std::string> &args, std::chrono::microseconds delay) const
  {
    std::vector<std::string> argv = {kDriver, args.at(0), NativePath(Program()), NativePath(Folder())};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    int out = -1;
    const pid_t pid = Spawn(argv, &out);
    if (pid < 0)
      return Ending();
    char buffer[16];
    const bool ready = read(out, buffer, 6) == 6;
    close(out);
    if (ready)
      std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    Ending ending = EndingOf(status);
    if (!ready)
      ADD_FAILURE() << "the driver never got ready";
    return ending;
  }

  // What an hour does to the temporary files that a kill left: they grow
  // old.  The number made old.
  int AgeTemporaryFiles() const
  {
    int aged = 0;
    const time_t old = time(nullptr) - 2 * kStaleTemporaryAge;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    for (const wxString &folder : Folders())
      for (const std::string &name : FolderEntries(NativePath(folder)))
        if (IsReplacementTemporaryName(name.c_str()) &&
            utimensat(AT_FDCWD, NativePath(folder + "/" + wxString::FromUTF8(name)).c_str(), times,
                      AT_SYMLINK_NOFOLLOW) == 0)
          ++aged;
    return aged;
  }

  // The temporary files anywhere in the scene.
  std::vector<std::string> TemporaryFiles() const
  {
    std::vector<std::string> found;
    for (const wxString &folder : Folders())
      for (const std::string &name : FolderEntries(NativePath(folder)))
        if (IsReplacementTemporaryName(name.c_str()))
          found.push_back(NativePath(folder) + "/" + name);
    return found;
  }

 private:
  std::vector<wxString> Folders() const
  {
    return {Program(), Folder(), Folder() + "/_kivora_", Runtime()};
  }

  // fork and exec with XDG_RUNTIME_DIR set; with `out`, the child's standard
  // output is a pipe whose reading end `out` gets.  A `traced` child runs
  // without the sanitizer's leak check, which cannot work under ptrace and
  // would end a sanitizer build's driver with a failure.
  pid_t Spawn(const std::vector<std::string> &argv, int *out, bool traced = false) const
  {
    std::string sanitizer = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    sanitizer += sanitizer.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
      return -1;
    const std::string runtime = NativePath(Runtime());
    std::vector<char *> args;
    for (const std::string &arg : argv)
      args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      if (traced)
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(out ? pipeFds[1] : null, 1);
      dup2(null, 2);
      if (out) {
        close(pipeFds[0]);
        close(pipeFds[1]);
      }
      execvp(args[0], args.data());
      _exit(127);
    }
    if (out) {
      close(pipeFds[1]);
      *out = pipeFds[0];
    }
    return pid;
  }

  TempDir m_dir;
};

// "WxH" of a JPEG file, "missing" or "not a JPEG".
std::string Dimensions(const wxString &path)
{
  const Bytes bytes = ReadBinary(path);
  if (bytes.empty())
    return "missing";
  const DecodedJpeg decoded = DecodeJpeg(bytes);
  return decoded.ok ? std::to_string(decoded.width) + "x" + std::to_string(decoded.height) : "not a JPEG";
}

// The thumbnail that the photo's dimensions give (the box is 240 pixels).
std::string ThumbnailFor(const std::string &photo)
{
  if (photo == "64x48" || photo == "4000x2992")
    return "240x180";
  if (photo == "48x64" || photo == "2992x4000")
    return "180x240";
  return "a photo of " + photo;
}

// The states a.jpg goes through when rotated right again and again, from
// its first bytes: the same transform the catalogue makes, on a copy.
std::vector<Bytes> RotationStates(const Bytes &first, int count)
{
  std::vector<Bytes> states = {first};
  TempDir scratch;
  const wxString copy = scratch.File("copy.jpg");
  EXPECT_TRUE(WriteBytes(NativePath(copy), first));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(TransformJpegInPlace(copy, JXFORM_ROT_90, JCOPYOPT_ALL), 0);
    states.push_back(ReadBinary(copy));
  }
  return states;
}

bool IsOneOf(const Bytes &bytes, const std::vector<Bytes> &states)
{
  for (const Bytes &state : states)
    if (bytes == state)
      return true;
  return false;
}

// After a kill: the next start, an hour later, leaves no temporary file and
// a thumbnail of a.jpg as it is now.
void CheckNextStart(const Scene &scene)
{
  scene.AgeTemporaryFiles();
  ASSERT_EQ(scene.Run({"start"}).code, 0);
  const std::vector<std::string> left = scene.TemporaryFiles();
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(Dimensions(scene.Thumbnail()), ThumbnailFor(Dimensions(scene.Folder() + "/a.jpg")));
  EXPECT_EQ(Dimensions(scene.Folder() + "/_kivora_/b.jpg"), "240x240");
}

// A rotation killed at each call of a few system calls in turn: before and
// after the photo's rename, the thumbnail's removal and its making again.
// The photo is the old or the new picture, the thumbnail is the old one or
// gone (never the turned full-size picture), and the next start makes the
// thumbnail of the photo as it is.
TEST(Crash, RotationKilledAtChosenSystemCalls)
{
  if (!HaveStrace())
    GTEST_SKIP() << "strace is not installed";
  const char *calls[] = {"rename,renameat,renameat2", "fsync,fdatasync", "unlinkat,unlink",
                         "utimensat", "fchown,fchmod"};
  for (const char *call : calls) {
    bool finished = false;
    for (int when = 1; !finished && when <= 12; ++when) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(when));
      Scene scene;
      const Bytes before = ReadBinary(scene.Folder() + "/a.jpg");
      const Bytes thumbnail = ReadBinary(scene.Thumbnail());
      ASSERT_EQ(Dimensions(scene.Thumbnail()), "240x180");
      const std::vector<Bytes> states = RotationStates(before, 1);
      const Bytes database = ReadBinary(scene.Database());

      const Ending ending = scene.Run({"rotate", "1"}, std::string(call) + ":signal=SIGKILL:when=" +
                                                           std::to_string(when));
      finished = !ending.killed;
      if (finished) {
        EXPECT_EQ(ending.code, 0);
      }
      const Bytes photo = ReadBinary(scene.Folder() + "/a.jpg");
      EXPECT_TRUE(photo == before || photo == states[1]) << "a.jpg is neither the old nor the new picture";
      const Bytes thumb = ReadBinary(scene.Thumbnail());
      if (photo == before) {
        EXPECT_TRUE(thumb == thumbnail) << "the old photo lost its thumbnail";
      } else {
        EXPECT_TRUE(thumb.empty() || thumb == thumbnail || Dimensions(scene.Thumbnail()) == "180x240")
            << Dimensions(scene.Thumbnail());
      }
      EXPECT_TRUE(ReadBinary(scene.Database()) == database);
      CheckNextStart(scene);
    }
    EXPECT_TRUE(finished) << call << ": the rotation made more calls than expected";
  }
}

// The versions the driver writes, "v" and six digits, and the bytes of any
// version from those of one.
const std::regex kVersion("v[0-9]{6}");

std::string WithVersion(const std::string &text, const std::string &version)
{
  return std::regex_replace(text, kVersion, version);
}

// Whether `text` is the file of some version, given the file of version 1.
bool IsAVersionOf(const std::string &text, const std::string &first)
{
  std::smatch found;
  if (!std::regex_search(text, found, kVersion))
    return false;
  return text == WithVersion(first, found.str());
}

int KillsOfEachKind()
{
  const char *asked = getenv("KIVORA_CRASH_KILLS");
  const int count = asked ? atoi(asked) : 0;
  return count > 0 ? count : 8;
}

// What one kind of write does: the driver's arguments, the file it writes,
// and the files that must not change.
struct Kind {
  const char *what;
  std::vector<std::string> args;
  wxString (*target)(const Scene &);
};

// Saves of kivora.cfg, kivora.ini and the folder database, killed at random
// moments again and again in the same scene: after each kill the file is one
// whole version, the other files are untouched, and the next start leaves no
// temporary file.
TEST(Crash, SavesKilledAtRandomMoments)
{
  const Kind kinds[] = {
      {"kivora.cfg", {"save", "cfg"}, [](const Scene &s) { return s.Program() + "/kivora.cfg"; }},
      {"kivora.ini", {"save", "ini"}, [](const Scene &s) { return s.Program() + "/kivora.ini"; }},
      {"the folder database", {"save", "db"}, [](const Scene &s) { return s.Database(); }},
  };
  std::mt19937 random(std::random_device{}());
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.what);
    Scene scene;
    std::vector<std::string> once = kind.args;
    once.push_back("1");
    ASSERT_EQ(scene.Run(once).code, 0);
    const std::string first = ReadBytes(kind.target(scene));
    ASSERT_NE(first.find("v000001"), std::string::npos);
    const Bytes photos[] = {ReadBinary(scene.Folder() + "/a.jpg"), ReadBinary(scene.Folder() + "/b.jpg")};
    std::vector<std::string> forever = kind.args;
    forever.push_back("0");
    std::set<std::string> seen;
    for (int i = 0; i < KillsOfEachKind(); ++i) {
      const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 20000)(random));
      EXPECT_TRUE(scene.KillAfter(forever, delay).killed);
      const std::string text = ReadBytes(kind.target(scene));
      EXPECT_TRUE(IsAVersionOf(text, first)) << "kill " << i << " after " << delay.count() << " us:\n" << text;
      std::smatch found;
      if (std::regex_search(text, found, kVersion))
        seen.insert(found.str());
      EXPECT_TRUE(ReadBinary(scene.Folder() + "/a.jpg") == photos[0]);
      EXPECT_TRUE(ReadBinary(scene.Folder() + "/b.jpg") == photos[1]);
      CheckNextStart(scene);
      if (HasFatalFailure() || ::testing::Test::HasFailure())
        return;
    }
    EXPECT_GE(seen.size(), 1u) << "no save ever got through";
  }
}

// Rotations killed at random moments: a.jpg is always one of the states the
// rotations go through, and the next start gives it its thumbnail.
TEST(Crash, RotationsKilledAtRandomMoments)
{
  Scene scene;
  const Bytes database = ReadBinary(scene.Database());
  const Bytes other = ReadBinary(scene.Folder() + "/b.jpg");
  // Four quarter turns of a picture of whole blocks give back its bytes, so
  // the states are the four.
  const std::vector<Bytes> states = RotationStates(ReadBinary(scene.Folder() + "/a.jpg"), 4);
  ASSERT_TRUE(states[4] == states[0]) << "four quarter turns are not the picture again";
  std::mt19937 random(std::random_device{}());
  for (int i = 0; i < KillsOfEachKind(); ++i) {
    const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 20000)(random));
    EXPECT_TRUE(scene.KillAfter({"rotate", "0"}, delay).killed);
    EXPECT_TRUE(IsOneOf(ReadBinary(scene.Folder() + "/a.jpg"), states)) << "kill " << i;
    EXPECT_TRUE(ReadBinary(scene.Database()) == database);
    EXPECT_TRUE(ReadBinary(scene.Folder() + "/b.jpg") == other);
    CheckNextStart(scene);
    if (::testing::Test::HasFailure())
      return;
  }
}

// Rotations of a large photo (12 megapixels, megabytes, as a camera
// makes them) killed at random points of one rotation: the kill moments are
// spread over the time that one rotation takes on this machine, measured
// first, so that they fall into the decode, the transform, the write, the
// flush and the rename alike however fast the machine is.  a.jpg is always
// the old or the new picture, never a truncated one.
TEST(Crash, RotationsOfALargePhotoKilledAtRandomPointsOfOneRotation)
{
  JpegFixture large;
  large.width = 4000;
  large.height = 2992; // whole 16 x 16 blocks, so that turns lose no edge
  Scene scene(large);
  const Bytes before = ReadBinary(scene.Folder() + "/a.jpg");
  ASSERT_GT(before.size(), 1u << 20);
  const std::vector<Bytes> states = RotationStates(before, 4);
  ASSERT_TRUE(states[4] == states[0]) << "four quarter turns are not the picture again";
  const Bytes other = ReadBinary(scene.Folder() + "/b.jpg");
  const Bytes database = ReadBinary(scene.Database());

  // A whole run of the driver with one rotation: its load, the rotation and
  // its exit.  Kills after "ready" within that time fall into the rotation
  // or just after it.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(scene.Run({"rotate", "1"}).code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(ReadBinary(scene.Folder() + "/a.jpg") == states[1]);
  CheckNextStart(scene);

  std::mt19937 random(std::random_device{}());
  int old = 0, turned = 0;
  for (int i = 0; i < KillsOfEachKind(); ++i) {
    const Bytes start = ReadBinary(scene.Folder() + "/a.jpg");
    const std::chrono::microseconds delay(
        std::uniform_int_distribution<long>(0, static_cast<long>(whole.count()))(random));
    scene.KillAfter({"rotate", "1"}, delay);
    const Bytes now = ReadBinary(scene.Folder() + "/a.jpg");
    EXPECT_TRUE(IsOneOf(now, states)) << "kill " << i << " after " << delay.count() << " us of "
                                      << whole.count() << ": a.jpg is no whole picture";
    if (now == start)
      ++old;
    else
      ++turned;
    EXPECT_TRUE(ReadBinary(scene.Database()) == database);
    EXPECT_TRUE(ReadBinary(scene.Folder() + "/b.jpg") == other);
    CheckNextStart(scene);
    if (::testing::Test::HasFailure())
      return;
  }
  // Which way a kill falls depends on the machine; both are whole pictures.
  RecordProperty("kills_before_the_rename", old);
  RecordProperty("kills_after_the_rename", turned);
}

} // namespace
} // namespace kivora::test
