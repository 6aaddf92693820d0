// Failures of both JPEG operations: each gives -1, leaves no file behind (no
// target, no temporary file), closes what it opened and leaves an existing
// target exactly as it was.
#include "imaging/jpegfile.h"

#include "run_as_nobody.h"
#include "support.h"
#include "support_jpeg.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kivora::test {
namespace {

using Operation = std::function<int(const wxString &source, const wxString &target)>;

// Both operations are reduced to one call on a source and a target, so the same failure table runs
// over either. The name becomes part of the test names.
struct NamedOperation {
  const char *name;
  Operation run;
};

// gtest finds this overload by argument-dependent lookup; without it, a failing case would be
// shown as a dump of the struct's bytes.
void PrintTo(const NamedOperation &operation, std::ostream *out) { *out << operation.name; }

// The label "resample" is also compared in WriteErrorKeepsTheOldTarget, so renaming it here would
// silently send that test down its other branch.
const NamedOperation kOperations[] = {
    {"resample",
     [](const wxString &s, const wxString &t) { return ResampleJpegFile(s, t, 240, 95, true); }},
    {"transform",
     [](const wxString &s, const wxString &t) {
       return TransformJpegFile(s, t, JXFORM_ROT_90, JCOPYOPT_ALL);
     }},
};

// A source or target that makes both operations fail.  `prepare` fills the
// folder and names the source and target inside it.
struct FailureCase {
  // Used as a gtest parameter name, so it must be unique and made of letters, digits or
  // underscores.
  const char *name;
  // The source is to blame (ResampleJpegFile's `sourceRefused`): the same
  // file would fail again whatever the target.
  bool sourceToBlame;
  // Gives its results through references because the ASSERT_ macros inside need a function that
  // returns void.
  std::function<void(const TempDir &dir, wxString &source, wxString &target)> prepare;
};

void PrintTo(const FailureCase &failure, std::ostream *out) { *out << failure.name; }

// Three bytes that are no JPEG, so a target that still reads like this was neither replaced nor
// written into.
const Bytes kOldTarget = {'o', 'l', 'd'};

// Both JpegFailures and ResampleFailures take their rows from here. A new row must therefore fail
// for resampling and transforming alike, and state correctly whom ResampleJpegFile blames.
std::vector<FailureCase> FailureCases()
{
  return {
      {"TextFileNamedJpg", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         const std::string text = "This is a text file, not a picture.\n";
         ASSERT_TRUE(WriteBytes(dir.File("text.jpg"), Bytes(text.begin(), text.end())));
         source = dir.File("text.jpg");
         target = dir.File("out.jpg");
       }},
      {"TextFileOverAnExistingTarget", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         // Long enough to fill a header but without the FF D8 that starts a JPEG, so the content
         // has to be refused, not the length.
         ASSERT_TRUE(WriteBytes(dir.File("text.jpg"), Bytes(5000, 'a')));
         ASSERT_TRUE(WriteBytes(dir.File("out.jpg"), kOldTarget));
         source = dir.File("text.jpg");
         target = dir.File("out.jpg");
       }},
      {"EmptySource", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteBytes(dir.File("empty.jpg"), Bytes()));
         source = dir.File("empty.jpg");
         target = dir.File("out.jpg");
       }},
      {"HeaderOnly", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         Bytes bytes = MakeJpeg(JpegFixture());
         // Twenty bytes are the two-byte SOI and an 18-byte JFIF segment. The stream ends before a
         // frame header gives any dimensions, so this is a failure and not a picture that is
         // merely cut short.
         bytes.resize(20);
         ASSERT_TRUE(WriteBytes(dir.File("cut.jpg"), bytes));
         source = dir.File("cut.jpg");
         target = dir.File("out.jpg");
       }},
      {"MissingSource", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         source = dir.File("missing.jpg");
         target = dir.File("out.jpg");
       }},
      {"SourceIsAFolder", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         // On Linux a folder can be opened for reading and only the read fails, so this takes
         // another path than a missing file.
         ASSERT_EQ(mkdir(dir.File("folder.jpg").fn_str(), 0755), 0);
         source = dir.File("folder.jpg");
         target = dir.File("out.jpg");
       }},
      {"SameFile", false,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
         source = target = dir.File("in.jpg");
       }},
      {"SameFileByAnotherPath", false,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
         // A hard link gives one file two names. Comparing the paths as text would miss that
         // source and target are the same; their device and inode tell.
         ASSERT_EQ(link(dir.File("in.jpg").fn_str(), dir.File("link.jpg").fn_str()), 0);
         source = dir.File("in.jpg");
         target = dir.Path() + "/./link.jpg";
       }},
      {"TargetIsAFolder", false,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
         // A rename cannot put a file over a folder, so the failure must also clean up whatever
         // was written beside it.
         ASSERT_EQ(mkdir(dir.File("out.jpg").fn_str(), 0755), 0);
         source = dir.File("in.jpg");
         target = dir.File("out.jpg");
       }},
      {"TargetIsASymbolicLink", false,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
         ASSERT_TRUE(WriteBytes(dir.File("elsewhere.jpg"), kOldTarget));
         // The link is relative and resolves inside the test folder. Since elsewhere.jpg is part
         // of the snapshot, writing through the link would be noticed.
         ASSERT_EQ(symlink("elsewhere.jpg", dir.File("out.jpg").fn_str()), 0);
         source = dir.File("in.jpg");
         target = dir.File("out.jpg");
       }},
      {"TargetFolderMissing", false,
       [](const TempDir &dir, wxString &source, wxString &target) {
         ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
         source = dir.File("in.jpg");
         target = dir.File("no/out.jpg");
       }},
      {"MoreThanFiveHundredScans", true,
       [](const TempDir &dir, wxString &source, wxString &target) {
         JpegFixture fixture;
         fixture.colour = JpegColour::Grey;
         fixture.scans = JpegScans::ManyScans;
         ASSERT_TRUE(WriteJpeg(dir.File("scans.jpg"), fixture));
         // A broken fixture would give -1 too and pass for the wrong reason; decoding it first
         // shows that the data itself is sound.
         ASSERT_TRUE(DecodeJpeg(ReadBinary(dir.File("scans.jpg"))).ok);  // a valid stream
         source = dir.File("scans.jpg");
         target = dir.File("out.jpg");
       }},
  };
}

