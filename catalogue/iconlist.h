// The catalogue's list of 16 x 16 category icons.  It keeps the icons as
// images, which need no display, so that a catalogue can be made and tested
// headless; the toolkit's image list that the category tree and the
// information pane show is made from them on first use (that needs a display)
// and kept in step with every later addition.
#pragma once

#include <memory>
#include <vector>

#include <wx/image.h>

class wxImageList;

class CategoryIconList {
 public:
  static constexpr int kSize = 16;

  CategoryIconList();
  ~CategoryIconList();
  CategoryIconList(const CategoryIconList &) = delete;
  CategoryIconList &operator=(const CategoryIconList &) = delete;

  // Adds an icon, scaled to 16 x 16 when it has another size (an invalid image
  // is kept as an invalid entry, so later indexes do not shift); returns its
  // index.
  int Add(const wxImage &icon);
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  const wxImage &GetImage(int index) const { return m_images[index]; }
  // Removes every icon.
  void RemoveAll();
  // The toolkit's image list with the same icons, made on first use.  Owned by
  // this object.
  wxImageList *GetImageList();

 private:
  std::vector<wxImage> m_images;
  std::unique_ptr<wxImageList> m_list;
};
