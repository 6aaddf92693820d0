// What inputs with hostile sizes cost: each row runs one read in a forked
// child and prints its result, wall time and peak RSS above that of an idle
// child.  The peers, measured in the same run, are ordinary inputs of the
// same kind: a real 12-megapixel photo when the collection is there
// ($KIVORA_TESTDATA, default ../shared/testdata/photos from the working
// folder), a folder database of many small records, a descript.ion read once.
//
//   catalogue_hostile_sizes_bench            every row
//   catalogue_hostile_sizes_bench jpeg|db|ion|exif
//
// A plain main, not Google Benchmark: each input is read in a fresh child
// (three times by default, KIVORA_HOSTILE_RUNS=N), whose address space is
// capped at 8 GiB and which is killed after 300 s; the time is the median
// with its range.
#include "catalogue_bench_fixture.h"

#include "catalogue/descriptIon.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "imaging/exiftags.h"
#include "imaging/jpegfile.h"
#include "tests/catalogue/hostile_inputs.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

using kivora::hostile::Bytes;
using kivora::hostile::ChildRun;
using kivora::hostile::JpegClaim;
using kivora::hostile::MakeJpegClaim;

constexpr size_t kMiB = size_t{1} << 20;
wxString g_folder;
long g_base = 0;  // KiB

bool WriteFile(const wxString &path, const void *data, size_t size)
{
  wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
  FILE *file = fopen(path.fn_str(), "wb");
  if (!file)
    return false;
  const bool ok = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

// Each row runs its read in a fresh child g_runs times (KIVORA_HOSTILE_RUNS,
// default 3) and prints the median wall time with its range
// (bench/support/ratio.h) and the highest peak.  The peak is the child's
// above that of an idle child forked at the same moment: a child starts with
// the parent's resident pages, the input the parent holds among them.  A run
// that is killed ends the row's repetitions.
int g_runs = 3;

void Row(const char *what, size_t inputBytes, const std::function<int()> &work)
{
  std::vector<double> seconds;
  long peak = 0;
  bool finished = true;
  int result = 0;
  for (int i = 0; i < g_runs && finished; i++) {
    g_base = kivora::hostile::BaselineKb();
    const ChildRun run = kivora::hostile::RunInChild(work, 300, size_t{8} << 30);
    seconds.push_back(run.seconds);
    peak = std::max(peak, run.peakKb - g_base);
    finished = run.finished;
    result = run.result;
  }
  char size[32];
  if (inputBytes >= kMiB)
    snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(inputBytes) / kMiB);
  else
    snprintf(size, sizeof size, "%zu B", inputBytes);
  const std::string time = kivora::bench::FormatSpread(kivora::bench::Summarize(seconds)) + " s";
  char outcome[16];
  snprintf(outcome, sizeof outcome, "%d", result);
  printf("| %-48s | %10s | %8s | %16s | %8.1f MiB |\n", what, size, finished ? outcome : "killed", time.c_str(),
         static_cast<double>(peak) / 1024);
  fflush(stdout);
}

void Header(const char *title)
{
  printf("\n%s\n%s\n\n| %-48s | %10s | %8s | %16s | %12s |\n|---|---|---|---|---|\n", title,
         kivora::bench::Conditions().c_str(), "input", "size", "result", "time", "peak RSS");
}

void JpegRows()
{
  Header("JPEG work (ResampleJpegFile to 120 px, TransformJpegFile rotate right)");
  const wxString source = g_folder + "/claim.jpg", target = g_folder + "/out.jpg";
  const struct {
    const char *name;
    JpegClaim claim;
  } claims[] = {
      {"65500 x 65500 baseline, 16-byte body", {65500, 65500, 3, 0x11, false, 1, 16}},
      {"65500 x 65500 progressive, 16-byte body", {65500, 65500, 3, 0x11, true, 1, 16}},
      {"16384 x 12000 progressive 4:4:4 (memory bound)", {16384, 12000, 3, 0x11, true, 1, 16}},
      {"16384 x 16384 baseline 4:2:0 (at the pixel bound)", {16384, 16384, 3, 0x22, false, 1, 16}},
      {"4096 x 4096 progressive, 3000 scans", {4096, 4096, 1, 0x11, true, 3000, 4}},
  };
  for (const auto &c : claims) {
    const Bytes bytes = MakeJpegClaim(c.claim);
    WriteFile(source, bytes.data(), bytes.size());
    Row((std::string("resample: ") + c.name).c_str(), bytes.size(),
        [&] { return ResampleJpegFile(source, target, 120, 95, false); });
    Row((std::string("rotate: ") + c.name).c_str(), bytes.size(),
        [&] { return TransformJpegFile(source, target, JXFORM_ROT_90, JCOPYOPT_ALL); });
  }
  const char *given = getenv("KIVORA_TESTDATA");
  const wxString photos = given && *given ? wxString(given) : wxString("../shared/testdata/photos");
  const wxString real = photos + "/large/HMD_Nokia_8.3_5G.jpg";
  wxStructStat status;
  if (wxStat(real, &status) == 0) {
    Row("peer: resample a real 12-megapixel photo", static_cast<size_t>(status.st_size),
        [&] { return ResampleJpegFile(real, target, 120, 95, false); });
    Row("peer: rotate a real 12-megapixel photo", static_cast<size_t>(status.st_size),
        [&] { return TransformJpegFile(real, target, JXFORM_ROT_90, JCOPYOPT_ALL); });
  } else {
    printf("| peer: no real photo at %s | | | | |\n", static_cast<const char *>(real.utf8_str()));
  }
}

