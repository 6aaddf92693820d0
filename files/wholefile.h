// Reading a whole file into memory and writing a whole buffer to an open
// file, for every reader and writer of the catalogue's files.  Neither shows
// a message or logs: a false result with errno set is the only failure
// signal.  Replacing a file goes through FileReplacement (atomicfile.h),
// which writes with WriteAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

// No limit on what ReadWholeFile and ReadOpenFile take.
constexpr uint64_t kNoReadLimit = UINT64_MAX;

// Replaces `bytes` with the whole content of the open file `fd`, read from
// its current position to its end; `fd` stays open.  True when the end was
// reached.  False, with errno set and `bytes` emptied, when `fd` is not a
// regular file (EINVAL: a folder, a device, a pipe), a read fails, or the
// content grows past `maxBytes` (EFBIG) or past what memory can hold
// (ENOMEM).
bool ReadOpenFile(int fd, std::string &bytes, uint64_t maxBytes = kNoReadLimit);

// Opens the file `path` (a native path) for reading, without waiting (a
// named pipe in the file's place cannot hang the caller in the open), and
// keeps it only when it is a regular file.  A symbolic link is followed.
// The descriptor is the caller's to close; reads on it wait as usual (the
// flag that kept the open from waiting is cleared).  -1, with errno set,
// when the path is empty or cannot be converted (ENOENT), the open fails,
// or the file is no regular file (EINVAL: a folder, a device, a pipe).
int OpenRegularFile(const wxString &path);

// OpenRegularFile as a stdio stream for reading ("rb"), the caller's to
// fclose.  Null, with errno set, on the same failures.
std::FILE *OpenRegularStream(const wxString &path);

// ReadOpenFile on the file `path`, opened by OpenRegularFile and closed
// again.  False, with errno set and `bytes` emptied, also when it cannot be
// opened.
bool ReadWholeFile(const wxString &path, std::string &bytes, uint64_t maxBytes = kNoReadLimit);

// Whether the entry `name` (a plain file name) of the open folder `folder`
// (which stays the caller's) is a regular file that holds exactly the `size`
// bytes at `data`, for writers that leave a file alone when it already holds
// what they would write: no replacement, no flush, its times and its inode
// kept, and nothing asked of a folder or file the user may not write.  A
// symbolic link at `name` is not followed (false), as the catalogue's own
// files are never written through one.  Reads at most `size` + 1 bytes.
// False as well when the entry is missing, is no regular file or cannot be
// read: the caller then writes as it would have.
bool FileHoldsBytesAt(int folder, const wxString &name, const void *data, size_t size);

// FileHoldsBytesAt for the file `path` (a native path), with a symbolic link
// followed to its final target, where a replacement of `path` would write.
bool FileHoldsBytes(const wxString &path, const void *data, size_t size);

// Writes the `size` bytes at `data` to the open file `fd`, going on after a
// short write or an interrupted one.  False, with errno set, when a write
// fails; a write that takes no byte counts as failed (EIO), so that a file
// system that stops taking bytes cannot make the call loop or pass.
bool WriteAll(int fd, const void *data, size_t size);
