// The files of the JPEG work: the source, opened quietly, and the target,
// written to a temporary file beside its final path and renamed over it only
// when complete, so that a failed operation never leaves a truncated picture
// (a truncated thumbnail would later load "successfully", half grey).
#pragma once

#include <wx/ffile.h>
#include <wx/string.h>

#include <stdio.h>

#include <string>

// Opens the regular file `path` for reading ("rb") into `file`.  False when
// it cannot be opened or is something else (a folder, device or pipe); logs
// nothing.
bool OpenJpegSource(const wxString &path, wxFFile &file);

// The target of one JPEG operation while it is being written.  Destroying it
// without Commit removes the temporary file and leaves the target untouched.
class JpegTarget {
 public:
  JpegTarget() = default;
  ~JpegTarget();
  JpegTarget(const JpegTarget &) = delete;
  JpegTarget &operator=(const JpegTarget &) = delete;

  // Checks that `target` may be written and creates the temporary file in its
  // folder.  False, with nothing created, when the target exists and is not a
  // regular file (a folder, device or symbolic link is never replaced), is not
  // writable, or is the same file as the open `source`; or when the folder
  // does not admit a new file.  The temporary file gets the existing target's
  // permission bits, or 0666 less the umask.
  bool Open(const wxString &target, FILE *source);

  // The temporary file's stream, for a writer that takes a C stream (the
  // library's stdio destination); the caller never closes it.  Null before
  // Open.
  FILE *Stream() { return m_file.fp(); }

  // Writes `count` bytes to the temporary file.  False on a short write.
  bool Write(const void *bytes, size_t count);

  // Flushes and closes the temporary file, checking both, and renames it over
  // the target unless more than `maxLength` bytes were written.  Writes the
  // number of bytes written to `*length`.  False on any failure, with the
  // temporary file removed and the target untouched.
  bool Commit(long maxLength, long *length);

 private:
  void Discard();

  wxFFile m_file;
  std::string m_temp;    // the temporary file's path; empty once committed
  std::string m_target;  // in the file system's encoding
};
