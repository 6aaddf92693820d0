// The view handlers as the main window uses them: construction over a window
// tree that holds the controls they look up, the grid's layout arithmetic,
// adding folders as locations, and destruction that leaves the catalogue's
// categories alive.
#include "support/gui.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <memory>
#include <vector>

#include "views/frameids.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/programdir.h"
#include "views/photoinfo.h"
#include "views/photopreview.h"
#include "views/photoview.h"
#include "views/thumbview.h"
#include "views/treecat.h"

namespace {

using kivora::test::TempDir;

// A catalogue over a program folder of its own and a top-level window with
// the controls the handlers look up by identifier, laid out by hand.
class ViewsTest : public ::testing::Test {
 protected:
  // The configuration is reset and the program folder set before the catalogue is constructed, so
  // that it starts over this test's own folder.
  void SetUp() override
  {
    kivora::test::ResetConfig();
    SetCatalogueProgramDir(m_programDir.Path());
    m_kivora = std::make_unique<MyKivora>();
    // The frame and its controls are made with plain new: a wxWidgets parent deletes its children,
    // and the frame itself goes through Destroy in TearDown.
    m_frame = new wxFrame(nullptr, wxID_ANY, "views");
    const wxBitmap bitmap(16, 16);

    m_panelTree = new wxPanel(m_frame, MyFrameIds::ID_PANELTREECAT);
    m_qfind = new wxTextCtrl(m_panelTree, MyFrameIds::ID_TEXTCTRLQFIND);
    m_assign = new wxBitmapButton(m_panelTree, MyFrameIds::ID_BITMAPBUTTONASSIGN, bitmap);
    m_unassign = new wxBitmapButton(m_panelTree, MyFrameIds::ID_BITMAPBUTTONUNASSIGN, bitmap);
    // The tree sits one level deeper, as in the main window (inside a notebook).
    auto *notebookCat = new wxNotebook(m_panelTree, MyFrameIds::ID_NOTEBOOKCAT);
    // With wxTR_HIDE_ROOT the root item that the tests add is not displayed, so the top categories
    // look like roots. It still has to exist as the parent of the items appended below it.
    m_tree = new wxTreeCtrl(notebookCat, MyFrameIds::ID_TREECTRLCAT, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_HIDE_ROOT);
    notebookCat->AddPage(m_tree, "Categories");

    m_info = new wxNotebook(m_frame, MyFrameIds::ID_NOTEBOOKINFO);
    m_preview = new wxPanel(m_info, MyFrameIds::ID_PANELPREVIEW);
    auto *details = new wxPanel(m_info, MyFrameIds::ID_PANELDETAILS);
    // The controls without a member are reached by identifier through m_info, which finds them
    // although they sit a level deeper, inside its pages.
    new wxBitmapButton(details, MyFrameIds::ID_BITMAPBUTTONADDCAT, bitmap);
    new wxBitmapButton(details, MyFrameIds::ID_BITMAPBUTTONREMOVECAT, bitmap);
    new wxListCtrl(details, MyFrameIds::ID_LISTCTRLCAT, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_NO_HEADER);
    new wxTextCtrl(details, MyFrameIds::ID_TEXTCTRLCOMMENT, wxString(), wxDefaultPosition, wxDefaultSize,
                   wxTE_MULTILINE);
    auto *exif = new wxHtmlWindow(m_info, MyFrameIds::ID_HTMLWINEXIF);
    auto *filter = new wxPanel(m_info, MyFrameIds::ID_PANELFILTER);
    new wxCheckBox(filter, MyFrameIds::ID_CHECKBOXWITHSHARED, "with");
    new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONADDFILTER, bitmap);
    new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER, bitmap);
    new wxListCtrl(filter, MyFrameIds::ID_LISTCTRLWITH, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_NO_HEADER);
    new wxCheckBox(filter, MyFrameIds::ID_CHECKBOXWITHOUTSHARED, "without");
    new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONADDEXCLUDE, bitmap);
    new wxBitmapButton(filter, MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE, bitmap);
    new wxListCtrl(filter, MyFrameIds::ID_LISTCTRLWITHOUT, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_NO_HEADER);
    m_info->AddPage(m_preview, "Preview");
    m_info->AddPage(details, "Details");
    m_info->AddPage(exif, "EXIF");
    m_info->AddPage(filter, "Filter");

    m_thumbs = new wxNotebook(m_frame, MyFrameIds::ID_NOTEBOOKTHUMBS);
    // No scroll bars and no border: the layout table needs the client width
    // to be exactly the width the test sets.
    m_grid = new wxScrolledWindow(m_thumbs, MyFrameIds::ID_SCROLLWINTHUMBS, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE);
    m_thumbs->AddPage(m_grid, "Thumbnails");
  }

  // The order matters. The shown list holds bare pointers to photos of m_photos, so it is emptied
  // before the catalogue goes. The window goes before the catalogue too, because its controls use
  // the catalogue's image list and tree items may carry its records.
  void TearDown() override
  {
    m_kivora->m_shownPhotos.Empty();
    m_frame->Destroy();
    // Destroy on a top-level window only queues the deletion for idle time, so the pointer is
    // still good here. The weak reference turns null once the frame is really deleted, and the
    // events are pumped until then.
    wxWeakRef<wxWindow> ref(m_frame);
    EXPECT_TRUE(kivora::test::PumpUntil([&] { return !ref; }));
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  // `count` photos in the shown list, owned by the test.
  void Show(int count)
  {
    // The list is emptied before the photos are freed, so it holds no dangling pointer in between.
    // Growth of m_photos moves the unique_ptrs and not the photos they own, so pointers added
    // earlier in the loop stay valid.
    m_kivora->m_shownPhotos.Empty();
    m_photos.clear();
    for (int i = 0; i < count; ++i) {
      m_photos.push_back(std::make_unique<MyKivoraItem>("/tmp", wxString::Format("p%04d.jpg", i)));
      m_kivora->m_shownPhotos.Add(m_photos.back().get());
    }
  }

  // Looks a category up by its key through a throwaway record, so the sorted list's comparison has
  // to go by what the record holds and not by its address. Gives null when the key is not there,
  // which the tests use to show that something was not made.
  MyCategory *Find(const wxString &key)
  {
    MyCategory probe(key, nullptr);
    const int index = m_kivora->m_sortedCategories.Index(&probe);
    return index < 0 ? nullptr : m_kivora->m_sortedCategories[static_cast<size_t>(index)];
  }

  TempDir m_programDir;
  std::unique_ptr<MyKivora> m_kivora;
  std::vector<std::unique_ptr<MyKivoraItem>> m_photos;
  // The frame owns the windows below it. These pointers are for looking at them and are no longer
  // valid once TearDown has pumped the frame away.
  wxFrame *m_frame = nullptr;
  wxPanel *m_panelTree = nullptr;
  wxTextCtrl *m_qfind = nullptr;
  wxBitmapButton *m_assign = nullptr;
  wxBitmapButton *m_unassign = nullptr;
  wxTreeCtrl *m_tree = nullptr;
  wxNotebook *m_info = nullptr;
  wxPanel *m_preview = nullptr;
  wxNotebook *m_thumbs = nullptr;
  wxScrolledWindow *m_grid = nullptr;
};

