// The information pane on real windows: a notebook with the four pages and
// the controls the pane looks up, driven by the idle events of a running
// event loop.  The lists' rows and colours, the buttons' enabling and
// clicks, the mode boxes, the comment typed for real, the refill after a
// filter change, a delete on a photo page, the EXIF page's notices, and the
// preview's grey ground and thumbnail (looked at through screenshots).
#include "support/gui.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/support_invariants.h"
#include "catalogue/support_jpeg.h"
#include "files/programdir.h"
#include "imaging/jpegfile.h"
#include "views/frameids.h"
#include "views/photoinfo.h"
#include "views/photopreview.h"
#include "views/treecat.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::IdleWakeUps;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;
using kivora::test::TempDir;
using std::chrono::milliseconds;

const wxColour kGrey(211, 211, 211);

class PhotoInfoTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    kivora::test::ResetConfig();
    SetCatalogueProgramDir(m_programDir.Path());
    m_kivora = std::make_unique<MyKivora>();
    m_frame = new wxFrame(nullptr, wxID_ANY, "information pane", wxDefaultPosition, wxSize(420, 520));
    const wxBitmap bitmap(16, 16);
    m_notebook = new wxNotebook(m_frame, MyFrameIds::ID_NOTEBOOKINFO);
    m_previewPage = new wxPanel(m_notebook, MyFrameIds::ID_PANELPREVIEW);

    auto *details = new wxPanel(m_notebook, MyFrameIds::ID_PANELDETAILS);
    auto *detailsSizer = new wxBoxSizer(wxVERTICAL);
    m_addCat = new wxBitmapButton(details, MyFrameIds::ID_BITMAPBUTTONADDCAT, bitmap);
    m_removeCat = new wxBitmapButton(details, MyFrameIds::ID_BITMAPBUTTONREMOVECAT, bitmap);
    m_listCat = new wxListCtrl(details, MyFrameIds::ID_LISTCTRLCAT, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_NO_HEADER);
    m_comment = new wxTextCtrl(details, MyFrameIds::ID_TEXTCTRLCOMMENT, wxString(), wxDefaultPosition,
                               wxDefaultSize, wxTE_MULTILINE | wxTE_WORDWRAP);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_addCat);
    buttons->Add(m_removeCat);
    detailsSizer->Add(buttons);
    detailsSizer->Add(m_listCat, 1, wxEXPAND);
    detailsSizer->Add(m_comment, 1, wxEXPAND);
    details->SetSizer(detailsSizer);

    m_exif = new wxHtmlWindow(m_notebook, MyFrameIds::ID_HTMLWINEXIF);

    auto *filter = new wxPanel(m_notebook, MyFrameIds::ID_PANELFILTER);
    auto *filterSizer = new wxBoxSizer(wxVERTICAL);
    m_withShared = new wxCheckBox(filter, MyFrameIds::ID_CHECKBOXWITHSHARED, "with");
    m_addFilter = new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONADDFILTER, bitmap);
    m_removeFilter = new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER, bitmap);
    m_listWith = new wxListCtrl(filter, MyFrameIds::ID_LISTCTRLWITH, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_NO_HEADER);
    m_withoutShared = new wxCheckBox(filter, MyFrameIds::ID_CHECKBOXWITHOUTSHARED, "without");
    m_addExclude = new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONADDEXCLUDE, bitmap);
    m_removeExclude = new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE, bitmap);
    m_listWithout = new wxListCtrl(filter, MyFrameIds::ID_LISTCTRLWITHOUT, wxDefaultPosition,
                                   wxDefaultSize, wxLC_REPORT | wxLC_NO_HEADER);
    for (wxWindow *window : std::vector<wxWindow *>{m_withShared, m_addFilter, m_removeFilter})
      filterSizer->Add(window);
    filterSizer->Add(m_listWith, 1, wxEXPAND);
    for (wxWindow *window : std::vector<wxWindow *>{m_withoutShared, m_addExclude, m_removeExclude})
      filterSizer->Add(window);
    filterSizer->Add(m_listWithout, 1, wxEXPAND);
    filter->SetSizer(filterSizer);

    m_notebook->AddPage(m_previewPage, "Preview");
    m_notebook->AddPage(details, "Details");
    m_notebook->AddPage(m_exif, "EXIF");
    m_notebook->AddPage(filter, "Filter");
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_notebook, 1, wxEXPAND);
    m_frame->SetSizer(sizer);
    m_frame->Layout();

    for (const char *key : {"||Places", "||Places/Paris", "||People", "dir||Locations/photos"})
      m_categories[key] =
          m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory(key, false, nullptr)];
    m_kivora->m_dataModified = false;

    m_info = new MyPhotoInfo(m_kivora.get(), m_notebook);
    m_notebook->PushEventHandler(m_info);
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  }

  void TearDown() override
  {
    m_notebook->RemoveEventHandler(m_info);
    delete m_info;
    m_frame->Destroy();
    wxWeakRef<wxWindow> ref(m_frame);
    EXPECT_TRUE(PumpUntil([&] { return !ref; }));
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  MyCategory *Cat(const std::string &key) { return m_categories.at(key); }

  // A photo of the catalogue given categories quietly; shown after Refilter.
  MyKivoraItem *Photo(const std::string &name, const std::vector<std::string> &keys,
                      const wxString &folder = "/nowhere")
  {
    auto *photo = new MyKivoraItem(folder, wxString::FromUTF8(name));
    for (const std::string &key : keys)
      m_kivora->AssignCategory(Cat(key), photo, true);
    m_kivora->m_photos.Add(photo);
    return photo;
  }

  // Lets the pane's idle handler run a few times.
  void Idle() { PumpFor(milliseconds(150)); }

  static std::vector<std::string> Rows(const wxListCtrl *list)
  {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
      rows.push_back(std::string(list->GetItemText(row).utf8_str()));
    return rows;
  }

  static void Click(wxWindow *button)
  {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
  }

  // The selected rows of `list` become `rows`.
  static void SelectRows(wxListCtrl *list, const std::vector<long> &rows)
  {
    for (long row : rows)
      list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }

  TempDir m_programDir;
  std::unique_ptr<MyKivora> m_kivora;
  std::map<std::string, MyCategory *> m_categories;
  wxFrame *m_frame = nullptr;
  wxNotebook *m_notebook = nullptr;
  wxPanel *m_previewPage = nullptr;
  wxBitmapButton *m_addCat = nullptr, *m_removeCat = nullptr;
  wxListCtrl *m_listCat = nullptr;
  wxTextCtrl *m_comment = nullptr;
  wxHtmlWindow *m_exif = nullptr;
  wxCheckBox *m_withShared = nullptr, *m_withoutShared = nullptr;
  wxBitmapButton *m_addFilter = nullptr, *m_removeFilter = nullptr;
  wxBitmapButton *m_addExclude = nullptr, *m_removeExclude = nullptr;
  wxListCtrl *m_listWith = nullptr, *m_listWithout = nullptr;
  MyPhotoInfo *m_info = nullptr;
};

