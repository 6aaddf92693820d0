// The files of the JPEG work: the source, opened quietly, and the target,
// written through a FileReplacement (files/atomicfile.h) and renamed over its
// final path only when complete, so that a failed operation never leaves a
// truncated picture (a truncated thumbnail would later load "successfully",
// half grey).
#pragma once

#include <wx/ffile.h>
#include <wx/string.h>

#include <stdio.h>

#include "files/atomicfile.h"

// Opens the regular file `path` for reading ("rb") into `file`.  False when
// it cannot be opened or is something else (a folder, device or pipe); logs
// nothing.
bool OpenJpegSource(const wxString &path, wxFFile &file);

// The target of one JPEG operation while it is being written.  Destroying it
// without Commit removes the temporary file and leaves the target untouched.
class JpegTarget {
 public:
  JpegTarget() = default;
  JpegTarget(const JpegTarget &) = delete;
  JpegTarget &operator=(const JpegTarget &) = delete;

  // Checks that `target` may be written and creates the temporary file
  // beside it, with the FileReplacement `flags` (which decide whether a
  // symbolic link is followed or refused, the flush, owner and times).
  // False, with nothing created, when the target exists and is not a regular
  // file (a folder or device, or a link under kRefuseLink), is not writable,
  // or is the same file as the open `source`; or when the folder does not
  // admit a new file.  A null `source` is no file to compare with: the
  // caller has read the source whole, which may then be the target itself.
  // With an open `folder`, `target` is a file name inside it
  // (FileReplacement::OpenAt).
  bool Open(const wxString &target, FILE *source, unsigned flags, int folder = -1);

  // Whether `source`, read whole by the caller, is the target itself as Open
  // found it, unchanged (FileReplacement::StillReplaces): for a result made
  // from the target's own content.
  bool StillReplaces(FILE *source) const { return source && m_file.StillReplaces(fileno(source)); }

  // The temporary file's stream, for a writer that takes a C stream (the
  // library's stdio destination); the caller never closes it.  Null before
  // Open.
  FILE *Stream() { return m_file.Stream(); }

  // Writes `count` bytes to the temporary file.  False on a short write.
  bool Write(const void *bytes, size_t count) { return m_file.Write(bytes, count); }

  // Finishes the temporary file and renames it over the target unless more
  // than `maxLength` bytes were written.  Writes the number of bytes written
  // to `*length`.  False on any failure, with the temporary file removed and
  // the target untouched.
  bool Commit(long maxLength, long *length);

 private:
  FileReplacement m_file;
};
