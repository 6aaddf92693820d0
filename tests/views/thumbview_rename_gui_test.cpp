// The grid's rename command: ID_RENAME opens the rename dialog modally with
// the grid window as parent, over the photos selected at that moment.
#include "support/gui.h"

#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "catalogue/support_invariants.h"
#include "export/dlgrename.h"
#include "files/programdir.h"
#include "views/frameids.h"
#include "views/thumbview.h"

namespace {

using namespace kivora::test;

// Looks at the dialog the command opened and cancels it.
class ExpectRename : public wxExpectModalBase<MyDlgRename> {
 public:
  // The count goes through a pointer because OnInvoked() is const; the test reads it once the
  // dialog has closed.
  ExpectRename(wxWindow *parent, int *seen) : m_parent(parent), m_seen(seen) {}

 protected:
  int OnInvoked(MyDlgRename *dialog) const override
  {
    ++*m_seen;
    EXPECT_EQ(dialog->GetParent(), m_parent);
    wxListCtrl *list = dialog->ListCtrlFiles;
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "a.jpg");
    EXPECT_EQ(list->GetItemText(1, 0), "c.jpg");
    // ChangeValue() sends no text event but SetValue() does, so the preview is worked out with
    // both fields filled. For the second row, "c.jpg" with ".jpg" replaced by ".jpeg" gives
    // "c.jpeg".
    dialog->TextCtrlSearch->ChangeValue(".jpg");
    dialog->TextCtrlReplace->SetValue(".jpeg");
    EXPECT_EQ(list->GetItemText(1, 1), "c.jpeg");
    return wxID_CANCEL;
  }

 private:
  wxWindow *m_parent;
  int *m_seen;
};

TEST(ThumbViewRename, TheCommandOpensTheDialogOverTheSelection)
{
  ResetConfig();
  TempDir program, photos;
  SetCatalogueProgramDir(program.Path());
  auto kivora = std::make_unique<MyKivora>();
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
    ASSERT_TRUE(WriteBytes(photos.File(name), name));
    auto *photo = new MyKivoraItem(photos.Path(), name);
    kivora->m_photos.Add(photo);
    // b.jpg stays unselected, so two rows in the dialog show that it took the selection and not
    // the whole catalogue.
    if (std::string(name) != "b.jpg")
      kivora->m_selectedPhotos.Add(photo);
  }
  auto *frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(400, 300));
  auto *book = new wxNotebook(frame, MyFrameIds::ID_NOTEBOOKTHUMBS);
  auto *window = new wxScrolledWindow(book, MyFrameIds::ID_SCROLLWINTHUMBS, wxDefaultPosition, wxDefaultSize,
                                      wxVSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxWANTS_CHARS,
                                      "ID_SCROLLWINTHUMBS");
  book->AddPage(window, "Thumbnails");
  auto *view = new MyThumbView(kivora.get(), window, book);
  window->PushEventHandler(view);
  ASSERT_TRUE(ShowAndWait(frame));

  int seen = 0;
  wxCommandEvent command(wxEVT_MENU, MyThumbView::ID_RENAME);
  // The view was pushed onto the window, so GetEventHandler() returns the view and not the window
  // itself.
  wxTEST_DIALOG(EXPECT_TRUE(window->GetEventHandler()->ProcessEvent(command)), ExpectRename(window, &seen));
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(FolderEntries(photos.Path()), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

  // A pushed handler has to come off before its window is destroyed. With false, PopEventHandler()
  // leaves the deletion to the caller.
  delete window->PopEventHandler(false);
  frame->Destroy();
  // Destroy() queues a frame for deletion in idle time, so a weak reference can still be made
  // here. It turns null once the pumped events have deleted the frame, and the catalogue is freed
  // after that.
  wxWeakRef<wxWindow> ref(frame);
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  kivora.reset();
  SetCatalogueProgramDir(wxString());
}

} // namespace
