#include "export/exportrun.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/thumbnailpath.h"
#include "export/exportoptions.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "files/paths.h"
#include "files/renamefile.h"
#include "files/wholefile.h"
#include "imaging/jpegfile.h"
#include "settings/settings.h"

namespace {

constexpr int kResampleQuality = 95;

wxString Join(const wxString &folder, const wxString &name)
{
  return folder + wxFileName::GetPathSeparator() + name;
}

// The size of the regular file `path`, or false.
bool FileSize(const wxString &path, uint64_t &size)
{
  struct stat st;
  const std::string native = NativePath(path);
  if (native.empty() || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Whether `path` itself is a regular file, a symbolic link not followed.
bool IsRegularFileNoFollow(const wxString &path)
{
  struct stat st;
  const std::string native = NativePath(path);
  return !native.empty() && lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `path` itself is a symbolic link; errno ELOOP when it is.
bool IsSymbolicLink(const wxString &path)
{
  struct stat st;
  const std::string native = NativePath(path);
  if (native.empty() || lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return false;
  errno = ELOOP;
  return true;
}

// The reason of the last failure, as a second line of a message: a full
// disk says so.
wxString Reason(int error)
{
  return error ? wxS("\n") + wxString(strerror(error), *wxConvCurrent) : wxString();
}

// Gives `target` the modification time of `source`; false when either fails.
bool CopyModificationTime(const wxString &source, const wxString &target)
{
  struct stat st;
  if (stat(NativePath(source).c_str(), &st) != 0)
    return false;
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  return utimensat(AT_FDCWD, NativePath(target).c_str(), times, 0) == 0;
}

} // namespace

bool ReadJpegDimensions(const wxString &path, unsigned &width, unsigned &height)
{
  // Never waiting on a pipe in a photo's place.
  FILE *file = OpenRegularStream(path);
  if (!file)
    return false;
  bool found = false;
  long read = 0;
  if (fgetc(file) == 0xFF && fgetc(file) == 0xD8) {
    // Marker segments up to the first frame header, within a bound, so a
    // crafted file cannot make this walk long.
    while (read < (1L << 20)) {
      int c = fgetc(file);
      if (c != 0xFF)
        break;
      while (c == 0xFF)
        c = fgetc(file);
      if (c == EOF)
        break;
      const int hi = fgetc(file), lo = fgetc(file);
      if (hi == EOF || lo == EOF)
        break;
      const long length = (hi << 8) | lo;
      if (length < 2)
        break;
      const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
      if (frame) {
        unsigned char header[5];
        if (fread(header, 1, 5, file) == 5) {
          height = (header[1] << 8) | header[2];
          width = (header[3] << 8) | header[4];
          found = width > 0 && height > 0;
        }
        break;
      }
      if (fseek(file, length - 2, SEEK_CUR) != 0)
        break;
      read += length + 2;
    }
  }
  fclose(file);
  return found;
}

ExportRun::ExportRun(MyKivora &kivora, const ExportJob &job, const std::vector<MyKivoraItem *> &photos,
                     ExportHost &host)
    : m_kivora(kivora), m_job(job), m_host(host)
{
  for (MyKivoraItem *photo : photos)
    if (photo)
      m_entries.push_back({photo, photo->m_folder, photo->m_name});
  m_progress.total = static_cast<int>(m_entries.size());
}

void ExportRun::Fail(const wxString &message) { m_host.ShowError(message); }

wxString ExportRun::ProtectingFolder(const wxString &path) const
{
  const wxString canonical = CanonicalPath(path);
  for (const wxString &folder : m_protected)
    if (IsSameOrInside(canonical, folder))
      return folder;
  for (const wxString &folder : m_protectedExactly)
    if (canonical == folder)
      return folder;
  // The same folders reached under other paths that no link joins: a disk
  // mounted twice, or a file system that ignores letter case, where
  // "/data/photos" is the folder "/data/Photos".  The path and each folder
  // above it that exists are told by their ids; a part not made yet is a
  // new folder, none of these.
  wxString folder = canonical;
  for (bool itself = true; !folder.empty(); itself = false) {
    FolderId id;
    if (FolderIdOf(folder, id)) {
      const auto below = m_protectedIds.find(id);
      if (below != m_protectedIds.end())
        return below->second;
      const auto exactly = m_protectedExactlyIds.find(id);
      if (itself && exactly != m_protectedExactlyIds.end())
        return exactly->second;
    }
    if (folder == wxS("/"))
      break;
    const size_t slash = folder.rfind('/');
    folder = slash == 0 || slash == wxString::npos ? wxString(wxS("/")) : folder.substr(0, slash);
  }
  return wxString();
}

bool ExportRun::Writable(const wxString &folder)
{
  const wxString protecting = ProtectingFolder(folder);
  if (protecting.empty())
    return true;
  FailProtected(folder, protecting);
  return false;
}

void ExportRun::FailProtected(const wxString &folder, const wxString &protecting)
{
  Fail(wxString::Format(_("Can't export into %s:\nit is or lies inside %s,\nwhich an export must not write into."),
                        folder, protecting));
}

wxString ExportRun::TemplateSource() const
{
  return Join(Join(m_job.programDir, wxS("templates")), m_job.templateName);
}

bool ExportRun::TreeCopiesWritable(const wxString &volume)
{
  // A tree that cannot be listed is left to its copy, which fails with its
  // own message when the volume is opened.
  std::vector<wxString> folders;
  if (m_job.addHtml)
    TreeCopyFolders(TemplateSource(), wxString(), volume, folders);
  ProgramCopyFailure unused;
  if (m_job.addProgram)
    ProgramCopyFolders(m_job.executable, volume, folders, unused);
  for (const wxString &folder : folders)
    if (!Writable(folder))
      return false;
  return true;
}

bool ExportRun::CheckTarget()
{
  m_protected.clear();
  m_protectedExactly.clear();
  const auto protect = [this](const wxString &folder) {
    const wxString canonical = CanonicalPath(folder);
    if (!canonical.empty())
      m_protected.push_back(canonical);
  };
  for (const Entry &entry : m_entries)
    protect(PhotoFolderPath(*entry.photo));
  // A folder location that holds photos is protected with all below it.
  // Every folder location is also the parent of the locations below it
  // ("/home" of "/home/u/Photos"), so one without photos of its own is
  // protected itself only: its database is never replaced.
  for (const MyCategory *category : m_kivora.m_categories) {
    if (!(category->m_flags & CAT_FOLDER))
      continue;
    const wxString folder = CanonicalPath(AbsoluteCataloguePath(category->GetFolderPath()));
    if (folder.empty())
      continue;
    if (category->m_count > 0)
      m_protected.push_back(folder);
    else
      m_protectedExactly.push_back(folder);
  }
  protect(m_job.programDir);
  if (m_job.addHtml)
    protect(TemplateSource());
  // Each folder's id once (the photos of one folder name it again and
  // again).
  m_protectedIds.clear();
  m_protectedExactlyIds.clear();
  const auto identify = [](const std::vector<wxString> &folders, std::map<FolderId, wxString> &ids) {
    for (const wxString &folder : std::set<wxString>(folders.begin(), folders.end())) {
      FolderId id;
      if (FolderIdOf(folder, id))
        ids.emplace(id, folder);
    }
  };
  identify(m_protected, m_protectedIds);
  identify(m_protectedExactly, m_protectedExactlyIds);

  const wxString volume = m_job.split ? Join(m_job.target, wxS("Disk001")) : m_job.target;
  const wxString images = m_job.addHtml || m_job.addProgram ? Join(volume, wxS("images")) : volume;
  for (const wxString &folder : {m_job.target, volume, images, Join(images, kCatalogueFolderName)})
    if (!Writable(folder))
      return false;
  return TreeCopiesWritable(volume);
}

bool ExportRun::MakeFolder(const wxString &path, bool withParents)
{
  if (withParents ? MakeDirPath(path) : !IsSymbolicLink(path) && MakeDirInParent(path))
    return true;
  const int error = errno;
  Fail(wxString::Format(_("Can't create folder %s."), path) + Reason(error));
  return false;
}

bool ExportRun::MakeTarget() { return MakeFolder(m_job.target, true); }

bool ExportRun::CopyChecked(const wxString &from, const wxString &to)
{
  errno = 0;
  if (CopyFileWithTimes(from, to, true))
    return true;
  const int error = errno;
  Fail(wxString::Format(_("Can't copy file from %s to %s."), from, to) + Reason(error));
  return false;
}

wxString ExportRun::NameInVolume(const wxString &name)
{
  // Compared without regard to case: the CDs, DVDs and FAT media that a
  // volume is made for hold "A.jpg" and "a.jpg" as one file, so the later
  // picture would replace the earlier one under both album cells.
  wxString candidate = name;
  if (m_namesInVolume.count(candidate.Lower())) {
    const size_t dot = name.rfind('.');
    const wxString stem = dot == wxString::npos || dot == 0 ? name : name.substr(0, dot);
    const wxString extension = dot == wxString::npos || dot == 0 ? wxString() : name.substr(dot);
    for (int n = 2; m_namesInVolume.count(candidate.Lower()); ++n)
      candidate = wxString::Format(wxS("%s (%d)%s"), stem, n, extension);
  }
  m_namesInVolume.insert(candidate.Lower());
  return candidate;
}

bool ExportRun::CloseVolume()
{
  bool ok = true;
  errno = 0;
  if (m_database.IsOpen() && !m_database.Close()) {
    // No reason for a database too large for the reader: it sets none.
    const int error = errno;
    Fail(_("Can't close database _kivora_.ini") + Reason(error));
    ok = false;
  }
  if (!m_albumPath.empty()) {
    const std::string bytes = m_album.Bytes();
    m_album.Clear();
    const wxString path = m_albumPath;
    m_albumPath.clear();
    if (ok && !ReplaceFileAtomically(path, bytes.data(), bytes.size(), 0)) {
      const int error = errno;
      Fail(_("Can't close index.html") + Reason(error));
      ok = false;
    }
  }
  return ok;
}

bool ExportRun::OpenVolume()
{
  if (m_progress.volume > 0 && !CloseVolume())
    return false;
  m_volumeDir = m_job.target;
  if (m_job.split) {
    m_volumeDir = Join(m_job.target, wxString::Format(wxS("Disk%03d"), m_progress.volume + 1));
    if (!Writable(m_volumeDir) || !MakeFolder(m_volumeDir, false))
      return false;
  }
  m_namesInVolume.clear();
  // A run killed in the middle of writing a file (kill -9, a crash, a power
  // cut) left its temporary file beside it; each folder the run writes into
  // is cleared of those as it is opened, once it is known to be no link out
  // of the target.  A young one may be another run's at work and stays.
  RemoveStaleTemporaryFiles(m_volumeDir);

  if (m_job.addHtml) {
    const wxString source = TemplateSource();
    const auto copyFailed = [&] {
      const int error = errno;
      Fail(wxString::Format(_("Can't copy from %s to %s."), source, m_volumeDir) + Reason(error));
      return false;
    };
    // Every folder the copy writes into is judged before anything is
    // copied: a catalogued folder reached there under another path (a
    // second mount) would get the template's files over its pictures.
    std::vector<wxString> folders;
    errno = 0;
    if (!TreeCopyFolders(source, wxString(), m_volumeDir, folders))
      return copyFailed();
    for (const wxString &folder : folders)
      if (!Writable(folder))
        return false;
    errno = 0;
    if (!CopyDirTree(source, wxString(), m_volumeDir))
      return copyFailed();
    // The copy refused a link on its way, so none is cleared through one.
    for (const wxString &folder : folders)
      RemoveStaleTemporaryFiles(folder);
    // The page is read from the copy only when the template holds one of
    // its own (the copy leaves out links), so that a page left in the
    // volume by an earlier export is never taken for the template, its
    // cells kept and the new ones added after them.
    const wxString page = Join(m_volumeDir, wxS("index.html"));
    std::string bytes;
    if (!IsRegularFileNoFollow(Join(source, wxS("index.html"))) || !ReadWholeFile(page, bytes, uint64_t{64} << 20) ||
        !m_album.Parse(bytes)) {
      Fail(_("Can't create index.html"));
      return false;
    }
    m_albumPath = page;
  }

  m_imagesDir = m_volumeDir;
  if (m_job.addHtml || m_job.addProgram) {
    m_imagesDir = Join(m_volumeDir, wxS("images"));
    if (!Writable(m_imagesDir) || !MakeFolder(m_imagesDir, false))
      return false;
    RemoveStaleTemporaryFiles(m_imagesDir);
  }
  m_thumbDir = m_imagesDir;
  if (m_job.withDatabase || m_job.addHtml) {
    m_thumbDir = Join(m_imagesDir, kCatalogueFolderName);
    if (!Writable(m_thumbDir) || !MakeFolder(m_thumbDir, false))
      return false;
    RemoveStaleTemporaryFiles(m_thumbDir);
  }
  if (m_job.withDatabase && !m_database.Create(Join(m_thumbDir, kDatabaseFile))) {
    Fail(_("Can't create database _kivora_.ini"));
    return false;
  }
  if (m_job.addProgram) {
    const auto protecting = [this](const wxString &folder) { return ProtectingFolder(folder); };
    const ProgramCopyFailure failure = CopyProgramFiles(m_job.executable, m_job.programDir, m_volumeDir, protecting);
    if (!failure.protecting.empty()) {
      FailProtected(failure.to, failure.protecting);
      return false;
    }
    if (failure.failed) {
      Fail(wxString::Format(failure.tree ? _("Can't copy from %s to %s.") : _("Can't copy file from %s to %s."),
                            failure.from, failure.to));
      return false;
    }
  }
  const bool autorun = m_job.addAutorun && (m_job.addProgram || m_job.addHtml);
  if (autorun) {
    const wxString start = m_job.addProgram ? wxFileName(m_job.executable).GetFullName() : wxString("index.html");
    if (!WriteAutorunFile(Join(m_volumeDir, wxS("autorun.inf")), start, m_job.addProgram)) {
      Fail(_("Can't create autorun.inf"));
      return false;
    }
  }

  long files = 0;
  uint64_t bytes = 0;
  InventoryFolder(m_volumeDir, files, bytes);
  m_progress.filesInVolume = files;
  m_progress.megabytesUsed = static_cast<double>(bytes) / kBytesPerMB;
  m_progress.filesTotal += files;
  m_progress.megabytesTotal += m_progress.megabytesUsed;
  ++m_progress.volume;
  m_progress.picturesInVolume = 0;
  return true;
}

bool ExportRun::WritePicture(const wxString &source, const wxString &target, const wxString &name,
                             uint64_t &written)
{
  if (!m_job.resample)
    return CopyChecked(source, target);
  unsigned width = 0, height = 0;
  const bool known = ReadJpegDimensions(source, width, height);
  const unsigned longer = std::max(width, height);
  if (known && longer <= m_job.resampleSize && !m_job.strip) {
    // Never enlarged: a smaller picture is copied as it is.
    return CopyChecked(source, target);
  }
  const unsigned box = known && longer < m_job.resampleSize ? longer : m_job.resampleSize;
  errno = 0;
  const int result = ResampleJpegFile(source, target, box, kResampleQuality, !m_job.strip);
  if (result < 0) {
    // A picture the decoder refuses leaves no errno; a full disk does.
    const int error = errno;
    Fail(wxString::Format(_("Can't resample %s."), name) + Reason(error));
    return false;
  }
  CopyModificationTime(source, target);
  written = static_cast<uint64_t>(result);
  return true;
}

bool ExportRun::MoveToNextVolume(const wxString &source, const wxString &photoName, wxString &name,
                                 wxString &target, uint64_t &written)
{
  // The picture has no record, cell or thumbnail yet, so the volume closes
  // without it (its page and database written as at any change), and the
  // new volume's inventory is taken before the picture arrives: it is
  // counted once, in the new volume.  The old volume's names go with it.
  const wxString from = target;
  if (!OpenVolume()) {
    RemoveFileQuietly(from);
    return false;
  }
  name = NameInVolume(photoName);
  target = Join(m_imagesDir, name);
  if (RenameWithoutReplacing(from, target))
    return true;
  // A file of that name left in the new volume by an earlier export, or a
  // volume on another file system: the picture is written there again, by
  // the writer that replaces such a file as in any volume.  The old copy
  // goes first, so a full disk has its room back for the new one.
  RemoveFileQuietly(from);
  return WritePicture(source, target, photoName, written);
}

bool ExportRun::ExportPicture(const Entry &entry)
{
  // The record may have left the catalogue while the run yielded, or got a
  // new name (the watcher follows a file renamed on disk so).  A renamed one
  // is found by its address alone, never read before it is found, and goes
  // under its new name; one that left is passed over and named at the end.
  const int index = m_kivora.FindItem(entry.folder, entry.name);
  if (index < 0 || m_kivora.m_photos[index] != entry.photo) {
    const std::vector<MyKivoraItem *> &photos = m_kivora.m_photos.Items();
    if (std::find(photos.begin(), photos.end(), entry.photo) == photos.end()) {
      m_passedOver.push_back(entry.name);
      return true;
    }
  }
  MyKivoraItem *photo = entry.photo;
  // A name that is no plain file name (a separator, "..") would lead the
  // copy out of the volume; no file of the photo's folder has one.
  if (!IsPlainFileName(photo->m_name)) {
    m_passedOver.push_back(photo->m_name);
    return true;
  }
  const wxString source = PhotoFilePath(*photo);
  uint64_t size = 0;
  if (!FileSize(source, size)) {
    const int error = errno;
    Fail(wxString::Format(_("Can't copy file from %s to %s."), source, Join(m_imagesDir, photo->m_name)) +
         Reason(error));
    return false;
  }
  const bool withThumbnail = m_job.withDatabase || m_job.addHtml;
  wxString thumbnail;
  uint64_t thumbnailSize = 0;
  if (withThumbnail) {
    thumbnail = ThumbnailPath(*photo);
    if (!thumbnail.empty() && !FileSize(thumbnail, thumbnailSize)) {
      m_kivora.UpdateThumbnail(photo, false);
      thumbnail = ThumbnailPath(*photo);
    }
    // A picture without a thumbnail goes without one (and so without a
    // cell image) rather than ending the run.
    if (thumbnail.empty() || !FileSize(thumbnail, thumbnailSize))
      thumbnail.clear();
  }

  // Whether the volume has no room left for the picture of `bytes`: the
  // file, its thumbnail, and a megabyte for its record and cell.  Before the
  // copy it is estimated at the file's size as it is now.
  const auto overfull = [&](uint64_t bytes) {
    const double taken = static_cast<double>(bytes + thumbnailSize) / kBytesPerMB + 1.0;
    return m_progress.megabytesUsed + taken > m_job.volumeMegabytes;
  };
  const auto tooSmall = [&] {
    Fail(wxString::Format(_("The volume size %s is too small for %s\nand the files that each volume carries."),
                          FormatSize(m_job.volumeMegabytes), photo->m_name));
    return false;
  };
  if (m_progress.volume == 0 || (m_job.split && m_progress.picturesInVolume > 0 && overfull(size))) {
    if (!OpenVolume())
      return false;
    if (m_job.split && overfull(size))
      return tooSmall();
  }

  wxString name = NameInVolume(photo->m_name);
  wxString target = Join(m_imagesDir, name);
  uint64_t written = size;
  if (!WritePicture(source, target, photo->m_name, written))
    return false;
  if (m_job.split) {
    // The estimate took the picture at its size before the copy; encoded
    // again at kResampleQuality it can come out larger (a picture saved at
    // a low quality does), and a volume over its size no longer fits the
    // disc it is made for.  So it is tested again as written, in the same
    // sum as the estimate (with the reserve for the record and cell), so a
    // picture that kept its size never moves.
    if (overfull(written) && m_progress.picturesInVolume > 0 &&
        !MoveToNextVolume(source, photo->m_name, name, target, written))
      return false;
    if (overfull(written)) {
      // Alone in a volume it still does not fit: no other volume would
      // take it either.
      RemoveFileQuietly(target);
      return tooSmall();
    }
  }
  m_progress.megabytesTotal += static_cast<double>(written) / kBytesPerMB;
  m_progress.megabytesUsed += static_cast<double>(written) / kBytesPerMB;

  if (!thumbnail.empty()) {
    if (!CopyChecked(thumbnail, Join(m_thumbDir, name)))
      return false;
    m_progress.megabytesTotal += static_cast<double>(thumbnailSize) / kBytesPerMB;
    m_progress.megabytesUsed += static_cast<double>(thumbnailSize) / kBytesPerMB;
  }
  if (m_job.withDatabase)
    m_database.Add(m_kivora, photo, name);
  if (m_job.addHtml) {
    const wxConfigBase &config = *wxConfigBase::Get();
    m_album.AddCell({name, photo->ExpandCaption(settings::Read(config, settings::kThumbViewUpLeft)),
                     photo->ExpandCaption(settings::Read(config, settings::kThumbViewLowRight))});
  }
  ++m_progress.picturesInVolume;
  return true;
}

ExportResult ExportRun::Run()
{
  ExportResult result = ExportResult::Finished;
  for (const Entry &entry : m_entries) {
    if (!ExportPicture(entry)) {
      // The pictures done so far keep their records and cells.
      CloseVolume();
      return ExportResult::Failed;
    }
    ++m_progress.done;
    if (!m_host.AfterPicture(m_progress)) {
      result = ExportResult::Interrupted;
      break;
    }
  }
  if (!CloseVolume())
    return ExportResult::Failed;
  if (!m_passedOver.empty()) {
    // Every volume is complete without them, but the export is not what was
    // chosen: a failure, with the names (the first ones of a long list).
    constexpr size_t kNamesShown = 10;
    wxString names;
    for (size_t i = 0; i < m_passedOver.size() && i < kNamesShown; ++i)
      names += wxS("\n") + m_passedOver[i];
    if (m_passedOver.size() > kNamesShown)
      names += wxS("\n...");
    const int count = static_cast<int>(m_passedOver.size());
    Fail(wxString::Format(wxPLURAL("%d picture was not exported: it left the catalogue while the export ran.",
                                   "%d pictures were not exported: they left the catalogue while the export ran.",
                                   count),
                          count) +
         names);
    return ExportResult::Failed;
  }
  return result;
}