const wxColour kGrey(211, 211, 211);

// ---------------------------------------------------------------------------
// Thumbnail grid.

TEST_F(ViewsTest, ThumbViewStartsAt100WithGreyWindowAndIsNotPushed)
{
  // The scrolled window has a scroll helper of its own on its chain.
  wxEvtHandler *const before = m_grid->GetEventHandler();
  // The constructor leaves the cells and the buffer at one pixel; the real figures come with the
  // first layout. It does not push the handler onto the window: that is the caller's part, as is
  // popping it before it is deleted.
  MyThumbView view(m_kivora.get(), m_grid, m_thumbs);
  EXPECT_EQ(view.m_thumbSize, 100);
  EXPECT_EQ(view.m_cellWidth, 1);
  EXPECT_EQ(view.m_cellHeight, 1);
  EXPECT_EQ(view.m_kivora, m_kivora.get());
  EXPECT_EQ(view.m_window, m_grid);
  EXPECT_EQ(view.m_notebook, m_thumbs);
  ASSERT_TRUE(view.m_buffer.IsOk());
  EXPECT_EQ(view.m_buffer.GetSize(), wxSize(1, 1));
  ASSERT_TRUE(view.m_cdIcon.IsOk());
  EXPECT_EQ(view.m_cdIcon.GetWidth(), 16);
  EXPECT_EQ(view.m_cdIcon.GetHeight(), 16);
  EXPECT_EQ(m_grid->GetBackgroundColour(), kGrey);
  ASSERT_NE(m_grid->GetAcceleratorTable(), nullptr);
  EXPECT_TRUE(m_grid->GetAcceleratorTable()->IsOk());
  EXPECT_EQ(m_grid->GetEventHandler(), before);
}