TEST_F(PhotoInfoTest, ConstructionFindsTheControlsAndStartsEmpty)
{
  EXPECT_EQ(m_info->m_listCtrlCat, m_listCat);
  EXPECT_EQ(m_info->m_textCtrlComment, m_comment);
  EXPECT_EQ(m_info->m_htmlWinExif, m_exif);
  EXPECT_EQ(m_info->m_listCtrlWith, m_listWith);
  EXPECT_EQ(m_info->m_listCtrlWithout, m_listWithout);
  EXPECT_EQ(m_info->m_photoIndex, -1);
  EXPECT_EQ(m_info->m_viewVersion, 0);
  EXPECT_EQ(m_info->m_showsSelection, 0);
  EXPECT_FALSE(m_comment->IsEnabled());
  EXPECT_TRUE(m_withShared->GetValue()) << "m_showAll starts true";
  EXPECT_FALSE(m_withoutShared->GetValue());
  EXPECT_EQ(m_listCat->GetColumnCount(), 1);
  ASSERT_NE(m_info->m_preview, nullptr);
  EXPECT_EQ(m_previewPage->GetEventHandler(), m_info->m_preview);
  Idle();
  EXPECT_EQ(m_listCat->GetItemCount(), 0);
  EXPECT_EQ(m_listWith->GetItemCount(), 0);
}

