// Fuzzes the boot-record readers of removable media (FAT12/16/32, exFAT,
// ISO 9660): the bytes become an image file that ProbeLabelAndUuid reads.
// The first byte places the rest: bit 0 clear, at the start of the image
// (the FAT and exFAT boot sectors and the folders they point to); set, at
// 32768, behind zeros, where the ISO 9660 volume descriptor lies, so that
// inputs stay small.  A volume found must have a UUID of known form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/volume_probe.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  const std::string path = kivora::fuzz::Folder() + "/image";
  FILE *file = fopen(path.c_str(), "wb");
  const long offset = (data[0] & 1) ? 32768 : 0;
  if (!file || fseek(file, offset, SEEK_SET) != 0 || fwrite(data + 1, 1, size - 1, file) != size - 1 ||
      fclose(file) != 0)
    abort();
  std::string label, uuid;
  if (volume_probe::ProbeLabelAndUuid(path, &label, &uuid)) {
    // "1A2B-3C4D" of a FAT or exFAT serial, or the ISO date form (or none).
    if (!uuid.empty() && uuid.size() != 9 && uuid.size() != 22)
      abort();
  }
  return 0;
}
