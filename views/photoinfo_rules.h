// The rules of the information pane that need no window: which rows its
// three category lists hold and how they read, which of its six buttons are
// enabled, what its buttons and its comment box change in the catalogue.
// MyPhotoInfo (photoinfo*.cpp) puts the rows into its list controls and calls
// the changes from its handlers; the headless tests call them directly.
//
// Nothing here shows a message; every function takes the catalogue as it is
// between two events, on the GUI thread.
#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

class MyCategory;
class MyKivora;
class MyKivoraItem;

// One row of a category list: its category (not owned; the list's item data)
// and its text.
struct InfoRow {
  MyCategory *category;
  wxString label;
};

// The category's path as a row shows it: the parent path, "/" when that is
// not empty, the name ("Places/Paris", "Places").
wxString InfoCategoryLabel(const MyCategory &category);

// The rows of the category list for one photo: one per category given to it
// directly, in the order of its m_categories, labelled InfoCategoryLabel
// without a count.
std::vector<InfoRow> PhotoCategoryRows(const MyKivoraItem &photo);

// The rows of the category list for the shared photo selection
// (m_selectedPhotos): every category given directly to at least one selected
// photo (ancestors do not count), in tree order (m_categories), labelled
// InfoCategoryLabel with the number of selected photos carrying it as "[%d]"
// right behind ("Places/Paris[2]").  The counts are kept in the categories'
// scratch field MyCategory::m_selectionCount, which is first set to 0 over
// the whole tree and afterwards holds each category's count.  A photo that
// holds a category twice (which the catalogue never lets happen) counts it
// twice.  A category outside the tree gets no row.  No selection: no rows.
std::vector<InfoRow> SelectionCategoryRows(MyKivora &kivora);

// A row of a filter list: the parent path and "/" when that is not empty,
// then the category tree's label (TreeCatLabel): the name, " [", the direct
// count (m_count) when not 0, "+" and the count below (m_subCount) when not
// 0, and "]": "Places [12+30]", "Places [+30]", "Places/Paris [12]",
// "Places []".
wxString FilterRowLabel(const MyCategory &category);

// The rows of a filter list: every category of m_categories carrying `flag`
// (CAT_FILTER for the show list, CAT_EXCLUDE for the excluding list), in tree
// order, labelled FilterRowLabel.
std::vector<InfoRow> FilterListRows(const MyKivora &kivora, uint32_t flag);

// What the enabling of the pane's six buttons looks at.
struct InfoButtonInput {
  bool showsSelection = false;   // MyPhotoInfo::m_showsSelection
  bool hasPhoto = false;         // the pane has a photo (an index in range)
  size_t selectedPhotos = 0;     // MyKivora::m_selectedPhotos
  size_t selectedCategories = 0; // MyKivora::m_selectedCategories (the tree's)
  bool categoryRowSelected = false; // a selected row in the category list
  bool showRowSelected = false;     // ... in the show list
  bool excludeRowSelected = false;  // ... in the excluding list
};

struct InfoButtonStates {
  bool addCategories = false;
  bool removeCategories = false;
  bool addToShow = false;
  bool removeFromShow = false;
  bool addToExclude = false;
  bool removeFromExclude = false;
  bool operator==(const InfoButtonStates &other) const
  {
    return addCategories == other.addCategories && removeCategories == other.removeCategories &&
           addToShow == other.addToShow && removeFromShow == other.removeFromShow &&
           addToExclude == other.addToExclude && removeFromExclude == other.removeFromExclude;
  }
};

// The buttons' states.  The photo count is the selection's size when the
// list shows the selection, else 1 with a photo and 0 without; the category
// count is that of the tree's selection.  Adding categories needs both
// counts; removing them a selected row and photos; adding to a filter list a
// category; removing from one a selected row of that list.  System categories
// are not looked at: a click with only those selected changes nothing.
InfoButtonStates ComputeInfoButtonStates(const InfoButtonInput &input);

// The pane's photo: element `photoIndex` of m_shownPhotos, or null for -1 and
// for any index outside the list.
MyKivoraItem *InfoPhoto(const MyKivora &kivora, int photoIndex);

// The photos the category buttons act on: every photo of m_selectedPhotos
// when `showsSelection`, else the pane's photo (InfoPhoto), else none.
std::vector<MyKivoraItem *> InfoTargetPhotos(const MyKivora &kivora, bool showsSelection,
                                             int photoIndex);

// What a category button changed.
struct InfoChange {
  bool changed = false;       // at least one photo gained or lost a category
  // One of those categories or one of their ancestors is on a filter list,
  // or "Modified" (where the changed photos are filed) is: the shown photos
  // may differ.
  bool filterTouched = false;
};

// Gives every photo of `photos` every category of `categories`, in that
// order, that lacks CAT_SYSTEM, with MyKivora::AssignCategory not quietly
// (so the photo is filed under "Modified").  System categories are passed
// over without a word.
InfoChange AssignToPhotos(MyKivora &kivora, const std::vector<MyCategory *> &categories,
                          const std::vector<MyKivoraItem *> &photos);
// Takes every category of `categories` that lacks CAT_SYSTEM from every
// photo of `photos` (MyKivora::UnassignCategory).
InfoChange UnassignFromPhotos(MyKivora &kivora, const std::vector<MyCategory *> &categories,
                              const std::vector<MyKivoraItem *> &photos);

// Gives `flag` (CAT_FILTER or CAT_EXCLUDE) to every category of `categories`
// that lacks it, of any kind; nothing else changes (the other flag, the
// ancestors and descendants keep theirs).  Whether a flag changed.
bool AddFilterFlag(const std::vector<MyCategory *> &categories, uint32_t flag);
// Takes `flag` from every category of `categories` that carries it.
// Whether a flag changed.
bool RemoveFilterFlag(const std::vector<MyCategory *> &categories, uint32_t flag);

// The comment box's text `text` for `photo` (null: nothing happens; false).
// The record takes the text unchanged (line breaks included).  An empty text
// takes the photo off "Comments" (the record slot 3 holds at that moment, so
// an empty comment never puts "Comments" into the tree); any other text files
// it under "Comments" (which enters the tree on first use), not quietly, so
// a first comment files it under "Modified" too.  When the text differs from
// the comment the record had, the change is the user's: the photo is filed
// under "Modified" and m_dataModified is set, so that closing the program
// asks before the comment is lost; the pane setting the box to the photo's
// own comment changes neither.  Whether the comment changed.
bool StoreComment(MyKivora &kivora, MyKivoraItem *photo, const wxString &text);

// When the category list may next be refreshed after the catalogue's data
// counter moved, given that the refresh that began at `started` took
// `spent`: the selection's rows cost a pass over every selected photo's
// categories (some 10 ms for all of 100,000 photos, bench/README.md) and a
// list control to fill, and the automatic filing moves the counter every 73
// photos, so a list that followed each move would take most of the filing's
// time.  A
// refresh of less than kInfoRefreshFree costs nothing worth pacing: the
// next may come at once (`started`).  A dearer one waits kInfoRefreshPace
// times what it took, so that following the counter takes at most about a
// twentieth of the time.
constexpr std::chrono::steady_clock::duration kInfoRefreshFree = std::chrono::milliseconds(2);
constexpr int kInfoRefreshPace = 20;
std::chrono::steady_clock::time_point NextInfoRefresh(std::chrono::steady_clock::time_point started,
                                                     std::chrono::steady_clock::duration spent);
