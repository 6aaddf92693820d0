// The information pane inside the real main window: a comment typed for the
// current photo makes closing the window ask before the comment is lost, and
// the pane's pages as the main window lays them out (screenshots).
#include "frame_fixture.h"

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"

namespace {

using kivora::test::PumpUntil;

// Each test starts with a shown main window whose catalogue holds a.jpg and b.jpg, both assigned
// to Places/Paris. The two items are built in memory and no image file is written for them here.
class PhotoInfoFrameTest : public kivora::test::FrameFixture {
 protected:
  void SetUp() override
  {
    FrameFixture::SetUp();
    MyKivora &kivora = *MakeFrame()->m_kivora;
    const int places = kivora.FindOrAddCategory("||Places/Paris", false, nullptr);
    for (const char *name : {"a.jpg", "b.jpg"}) {
      auto *photo = new MyKivoraItem(m_dir.Path(), name);
      kivora.AssignCategory(kivora.m_sortedCategories[places], photo, true);
      kivora.m_photos.Add(photo);
    }
    kivora.ApplyFilter();
    // Both flags are cleared after the photos, the category and the filter are in place, so a
    // modification seen later comes from the test's own steps.
    kivora.m_dataModified = false;
    kivora.m_filterModified = false;
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame));
  }
};

// Answers the close question with No and remembers its text.
class AnswerNo : public wxExpectModal<wxMessageDialog> {
 public:
  explicit AnswerNo(wxString *message) : wxExpectModal<wxMessageDialog>(wxID_NO), m_message(message) {}

 protected:
  // The method is const, so the text goes out through the pointer to the caller's string, which
  // must outlive the expectation.
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    *m_message = dialog->GetMessage();
    return wxID_NO;
  }

 private:
  wxString *m_message;
};

TEST_F(PhotoInfoFrameTest, ATypedCommentMakesTheCloseAsk)
{
  MyKivora &kivora = *m_frame->m_kivora;
  m_frame->NotebookInfo->SetSelection(1);
  // The current photo is an index into m_shownPhotos, so 1 is the second photo shown, the same one
  // read back below.
  kivora.m_currentPhoto = 1;
  wxTextCtrl *comment = m_frame->TextCtrlComment;
  // The field is enabled only once the event loop has run and the pane has taken up the photo;
  // typing has to wait for that.
  ASSERT_TRUE(PumpUntil([&] { return comment->IsEnabled(); }));
  EXPECT_FALSE(kivora.m_dataModified) << "loading the photo is no change";

  ASSERT_TRUE(kivora::test::TypeInto(comment, "Seine"));
  MyKivoraItem *photo = kivora.m_shownPhotos[1];
  ASSERT_TRUE(PumpUntil([&] { return photo->m_comment == "Seine"; }));
  EXPECT_TRUE(kivora.m_dataModified);
  kivora::test::SaveScreenshot(m_frame, "frame_photoinfo_comment");

  wxString message;
  // The macro fails the test if the close brings up no message dialog.
  wxTEST_DIALOG(m_frame->Close(), AnswerNo(&message));
  EXPECT_EQ(message, "Categories assigned to data have been modified.\nDo you want to save data?");
  // After No the close goes ahead, but a top-level window is deleted later, from the event loop,
  // so m_frame can still be examined here.
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(m_frame.get()));
}

TEST_F(PhotoInfoFrameTest, TheSelectionsCategoriesAndTheFilterPageInTheMainWindow)
{
  MyKivora &kivora = *m_frame->m_kivora;
  for (MyKivoraItem *photo : kivora.m_shownPhotos.Items())
    kivora.m_selectedPhotos.Add(photo);
  // The selection was filled directly, so the view version is raised by hand for the pane to
  // notice it.
  ++kivora.m_viewVersion;
  m_frame->NotebookInfo->SetSelection(1);
  auto *list = dynamic_cast<wxListCtrl *>(m_frame->FindWindow(MyFrame::ID_LISTCTRLCAT));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  // Both selected photos carry the category, hence one row with the count 2.
  EXPECT_EQ(list->GetItemText(0), "Places/Paris[2]");
  kivora::test::SaveScreenshot(m_frame, "frame_photoinfo_details");

  kivora.m_sortedCategories[kivora.FindOrAddCategory("||Places", false, nullptr)]->m_flags |= CAT_FILTER;
  kivora.ApplyFilter();
  m_frame->NotebookInfo->SetSelection(3);
  auto *with = dynamic_cast<wxListCtrl *>(m_frame->FindWindow(MyFrame::ID_LISTCTRLWITH));
  ASSERT_NE(with, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return with->GetItemCount() == 1; }));
  EXPECT_EQ(with->GetItemText(0), "Places [+2]");
  kivora::test::SaveScreenshot(m_frame, "frame_photoinfo_filter");
  // This close has no prepared answer, so no save question may come up.
  m_frame->m_kivora->m_filterModified = false;
  m_frame->Close();
}

} // namespace