TEST_F(ViewsTest, ThumbViewIdentifiersAscendWithoutGaps)
{
  // Listed in the order their numbers must have. Once the loop has shown that there are no gaps,
  // comparing the first and the last entry with the main window's range is enough. The index 14 is
  // the last of the fifteen entries and has to follow when the list grows.
  const long ids[] = {MyThumbView::ID_OPEN,        MyThumbView::ID_RENAME,     MyThumbView::ID_EXPORT,
                      MyThumbView::ID_TRANSFORMS,  MyThumbView::ID_ROTATELEFT, MyThumbView::ID_ROTATERIGHT,
                      MyThumbView::ID_ROTATE180,   MyThumbView::ID_FLIPH,      MyThumbView::ID_FLIPV,
                      MyThumbView::ID_TRANSPOSE,   MyThumbView::ID_TRANSVERSE, MyThumbView::ID_SELECTALL,
                      MyThumbView::ID_UPDATETHUMB, MyThumbView::ID_DELETE,     MyThumbView::ID_SLIDESHOW};
  for (size_t i = 1; i < sizeof ids / sizeof ids[0]; ++i)
    EXPECT_EQ(ids[i], ids[i - 1] + 1) << i;
  // None may fall into the main window's reserved range.
  EXPECT_TRUE(ids[0] > MyFrameIds::ID_LAST || ids[14] < MyFrameIds::ID_FIRST);
}

// The first line of fields is what a row sets up, the second what Relayout must make of it.
struct LayoutRow {
  int size, width, shown;
  int cellHeight, columns, cellWidth, rows, scrollUnit, virtualHeight;
};

TEST_F(ViewsTest, RelayoutSetsCellsColumnsRowsScrollRateAndBuffer)
{
  // The divisions round down, except that of the rows. Size 90 in width 301: a cell is 90 * 11 /
  // 10 = 99 high, 301 / 99 gives 3 columns, 301 / 3 a cell width of 100, 7 photos fill 3 rows, the
  // scroll unit is 99 / 8 = 12 and the virtual height 3 * 99 = 297. Size 105 shows where the
  // rounding comes: 3 * 105 * 11 / 10 = 346, while the rounded cell height of 115 would give 345.
  const LayoutRow rows[] = {
      // size width shown | cellH cols cellW rows unit virtualH
      {90, 301, 7, 99, 3, 100, 3, 12, 297},     // remainder pixel stays empty
      {100, 800, 20, 110, 7, 114, 3, 13, 330},
      {100, 50, 3, 110, 1, 50, 3, 13, 330},     // narrower than a cell: one column
      {100, 800, 0, 110, 7, 114, 0, 13, 0},     // empty list: no rows
      {105, 400, 9, 115, 3, 133, 3, 14, 346},   // whole product: 346, not 3 x 115
      {30, 800, 100, 33, 24, 33, 5, 4, 165},
      {64, 640, 10, 70, 9, 71, 2, 8, 140},
      {65, 640, 10, 71, 9, 71, 2, 8, 143},    // whole product: 143, not 2 x 71
      {240, 1000, 4, 264, 3, 333, 2, 33, 528},
      {240, 200, 2, 264, 1, 200, 2, 33, 528},
      {160, 1280, 17, 176, 7, 182, 3, 22, 528},
  };
  // One view serves all the rows, so a figure left over from the row before would show as a wrong
  // one.
  MyThumbView view(m_kivora.get(), m_grid, m_thumbs);
  for (const LayoutRow &row : rows) {
    SCOPED_TRACE(wxString::Format("size %d width %d shown %d", row.size, row.width, row.shown).ToStdString());
    // The photos and the client width have to be in place before Relayout, which works the rows
    // and columns out from them.
    Show(row.shown);
    m_grid->SetClientSize(row.width, 40);
    // Stops here if the window did not take the size, since the expected figures below hold for
    // exactly this width.
    ASSERT_EQ(m_grid->GetClientSize(), wxSize(row.width, 40));
    view.Relayout(row.size);
    EXPECT_EQ(view.m_thumbSize, row.size);
    EXPECT_EQ(view.m_cellHeight, row.cellHeight);
    EXPECT_EQ(view.m_columns, row.columns);
    EXPECT_EQ(view.m_cellWidth, row.cellWidth);
    EXPECT_EQ(view.m_rows, row.rows);
    // Starting at -1, which no row expects, shows that the call really filled both in. A
    // horizontal unit of 0 means that the grid does not scroll sideways.
    int unitX = -1, unitY = -1;
    m_grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitX, 0);
    EXPECT_EQ(unitY, row.scrollUnit);
    // The toolkit reports at least the client height.
    EXPECT_EQ(m_grid->GetVirtualSize().y, std::max(row.virtualHeight, 40));
    // The buffer covers the visible client area, not the whole virtual height: 301 x 40 in the
    // first row, where the virtual height is 297.
    EXPECT_EQ(view.m_buffer.GetSize(), wxSize(row.width, 40));
  }
}