// A snapshot of a folder: names and contents of its files.
std::vector<std::pair<std::string, Bytes>> Snapshot(const TempDir &dir)
{
  // Vectors compare by position, so an extra name, a missing one or a changed byte makes two
  // snapshots differ. Permissions and times are not recorded.
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string &name : ListFolder(dir.Path()))
    files.emplace_back(name, ReadBinary(dir.File(wxString::FromUTF8(name.c_str()))));
  return files;
}

class JpegFailures
    : public ::testing::TestWithParam<std::tuple<NamedOperation, FailureCase>> {};

TEST_P(JpegFailures, GiveMinusOneAndLeaveEverythingAsItWas)
{
  const NamedOperation &operation = std::get<0>(GetParam());
  const FailureCase &failure = std::get<1>(GetParam());
  TempDir dir;
  wxString source, target;
  failure.prepare(dir, source, target);
  // Taken after `prepare`, so the files it made belong to the state that must survive.
  const auto before = Snapshot(dir);
  // Only the difference counts, as the test process has descriptors of its own open.
  const int descriptors = CountOpenDescriptors();

  EXPECT_EQ(operation.run(source, target), -1);

  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  EXPECT_TRUE(Snapshot(dir) == before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, JpegFailures, ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(FailureCases())),
    [](const ::testing::TestParamInfo<std::tuple<NamedOperation, FailureCase>> &info) {
      // Joins both labels, for example "resample_EmptySource", which keeps each pair of operation
      // and case distinct.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Whether a failed resampling says the source is to blame, as the thumbnails
// rely on to leave such a photo alone until its file changes.
class ResampleFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResampleFailures, TellWhetherTheSourceIsToBlame)
{
  const FailureCase &failure = GetParam();
  TempDir dir;
  wxString source, target;
  failure.prepare(dir, source, target);
  // Starts as the opposite of the expected answer, so the test passes only if the call really sets
  // it, for either value.
  bool sourceRefused = !failure.sourceToBlame;
  EXPECT_EQ(ResampleJpegFile(source, target, 240, 95, true, -1, &sourceRefused), -1);
  EXPECT_EQ(sourceRefused, failure.sourceToBlame);
}

INSTANTIATE_TEST_SUITE_P(Table, ResampleFailures, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                           return std::string(info.param.name);
                         });

// A plain TEST beside the parameterised suite of the same name; that one is registered as
// Table/JpegFailures, so the two do not clash.
TEST(JpegFailures, CmykIsResampledAsRgbAndTransformedAsItIs)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.colour = JpegColour::Cmyk;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  EXPECT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 32, 95, false), 0);
  EXPECT_EQ(DecodeJpeg(ReadBinary(dir.File("out.jpg"))).channels, 3);
  // The transform works on the coefficients and keeps the inks.
  EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90,
                              JCOPYOPT_ALL),
            0);
}

TEST(JpegFailures, TransformRefusesSamplingTheTransformerDoesNotKnow)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.hSampling = 1;
  fixture.vSampling = 4;  // 4:4:1
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  // An existing target is needed here to show that the refusal leaves it alone.
  ASSERT_TRUE(WriteBytes(dir.File("out.jpg"), kOldTarget));
  EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90,
                              JCOPYOPT_ALL),
            -1);
  EXPECT_TRUE(ReadBinary(dir.File("out.jpg")) == kOldTarget);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "out.jpg"}));
  // The decoder takes it, so resampling does.
  EXPECT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 32, 95, false), 0);
}

