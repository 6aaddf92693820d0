// MyKivora::DoIdleWork: all background work of the catalogue, one unit per
// call on the GUI thread, in a fixed order of priority (kivora.h).
#include "catalogue/kivora.h"

#include <wx/confbase.h>

#include "catalogue/changes.h"
#include "catalogue/watch.h"
#include "settings/settings.h"

namespace {

// During a run of automatic filing the category tree is told of changes
// once every this many photos and after the last one, not after each.
constexpr size_t kFilingRefreshPeriod = 73;

// The picture extensions of the settings ("jpg;jpeg" without any).
wxString PictureExtensions()
{
  const wxConfigBase *config = wxConfigBase::Get(false);
  return config ? settings::Read(*config, settings::kDefaultImageExt)
                : settings::DefaultOf(settings::kDefaultImageExt);
}

} // namespace

int MyKivora::DoIdleWork()
{
  // Settings first: switching a kind on or adding a template line refiles
  // every photo, which the steps below then see.
  if (ApplyAutoSettings())
    return IDLE_WORK_DONE;
  // The picture extensions as the settings hold them now: the Options
  // dialog may have changed them, and the watcher's listings and
  // notifications follow at once (it does nothing for the same text).
  const wxString extensions = PictureExtensions();
  if (m_watch)
    m_watch->SetExtensions(extensions);

  if (!m_folderQueue.empty()) {
    MyCategory *location = m_folderQueue.back();
    m_folderQueue.pop_back();
    // Whether the shown list can follow this load from the photos its
    // database read makes or names alone (asked before the load changes the
    // catalogue).
    const bool refilter = ShownListIsCurrent();
    const bool cdDatabase = (location->m_flags & CAT_CD) != 0;
    // The watcher needs the GUI's event loop, which is running by the time
    // the first idle event arrives.
    if (!m_watch)
      m_watch = new MyWatch(&m_changes, extensions);
    // Watches the folder (never a CD database's folder below the program
    // folder) and lists it into the change queue.
    const size_t listedFrom = m_changes.GetCount();
    const int flags = m_watch->AddFolder(location->GetFolderPath(), cdDatabase ? WATCH_UNWATCHED : 0);
    if ((flags & WATCH_UNWATCHED) && !cdDatabase) {
      // Missing or not writable: no database or thumbnail can go there.
      location->m_flags |= CAT_READONLY;
      location->m_icon = m_rootIcon + 1;
      m_categoryChanges.Note(location);
    }
    DatabasePhotos loaded;
    ReadFolderDatabase(location, &loaded, m_watch->LastListing());
    ++m_dataVersion;
    if (!refilter || !RefilterAfterLoad(loaded))
      ApplyFilter();
    // The photos of the database whose files the listing queued wait for
    // their strings, with what the disk holds of them noted for the check.
    std::vector<wxString> listed;
    listed.reserve(m_changes.GetCount() - listedFrom);
    for (size_t i = listedFrom; i < m_changes.GetCount(); ++i)
      listed.push_back(ParseChange(m_changes[i]).name);
    loaded.made.insert(loaded.made.end(), loaded.named.begin(), loaded.named.end());
    NoteListedPhotos(loaded.made, std::move(listed));
    return IDLE_RELAYOUT;
  }

  if (m_needsRelayout) {
    m_needsRelayout = false;
    return IDLE_RELAYOUT;
  }

  // The current photo's image, shown by the information pane, right after
  // the cells on screen.
  if (m_visibleThumbQueue.IsEmpty() && m_currentPhoto >= 0 &&
      static_cast<size_t>(m_currentPhoto) < m_shownPhotos.GetCount()) {
    MyKivoraItem *current = m_shownPhotos[m_currentPhoto];
    if (current && !current->m_thumbnail &&
        (current != m_currentThumbAsked || m_viewVersion != m_currentThumbAskedView)) {
      m_currentThumbAsked = current;
      m_currentThumbAskedView = m_viewVersion;
      return UpdateThumbnail(current, true);
    }
  }

  // Both queues are in descending name order: the smallest name comes first.
  MyKivoraItemArray *thumbQueue = !m_visibleThumbQueue.IsEmpty() ? &m_visibleThumbQueue
                                  : !m_thumbQueue.IsEmpty()      ? &m_thumbQueue
                                                                 : nullptr;
  if (thumbQueue) {
    MyKivoraItem *photo = thumbQueue->PopLast();
    // A null entry is skipped and the call goes on with the changes.  A
    // failure is not retried here: the photo returns to a queue when the
    // filter runs again or the grid repaints.
    if (photo) {
      if (photo->m_thumbnail)
        return IDLE_WORK_DONE;
      const int cell = UpdateThumbnail(photo, true);
      // A photo of the visible queue was on screen at the last paint: its
      // image counts as on screen at once, so the cells on screen that load
      // one after the other before the grid paints again do not push each
      // other out of the memory budget.
      if (thumbQueue == &m_visibleThumbQueue && photo->m_thumbnail)
        NoteThumbnailOnScreen(photo);
      return cell;
    }
  }

  wxString change;
  if (TakeNextChange(*this, change)) {
    const int result = HandleChange(*this, change);
    // A gone or renamed file the catalogue does not know: on with filing.
    if (result != CHANGE_UNKNOWN_PHOTO)
      return result;
  }

  if (m_autoQueue.IsEmpty())
    return IDLE_NOTHING_LEFT;
  MyKivoraItem *photo = m_autoQueue.PopLast();
  const size_t left = m_autoQueue.GetCount();
  const int version = m_dataVersion;
  FileIntoExifCategories(photo);
  FileIntoFileCategories(photo);
  if (left % kFilingRefreshPeriod == 0)
    ++m_dataVersion;
  else
    m_dataVersion = version;
  return IDLE_WORK_DONE;
}