TEST_F(ViewsTest, RelayoutEqualsTheGridsOwnSizeHandling)
{
  wxEvtHandler *const before = m_grid->GetEventHandler();
  // On the heap because it is pushed onto the window's handler chain, as in real use, and deleted
  // by hand after it has been popped.
  auto *view = new MyThumbView(m_kivora.get(), m_grid, m_thumbs);
  m_grid->PushEventHandler(view);
  Show(12);
  // Set directly, without a layout, so that the size event below has to do the whole calculation
  // for 120.
  view->m_thumbSize = 120;
  m_grid->SetClientSize(500, 300);
  // The event is made and sent by hand through the head of the chain, so the view handles it at a
  // known moment, whether or not the toolkit has sent one of its own for the new size.
  wxSizeEvent event(wxSize(500, 300), m_grid->GetId());
  event.SetEventObject(m_grid);
  m_grid->GetEventHandler()->ProcessEvent(event);
  const int bySize[] = {view->m_cellHeight, view->m_columns, view->m_cellWidth, view->m_rows};
  // -7 is a value no layout gives, so a field that Relayout failed to set would make the two lists
  // differ.
  view->m_cellHeight = view->m_columns = view->m_cellWidth = view->m_rows = -7;
  view->Relayout(120);
  const int byRelayout[] = {view->m_cellHeight, view->m_columns, view->m_cellWidth, view->m_rows};
  EXPECT_EQ(std::vector<int>(bySize, bySize + 4), std::vector<int>(byRelayout, byRelayout + 4));
  // 120 * 11 / 10 = 132, and 500 / 132 gives 3 columns.
  EXPECT_EQ(bySize[0], 132);
  EXPECT_EQ(bySize[1], 3);
  // Passing false keeps the pop from deleting the view. It has to leave the chain before it is
  // deleted, or the window would go on sending events to freed memory.
  m_grid->PopEventHandler(false);
  delete view;
  EXPECT_EQ(m_grid->GetEventHandler(), before);
}

TEST_F(ViewsTest, RelayoutBelowOneDoesNotDivideByZero)
{
  MyThumbView view(m_kivora.get(), m_grid, m_thumbs);
  Show(3);
  m_grid->SetClientSize(200, 40);
  // A size of 0 is raised to 1. The cell height is then 1 * 11 / 10 = 1, a divisor that is not
  // zero, so 200 pixels give 200 columns and the three photos fit in one row.
  view.Relayout(0);
  EXPECT_EQ(view.m_thumbSize, 1);
  EXPECT_EQ(view.m_cellHeight, 1);
  EXPECT_EQ(view.m_columns, 200);
  EXPECT_EQ(view.m_rows, 1);
}

// ---------------------------------------------------------------------------
// Category tree.