// Runs `body` in a child process whose files may grow to `limit` bytes: a
// write beyond fails (EFBIG) as on a full disk.  Gives the child's result.
int RunWithFileSizeLimit(rlim_t limit, const std::function<int()> &body)
{
  // Empties the stdio buffers first, or the child would inherit pending text and could print it a
  // second time.
  fflush(nullptr);
  const pid_t pid = fork();
  // Both ways out of this branch are _exit, so the child never returns into gtest and runs no
  // destructors of objects it shares by copy with the parent, such as the caller's TempDir.
  if (pid == 0) {
    // SIGXFSZ would by default kill the child at the first write beyond the limit; ignored, the
    // write returns an error that the operation can handle.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
      _exit(125);
    // Only the low eight bits reach the parent, and 125 and 126 stand for a failed setup, so
    // `body` should return small values.
    _exit(body());
  }
  int status = 0;
  // The test for a failed fork comes first because waitpid(-1) would wait for any child. A child
  // ended by a signal also counts as 126.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return 126;
  return WEXITSTATUS(status);
}

class JpegTargetFailures : public ::testing::TestWithParam<NamedOperation> {};

TEST_P(JpegTargetFailures, WriteErrorKeepsTheOldTarget)
{
  const NamedOperation &operation = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 800;
  fixture.height = 600;
  // Full chroma resolution and high quality make the source large, so the transform is sure to run
  // into the limit.
  fixture.hSampling = fixture.vSampling = 1;
  fixture.quality = 98;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  ASSERT_TRUE(WriteBytes(dir.File("out.jpg"), kOldTarget));
  const auto before = Snapshot(dir);

  // Resampling writes 600 x 450 at quality 95, the transform all of the
  // source: both well beyond 4 KiB.
  const int status = RunWithFileSizeLimit(4096, [&] {
    // The table's entry uses a box of 240; the larger box here makes a longer file. std::string
    // compares the text, where two char pointers would compare addresses.
    const int result = operation.name == std::string("resample")
                           ? ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 600, 95, false)
                           : operation.run(dir.File("in.jpg"), dir.File("out.jpg"));
    // An exit status cannot carry -1, so the expected failure is turned into 0 and anything else
    // into 1.
    return result == -1 ? 0 : 1;
  });

  EXPECT_EQ(status, 0) << "the operation did not report the write error";
  EXPECT_TRUE(Snapshot(dir) == before) << "the folder changed";
}

// Permissions do not stop root, so these run as nobody.
TEST_P(JpegTargetFailures, UnwritableTargetsAsAnUnprivilegedUser)
{
  const NamedOperation &operation = GetParam();
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to switch to nobody";
  TempDir dir;
  // Nobody must be able to pass through this folder to reach the source and both targets.
  ASSERT_EQ(chmod(dir.Path().fn_str(), 0755), 0);
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
  ASSERT_EQ(chmod(dir.File("in.jpg").fn_str(), 0644), 0);
  // A folder nobody may not write in, and one of nobody's own with a target
  // nobody may not write.
  ASSERT_EQ(mkdir(dir.File("closed").fn_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("open").fn_str(), 0755), 0);
  ASSERT_TRUE(GiveToNobody(std::string(dir.File("open").fn_str())));
  ASSERT_TRUE(WriteBytes(dir.File("open/readonly.jpg"), kOldTarget));
  ASSERT_TRUE(GiveToNobody(std::string(dir.File("open/readonly.jpg").fn_str())));
  // Replacing a file by rename needs rights on its folder only, which nobody has here. The refusal
  // must therefore come from the target's own permissions.
  ASSERT_EQ(chmod(dir.File("open/readonly.jpg").fn_str(), 0444), 0);

  const int status = RunAsNobody([&] {
    const bool closed = operation.run(dir.File("in.jpg"), dir.File("closed/out.jpg")) == -1;
    const bool readonly = operation.run(dir.File("in.jpg"), dir.File("open/readonly.jpg")) == -1;
    // The control: it shows that nobody can read the source and run the operation. Success is >= 0
    // because the transform gives 0 and resampling a length.
    const bool writable = operation.run(dir.File("in.jpg"), dir.File("open/fine.jpg")) >= 0;
    // One bit per check, so a single exit status tells which went wrong: if only the read-only
    // target was replaced, the result is 2.
    return (closed ? 0 : 1) | (readonly ? 0 : 2) | (writable ? 0 : 4);
  });

  // Must come before the bit checks, which would otherwise read this special status as results.
  ASSERT_NE(status, kCannotDropRoot);
  EXPECT_EQ(status & 1, 0) << "wrote into a closed folder";
  EXPECT_EQ(status & 2, 0) << "replaced a read-only target";
  EXPECT_EQ(status & 4, 0) << "could not write where it may";
  EXPECT_TRUE(ListFolder(dir.File("closed")).empty());
  EXPECT_TRUE(ReadBinary(dir.File("open/readonly.jpg")) == kOldTarget);
  // Besides the expected files, a leftover temporary file would show up here.
  EXPECT_EQ(ListFolder(dir.File("open")), (std::vector<std::string>{"fine.jpg", "readonly.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Operations, JpegTargetFailures, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<NamedOperation> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kivora::test
