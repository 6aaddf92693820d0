#include "catalogue/iconlist.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/imaglist.h>

namespace {

// Room for this many icons from the start: the two resources and the icons
// of a usual category tree.
constexpr int kInitialCapacity = 50;

// A fully transparent icon, shown in place of an invalid entry so that the
// toolkit's list keeps one image per index.
wxImage TransparentIcon()
{
  wxImage image(CategoryIconList::kSize, CategoryIconList::kSize);
  image.SetAlpha();
  std::fill_n(image.GetAlpha(), CategoryIconList::kSize * CategoryIconList::kSize, 0);
  return image;
}

} // namespace

CategoryIconList::CategoryIconList() { m_images.reserve(kInitialCapacity); }

CategoryIconList::~CategoryIconList() = default;

int CategoryIconList::Add(const wxImage &icon)
{
  wxImage image = icon;
  if (image.IsOk() && (image.GetWidth() != kSize || image.GetHeight() != kSize))
    image = image.Scale(kSize, kSize, wxIMAGE_QUALITY_HIGH);
  m_images.push_back(image);
  if (m_list)
    m_list->Add(wxBitmap(image.IsOk() ? image : TransparentIcon()));
  return static_cast<int>(m_images.size()) - 1;
}

void CategoryIconList::RemoveAll()
{
  m_images.clear();
  if (m_list)
    m_list->RemoveAll();
}

wxImageList *CategoryIconList::GetImageList()
{
  if (!m_list) {
    const int capacity = std::max(kInitialCapacity, GetImageCount());
    m_list = std::make_unique<wxImageList>(kSize, kSize, true, capacity);
    for (const wxImage &image : m_images)
      m_list->Add(wxBitmap(image.IsOk() ? image : TransparentIcon()));
  }
  return m_list.get();
}