TEST_F(ViewsTest, TreeCatFindsItsControlsAndSharesTheCatalogueIcons)
{
  MyTreeCat tree(m_kivora.get(), m_panelTree);
  EXPECT_EQ(tree.m_textCtrlQFind, m_qfind);
  EXPECT_EQ(tree.m_bitmapButtonAssign, m_assign);
  EXPECT_EQ(tree.m_bitmapButtonUnassign, m_unassign);
  EXPECT_EQ(tree.m_treeCtrlCat, m_tree);
  EXPECT_EQ(tree.m_kivora, m_kivora.get());
  // The very same image list, not a copy: the icons stay with the catalogue, which therefore has
  // to outlive the tree control.
  EXPECT_EQ(m_tree->GetImageList(), m_kivora->m_icons.GetImageList());
  ASSERT_NE(m_tree->GetAcceleratorTable(), nullptr);
  EXPECT_TRUE(m_tree->GetAcceleratorTable()->IsOk());
  EXPECT_FALSE(tree.m_dragItem.IsOk());
  EXPECT_FALSE(tree.m_pendingItem.IsOk());
  EXPECT_TRUE(tree.m_findText.empty());
  EXPECT_EQ(tree.m_pendingCategory, -1);
  // These are the values a fresh catalogue's own counters start with, so a new view sees nothing
  // moved until the catalogue does something.
  EXPECT_EQ(tree.m_filterVersion, -1);
  EXPECT_EQ(tree.m_dataVersion, 0);
  EXPECT_EQ(m_tree->GetCount(), 0u); // adds no item
  EXPECT_EQ(m_panelTree->GetEventHandler(), m_panelTree);
}

TEST_F(ViewsTest, TreeCatDestructorDetachesEveryRecordAndKeepsTheCategories)
{
  // The parents that a path names are made along with it: Places, France and Paris here and Italy
  // below, hence at least four categories.
  m_kivora->FindOrAddCategory("Places/France/Paris", false, nullptr);
  m_kivora->FindOrAddCategory("Places/Italy", false, nullptr);
  const size_t categories = m_kivora->m_categories.size();
  ASSERT_GE(categories, 4u);
  auto *tree = new MyTreeCat(m_kivora.get(), m_panelTree);
  // Items nested as the categories are, each carrying its record.
  const wxTreeItemId root = m_tree->AddRoot("Root");
  std::vector<wxTreeItemId> items;
  // Works because a parent comes before its children in m_categories; the assertion on the
  // parent's id stops the test if that order changes. The record is handed over as the item's
  // data, which a wxTreeCtrl deletes along with the item unless it is detached first.
  for (MyCategory *category : m_kivora->m_categories) {
    wxTreeItemId parent = root;
    if (category->m_parent)
      parent = category->m_parent->GetId();
    ASSERT_TRUE(parent.IsOk());
    items.push_back(m_tree->AppendItem(parent, category->m_name, -1, -1, category));
    EXPECT_EQ(category->GetId(), items.back());
  }
  m_panelTree->PushEventHandler(tree);
  m_panelTree->PopEventHandler(false);
  delete tree;

  // The destructor removes the items below the root and leaves the root item itself.
  EXPECT_EQ(m_tree->GetChildrenCount(root, true), 0u);
  ASSERT_EQ(m_kivora->m_categories.size(), categories);
  for (MyCategory *category : m_kivora->m_categories) {
    // An invalid id is the sign of a detached record: it no longer points at an item that is gone.
    EXPECT_FALSE(category->GetId().IsOk()) << category->m_name;
    EXPECT_FALSE(category->m_name.empty()); // still a live record (ASan checks the rest)
  }
  // The tree going now must not touch the records either.
  m_tree->DeleteAllItems();
}

TEST_F(ViewsTest, ClearItemsKeepsTheItemAndDetachesItsSubtree)
{
  m_kivora->FindOrAddCategory("Places/France/Paris", false, nullptr);
  // On the stack, so its destructor runs before TearDown and detaches the record still attached,
  // that of Places, before the window and the catalogue go.
  MyTreeCat tree(m_kivora.get(), m_panelTree);
  const wxTreeItemId root = m_tree->AddRoot("Root");
  MyCategory *places = Find("Places");
  MyCategory *france = Find("Places/France");
  MyCategory *paris = Find("Places/France/Paris");
  ASSERT_TRUE(places && france && paris);
  const wxTreeItemId a = m_tree->AppendItem(root, "Places", -1, -1, places);
  const wxTreeItemId b = m_tree->AppendItem(a, "France", -1, -1, france);
  m_tree->AppendItem(b, "Paris", -1, -1, paris);
  // France is the item cleared: it stays in the tree but loses its record, and Paris below it is
  // removed. Places, one level up, keeps both item and record.
  tree.ClearItems(b);
  EXPECT_TRUE(places->GetId().IsOk());
  EXPECT_FALSE(france->GetId().IsOk());
  EXPECT_FALSE(paris->GetId().IsOk());
  EXPECT_EQ(m_tree->GetItemData(b), nullptr);
  EXPECT_EQ(m_tree->GetChildrenCount(b), 0u);
  EXPECT_EQ(m_tree->GetItemData(a), places);
  tree.ClearItems(wxTreeItemId()); // an invalid id does nothing
}

