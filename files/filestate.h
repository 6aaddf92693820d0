// Which file a path names and how it stands, as one look at it saw it: what
// a later look is compared with to tell whether the file was written,
// truncated, replaced or had its mode changed in between.
#pragma once

#include <sys/stat.h>

#include <cstdint>

// A regular file's identity and state: its device and inode, its size, and
// its modification and change times to the nanosecond.  Every write moves
// the change time (a write in place within the same second and of the same
// size too), and so do a truncation, a rename onto it and a change of its
// mode or owner; so two states that are equal saw no change between them.
// Anything but a regular file (missing, a folder, a FIFO, a device) has the
// state of none: `regular` false and every other member zero.
struct FileState {
  bool regular = false;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  struct timespec modified = {0, 0};
  struct timespec changed = {0, 0};

  bool operator==(const FileState &other) const
  {
    return regular == other.regular && size == other.size && device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
  bool operator!=(const FileState &other) const { return !(*this == other); }
};

// The state of the file that the status `st` describes (links as the call
// that filled `st` took them): the state of none for anything but a regular
// file.
inline FileState StateOf(const struct stat &st)
{
  FileState state;
  if (!S_ISREG(st.st_mode))
    return state;
  state.regular = true;
  state.size = static_cast<uint64_t>(st.st_size);
  state.device = static_cast<uint64_t>(st.st_dev);
  state.inode = static_cast<uint64_t>(st.st_ino);
  state.modified = st.st_mtim;
  state.changed = st.st_ctim;
  return state;
}
