// The driver of bench/jpeg_bench.sh: times the catalogue's JPEG operations
// and their peers one picture at a time, and prints the 50th and 99th
// percentiles in milliseconds with the peak memory.  Each picture is one
// pause of the GUI thread, so the distribution per picture is what counts.
//
//   catalogue_jpeg_bench resample OUT FILE...   ResampleJpegFile(FILE, OUT/name, 240, 95, false)
//   catalogue_jpeg_bench transform OUT FILE...  TransformJpegFile(FILE, OUT/name, rotate right, all)
//   catalogue_jpeg_bench decode FILE...         libjpeg decoding at 1/8 in this process
//   catalogue_jpeg_bench run OUT FILE... -- PROGRAM ARG...
//        runs PROGRAM once per file, "{in}" and "{out}" in ARG replaced by the
//        file and OUT/name; the time runs from the spawn to the child's end.
//
// Output: a line "ms MS" per picture in the order given, then one line
// "n=N p50=MS p99=MS mean=MS peak_kb=KB base_kb=KB failures=N"; the peak is
// this process's high-water mark (in-process modes) or the largest child's
// (run), the base this process's mark before the first picture.
#include "imaging/jpegfile.h"

#include <wx/init.h>
#include <wx/string.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <string>
#include <vector>

extern char **environ;

namespace {

double NowMs()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

long HighWaterKb()
{
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string BaseName(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Nearest-rank percentile of sorted samples.
double Percentile(const std::vector<double> &sorted, double p)
{
  size_t rank = static_cast<size_t>(p / 100.0 * sorted.size() + 0.999999);
  rank = std::min(std::max<size_t>(rank, 1), sorted.size());
  return sorted[rank - 1];
}

void Report(std::vector<double> samples, long peakKb, long baseKb, int failures)
{
  if (samples.empty()) {
    printf("n=0\n");
    return;
  }
  for (double s : samples)
    printf("ms %.3f\n", s);
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples)
    sum += s;
  printf("n=%zu p50=%.3f p99=%.3f mean=%.3f peak_kb=%ld base_kb=%ld failures=%d\n",
         samples.size(), Percentile(samples, 50), Percentile(samples, 99), sum / samples.size(),
         peakKb, baseKb, failures);
}

// Decodes at 1/8 into a one-row buffer, as djpeg -scale 1/8 does before it
// writes: the floor of resampling, which must decode every coefficient.
bool DecodeEighth(const char *path)
{
  FILE *file = fopen(path, "rb");
  if (file == nullptr)
    return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height)
    jpeg_read_scanlines(&cinfo, row, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(file);
  return true;
}

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

int RunPeers(const std::string &out, const std::vector<std::string> &files,
             const std::vector<std::string> &command)
{
  std::vector<double> samples;
  long peakKb = 0;
  int failures = 0;
  for (const std::string &file : files) {
    std::vector<std::string> args;
    for (const std::string &arg : command)
      args.push_back(Replace(Replace(arg, "{in}", file), "{out}", out + "/" + BaseName(file)));
    std::vector<char *> argv;
    for (std::string &arg : args)
      argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = NowMs();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      fprintf(stderr, "cannot start %s\n", argv[0]);
      return 1;
    }
    int status = 0;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    samples.push_back(NowMs() - start);
    posix_spawn_file_actions_destroy(&actions);
    peakKb = std::max(peakKb, usage.ru_maxrss);
    failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Report(samples, peakKb, 0, failures);
  return 0;
}

}  // namespace

int main(int argc, char **argv)
{
  wxInitializer init(argc, argv);
  if (argc < 3 || !init.IsOk()) {
    fprintf(stderr, "usage: %s resample|transform OUT FILE... | decode FILE... | "
                    "run OUT FILE... -- PROGRAM ARG...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::string> files, command;
  std::string out;
  int first = 2;
  if (mode != "decode")
    out = argv[first++];
  for (int i = first; i < argc; i++) {
    if (mode == "run" && strcmp(argv[i], "--") == 0) {
      command.assign(argv + i + 1, argv + argc);
      break;
    }
    files.emplace_back(argv[i]);
  }
  if (mode == "run")
    return command.empty() ? 2 : RunPeers(out, files, command);

  const long baseKb = HighWaterKb();
  std::vector<double> samples;
  int failures = 0;
  for (const std::string &file : files) {
    const wxString source = wxString::FromUTF8(file.c_str());
    const wxString target = wxString::FromUTF8((out + "/" + BaseName(file)).c_str());
    const double start = NowMs();
    bool ok;
    if (mode == "resample")
      ok = ResampleJpegFile(source, target, 240, 95, false) > 0;
    else if (mode == "transform")
      ok = TransformJpegFile(source, target, JXFORM_ROT_90, JCOPYOPT_ALL) == 0;
    else if (mode == "decode")
      ok = DecodeEighth(file.c_str());
    else
      return 2;
    samples.push_back(NowMs() - start);
    failures += !ok;
  }
  Report(samples, HighWaterKb(), baseKb, failures);
  return 0;
}