// One way of adding a folder. The suffix goes only into the path given to AddFolder; what is
// expected is worked out from the folder without it.
struct FolderRow {
  const char *what;
  const char *below;    // folder below the temporary folder
  const char *suffix;   // appended to the path handed over
  bool scanSubfolders;
  bool readOnlyProgramDir;
};

TEST_F(ViewsTest, AddFolderMakesTheLocationQueuesItAndAppliesTheFilter)
{
  const FolderRow rows[] = {
      {"plain folder", "photos", "", false, false},
      {"trailing separator", "trail", "/", false, false},
      {"subfolder scan", "scan", "", true, false},
      {"read-only program folder", "ro", "", false, true},
  };
  // The rows share this folder and one catalogue, so each uses a folder name of its own; otherwise
  // a later row could find the location an earlier one made.
  TempDir disk;
  for (const FolderRow &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = disk.File(row.below);
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // A picture below the subfolder, so the scan has something to find.
    wxFile(folder + "/sub/a.jpg", wxFile::write).Write("x", 1);
    // Set or cleared in each row, because the flag stays in the shared catalogue.
    if (row.readOnlyProgramDir)
      m_kivora->m_flags |= KV_PROGDIR_READONLY;
    else
      m_kivora->m_flags &= ~static_cast<uint32_t>(KV_PROGDIR_READONLY);
    // Emptied so that the search below finds what this row queued and not a location from an
    // earlier one.
    m_kivora->m_folderQueue.clear();
    MyTreeCat tree(m_kivora.get(), m_panelTree);
    const int filterBefore = m_kivora->m_filterVersion;

    EXPECT_TRUE(tree.AddFolder(folder + row.suffix, row.scanSubfolders));

    // The key is built from the folder without the suffix, so the row with a trailing separator
    // also shows that "trail/" and "trail" lead to the same location.
    MyCategory *location = Find("dir||Locations/" + FolderToCategoryPath(folder));
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(location->m_flags & CAT_FOLDER);
    EXPECT_EQ(location->GetFolderPath(), folder);
    EXPECT_NE(std::find(m_kivora->m_folderQueue.begin(), m_kivora->m_folderQueue.end(), location),
              m_kivora->m_folderQueue.end());
    // Compares presence with the row's flag, so it also checks that the subfolder gets no location
    // of its own when no scan was asked for.
    EXPECT_EQ(Find("dir||Locations/" + FolderToCategoryPath(folder + "/sub")) != nullptr, row.scanSubfolders);
    EXPECT_NE(m_kivora->m_filterVersion, filterBefore);
    // The view has already taken the counter that its own filter rebuild moved, so its next look
    // does not report that rebuild as news.
    EXPECT_EQ(tree.m_filterVersion, m_kivora->m_filterVersion);
    // A fixed disk is no medium: no drive recorded, no CD database.
    EXPECT_TRUE(tree.m_cdDrives.IsEmpty());
    EXPECT_TRUE(tree.m_cdVolumes.IsEmpty());
    EXPECT_EQ(Find("cds||Locations/CDs"), nullptr);
  }
}

TEST_F(ViewsTest, AddFolderWithAnEmptyPathAddsNothing)
{
  MyTreeCat tree(m_kivora.get(), m_panelTree);
  const size_t categories = m_kivora->m_categories.size();
  const int filterBefore = m_kivora->m_filterVersion;
  const int dataBefore = m_kivora->m_dataVersion;
  // The refusal has to come before anything is touched: no category, no counter and no queue entry
  // may change.
  EXPECT_FALSE(tree.AddFolder(wxString(), false));
  EXPECT_EQ(m_kivora->m_categories.size(), categories);
  EXPECT_EQ(m_kivora->m_filterVersion, filterBefore);
  EXPECT_EQ(m_kivora->m_dataVersion, dataBefore);
  EXPECT_TRUE(m_kivora->m_folderQueue.empty());
}