// Reads `text` as the database of a fresh location in a fresh catalogue; the
// child's result is ReadFolderDatabase's result * 1,000,000 + the photos read.
void DatabaseRow(const char *what, const std::string &text)
{
  const wxString folder = g_folder + "/db";
  WriteFile(folder + "/" + kCatalogueFolderName + "/" + kDatabaseFile, text.data(), text.size());
  Row(what, text.size(), [&] {
    MyKivora kivora;
    kivora.FindOrAddCategory("dirs||Locations", false, nullptr);
    const int index =
        kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    if (index < 0)
      return -2;
    const int result = kivora.ReadFolderDatabase(kivora.m_sortedCategories[index]);
    return result * 1000000 + static_cast<int>(kivora.m_photos.GetCount());
  });
}

void DatabaseRows()
{
  using kivora::hostile::AppendRecord;
  Header("Folder database (ReadFolderDatabase; result: code x 10^6 + photos)");
  DatabaseRow("peer: ordinary records, 25 MiB", kivora::hostile::ManyRecords(25 * kMiB));
  DatabaseRow("ordinary records, 50 MiB", kivora::hostile::ManyRecords(50 * kMiB));
  std::string text;
  AppendRecord(text, std::string(50 * kMiB, 'n'), {"||K"}, "");
  DatabaseRow("one name line of 50 MiB", text);
  text.clear();
  AppendRecord(text, "a.jpg", {"||" + std::string(50 * kMiB, 'k')}, "");
  DatabaseRow("one key line of 50 MiB", text);
  text.clear();
  AppendRecord(text, "a.jpg", {}, std::string(50 * kMiB, 'c'));
  DatabaseRow("one comment line of 50 MiB", text);
  std::string deep = "||";
  for (int i = 0; i < 100000; i++)
    deep += "a/";
  text.clear();
  AppendRecord(text, "a.jpg", {deep + "a"}, "");
  DatabaseRow("one key of 100,000 levels", text);
  text.clear();
  char key[32];
  for (unsigned i = 0; text.size() < 50 * kMiB; i++) {
    std::vector<std::string> keys;
    for (int j = 0; j < 10; j++) {
      snprintf(key, sizeof key, "||Tag %u", i * 10 + j);
      keys.push_back(key);
    }
    AppendRecord(text, "p" + std::to_string(i) + ".jpg", keys, "");
  }
  DatabaseRow("2 million distinct keys, 50 MiB", text);
}

void DescriptIonRows()
{
  Header("descript.ion (ReadDescriptIon; result: comments found)");
  const wxString folder = g_folder + "/ion";
  const wxString path = folder + "/descript.ion";
  std::string text;
  char line[96];
  for (unsigned i = 0; text.size() < 10 * kMiB; i++) {
    snprintf(line, sizeof line, "p%07u.jpg A walk by the river, number %u\r\n", i, i);
    text += line;
  }
  WriteFile(path, text.data(), text.size());
  const auto reads = [&](int times) {
    return [&folder, times] {
      int found = 0;
      for (int i = 0; i < times; i++) {
        DescriptIonMap map = ReadDescriptIon(folder);
        found += !FindDescriptIonComment(map, "p0000007.jpg").empty();
        FreeDescriptIonMap(map);
      }
      return found;
    };
  };
  sleep(2);  // still for a while: shared from now on
  Row("peer: 10 MiB of lines, read once", text.size(), reads(1));
  Row("10 MiB of lines, 200 reads (one per new photo)", text.size(), reads(200));
  const std::string one = "p0000007.jpg " + std::string(10 * kMiB, 'c') + "\r\n";
  WriteFile(path, one.data(), one.size());
  Row("one line of 10 MiB, read once", one.size(), reads(1));

  // No descript.ion at all in a folder of 20,000 pictures: every read looks
  // for a name that matches without regard to case.
  const wxString many = g_folder + "/many";
  wxFileName::Mkdir(many, 0755, wxPATH_MKDIR_FULL);
  for (int i = 0; i < 20000; i++)
    WriteFile(many + wxString::Format("/IMG_%06d.JPG", i), "", 0);
  Row("none among 20,000 files, 200 reads", 0, [&many] {
    for (int i = 0; i < 200; i++) {
      DescriptIonMap map = ReadDescriptIon(many);
      FreeDescriptIonMap(map);
    }
    return 0;
  });
}

void ExifRows()
{
  Header("EXIF reading of automatic filing (WalkExifFields; result: fields)");
  // SOI, then application segments of 65,000 bytes, then an EXIF block
  // that is only a header (no fields), then EOI.
  std::string file = "\xFF\xD8";
  const std::string payload(65000, 'x');
  for (int i = 0; i < 1600; i++) {
    file += "\xFF\xE2";
    file += static_cast<char>((payload.size() + 2) >> 8);
    file += static_cast<char>((payload.size() + 2) & 0xFF);
    file += payload;
  }
  file += std::string("\xFF\xD9", 2);
  const wxString path = g_folder + "/exif.jpg";
  WriteFile(path, file.data(), file.size());
  Row("1600 APP2 segments of 64 KB, no EXIF", file.size(), [&] {
    int fields = 0;
    WalkExifFields(path, [&](const wxString &, const wxString &) {
      ++fields;
      return true;
    });
    return fields;
  });
}

}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::CatalogueBenchSession session;
  if (!session.IsOk())
    return 1;
  g_folder = session.Folder();
  setenv("XDG_RUNTIME_DIR", g_folder.fn_str(), 1);
  const std::string only = argc > 1 ? argv[1] : "";
  if (const char *runs = getenv("KIVORA_HOSTILE_RUNS"))
    g_runs = std::max(1, atoi(runs));
  if (only.empty() || only == "jpeg")
    JpegRows();
  if (only.empty() || only == "db")
    DatabaseRows();
  if (only.empty() || only == "ion")
    DescriptIonRows();
  if (only.empty() || only == "exif")
    ExifRows();
  return session.Finish();
}
