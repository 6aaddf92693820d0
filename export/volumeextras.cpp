#include "export/volumeextras.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "files/paths.h"

namespace {

wxString g_executable;

wxString Join(const wxString &folder, const wxString &name)
{
  return folder + wxFileName::GetPathSeparator() + name;
}

void Inventory(const std::string &folder, long &files, uint64_t &bytes)
{
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      Inventory(path, files, bytes);
    } else {
      ++files;
      if (S_ISREG(st.st_mode))
        bytes += static_cast<uint64_t>(st.st_size);
    }
  }
  closedir(dir);
}

// The trees of the program copy, from the executable's folder into the
// volume, in the order they are copied: the folder ("" for the executable's
// folder itself and the volume) and the mask of the files taken.
const struct {
  const char *folder;
  const char *mask;
} kProgramTrees[] = {{"", "*.txt"}, {"icons", "*.ico"}, {"icons", "*.xpm"}, {"locales", "*.mo"},
                     {"templates", ""}};

// The source and the target of the tree `tree` of kProgramTrees.
template <typename Tree>
std::pair<wxString, wxString> TreePaths(const Tree &tree, const wxString &source, const wxString &volume)
{
  const wxString folder = wxString::FromUTF8(tree.folder);
  return folder.empty() ? std::make_pair(source, volume)
                        : std::make_pair(Join(source, folder), Join(volume, folder));
}

} // namespace

wxString ExportExecutable()
{
  return g_executable.empty() ? wxStandardPaths::Get().GetExecutablePath() : g_executable;
}

void SetExportExecutable(const wxString &path) { g_executable = path; }

bool ExportDatabase::Create(const wxString &path)
{
  m_file.Clear();
  m_path.clear();
  if (!ReplaceFileAtomically(path, nullptr, 0, 0))
    return false;
  m_path = path;
  return true;
}

void ExportDatabase::Add(MyKivora &kivora, MyKivoraItem *photo, const wxString &exportName)
{
  if (!IsOpen())
    return;
  const size_t start = m_file.GetLineCount();
  kivora.WriteFileRecord(m_file, photo);
  // The record's third line is the file name: the name the picture has in
  // this volume, which differs from the photo's when two photos of one name
  // met here.
  if (m_file.GetLineCount() > start + 2 && exportName != photo->m_name)
    m_file[start + 2] = exportName;
}

bool ExportDatabase::Close()
{
  if (!IsOpen())
    return true;
  // A database larger than the catalogue's reader takes would give the
  // volume's pictures none of their records when it is catalogued: the
  // close fails instead.
  std::string bytes;
  const bool written = EncodeDatabase(m_file, bytes) && ReplaceFileAtomically(m_path, bytes.data(), bytes.size(), 0);
  m_file.Clear();
  m_path.clear();
  return written;
}

std::string AutorunBytes(const wxString &startFile, bool withIcon)
{
  std::string bytes = "[autorun]\r\n";
  if (withIcon)
    bytes += "ICON=Kivora.ico\r\n";
  bytes += "OPEN=";
  bytes += startFile.utf8_str().data();
  bytes += "\r\n";
  return bytes;
}

bool WriteAutorunFile(const wxString &path, const wxString &startFile, bool withIcon)
{
  const std::string bytes = AutorunBytes(startFile, withIcon);
  return ReplaceFileAtomically(path, bytes.data(), bytes.size(), 0);
}

bool ProgramCopyFolders(const wxString &executable, const wxString &volume, std::vector<wxString> &folders,
                        ProgramCopyFailure &failure)
{
  const wxString source = wxFileName(executable).GetPath();
  folders.push_back(volume);
  for (const auto &tree : kProgramTrees) {
    const auto [from, to] = TreePaths(tree, source, volume);
    if (!TreeCopyFolders(from, wxString::FromUTF8(tree.mask), to, folders)) {
      failure.failed = true;
      failure.tree = true;
      failure.from = from;
      failure.to = to;
      return false;
    }
  }
  return true;
}

ProgramCopyFailure CopyProgramFiles(const wxString &executable, const wxString &programDir, const wxString &volume,
                                    const std::function<wxString(const wxString &folder)> &protectingFolder)
{
  ProgramCopyFailure failure;
  const auto fail = [&](bool tree, const wxString &from, const wxString &to) {
    failure.failed = true;
    failure.tree = tree;
    failure.from = from;
    failure.to = to;
    return failure;
  };
  // Every folder the copy writes into is judged before anything is copied.
  std::vector<wxString> folders;
  if (!ProgramCopyFolders(executable, volume, folders, failure))
    return failure;
  for (const wxString &folder : folders) {
    const wxString protecting = protectingFolder(folder);
    if (!protecting.empty()) {
      failure = fail(true, wxFileName(executable).GetPath(), folder);
      failure.protecting = protecting;
      return failure;
    }
  }

  const wxFileName exe(executable);
  const wxString source = exe.GetPath();
  const wxString files[] = {exe.GetFullName(), wxS("Kivora.ico"), wxS("kivoradef.ini")};
  for (const wxString &name : files) {
    const wxString from = Join(source, name), to = Join(volume, name);
    if (!CopyFileWithTimes(from, to, true))
      return fail(false, from, to);
  }
  for (const auto &tree : kProgramTrees) {
    const auto [from, to] = TreePaths(tree, source, volume);
    // A link in the place of "icons" and the like would take the copy out
    // of the volume (CopyDirTree follows a link at the target it is given).
    struct stat st;
    const std::string native = NativePath(to);
    if (*tree.folder && lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail(true, from, to);
    if (!CopyDirTree(from, wxString::FromUTF8(tree.mask), to))
      return fail(true, from, to);
  }
  const wxString from = Join(programDir, wxS("kivora.cfg")), to = Join(volume, wxS("kivora.cfg"));
  if (!CopyFileWithTimes(from, to, true))
    return fail(false, from, to);
  // The temporary files that a copy killed in the middle left behind go
  // now that the copy reached each folder without a link on the way, so
  // none is cleared through one out of the volume.
  for (const wxString &folder : folders)
    RemoveStaleTemporaryFiles(folder);
  return failure;
}

void InventoryFolder(const wxString &folder, long &files, uint64_t &bytes)
{
  files = 0;
  bytes = 0;
  const std::string native = NativePath(folder);
  if (!native.empty())
    Inventory(native, files, bytes);
}