TEST_F(ViewsTest, AddFolderOfAMissingFolderMakesTheLocationWithoutQueueing)
{
  MyTreeCat tree(m_kivora.get(), m_panelTree);
  TempDir disk;
  const wxString folder = disk.File("no-such-folder");
  // Succeeds although the folder is not there: the location is still made in the catalogue, but it
  // stays out of the queue, since there is nothing on the disk to read.
  EXPECT_TRUE(tree.AddFolder(folder, false));
  MyCategory *location = Find("dir||Locations/" + FolderToCategoryPath(folder));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(std::find(m_kivora->m_folderQueue.begin(), m_kivora->m_folderQueue.end(), location),
            m_kivora->m_folderQueue.end());
}

// ---------------------------------------------------------------------------
// Information pane and preview.

TEST_F(ViewsTest, PhotoInfoFindsItsControlsAndOwnsThePushedPreview)
{
  // The two settings get opposite values, so that the check boxes tested further down show which
  // one each of them follows: the "with" box is clear and the "without" box set.
  m_kivora->m_showAll = false;
  m_kivora->m_excludeAll = true;
  auto *info = new MyPhotoInfo(m_kivora.get(), m_info);
  EXPECT_EQ(info->m_panelPreview, m_preview);
  EXPECT_EQ(info->m_photoIndex, -1);
  EXPECT_EQ(info->m_filterVersion, -1);
  EXPECT_EQ(info->m_viewVersion, 0);
  EXPECT_EQ(info->m_showsSelection, 0);
  EXPECT_FALSE(info->m_thumbTime.IsValid());
  const struct {
    wxWindow *found;
    long id;
  } controls[] = {
      {info->m_textCtrlComment, MyFrameIds::ID_TEXTCTRLCOMMENT},
      {info->m_bitmapButtonAddCat, MyFrameIds::ID_BITMAPBUTTONADDCAT},
      {info->m_bitmapButtonRemoveCat, MyFrameIds::ID_BITMAPBUTTONREMOVECAT},
      {info->m_listCtrlCat, MyFrameIds::ID_LISTCTRLCAT},
      {info->m_htmlWinExif, MyFrameIds::ID_HTMLWINEXIF},
      {info->m_checkBoxWithShared, MyFrameIds::ID_CHECKBOXWITHSHARED},
      {info->m_bitmapButtonAddFilter, MyFrameIds::ID_BITMAPBUTTONADDFILTER},
      {info->m_bitmapButtonRemoveFilter, MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER},
      {info->m_listCtrlWith, MyFrameIds::ID_LISTCTRLWITH},
      {info->m_bitmapButtonAddExclude, MyFrameIds::ID_BITMAPBUTTONADDEXCLUDE},
      {info->m_bitmapButtonRemoveExclude, MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE},
      {info->m_checkBoxWithoutShared, MyFrameIds::ID_CHECKBOXWITHOUTSHARED},
      {info->m_listCtrlWithout, MyFrameIds::ID_LISTCTRLWITHOUT},
  };
  for (const auto &control : controls) {
    // The null check comes first, because a control missing on both sides would pass the
    // comparison below as equal.
    ASSERT_NE(control.found, nullptr) << control.id;
    EXPECT_EQ(control.found, m_info->FindWindow(control.id)) << control.id;
  }
  for (wxListCtrl *list : {info->m_listCtrlCat, info->m_listCtrlWith, info->m_listCtrlWithout}) {
    EXPECT_EQ(list->GetColumnCount(), 1);
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_SMALL), m_kivora->m_icons.GetImageList());
  }
  EXPECT_FALSE(info->m_textCtrlComment->IsEnabled());
  EXPECT_FALSE(info->m_checkBoxWithShared->GetValue());
  EXPECT_TRUE(info->m_checkBoxWithoutShared->GetValue());

  // The pane makes the preview's handler and pushes it onto the preview panel in its constructor,
  // while pushing the pane itself is left to the caller.
  ASSERT_NE(info->m_preview, nullptr);
  EXPECT_EQ(m_preview->GetEventHandler(), info->m_preview);
  EXPECT_EQ(info->m_preview->m_window, m_preview);
  EXPECT_EQ(info->m_preview->m_kivora, m_kivora.get());
  EXPECT_EQ(info->m_preview->m_buffer.GetSize(), wxSize(1, 1));
  EXPECT_EQ(m_preview->GetBackgroundColour(), kGrey);
  EXPECT_EQ(m_info->GetEventHandler(), m_info); // the pane does not push itself

  m_info->PushEventHandler(info);
  m_info->PopEventHandler(false);
  delete info;
  // The pane's destructor has taken its preview handler off again, so the panel, which lives on,
  // is its own handler once more.
  EXPECT_EQ(m_preview->GetEventHandler(), m_preview);
}