TEST_F(PhotoInfoTest, TheSelectionsCategoriesAreCountedInTreeOrderWithTheirStyles)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places/Paris"});
  MyKivoraItem *p2 = Photo("p2.jpg", {"||Places/Paris"});
  MyKivoraItem *p3 = Photo("p3.jpg", {"||Places"});
  m_kivora->ApplyFilter();
  for (MyKivoraItem *photo : {p1, p2, p3})
    m_kivora->m_selectedPhotos.Add(photo);
  ++m_kivora->m_viewVersion;
  Cat("||Places")->m_flags |= CAT_EXCLUDE;
  Idle();
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]", "Places/Paris[2]"}));
  EXPECT_EQ(m_info->m_showsSelection, 1);
  ASSERT_EQ(m_listCat->GetItemCount(), 2);
  EXPECT_EQ(reinterpret_cast<MyCategory *>(m_listCat->GetItemData(1)), Cat("||Places/Paris"));
  const CategoryStyle &exclude = m_kivora->m_styles[STYLE_EXCLUDE];
  const CategoryStyle &normal = m_kivora->m_styles[STYLE_NORMAL];
  EXPECT_EQ(m_listCat->GetItemTextColour(0), exclude.m_foreground);
  EXPECT_EQ(m_listCat->GetItemBackgroundColour(0), exclude.m_background);
  EXPECT_EQ(m_listCat->GetItemTextColour(1), normal.m_foreground);
  m_notebook->SetSelection(1);
  Idle();
  kivora::test::SaveScreenshot(m_frame, "photoinfo_selection");
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, ButtonEnablingFollowsSelectionsAndRows)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places"});
  m_kivora->ApplyFilter();
  Idle();
  const auto states = [&] {
    return std::vector<bool>{m_addCat->IsEnabled(),    m_removeCat->IsEnabled(),
                             m_addFilter->IsEnabled(), m_removeFilter->IsEnabled(),
                             m_addExclude->IsEnabled(), m_removeExclude->IsEnabled()};
  };
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false, false, false}));

  m_kivora->m_selectedCategories = {Cat("||People")};
  Idle();
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true, false, true, false}))
      << "no photo selected";

  m_kivora->m_selectedPhotos.Add(p1);
  ++m_kivora->m_viewVersion;
  Idle();
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false, true, false}));
  SelectRows(m_listCat, {0});
  Idle();
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false, true, false}));

  // Only system categories: the add button is enabled, but a click changes nothing.
  m_kivora->m_selectedCategories = {Cat("dir||Locations/photos")};
  Idle();
  EXPECT_TRUE(m_addCat->IsEnabled());
  const int dataVersion = m_kivora->m_dataVersion;
  Click(m_addCat);
  EXPECT_EQ(m_kivora->m_dataVersion, dataVersion);
  EXPECT_EQ(p1->m_categories, (std::vector<MyCategory *>{Cat("||Places")}));
  EXPECT_FALSE(m_kivora->m_dataModified);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, CategoryButtonsActOnTheSelectionAndRefillTheList)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places"});
  MyKivoraItem *p2 = Photo("p2.jpg", {});
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(p1);
  m_kivora->m_selectedPhotos.Add(p2);
  ++m_kivora->m_viewVersion;
  m_kivora->m_selectedCategories = {Cat("||People"), Cat("dir||Locations/photos")};
  Idle();
  Click(m_addCat);
  Idle();
  // Given not quietly: both photos are filed under Modified too.
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]", "People[2]", "Modified[2]"}));
  EXPECT_TRUE(m_kivora->m_dataModified);

  SelectRows(m_listCat, {0});
  Click(m_removeCat);
  Idle();
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"People[2]", "Modified[2]"}));
  EXPECT_EQ(Cat("||Places")->m_count, 0);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, APhotoPageShowsThePhotosCategoriesAndActsOnItAlone)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places/Paris", "||Places"});
  MyKivoraItem *p2 = Photo("p2.jpg", {});
  m_kivora->ApplyFilter();
  Idle();
  m_kivora->m_selectedPhotos.Add(p1);
  m_kivora->m_selectedPhotos.Add(p2);
  // A photo page shows p1: the current photo changes, the view does not.
  m_kivora->m_currentPhoto = 0;
  Idle();
  EXPECT_EQ(m_info->m_showsSelection, 0);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places/Paris", "Places"}));
  m_kivora->m_selectedCategories = {Cat("||People")};
  Idle();
  Click(m_addCat);
  Idle();
  EXPECT_NE(std::find(p1->m_categories.begin(), p1->m_categories.end(), Cat("||People")),
            p1->m_categories.end());
  EXPECT_EQ(p2->m_categories.size(), 0u) << "the selection is not touched";
  EXPECT_EQ(Rows(m_listCat).size(), 4u) << "reloaded: Paris, Places, People, Modified";
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A photo page shows p2; before the pane's next idle event the catalogue's
// idle work shows a new photo in front of it (a file copied into the
// folder), so the pane's index now names p1.  The buttons act on the photo
// the pane shows, never on the one that moved into its index: until the
// pane has reloaded, a click changes nothing; after it, p2 is given the
// category.  Before, p1 was given it, or lost it, behind the user's back.
TEST_F(PhotoInfoTest, APhotoShiftedInTheShownListIsNotTheButtonsTarget)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||People"});
  MyKivoraItem *p2 = Photo("p2.jpg", {"||People"});
  m_kivora->ApplyFilter();
  Idle();
  m_kivora->m_currentPhoto = 1;
  Idle();
  ASSERT_EQ(m_info->m_showsSelection, 0);
  ASSERT_EQ(m_info->m_photoIndex, 1);
  m_kivora->m_selectedCategories = {Cat("||Places")};
  Idle();

  const auto holds = [](const MyKivoraItem *photo, const MyCategory *category) {
    return std::find(photo->m_categories.begin(), photo->m_categories.end(), category) !=
           photo->m_categories.end();
  };
  for (const bool give : {true, false}) {
    SCOPED_TRACE(give ? "add" : "remove");
    // What the idle work does for a new photo: into the lists, the current
    // photo kept.
    MyKivoraItem *p0 = Photo(give ? "p0.jpg" : "p00.jpg", {});
    m_kivora->FilterItem(p0);
    ASSERT_EQ(m_kivora->m_shownPhotos[1], give ? p1 : p0);
    if (give) {
      Click(m_addCat);
    } else {
      SelectRows(m_listCat, {0}); // People
      Click(m_removeCat);
    }
    EXPECT_FALSE(holds(p1, Cat("||Places")));
    EXPECT_TRUE(holds(p1, Cat("||People")));
    EXPECT_FALSE(holds(p0, Cat("||Places")));
    Idle();
    ASSERT_EQ(m_info->m_photoIndex, give ? 2 : 3);
    if (give) {
      Click(m_addCat);
      EXPECT_TRUE(holds(p2, Cat("||Places")));
    } else {
      SelectRows(m_listCat, {0});
      Click(m_removeCat);
      EXPECT_FALSE(holds(p2, Cat("||People")));
    }
    Idle();
    EXPECT_FALSE(holds(p1, Cat("||Places")));
    EXPECT_TRUE(holds(p1, Cat("||People")));
  }
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, FilterListsShowTheirCategoriesAndRefillUnselected)
{
  Photo("p1.jpg", {"||Places/Paris"});
  Photo("p2.jpg", {"||Places"});
  Cat("||Places")->m_flags |= CAT_FILTER;
  Cat("||People")->m_flags |= CAT_FILTER | CAT_EXCLUDE;
  m_kivora->ApplyFilter();
  m_notebook->SetSelection(3);
  Idle();
  EXPECT_EQ(Rows(m_listWith), (std::vector<std::string>{"Places [1+1]", "People []"}));
  EXPECT_EQ(Rows(m_listWithout), (std::vector<std::string>{"People []"}));
  EXPECT_EQ(m_listWith->GetItemTextColour(0), m_kivora->m_styles[STYLE_FILTER].m_foreground);
  EXPECT_EQ(m_listWith->GetItemBackgroundColour(0), m_kivora->m_styles[STYLE_FILTER].m_background);
  EXPECT_EQ(m_listWithout->GetItemBackgroundColour(0),
            m_kivora->m_styles[STYLE_EXCLUDE].m_background);
  kivora::test::SaveScreenshot(m_frame, "photoinfo_filter");

  SelectRows(m_listWith, {1});
  Idle();
  EXPECT_TRUE(m_removeFilter->IsEnabled());
  // Another filter change elsewhere: both lists refill, nothing selected.
  m_kivora->ApplyFilter();
  Idle();
  EXPECT_EQ(m_listWith->GetSelectedItemCount(), 0);
  EXPECT_FALSE(m_removeFilter->IsEnabled());

  // The remove button takes People off the show list only.
  SelectRows(m_listWith, {1});
  m_kivora->m_filterModified = false;
  Click(m_removeFilter);
  Idle();
  EXPECT_EQ(Rows(m_listWith), (std::vector<std::string>{"Places [1+1]"}));
  EXPECT_EQ(Rows(m_listWithout), (std::vector<std::string>{"People []"}));
  EXPECT_TRUE(m_kivora->m_filterModified);

  // The add buttons put the tree's selection on a list.
  m_kivora->m_selectedCategories = {Cat("||Places/Paris")};
  Click(m_addExclude);
  Idle();
  EXPECT_EQ(Rows(m_listWithout), (std::vector<std::string>{"Places/Paris [1]", "People []"}));
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The filter lists follow what the data counter says changed: the counts in
// their labels after photos were deleted or given a listed category quietly
// (the automatic filing), and the tree's order after a drop or a sort (the
// selection's category list too).  Before, they kept the old counts and
// order until the next filter change.  A change that leaves a list as it
// reads keeps it as it stands, its selected row with it.
TEST_F(PhotoInfoTest, TheFilterListsFollowCountsAndTheTreesOrder)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places/Paris"});
  MyKivoraItem *p2 = Photo("p2.jpg", {"||Places", "||People"});
  MyKivoraItem *p3 = Photo("p3.jpg", {"||People"});
  Cat("||Places")->m_flags |= CAT_FILTER;
  Cat("||People")->m_flags |= CAT_FILTER | CAT_EXCLUDE;
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(p3);
  m_kivora->m_selectedPhotos.Add(p1);
  ++m_kivora->m_viewVersion;
  Idle();
  ASSERT_EQ(Rows(m_listWith), (std::vector<std::string>{"Places [1+1]", "People [2]"}));
  ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places/Paris[1]", "People[1]"}));

  // Moves People before Places in the catalogue's list, as a drop does.
  const auto peopleFirst = [&] {
    MyCategoryArray &list = m_kivora->m_categories;
    const auto people = std::find(list.begin(), list.end(), Cat("||People"));
    std::rotate(std::find(list.begin(), list.end(), Cat("||Places")), people, people + 1);
    ++m_kivora->m_dataVersion;
  };
  const struct {
    const char *what;
    std::function<void()> change;
    std::vector<std::string> with, without, categories;
  } steps[] = {
      {"a photo deleted", [&] { m_kivora->RemoveItem(p2, false); },
       {"Places [+1]", "People [1]"}, {"People [1]"}, {"Places/Paris[1]", "People[1]"}},
      {"given quietly", [&] { m_kivora->AssignCategory(Cat("||People"), p1, true); },
       {"Places [+1]", "People [2]"}, {"People [2]"}, {"Places/Paris[1]", "People[2]"}},
      {"the tree's order changed", peopleFirst,
       {"People [2]", "Places [+1]"}, {"People [2]"}, {"People[2]", "Places/Paris[1]"}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Idle();
    EXPECT_EQ(Rows(m_listWith), step.with);
    EXPECT_EQ(Rows(m_listWithout), step.without);
    EXPECT_EQ(Rows(m_listCat), step.categories);
  }

  // A change no list shows leaves them as they stand.
  SelectRows(m_listWith, {1});
  SelectRows(m_listWithout, {0});
  Idle();
  m_kivora->AssignCategory(Cat("dir||Locations/photos"), p3, true);
  Idle();
  EXPECT_EQ(m_listWith->GetSelectedItemCount(), 1);
  EXPECT_EQ(m_listWithout->GetSelectedItemCount(), 1);
  EXPECT_TRUE(m_removeFilter->IsEnabled());
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A rename moves none of the catalogue's counters; the pane's lists, which
// show category paths, follow it all the same: the show list, the excluding
// list, and the category list of a photo and of the selection.  Before, they
// kept the old name until the next filter change or photo.
TEST_F(PhotoInfoTest, TheListsFollowACategorysRename)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places/Paris"});
  Photo("p2.jpg", {"||People"});
  Cat("||Places")->m_flags |= CAT_FILTER;
  Cat("||People")->m_flags |= CAT_EXCLUDE;
  m_kivora->m_showAll = false;
  m_kivora->ApplyFilter();
  Idle();
  m_kivora->m_currentPhoto = 0; // a photo page shows p1
  Idle();
  ASSERT_EQ(m_info->m_showsSelection, 0);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places/Paris"}));
  EXPECT_EQ(Rows(m_listWith), (std::vector<std::string>{"Places [+1]"}));
  EXPECT_EQ(Rows(m_listWithout), (std::vector<std::string>{"People [1]"}));

  const int filterVersion = m_kivora->m_filterVersion;
  m_kivora->RenameCategory(Cat("||Places"), "Trips");
  m_kivora->RenameCategory(Cat("||People"), "Friends");
  Idle();
  EXPECT_EQ(m_kivora->m_filterVersion, filterVersion);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Trips/Paris"}));
  EXPECT_EQ(Rows(m_listWith), (std::vector<std::string>{"Trips [+1]"}));
  EXPECT_EQ(Rows(m_listWithout), (std::vector<std::string>{"Friends [1]"}));

  // The selection's list.
  m_kivora->m_selectedPhotos.Add(p1);
  ++m_kivora->m_viewVersion;
  Idle();
  ASSERT_EQ(m_info->m_showsSelection, 1);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Trips/Paris[1]"}));
  m_kivora->RenameCategory(Cat("||Places/Paris"), "Rome");
  Idle();
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Trips/Rome[1]"}));
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The category tree's "Add selected photos" and "Remove selected photos",
// and the catalogue's own filing, give and take categories without moving
// the view counter: the list reads them all the same, for the selection
// and for a photo page's photo.  Before, it kept its old rows until another
// photo was clicked, so a category just given seemed not to be there.  A
// change that leaves the rows as they read (a photo outside the list's
// photos) keeps the list as it stands, its selected row with it, and the
// comment box is never written over.
TEST_F(PhotoInfoTest, TheCategoryListFollowsCategoriesGivenElsewhere)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places"});
  MyKivoraItem *p2 = Photo("p2.jpg", {});
  MyKivoraItem *p3 = Photo("p3.jpg", {});
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(p1);
  m_kivora->m_selectedPhotos.Add(p2);
  ++m_kivora->m_viewVersion;
  Idle();
  ASSERT_EQ(m_info->m_showsSelection, 1);
  ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]"}));

  struct Step {
    const char *what;
    std::function<void()> change;
    std::vector<std::string> rows;
  };
  const std::vector<Step> selectionSteps = {
      {"given to both", [&] {
         for (MyKivoraItem *photo : {p1, p2})
           m_kivora->AssignCategory(Cat("||People"), photo, false);
       }, {"Places[1]", "People[2]", "Modified[2]"}},
      {"taken from one", [&] { m_kivora->UnassignCategory(Cat("||People"), p2); },
       {"Places[1]", "People[1]", "Modified[2]"}},
      {"given quietly, as the automatic filing does",
       [&] { m_kivora->AssignCategory(Cat("||Places/Paris"), p2, true); },
       {"Places[1]", "Places/Paris[1]", "People[1]", "Modified[2]"}},
  };
  for (const Step &step : selectionSteps) {
    step.change();
    Idle();
    EXPECT_EQ(Rows(m_listCat), step.rows) << step.what;
  }

  // A change to a photo outside the selection leaves the list alone.
  SelectRows(m_listCat, {1});
  Idle();
  m_kivora->AssignCategory(Cat("||People"), p3, false);
  Idle();
  EXPECT_EQ(m_listCat->GetSelectedItemCount(), 1) << "the row the user selected stays selected";
  EXPECT_TRUE(m_removeCat->IsEnabled());

  // A photo page shows p1: its own categories, also after a change.
  m_kivora->m_currentPhoto = 0;
  Idle();
  ASSERT_EQ(m_info->m_showsSelection, 0);
  ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places", "People", "Modified"}));
  m_comment->SetFocus();
  m_comment->ChangeValue("half typed");
  m_kivora->UnassignCategory(Cat("||Places"), p1);
  Idle();
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"People", "Modified"}));
  EXPECT_EQ(m_comment->GetValue(), "half typed") << "the comment box is not reloaded";
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The category list's refreshes after the data counter moved are paced by
// their cost (NextInfoRefresh): one that is not yet due is owed, and its
// timer brings it without any other event, so the list never stays behind.
TEST_F(PhotoInfoTest, APacedRefreshOfTheCategoryListComesWhenDue)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places"});
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(p1);
  ++m_kivora->m_viewVersion;
  Idle();
  ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]"}));

  // As after a dear refresh (all of a large selection while the automatic
  // filing runs): the next may come only half a second later.
  m_info->m_categoriesDue = std::chrono::steady_clock::now() + milliseconds(500);
  const int wakeUps = IdleWakeUps();
  m_kivora->AssignCategory(Cat("||People"), p1, true);
  wxTheApp->ProcessIdle();
  EXPECT_TRUE(m_info->m_categoriesOwed);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]"})) << "not due yet";
  // Only the toolkit's events now, no idle handling asked for by the test:
  // the pane's timer must ask for it once the refresh is due.
  const auto end = std::chrono::steady_clock::now() + milliseconds(5000);
  while (IdleWakeUps() == wakeUps && std::chrono::steady_clock::now() < end) {
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
      while (loop->Pending())
        loop->Dispatch();
    wxMilliSleep(2);
  }
  EXPECT_GT(IdleWakeUps(), wakeUps) << "the timer woke the idle handling";
  EXPECT_TRUE(PumpUntil([&] { return Rows(m_listCat) == std::vector<std::string>{"Places[1]", "People[1]"}; }));
  EXPECT_FALSE(m_info->m_categoriesOwed);

  // A new selection refills the list at once, and nothing stays owed.
  m_info->m_categoriesDue = std::chrono::steady_clock::now() + milliseconds(500);
  m_kivora->AssignCategory(Cat("||Places/Paris"), p1, true);
  wxTheApp->ProcessIdle();
  ASSERT_TRUE(m_info->m_categoriesOwed);
  ++m_kivora->m_viewVersion;
  wxTheApp->ProcessIdle();
  EXPECT_FALSE(m_info->m_categoriesOwed);
  EXPECT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]", "Places/Paris[1]", "People[1]"}));
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The category list takes its categories' new styles: the Options dialog's
// new colours (the main window moves the filter counter alone) and a
// category whose kind changed (automatic categories switched off, which
// moves the data counter).  Before, its rows kept the old colours until
// another photo was clicked.  The rows stay, the user's selected row too.
TEST_F(PhotoInfoTest, TheCategoryListTakesItsCategoriesNewStyles)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places", "||People"});
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(p1);
  ++m_kivora->m_viewVersion;
  Cat("||People")->m_flags |= CAT_AUTO | CAT_SYSTEM;
  Idle();
  ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]", "People[1]"}));
  SelectRows(m_listCat, {1});
  Idle();

  const struct {
    const char *what;
    std::function<void()> change;
  } steps[] = {
      {"new colours from the Options dialog",
       [&] {
         for (int style : {STYLE_NORMAL, STYLE_AUTO}) {
           m_kivora->m_styles[style].m_foreground = wxColour(10 + style, 20, 30);
           m_kivora->m_styles[style].m_background = wxColour(200, 210 + style, 220);
         }
         ++m_kivora->m_filterVersion;
       }},
      {"automatic categories switched off",
       [&] {
         Cat("||People")->m_flags &= ~(CAT_AUTO | CAT_SYSTEM);
         ++m_kivora->m_dataVersion;
       }},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Idle();
    ASSERT_EQ(Rows(m_listCat), (std::vector<std::string>{"Places[1]", "People[1]"}));
    for (long row = 0; row < 2; ++row) {
      const auto *category = reinterpret_cast<const MyCategory *>(m_listCat->GetItemData(row));
      const CategoryStyle &style = m_kivora->m_styles[TreeCatStyle(category->m_flags)];
      EXPECT_EQ(m_listCat->GetItemTextColour(row), style.m_foreground) << row;
      EXPECT_EQ(m_listCat->GetItemBackgroundColour(row), style.m_background) << row;
    }
    EXPECT_EQ(m_listCat->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED)
        << "the row the user selected stays selected";
  }
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, ModeBoxesSetTheCataloguesModesAndApplyTheFilter)
{
  m_kivora->m_filterModified = false;
  const int filterVersion = m_kivora->m_filterVersion;
  m_withShared->SetValue(false);
  wxCommandEvent event(wxEVT_CHECKBOX, m_withShared->GetId());
  event.SetEventObject(m_withShared);
  event.SetInt(0);
  m_withShared->ProcessWindowEvent(event);
  EXPECT_FALSE(m_kivora->m_showAll);
  EXPECT_FALSE(m_kivora->m_excludeAll);
  EXPECT_EQ(m_kivora->m_filterVersion, filterVersion + 1);

  m_withoutShared->SetValue(true);
  wxCommandEvent other(wxEVT_CHECKBOX, m_withoutShared->GetId());
  other.SetEventObject(m_withoutShared);
  m_withoutShared->ProcessWindowEvent(other);
  EXPECT_TRUE(m_kivora->m_excludeAll);
  EXPECT_FALSE(m_kivora->m_showAll);
  EXPECT_FALSE(m_kivora->m_filterModified) << "the modes are not saved";
}

