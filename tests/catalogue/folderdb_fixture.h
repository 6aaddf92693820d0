// Fixtures of the folder-database tests: catalogues made on demand (a table
// row gets a fresh one), the locations root and folder locations as the
// program makes them, photos filed as the idle step files them, record texts,
// files written and read byte for byte, and a one-text dump of a catalogue's
// photos for comparing whole results.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "model_fixture.h"
#include "support_invariants.h"

namespace kivora::test {

// One record of the database format, every line ended by CR LF.
inline std::string Record(const std::string &name, const std::vector<std::string> &keys,
                          const std::string &comment)
{
  std::string text = "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n";
  for (const std::string &key : keys)
    text += key + "\r\n";
  return text + "</categories>\r\n<comment>\r\n" + comment + "\r\n</comment>\r\n</file>\r\n";
}

// The names in a folder (files and folders, hidden ones too), sorted, joined
// by blanks; "<missing>" when there is no such folder.
inline std::string Listing(const wxString &folder)
{
  if (!wxDirExists(folder))
    return "<missing>";
  std::string text;
  for (const std::string &name : FolderEntries(folder))
    text += (text.empty() ? "" : " ") + name;
  return text;
}

// Puts the empty files IMG_00000.jpg and on, `count` of them, into `folder`.
inline void AddEmptyPictures(const wxString &folder, int count)
{
  for (int i = 0; i < count; ++i) {
    const std::string path(wxString::Format("%s/IMG_%05d.jpg", folder, i).fn_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0)
      close(fd);
  }
}

class FolderDbTest : public ModelTest {
 protected:
  // A catalogue with the locations root, as the main window builds it.
  static std::unique_ptr<MyKivora> NewCatalogue()
  {
    auto kivora = std::make_unique<MyKivora>();
    EXPECT_GE(kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    return kivora;
  }

  // The folder location of `folder` (an absolute folder), made with its
  // parents as the category tree makes it.
  static MyCategory *AddLocation(MyKivora &kivora, const wxString &folder)
  {
    const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    EXPECT_GE(index, 0);
    return index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
  }

  // A category found or made by key.
  static MyCategory *Category(MyKivora &kivora, const wxString &key)
  {
    const int index = kivora.FindOrAddCategory(key, false, nullptr);
    EXPECT_GE(index, 0) << key.utf8_str();
    return index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
  }

  // A photo of `location` as the idle step makes one for a new file (filed
  // under the location and "New"), then given `categories` by the user (not
  // quietly, so it is filed under "Modified").
  static MyKivoraItem *AddPhoto(MyKivora &kivora, MyCategory *location, const wxString &name,
                                const std::vector<MyCategory *> &categories = {})
  {
    const wxString folder =
        CategoryPathToFolder(location->GetPath().AfterFirst('/'), (location->m_flags & CAT_CD) != 0);
    auto *photo = new MyKivoraItem(folder, name);
    kivora.AssignCategory(location, photo, false);
    kivora.AssignCategory(kivora.GetSpecialCategory(SPECIAL_NEW), photo, false);
    kivora.m_photos.Add(photo);
    for (MyCategory *category : categories)
      kivora.AssignCategory(category, photo, false);
    return photo;
  }

  static bool Holds(const MyKivoraItem *photo, const MyCategory *category)
  {
    for (const MyCategory *held : photo->m_categories)
      if (held == category)
        return true;
    return false;
  }

  // Whether the photo is filed under "Modified".
  static bool IsModified(MyKivora &kivora, const MyKivoraItem *photo)
  {
    return kivora.IsSpecialInTree(SPECIAL_MODIFIED) &&
           Holds(photo, kivora.m_specialCategories[SPECIAL_MODIFIED]);
  }

  // The photos of the catalogue, one line each in m_photos order:
  //   name [cd]: categories in the photo's order {comment}
  // with "@" for `location`, other categories by path, and the comment's
  // line feeds shown as '|'; then a line "tree:" with the paths of the
  // categories outside the locations, in pre-order.
  static std::string Dump(const MyKivora &kivora, const MyCategory *location)
  {
    std::string text;
    for (const MyKivoraItem *photo : kivora.m_photos.Items()) {
      text += std::string(photo->m_name.utf8_str());
      if (photo->m_flags & ITEM_CDRECORD)
        text += " [cd]";
      text += ":";
      const char *separator = " ";
      for (const MyCategory *category : photo->m_categories) {
        text += separator;
        text += category == location ? std::string("@") : std::string(category->GetPath().utf8_str());
        separator = ", ";
      }
      wxString comment = photo->m_comment;
      comment.Replace("\n", "|");
      text += " {" + std::string(comment.utf8_str()) + "}\n";
    }
    text += "tree:";
    const char *separator = " ";
    for (const MyCategory *category : kivora.m_categories) {
      const MyCategory *top = category;
      while (top->m_parent)
        top = top->m_parent;
      if (top->m_flags & CAT_LOCATIONS)
        continue;
      text += separator + std::string(category->GetPath().utf8_str());
      separator = ", ";
    }
    return text;
  }

  // The database file of a folder.
  static wxString DatabasePath(const wxString &folder)
  {
    return folder + "/" + kCatalogueFolderName + "/" + kDatabaseFile;
  }

  // A new folder below the test's temporary folder, with empty files `names`.
  wxString MakeFolder(const wxString &name, const std::vector<std::string> &files = {})
  {
    const wxString folder = m_root.File(name);
    EXPECT_TRUE(wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL));
    for (const std::string &file : files)
      WriteBytes(folder + "/" + wxString::FromUTF8(file), "");
    return folder;
  }

  const TempDir &Root() const { return m_root; }

 private:
  TempDir m_root;
};

} // namespace kivora::test