// ---------------------------------------------------------------------------
// Photo page.

TEST_F(ViewsTest, PhotoViewStartsEmptyAndItsDestructorLeavesThePageAlone)
{
  auto *page = new wxWindow(m_thumbs, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
  m_thumbs->AddPage(page, "p.jpg");
  // Moves the filter counter off its starting value, so the comparison with m_filterVersion below
  // shows that the view takes the current count when it is made, unlike the tree and the
  // information pane, which start at -1.
  m_kivora->ApplyFilter();
  auto *view = new MyPhotoView(m_kivora.get(), page);
  EXPECT_FALSE(view->m_slideSelectedOnly);
  EXPECT_FALSE(view->m_closePending);
  EXPECT_EQ(view->m_zoom, -1);
  EXPECT_EQ(view->m_slideRemaining, -1);
  EXPECT_EQ(view->m_filterVersion, m_kivora->m_filterVersion);
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(view->m_slot, 0);
  // An index of -1 marks a slot that holds no photo; the current image points at the first of the
  // three.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(view->m_slotIndex[k], -1);
    EXPECT_FALSE(view->m_images[k].IsOk());
  }
  EXPECT_EQ(view->m_image, &view->m_images[0]);
  EXPECT_EQ(view->m_marginX, 0);
  EXPECT_EQ(view->m_marginY, 0);
  EXPECT_EQ(view->m_window, page);
  EXPECT_FALSE(view->m_timer.IsRunning());
  // The timer reports to the view under this identifier, which is why it must not outlive the
  // view.
  EXPECT_EQ(view->m_timer.GetOwner(), view);
  EXPECT_EQ(view->m_timer.GetId(), MyPhotoView::ID_TIMER);
  EXPECT_EQ(view->m_buffer.GetSize(), wxSize(1, 1));
  EXPECT_EQ(page->GetBackgroundColour(), kGrey);
  ASSERT_NE(page->GetAcceleratorTable(), nullptr);
  EXPECT_TRUE(page->GetAcceleratorTable()->IsOk());
  EXPECT_EQ(page->GetEventHandler(), page);

  page->PushEventHandler(view);
  // Left running on purpose, so that the destructor has a live timer to deal with.
  view->m_timer.Start(1000);
  page->PopEventHandler(false);
  delete view; // stops its running timer
  EXPECT_EQ(page->GetEventHandler(), page);
  // The grid and the photo page: deleting the handler neither closes nor removes the page it
  // worked on.
  EXPECT_EQ(m_thumbs->GetPageCount(), 2u);
  // Lets events still waiting be delivered now, so that one meant for the deleted view would show
  // up within this test.
  kivora::test::PumpFor(kivora::test::milliseconds(50));
}

TEST_F(ViewsTest, PhotoViewIdentifiersAscendWithoutGaps)
{
  // Listed in the order their numbers must have, the timer first. An identifier put in between
  // others has to be added at the same place here, or the step of one is broken.
  const long ids[] = {MyPhotoView::ID_TIMER,     MyPhotoView::ID_TRANSFORMS, MyPhotoView::ID_ROTATELEFT,
                      MyPhotoView::ID_ROTATERIGHT, MyPhotoView::ID_ROTATE180, MyPhotoView::ID_FLIPH,
                      MyPhotoView::ID_FLIPV,     MyPhotoView::ID_TRANSPOSE,  MyPhotoView::ID_TRANSVERSE,
                      MyPhotoView::ID_DELETE,    MyPhotoView::ID_SLIDESHOW,  MyPhotoView::ID_ZOOMIN,
                      MyPhotoView::ID_ZOOMOUT,   MyPhotoView::ID_ZOOMRESET,  MyPhotoView::ID_NEXT,
                      MyPhotoView::ID_PREV,      MyPhotoView::ID_PAGEDOWN,   MyPhotoView::ID_PAGEUP,
                      MyPhotoView::ID_HOME,      MyPhotoView::ID_END,        MyPhotoView::ID_KEYUP,
                      MyPhotoView::ID_KEYDOWN,   MyPhotoView::ID_KEYLEFT,    MyPhotoView::ID_KEYRIGHT};
  for (size_t i = 1; i < sizeof ids / sizeof ids[0]; ++i)
    EXPECT_EQ(ids[i], ids[i - 1] + 1) << i;
}

} // namespace
