// Reading the label and UUID of a medium from its own boot records, for
// systems where udev keeps no /dev/disk links.  Knows FAT12/16/32, exFAT and
// ISO 9660, and gives their UUID in the form udev and blkid use ("1A2B-3C4D",
// "2024-05-01-10-20-30-00").
#pragma once

#include <string>

namespace volume_probe {

// Reads the device or image file `device` (opened read-only, without waiting
// for a medium) and stores the label (bytes as UTF-8; empty when the volume
// has none) and UUID of the file system found on it.  False, storing nothing,
// when the device cannot be read or holds none of the known file systems.
bool ProbeLabelAndUuid(const std::string &device, std::string *label, std::string *uuid);

} // namespace volume_probe