TEST_F(PhotoInfoTest, TypingACommentFilesThePhotoAndSetsTheModifiedFlag)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {"||Places"});
  m_kivora->ApplyFilter();
  m_notebook->SetSelection(1);
  m_kivora->m_currentPhoto = 0;
  Idle();
  ASSERT_TRUE(m_comment->IsEnabled());
  EXPECT_FALSE(m_kivora->m_dataModified) << "loading the photo is no change";
  const auto inComments = [&] {
    for (const MyCategory *category : p1->m_categories)
      if (category->m_flags & CAT_COMMENTS)
        return true;
    return false;
  };
  EXPECT_FALSE(inComments());

  ASSERT_TRUE(kivora::test::TypeInto(m_comment, "A"));
  EXPECT_TRUE(PumpUntil([&] { return p1->m_comment == "A"; }));
  EXPECT_TRUE(inComments());
  EXPECT_TRUE(m_kivora->m_dataModified);

  kivora::test::PressKey(WXK_RETURN);
  ASSERT_TRUE(kivora::test::TypeInto(m_comment, "b"));
  EXPECT_TRUE(PumpUntil([&] { return p1->m_comment == "A\nb"; })) << p1->m_comment;
  kivora::test::SaveScreenshot(m_frame, "photoinfo_comment");

  m_comment->SetFocus();
  m_comment->SetInsertionPointEnd();
  for (int i = 0; i < 3; ++i)
    kivora::test::PressKey(WXK_BACK);
  EXPECT_TRUE(PumpUntil([&] { return p1->m_comment.empty(); })) << p1->m_comment;
  EXPECT_FALSE(inComments());
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// Going from photo to photo puts each one's comment into the box, over the
// text of the one before, and the box's text event stores it back: a
// comment with line breaks, tabs, blanks at its ends, markup or letters
// outside ASCII comes back unchanged, the photos keep their "Comments"
// membership, none is filed under "Modified" and the data stays unmodified.
// Had the replacement passed through an empty box (as GTK deletes, then
// inserts), each photo would have left "Comments" and come back into it not
// quietly, filed under "Modified" by merely being looked at.
TEST_F(PhotoInfoTest, LookingAtPhotosLeavesTheirCommentsAndFlagsAsTheyWere)
{
  const struct {
    const char *name;
    const char *first;
    const char *second;
  } cases[] = {
      {"two comments", "first", "second"},
      {"the same comment", "same", "same"},
      {"a comment, then none", "first", ""},
      {"none, then a comment", "", "second"},
      {"line breaks, tabs and blanks", "  line one\n\tline two\n\n", "\t"},
      {"markup and letters", "<b>Caf\xC3\xA9</b> & \xE6\x97\xA5", "\xF0\x9F\x93\xB7 \xD0\xAF"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = "c" + std::to_string(n++);
    MyKivoraItem *photos[] = {Photo(stem + "a.jpg", {}), Photo(stem + "b.jpg", {})};
    const wxString comments[] = {wxString::FromUTF8(c.first), wxString::FromUTF8(c.second)};
    MyCategory *commentsCategory = m_kivora->GetSpecialCategory(SPECIAL_COMMENTS);
    ASSERT_NE(commentsCategory, nullptr);
    for (int i = 0; i < 2; ++i) {
      photos[i]->m_comment = comments[i];
      // As the database reader files a photo with a comment: quietly.
      if (!comments[i].empty())
        m_kivora->AssignCategory(commentsCategory, photos[i], true);
    }
    m_kivora->ApplyFilter();
    m_notebook->SetSelection(1);
    Idle();
    m_kivora->m_dataModified = false;
    const auto holds = [](const MyKivoraItem *photo, uint32_t flag) {
      for (const MyCategory *category : photo->m_categories)
        if (category->m_flags & flag)
          return true;
      return false;
    };
    for (const int i : {0, 1, 0, 1}) {
      m_kivora->m_currentPhoto = m_kivora->m_shownPhotos.Index(photos[i]);
      ++m_kivora->m_viewVersion;
      Idle();
      ASSERT_EQ(m_info->m_photoIndex, m_kivora->m_currentPhoto);
      EXPECT_EQ(m_comment->GetValue(), comments[i]);
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(photos[i]->m_comment, comments[i]) << i;
      EXPECT_EQ(holds(photos[i], CAT_COMMENTS), !comments[i].empty()) << i;
      EXPECT_FALSE(holds(photos[i], CAT_MODIFIED)) << i;
    }
    EXPECT_FALSE(m_kivora->m_dataModified);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

TEST_F(PhotoInfoTest, AfterADeleteTheBoxNeitherShowsNorWritesTheDeletedPhoto)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {});
  MyKivoraItem *p2 = Photo("p2.jpg", {});
  p1->m_comment = "first";
  p2->m_comment = "second";
  m_kivora->ApplyFilter();
  m_kivora->m_currentPhoto = 0;
  Idle();
  ASSERT_EQ(m_comment->GetValue(), "first");

  // A photo page deletes its photo and shows the next, which now stands at
  // the same index.
  m_kivora->RemoveItem(p1, false);
  m_kivora->m_currentPhoto = 0;
  // A keystroke before the next idle event goes nowhere.
  m_comment->ChangeValue("typed");
  wxCommandEvent text(wxEVT_TEXT, m_comment->GetId());
  text.SetEventObject(m_comment);
  m_comment->ProcessWindowEvent(text);
  EXPECT_EQ(p2->m_comment, "second");
  Idle();
  EXPECT_EQ(m_comment->GetValue(), "second");
  EXPECT_EQ(p2->m_comment, "second");
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoInfoTest, TheExifPageShowsItsNotices)
{
  const auto page = [&] { return std::string(m_exif->ToText().utf8_str()); };
  Photo("missing.jpg", {});
  m_kivora->ApplyFilter();
  m_kivora->m_currentPhoto = 0;
  Idle();
  EXPECT_NE(page().find("<no EXIF data>"), std::string::npos) << page();
  m_kivora->m_currentPhoto = -1;
  Idle();
  EXPECT_NE(page().find("<no picture>"), std::string::npos) << page();
  EXPECT_FALSE(m_comment->IsEnabled());
}

TEST_F(PhotoInfoTest, TheExifPageOfARealPhotoHoldsItsTags)
{
  const wxString folder = "/work/shared/testdata/photos/cameras";
  if (!wxFileExists(folder + "/Canon_40D.jpg"))
    GTEST_SKIP() << "no real photos on this machine";
  Photo("Canon_40D.jpg", {}, folder);
  m_kivora->ApplyFilter();
  m_kivora->m_currentPhoto = 0;
  m_notebook->SetSelection(2);
  Idle();
  const std::string text(m_exif->ToText().utf8_str());
  EXPECT_NE(text.find("Manufacturer"), std::string::npos) << text;
  EXPECT_NE(text.find("Canon EOS 40D"), std::string::npos) << text;
  kivora::test::SaveScreenshot(m_frame, "photoinfo_exif");
}

// The EXIF page of the photo it shows follows the photo's file: a rotation
// (the orientation set to top-left) and a file changed on disk that the
// catalogue noticed (a new orientation) are on the page at the next idle
// event, and a photo whose file stayed keeps its page.  Before, the page
// showed what the file held when the photo became current, so right after a
// rotation it still read "Right-top".
TEST_F(PhotoInfoTest, TheExifPageFollowsTheTurnedOrChangedFile)
{
  TempDir folder;
  const auto write = [&](int orientation) {
    kivora::test::JpegFixture fixture;
    kivora::test::ExifTags tags;
    tags.orientation = orientation;
    fixture.segments = {kivora::test::ExifSegment(tags)};
    return kivora::test::WriteJpeg(folder.File("a.jpg"), fixture);
  };
  ASSERT_TRUE(write(6));
  MyKivoraItem *photo = Photo("a.jpg", {}, folder.Path());
  m_kivora->ApplyFilter();
  m_kivora->m_currentPhoto = 0;
  m_notebook->SetSelection(2);
  Idle();
  const auto page = [&] { return std::string(m_exif->ToText().utf8_str()); };
  ASSERT_NE(page().find("Right-top"), std::string::npos) << page();

  const struct {
    const char *what;
    std::function<void()> change;
    const char *shown;
  } steps[] = {
      {"nothing happened", [] {}, "Right-top"},
      {"rotated right", [&] { EXPECT_EQ(m_kivora->TransformItem(photo, JXFORM_ROT_90), 0); }, "Top-left"},
      {"written anew outside, noticed",
       [&] {
         ASSERT_TRUE(write(3));
         m_kivora->NotePictureChanged(photo);
       },
       "Bottom-right"},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Idle();
    EXPECT_NE(page().find(step.shown), std::string::npos) << page();
  }
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The colour of the pixel at (x, y) of a screenshot of the preview page.
wxColour PixelOf(const wxImage &image, int x, int y)
{
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(PhotoInfoTest, ThePreviewIsGreyWithoutAThumbnailAndShowsALoadedOne)
{
  MyKivoraItem *p1 = Photo("p1.jpg", {});
  m_kivora->ApplyFilter();
  m_kivora->m_currentPhoto = 0;
  Idle();
  wxImage shot(kivora::test::SaveScreenshot(m_previewPage, "photopreview_grey"));
  ASSERT_TRUE(shot.IsOk());
  const int w = shot.GetWidth(), h = shot.GetHeight();
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 7)
      ASSERT_EQ(PixelOf(shot, x, y), kGrey) << x << "," << y;

  // The thumbnail arrives: the pane sees its time change and repaints.
  auto *thumbnail = new wxImage(240, 180);
  thumbnail->SetRGB(wxRect(0, 0, 240, 180), 200, 30, 40);
  p1->m_thumbnail = thumbnail;
  p1->m_thumbTime = wxDateTime::Now();
  Idle();
  shot = wxImage(kivora::test::SaveScreenshot(m_previewPage, "photopreview_thumbnail"));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), wxColour(200, 30, 40));
  EXPECT_EQ(PixelOf(shot, 1, 1), kGrey) << "the margin stays grey";

  // The memory bound drops the image, and the idle work loads it again from
  // the same thumbnail file (its time unchanged): the preview follows both.
  // Before, it kept the dropped picture's place grey for good.
  delete p1->m_thumbnail;
  p1->m_thumbnail = nullptr;
  Idle();
  shot = wxImage(kivora::test::SaveScreenshot(m_previewPage, "photopreview_dropped"));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), kGrey);
  thumbnail = new wxImage(240, 180);
  thumbnail->SetRGB(wxRect(0, 0, 240, 180), 20, 150, 60);
  p1->m_thumbnail = thumbnail;
  Idle();
  shot = wxImage(kivora::test::SaveScreenshot(m_previewPage, "photopreview_reloaded"));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), wxColour(20, 150, 60));

  // No current photo: grey again.
  m_kivora->m_currentPhoto = -1;
  Idle();
  shot = wxImage(kivora::test::SaveScreenshot(m_previewPage, "photopreview_none"));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), kGrey);
}

} // namespace
