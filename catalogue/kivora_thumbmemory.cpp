// The memory bound of the loaded thumbnail images: least recently seen
// first out, the images on screen kept (kivora.h, "Memory of the loaded
// thumbnail images").
//
// The catalogue does not follow every place that drops an image (the
// filter, a transform, a thumbnail found stale, a removed record): it adds
// the bytes of each image loaded to an estimate that can only be too high,
// and counts exactly, over all photos, when the estimate passes the budget.
// Each exact count that drops images brings the total to three quarters of
// the budget, so counts come at most once per quarter budget of loads (about
// 500 loads at the default budget), a small fraction of the loads' own work.
#include "catalogue/kivora.h"

#include <wx/image.h>

#include <algorithm>
#include <vector>

uint64_t MyKivora::ThumbnailBytes(const wxImage *image)
{
  if (!image || !image->IsOk())
    return 0;
  const uint64_t pixels = static_cast<uint64_t>(image->GetWidth()) * static_cast<uint64_t>(image->GetHeight());
  return pixels * 3 + (image->HasAlpha() ? pixels : 0);
}

uint64_t MyKivora::CountThumbnailBytes() const
{
  uint64_t total = 0;
  for (const MyKivoraItem *photo : m_photos.Items())
    total += ThumbnailBytes(photo->m_thumbnail);
  return total;
}

void MyKivora::NoteThumbnailLoaded(MyKivoraItem *photo)
{
  if (!photo || !photo->m_thumbnail)
    return;
  photo->m_thumbnailStamp = ++m_thumbnailClock;
  ++m_thumbnailLoads;
  m_thumbnailBytes += ThumbnailBytes(photo->m_thumbnail);
  if (m_thumbnailBytes <= std::max(m_thumbnailBudget, m_thumbnailKept + m_thumbnailBudget / 4))
    return;

  struct Loaded {
    uint64_t stamp;
    uint64_t bytes;
    MyKivoraItem *photo;
  };
  const MyKivoraItem *current =
      m_currentPhoto >= 0 && static_cast<size_t>(m_currentPhoto) < m_shownPhotos.GetCount()
          ? m_shownPhotos[m_currentPhoto]
          : nullptr;
  std::vector<Loaded> droppable;
  uint64_t total = 0;
  for (MyKivoraItem *other : m_photos.Items()) {
    const uint64_t bytes = ThumbnailBytes(other->m_thumbnail);
    if (!other->m_thumbnail)
      continue;
    total += bytes;
    const bool onScreen = m_onScreenStamp != 0 && other->m_thumbnailStamp == m_onScreenStamp;
    if (other != photo && other != current && !onScreen)
      droppable.push_back({other->m_thumbnailStamp, bytes, other});
  }
  if (total > m_thumbnailBudget) {
    std::sort(droppable.begin(), droppable.end(),
              [](const Loaded &a, const Loaded &b) { return a.stamp < b.stamp; });
    const uint64_t target = m_thumbnailBudget / 4 * 3;
    for (const Loaded &loaded : droppable) {
      if (total <= target)
        break;
      delete loaded.photo->m_thumbnail;
      loaded.photo->m_thumbnail = nullptr;
      total -= loaded.bytes;
    }
  }
  m_thumbnailBytes = total;
  m_thumbnailKept = total;
}
