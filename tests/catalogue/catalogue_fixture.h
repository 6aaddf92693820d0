// A catalogue for the tests of the category and photo operations: a
// MyKivora built inside the model fixture (its own settings, program folder
// and private temporary folder), with helpers that add categories and photos
// the way the program does and look them up without adding.
#pragma once

#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "model_fixture.h"
#include "support_invariants.h"

namespace kivora::test {

class CatalogueTest : public ModelTest {
 protected:
  // FindOrAddCategory without scanning or link; the category, or null (and a
  // test failure) for -1.
  MyCategory *Add(const wxString &key)
  {
    const int index = kivora.FindOrAddCategory(key, false, nullptr);
    EXPECT_GE(index, 0) << key.utf8_str();
    return index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
  }

  // The category that `key` names (by name and parent path), or null; adds
  // nothing.
  MyCategory *Find(const wxString &key)
  {
    MyCategory probe(key, nullptr);
    const int index = kivora.m_sortedCategories.Index(&probe);
    return index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
  }

  // A new photo record in m_photos (owned by the catalogue from now on).
  MyKivoraItem *AddPhoto(const wxString &folder, const wxString &name)
  {
    auto *photo = new MyKivoraItem(folder, name);
    kivora.m_photos.Add(photo);
    return photo;
  }

  // A photo given `categories` quietly.
  MyKivoraItem *AddPhoto(const wxString &folder, const wxString &name,
                         const std::vector<MyCategory *> &categories)
  {
    MyKivoraItem *photo = AddPhoto(folder, name);
    for (MyCategory *category : categories)
      kivora.AssignCategory(category, photo, true);
    return photo;
  }

  // The full paths of the tree in pre-order.
  std::vector<std::string> PreOrder() const
  {
    std::vector<std::string> paths;
    for (const MyCategory *category : kivora.m_categories)
      paths.push_back(std::string(category->GetPath().utf8_str()));
    return paths;
  }

  // Whether the photo holds the category directly.
  static bool Holds(const MyKivoraItem *photo, const MyCategory *category)
  {
    for (const MyCategory *held : photo->m_categories)
      if (held == category)
        return true;
    return false;
  }

  // Whether the photo is a record of the catalogue.
  bool InCatalogue(const MyKivoraItem *photo) const
  {
    for (MyKivoraItem *each : kivora.m_photos.Items())
      if (each == photo)
        return true;
    return false;
  }

  MyKivora kivora;
};

} // namespace kivora::test
