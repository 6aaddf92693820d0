// The Options dialog: its controls (identifiers, window names, classes,
// pages, labels, tooltips and first state), its filling from the settings,
// the first-start form inside the real modal loop, what OK and Cancel write,
// the EXIF template box, the style editor, and a screenshot of every page.
#include "dlgconfig_fixture.h"

#include <wx/colordlg.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <dlfcn.h>

#include <set>

#include "settings/settings.h"

namespace {

using namespace kivora::test;

// Page of a control: 0 General, 1 View, 2 Auto, 3 Colours; -1 the page
// itself; -2 a control of the dialog outside the pages.
struct ControlRow {
  // A pointer, because the identifiers are allocated at run time. The table needs only their
  // addresses, so it does not depend on which source file's statics are set up first; the tests
  // read the values through it later.
  const long *id;
  const char *name;
  // Compared with IsKindOf, so a control of a class derived from this one passes too.
  wxClassInfo *kind;
  // From 0 up this is also the index given to the listbook's GetPage, so the numbers must follow
  // the real page order.
  int page;
  const char *label;   // null: not checked (no label)
  const char *tooltip; // null: none
};

// The line breaks are part of the expected text. Two boxes of the View page share this tooltip and
// four share the next one.
const char kThumbTip[] = "This information is shown\naround thumbnail";
const char kPhotoTip[] = "This information is shown\naround full image";

// Every control in the order of the identifiers' allocation.
const ControlRow kControls[] = {
    {&MyDlgConfig::ID_STATICTEXT11, "ID_STATICTEXT11", wxCLASSINFO(wxStaticText), 0, "General", nullptr},
    {&MyDlgConfig::ID_STATICTEXT2, "ID_STATICTEXT2", wxCLASSINFO(wxStaticText), 0, "Language:", nullptr},
    {&MyDlgConfig::ID_CHOICELANGUAGE, "ID_CHOICELANGUAGE", wxCLASSINFO(wxChoice), 0, nullptr,
     "Select interface language"},
    {&MyDlgConfig::ID_STATICTEXT1, "ID_STATICTEXT1", wxCLASSINFO(wxStaticText), 0,
     "Image file extensions:", nullptr},
    {&MyDlgConfig::ID_TEXTCTRL1, "ID_TEXTCTRL1", wxCLASSINFO(wxTextCtrl), 0, nullptr,
     "Search for files with\nthese extensions"},
    {&MyDlgConfig::ID_PANEL6, "ID_PANEL6", wxCLASSINFO(wxPanel), -1, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT12, "ID_STATICTEXT12", wxCLASSINFO(wxStaticText), 1, "View", nullptr},
    {&MyDlgConfig::ID_STATICTEXT13, "ID_STATICTEXT13", wxCLASSINFO(wxStaticText), 1,
     "Thumbnail info:", nullptr},
    {&MyDlgConfig::ID_STATICTEXT14, "ID_STATICTEXT14", wxCLASSINFO(wxStaticText), 1, "Top / Left", nullptr},
    {&MyDlgConfig::ID_TEXTCTRL6, "ID_TEXTCTRL6", wxCLASSINFO(wxTextCtrl), 1, nullptr, kThumbTip},
    {&MyDlgConfig::ID_TEXTCTRL7, "ID_TEXTCTRL7", wxCLASSINFO(wxTextCtrl), 1, nullptr, kThumbTip},
    {&MyDlgConfig::ID_STATICTEXT20, "ID_STATICTEXT20", wxCLASSINFO(wxStaticText), 1, "Bottom / Right",
     nullptr},
    {&MyDlgConfig::ID_STATICLINE2, "ID_STATICLINE2", wxCLASSINFO(wxStaticLine), 1, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT15, "ID_STATICTEXT15", wxCLASSINFO(wxStaticText), 1,
     "Full image info:", nullptr},
    {&MyDlgConfig::ID_STATICTEXT3, "ID_STATICTEXT3", wxCLASSINFO(wxStaticText), 1, "Top / Left", nullptr},
    {&MyDlgConfig::ID_STATICTEXT6, "ID_STATICTEXT6", wxCLASSINFO(wxStaticText), 1, "Top / Right", nullptr},
    {&MyDlgConfig::ID_TEXTCTRL5, "ID_TEXTCTRL5", wxCLASSINFO(wxTextCtrl), 1, nullptr, kPhotoTip},
    {&MyDlgConfig::ID_TEXTCTRL3, "ID_TEXTCTRL3", wxCLASSINFO(wxTextCtrl), 1, nullptr, kPhotoTip},
    {&MyDlgConfig::ID_TEXTCTRL4, "ID_TEXTCTRL4", wxCLASSINFO(wxTextCtrl), 1, nullptr, kPhotoTip},
    {&MyDlgConfig::ID_TEXTCTRL2, "ID_TEXTCTRL2", wxCLASSINFO(wxTextCtrl), 1, nullptr, kPhotoTip},
    {&MyDlgConfig::ID_STATICTEXT8, "ID_STATICTEXT8", wxCLASSINFO(wxStaticText), 1, "Bottom / Left", nullptr},
    {&MyDlgConfig::ID_STATICTEXT4, "ID_STATICTEXT4", wxCLASSINFO(wxStaticText), 1, "Bottom / Right",
     nullptr},
    {&MyDlgConfig::ID_STATICLINE3, "ID_STATICLINE3", wxCLASSINFO(wxStaticLine), 1, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT5, "ID_STATICTEXT5", wxCLASSINFO(wxStaticText), 1,
     "Help on expressions:", nullptr},
    {&MyDlgConfig::ID_STATICTEXT7, "ID_STATICTEXT7", wxCLASSINFO(wxStaticText), 1,
     "%% - file name\n%<category>% - match category and print next sub-category\n"
     "%<category>/% - match category and print last sub-category",
     nullptr},
    {&MyDlgConfig::ID_PANEL2, "ID_PANEL2", wxCLASSINFO(wxPanel), -1, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT9, "ID_STATICTEXT9", wxCLASSINFO(wxStaticText), 2, "Auto Categories",
     nullptr},
    {&MyDlgConfig::ID_STATICTEXT18, "ID_STATICTEXT18", wxCLASSINFO(wxStaticText), 2, "File:", nullptr},
    {&MyDlgConfig::ID_CHECKBOXFILEDATE, "ID_CHECKBOXFILEDATE", wxCLASSINFO(wxCheckBox), 2, "File date",
     nullptr},
    {&MyDlgConfig::ID_CHECKBOXFILETYPE, "ID_CHECKBOXFILETYPE", wxCLASSINFO(wxCheckBox), 2, "File type",
     nullptr},
    {&MyDlgConfig::ID_CHECKBOXFILESIZE, "ID_CHECKBOXFILESIZE", wxCLASSINFO(wxCheckBox), 2, "File size",
     nullptr},
    {&MyDlgConfig::ID_STATICLINE4, "ID_STATICLINE4", wxCLASSINFO(wxStaticLine), 2, nullptr, nullptr},
    {&MyDlgConfig::ID_CHECKBOXEXIF, "ID_CHECKBOXEXIF", wxCLASSINFO(wxCheckBox), 2, "EXIF:",
     "Select if you want to\nextract EXIF categories"},
    {&MyDlgConfig::ID_CHECKBOXORIGDATE, "ID_CHECKBOXORIGDATE", wxCLASSINFO(wxCheckBox), 2,
     "Original date", nullptr},
    {&MyDlgConfig::ID_TEXTCTRLEXIF, "ID_TEXTCTRLEXIF", wxCLASSINFO(wxTextCtrl), 2, nullptr,
     "Specify categories (one per line) to be\nautomatically extracted from EXIF tags"},
    {&MyDlgConfig::ID_STATICLINE5, "ID_STATICLINE5", wxCLASSINFO(wxStaticLine), 2, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT16, "ID_STATICTEXT16", wxCLASSINFO(wxStaticText), 2,
     "Syntax of auto categories:", nullptr},
    {&MyDlgConfig::ID_STATICTEXT17, "ID_STATICTEXT17", wxCLASSINFO(wxStaticText), 2,
     "<category>{/<category>}\n\n<category> is any name you want, will be used directly, or\n"
     "%<exact case sensitive EXIF tag>% will be replaced with the tag value",
     nullptr},
    {&MyDlgConfig::ID_PANEL1, "ID_PANEL1", wxCLASSINFO(wxPanel), -1, nullptr, nullptr},
    {&MyDlgConfig::ID_STATICTEXT10, "ID_STATICTEXT10", wxCLASSINFO(wxStaticText), 3,
     "Colours and Icons", nullptr},
    {&MyDlgConfig::ID_BUTTONFONTCOLOUR, "ID_BUTTONFONTCOLOUR", wxCLASSINFO(wxButton), 3, "Font Colour",
     "Change text colour"},
    {&MyDlgConfig::ID_BUTTONBGCOLOUR, "ID_BUTTONBGCOLOUR", wxCLASSINFO(wxButton), 3, "BG Colour",
     "Change background colour"},
    {&MyDlgConfig::ID_CHECKBOXBOLD, "ID_CHECKBOXBOLD", wxCLASSINFO(wxCheckBox), 3, "Bold",
     "Use bold font"},
    {&MyDlgConfig::ID_BUTTONDEFALTCOLOURS, "ID_BUTTONDEFALTCOLOURS", wxCLASSINFO(wxButton), 3,
     "Reset All", "Reset everything\nto defaults"},
    {&MyDlgConfig::ID_TREECTRLCOLOURS, "ID_TREECTRLCOLOURS", wxCLASSINFO(wxTreeCtrl), 3, nullptr,
     "Select item to change\nits appearance"},
    {&MyDlgConfig::ID_BUTTONASSIGN, "ID_BUTTONASSIGN", wxCLASSINFO(wxButton), 3, "Assign",
     "Assign selected icon\nto another category"},
    {&MyDlgConfig::ID_BUTTONCLONE, "ID_BUTTONCLONE", wxCLASSINFO(wxButton), 3, "Clone",
     "Clone selected icon and\nassign it to some category"},
    {&MyDlgConfig::ID_BUTTONREMOVEICON, "ID_BUTTONREMOVEICON", wxCLASSINFO(wxButton), 3, "Remove",
     "Remove assignment of\nselected icon"},
    {&MyDlgConfig::ID_BUTTONDEFAULTICONS, "ID_BUTTONDEFAULTICONS", wxCLASSINFO(wxButton), 3,
     "Reset All",
     "Reset to defaults. All icons in\nKivora's ./icons sub-folder will\nbe listed and assigned "
     "to\ncategories according to their names."},
    {&MyDlgConfig::ID_LISTCTRLICONS, "ID_LISTCTRLICONS", wxCLASSINFO(wxListCtrl), 3, nullptr, nullptr},
    {&MyDlgConfig::ID_PANEL3, "ID_PANEL3", wxCLASSINFO(wxPanel), -1, nullptr, nullptr},
    {&MyDlgConfig::ID_LISTBOOKCONFIG, "ID_LISTBOOKCONFIG", wxCLASSINFO(wxListbook), -2, nullptr,
     nullptr},
    {&MyDlgConfig::ID_STATICLINE1, "ID_STATICLINE1", wxCLASSINFO(wxStaticLine), -2, nullptr, nullptr},
};

// Runs parallel to kPageIds: entry i of both describes page i. The screenshot test also builds its
// file names from these, for example "options-View".
const char *const kPageNames[] = {"General", "View", "Auto", "Colours"};
// In page order. The digits in the panel names do not follow that order: page 0 is ID_PANEL6 and
// page 2 is ID_PANEL1.
const long *const kPageIds[] = {&MyDlgConfig::ID_PANEL6, &MyDlgConfig::ID_PANEL2,
                                &MyDlgConfig::ID_PANEL1, &MyDlgConfig::ID_PANEL3};

// The controls that wait for a selection in the colour tree or icon list.
const long *const kSelectionControls[] = {
    &MyDlgConfig::ID_BUTTONFONTCOLOUR, &MyDlgConfig::ID_BUTTONBGCOLOUR,
    &MyDlgConfig::ID_CHECKBOXBOLD,     &MyDlgConfig::ID_BUTTONASSIGN,
    &MyDlgConfig::ID_BUTTONCLONE,      &MyDlgConfig::ID_BUTTONREMOVEICON};

// The text to compare with ControlRow::label. A static text gives its label without mnemonic
// marks; other controls give the raw label, so a stray '&' in a button or check box shows up as a
// difference.
wxString LabelOf(wxWindow *control)
{
  // The cast yields null for anything but a static text, which then takes the plain GetLabel
  // below.
  if (auto *text = dynamic_cast<wxStaticText *>(control))
    return text->GetLabelText();
  return control->GetLabel();
}

// The default styles as stored: 18 entries.
Entries DefaultStyleEntries()
{
  // Six kinds with three keys apiece. The values are strings because CollectEntries reads whatever
  // is stored as text, so a bold flag compares as "0" or "1" and a colour as '#' with six
  // upper-case hex digits. Filter's background, wxColour(0x00, 0xA0, 0x80), is "#00A080".
  return {{"Styles/Location/Bold", "0"},    {"Styles/Location/Foreground", "#A0A0A0"},
          {"Styles/Location/Background", "#FFFFFF"}, {"Styles/Filter/Bold", "1"},
          {"Styles/Filter/Foreground", "#FFFF00"},   {"Styles/Filter/Background", "#00A080"},
          {"Styles/Normal/Bold", "0"},               {"Styles/Normal/Foreground", "#000000"},
          {"Styles/Normal/Background", "#FFFFFF"},   {"Styles/Exclude/Bold", "1"},
          {"Styles/Exclude/Foreground", "#FFFFFF"},  {"Styles/Exclude/Background", "#E00080"},
          {"Styles/Auto/Bold", "0"},                 {"Styles/Auto/Foreground", "#80A0E0"},
          {"Styles/Auto/Background", "#FFFFFF"},     {"Styles/Lost/Bold", "0"},
          {"Styles/Lost/Foreground", "#FF4040"},     {"Styles/Lost/Background", "#FFFFFF"}};
}

// Answers the restart notice and records what it said.
struct SeenBox {
  // Copies of the box's texts, since the test looks at them after RunModal has returned, when the
  // box no longer exists.
  wxString message, caption;
  // Stays 0 if no box was answered, so the tests for the icon and button bits then fail.
  long style = 0;
  // For comparing addresses only; nothing reads through it after the box has closed.
  wxWindow *parent = nullptr;
};
// The second template argument is the class itself, which lets the base make copies of the right
// type. Such copies hold the same pointer, so whichever one is invoked fills the test's own
// SeenBox.
class ExpectNotice : public wxExpectModalBase<wxMessageDialog, ExpectNotice> {
 public:
  // `seen` must outlive the expectation. It is kept as a pointer, through which the const
  // OnInvoked can still write.
  explicit ExpectNotice(SeenBox &seen) : m_seen(&seen) {}

 protected:
  // Runs in place of showing the box. The value returned here is what the dialog under test gets
  // from ShowModal, so its OK handling goes on as if the user had pressed OK.
  int OnInvoked(wxMessageDialog *box) const override
  {
    m_seen->message = box->GetMessage();
    m_seen->caption = box->GetTitle();
    m_seen->style = box->GetMessageDialogStyle();
    m_seen->parent = box->GetParent();
    return wxID_OK;
  }

 private:
  SeenBox *m_seen;
};

// Answers the colour dialog with `colour` (OK) or cancels it (invalid
// colour), and records the colour it started from.
class ExpectColour : public wxExpectModalBase<wxColourDialog, ExpectColour> {
 public:
  // The answer is copied, so a temporary colour may be passed. `initial` is only pointed to and
  // must still exist when the colour dialog is opened.
  ExpectColour(const wxColour &answer, wxColour &initial) : m_answer(answer), m_initial(&initial)
  {
  }

 protected:
  // The starting colour has to be recorded first: the answer is written into the same colour data,
  // and reading afterwards would return the answer instead. It is recorded for a cancelled dialog
  // too.
  int OnInvoked(wxColourDialog *dialog) const override
  {
    *m_initial = dialog->GetColourData().GetColour();
    // wxNullColour is not IsOk, which is how a test asks for Cancel. Returning here leaves the
    // dialog's colour data as it was.
    if (!m_answer.IsOk())
      return wxID_CANCEL;
    dialog->GetColourData().SetColour(m_answer);
    // On GTK the dialog copies the colour of its native colour selection
    // into its data after ShowModal, so the answer goes there too.  Looked
    // up at run time: the tests are not built against GTK's headers.
    using GetSelection = void *(*)(void *);
    using SetRgba = void (*)(void *, const double *);
    // RTLD_DEFAULT searches the libraries already loaded into the process, where GTK is present
    // because wxWidgets runs on it. The result is null if the symbol is not there.
    auto selection = reinterpret_cast<GetSelection>(
        dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    // The GTK function takes a pointer to a GdkRGBA, which is four doubles (red, green, blue,
    // alpha); an array of four doubles has the same layout.
    auto set = reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    // EXPECT records a failure but lets the function go on, so the null test below is still needed
    // to avoid calling through a null pointer.
    EXPECT_TRUE(selection && set);
    if (selection && set) {
      // GTK wants parts from 0 to 1. Dividing by 255.0 keeps the fraction: 0x10 is 16 and gives
      // about 0.063, where integer division would give 0. The last value makes the colour opaque.
      const double rgba[4] = {m_answer.Red() / 255.0, m_answer.Green() / 255.0,
                              m_answer.Blue() / 255.0, 1.0};
      set(selection(dialog->GetHandle()), rgba);
    }
    // Reached even if the GTK functions were not found; the failed EXPECT above has then already
    // marked the test.
    return wxID_OK;
  }

 private:
  wxColour m_answer;
  wxColour *m_initial;
};

// A plain TEST without the fixture: no dialog is made, so the identifiers must have their values
// before the first dialog exists.
TEST(DlgConfigIdsTest, IdentifiersAreAllocatedOnceInOrder)
{
  std::set<long> seen;
  // Starting from 0 also demands that the first identifier is positive. After that each one must
  // be greater than the row before it, so moving a row in kControls breaks this test.
  long previous = 0;
  for (const ControlRow &row : kControls) {
    SCOPED_TRACE(row.name);
    EXPECT_GT(*row.id, previous);
    EXPECT_TRUE(seen.insert(*row.id).second);
    previous = *row.id;
  }
  // 47 controls on the pages (5, 19, 12 and 11), the four page panels, and the listbook and line
  // outside them. A control added to the dialog needs a row in kControls and a new number here.
  EXPECT_EQ(seen.size(), 53u);
  // The two dialog buttons use the stock identifiers. If a control shared one of them, FindWindow
  // could return the wrong window.
  EXPECT_EQ(seen.count(wxID_OK) + seen.count(wxID_CANCEL), 0u);
}

TEST_F(DlgConfigTest, ControlsTableInBothForms)
{
  // The form without a parent comes first. Parent() makes its frame on the first call, so this
  // test has no frame yet while the first-start form is built.
  for (const bool withParent : {false, true}) {
    SCOPED_TRACE(withParent ? "with parent" : "first start");
    // The unusual arguments show what the constructor does with them. Only the identifier is
    // asserted on; nothing below checks the position or size.
    MyDlgConfig dialog(withParent ? Parent() : nullptr, 1234, wxPoint(50, 60), wxSize(10, 10));
    EXPECT_NE(dialog.GetId(), 1234) << "always made with wxID_ANY";
    EXPECT_EQ(dialog.GetParent(), withParent ? Parent() : nullptr);
    // The window name is this literal text, not the value of the constant.
    EXPECT_EQ(dialog.GetName(), "wxID_ANY");
    EXPECT_EQ(dialog.GetTitle(), "Options");
    auto *book = Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG);
    // ASSERT rather than EXPECT, because the lines below use the pointer. A failure leaves the
    // whole test, so the second form is then not tried.
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetPageCount(), 4u);
    EXPECT_EQ(book->GetSelection(), 0);
    for (int page = 0; page < 4; ++page) {
      EXPECT_EQ(book->GetPageText(page), kPageNames[page]);
      EXPECT_EQ(book->GetPage(page)->GetId(), *kPageIds[page]);
      EXPECT_EQ(book->GetPageImage(page), page);
    }
    for (const ControlRow &row : kControls) {
      SCOPED_TRACE(row.name);
      // FindWindow searches all descendants, so it also finds the controls of pages that are not
      // being shown.
      wxWindow *control = dialog.FindWindow(*row.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->GetName(), row.name);
      EXPECT_TRUE(control->IsKindOf(row.kind)) << control->GetClassInfo()->GetClassName();
      if (row.page >= 0)
        EXPECT_EQ(control->GetParent(), book->GetPage(row.page));
      else if (row.page == -1)
        EXPECT_EQ(control->GetParent(), book);
      else
        EXPECT_EQ(control->GetParent(), &dialog);
      if (row.label) {
        EXPECT_EQ(LabelOf(control), row.label);
      }
      // A window without a tooltip returns an empty string, so a null in the table is a real
      // check: a tooltip that appears where none is listed fails.
      EXPECT_EQ(control->GetToolTipText(), row.tooltip ? row.tooltip : "");
    }
    for (const int id : {wxID_OK, wxID_CANCEL}) {
      auto *button = Control<wxButton>(dialog, id);
      ASSERT_NE(button, nullptr);
      // The default name wxWidgets gives a button. The controls in the table, by contrast, are
      // named after their identifiers.
      EXPECT_EQ(button->GetName(), "button");
      EXPECT_EQ(button->GetParent(), &dialog);
    }
  }
}

TEST_F(DlgConfigTest, StateAfterConstruction)
{
  // No RunModal here: this is the state before the dialog is shown. The later tests find the
  // choice, tree and columns filled inside the modal loop, so the filling belongs to showing the
  // dialog, not to its constructor.
  MyDlgConfig dialog(Parent());
  for (const long *id : kSelectionControls)
    EXPECT_FALSE(dialog.FindWindow(*id)->IsEnabled()) << dialog.FindWindow(*id)->GetName();
  EXPECT_EQ(Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE)->GetCount(), 0u);
  for (const long id : {MyDlgConfig::ID_TEXTCTRL1, MyDlgConfig::ID_TEXTCTRL6,
                        MyDlgConfig::ID_TEXTCTRL7, MyDlgConfig::ID_TEXTCTRL5,
                        MyDlgConfig::ID_TEXTCTRL3, MyDlgConfig::ID_TEXTCTRL4,
                        MyDlgConfig::ID_TEXTCTRL2, MyDlgConfig::ID_TEXTCTRLEXIF})
    EXPECT_TRUE(Control<wxTextCtrl>(dialog, id)->IsEmpty());
  for (const long id : {MyDlgConfig::ID_CHECKBOXORIGDATE, MyDlgConfig::ID_CHECKBOXFILETYPE,
                        MyDlgConfig::ID_CHECKBOXFILEDATE, MyDlgConfig::ID_CHECKBOXFILESIZE,
                        MyDlgConfig::ID_CHECKBOXEXIF, MyDlgConfig::ID_CHECKBOXBOLD})
    EXPECT_EQ(Control<wxCheckBox>(dialog, id)->Get3StateValue(), wxCHK_UNCHECKED);
  auto *exif = Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXEXIF);
  EXPECT_TRUE(exif->Is3State());
  // The program can set the third state but a click cannot. The EXIF box relies on this to show
  // templates that look unfinished.
  EXPECT_FALSE(exif->Is3rdStateAllowedForUser());
  EXPECT_TRUE(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRLEXIF)->IsMultiLine());
  EXPECT_EQ(Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS)->GetCount(), 0u);
  auto *icons = Control<wxListCtrl>(dialog, MyDlgConfig::ID_LISTCTRLICONS);
  EXPECT_EQ(icons->GetColumnCount(), 0);
  EXPECT_EQ(icons->GetItemCount(), 0);
  EXPECT_TRUE(icons->HasFlag(wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL));

  // The image lists: four 48 x 48 page images, four 16 x 16 small ones
  // shared by the tree and the icon list.
  wxImageList *pages = Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG)->GetImageList();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetImageCount(), 4);
  EXPECT_EQ(pages->GetSize(), wxSize(48, 48));
  wxImageList *small = Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS)->GetImageList();
  ASSERT_NE(small, nullptr);
  // The same list object, not an equal one, so an image index means the same in the tree and in
  // the icon list. Images added for icons come after the four checked here.
  EXPECT_EQ(small, icons->GetImageList(wxIMAGE_LIST_SMALL));
  EXPECT_EQ(small->GetImageCount(), 4);
  EXPECT_EQ(small->GetSize(), wxSize(16, 16));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(pages->GetBitmap(i).IsOk());
    EXPECT_TRUE(small->GetBitmap(i).IsOk());
  }

  // Titles: the bold GUI font at 1.5 times its size, truncated; captions
  // bold at its own size.
  const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  for (const long id : {MyDlgConfig::ID_STATICTEXT11, MyDlgConfig::ID_STATICTEXT12,
                        MyDlgConfig::ID_STATICTEXT9, MyDlgConfig::ID_STATICTEXT10}) {
    const wxFont font = dialog.FindWindow(id)->GetFont();
    // Integer arithmetic drops the half: 9 points give 27 / 2 = 13, and 10 points give 15.
    // Multiplying first matters, since 3 / 2 alone would be 1.
    EXPECT_EQ(font.GetPointSize(), gui.GetPointSize() * 3 / 2);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
  }
  for (const long id : {MyDlgConfig::ID_STATICTEXT2, MyDlgConfig::ID_STATICTEXT1,
                        MyDlgConfig::ID_STATICTEXT13, MyDlgConfig::ID_STATICTEXT18,
                        MyDlgConfig::ID_CHECKBOXEXIF, MyDlgConfig::ID_STATICTEXT16}) {
    const wxFont font = dialog.FindWindow(id)->GetFont();
    EXPECT_EQ(font.GetPointSize(), gui.GetPointSize());
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
  }
  // The Colours page holds its 400-pixel spacer.
  EXPECT_GE(dialog.FindWindow(MyDlgConfig::ID_PANEL3)->GetMinSize().y, 400);
}

TEST_F(DlgConfigTest, FillsEveryControlFromTheSettings)
{
  wxConfigBase &config = Config();
  config.Write("Default/Language", kStoredGerman);
  config.Write("Default/ImageExt", "JPG;tif");
  // Each text setting gets a different value, so two boxes swapped in the filling code cannot go
  // unnoticed.
  config.Write("ThumbView/UpLeft", "a");
  config.Write("ThumbView/LowRight", "b");
  config.Write("PhotoView/UpLeft", "c");
  config.Write("PhotoView/UpRight", "d");
  config.Write("PhotoView/LowLeft", "e");
  config.Write("PhotoView/LowRight", "f");
  config.Write("Auto/Date", 0L);
  config.Write("Auto/File/Type", 1L);
  config.Write("Auto/File/Date", 7L); // any non-zero value is on
  config.Write("Auto/File/Size", 0L);
  config.Write("Auto/EXIF", 1L);
  // Three percent signs, an odd number. The text event would turn the EXIF box undetermined for
  // this text, so it shows whether the filling raises that event.
  config.Write("Auto/EXIFCategories", "Lens/%Lens%\nx%");
  // Only one of Filter's three keys is stored, and the dialog must take this one over the default.
  config.Write("Styles/Filter/Foreground", "#102030");
  const Entries before = AllEntries();

  MyDlgConfig dialog(Parent());
  const int result = RunModal(dialog, [&](wxDialog &) {
    auto *choice = Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE);
    // English is offered without a folder of its own; German comes from the "locales/de" folder
    // the fixture makes.
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "English (default)");
    EXPECT_EQ(choice->GetString(1), "German");
    EXPECT_EQ(choice->GetSelection(), 1);
    // The numbers in the identifiers do not follow the corners. For the full image, upper left is
    // 5, upper right 3, lower left 4 and lower right 2.
    const std::pair<long, const char *> texts[] = {
        {MyDlgConfig::ID_TEXTCTRL1, "JPG;tif"}, {MyDlgConfig::ID_TEXTCTRL6, "a"},
        {MyDlgConfig::ID_TEXTCTRL7, "b"},       {MyDlgConfig::ID_TEXTCTRL5, "c"},
        {MyDlgConfig::ID_TEXTCTRL3, "d"},       {MyDlgConfig::ID_TEXTCTRL4, "e"},
        {MyDlgConfig::ID_TEXTCTRL2, "f"},       {MyDlgConfig::ID_TEXTCTRLEXIF, "Lens/%Lens%\nx%"}};
    for (const auto &[id, text] : texts)
      EXPECT_EQ(Control<wxTextCtrl>(dialog, id)->GetValue(), text);
    const std::pair<long, wxCheckBoxState> boxes[] = {
        {MyDlgConfig::ID_CHECKBOXORIGDATE, wxCHK_UNCHECKED},
        {MyDlgConfig::ID_CHECKBOXFILETYPE, wxCHK_CHECKED},
        {MyDlgConfig::ID_CHECKBOXFILEDATE, wxCHK_CHECKED},
        {MyDlgConfig::ID_CHECKBOXFILESIZE, wxCHK_UNCHECKED},
        // Filled without a text event: checked even with an odd count.
        {MyDlgConfig::ID_CHECKBOXEXIF, wxCHK_CHECKED}};
    for (const auto &[id, state] : boxes)
      EXPECT_EQ(Control<wxCheckBox>(dialog, id)->Get3StateValue(), state);
    EXPECT_TRUE(dialog.FindWindow(MyDlgConfig::ID_TEXTCTRLEXIF)->IsEnabled());
    EXPECT_EQ(dialog.m_styles[STYLE_FILTER].m_foreground, wxColour(0x10, 0x20, 0x30));

    auto *tree = Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS);
    const char *const kinds[] = {"Location", "Filter", "Normal", "Exclude", "Auto", "Lost"};
    // Filter, Normal and Exclude share image 1, so the six kinds need only the four small images.
    const int images[] = {0, 1, 1, 1, 2, 3};
    wxTreeItemIdValue cookie;
    wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
    // The cookie carries the position from one call to the next. After the sixth kind the step
    // asks for a seventh child, and the invalid item it should get is what the check after the
    // loop looks at.
    for (int i = 0; i < STYLE_COUNT; ++i, item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
      ASSERT_TRUE(item.IsOk());
      EXPECT_EQ(tree->GetItemText(item), kinds[i]);
      EXPECT_EQ(tree->GetItemImage(item), images[i]);
      EXPECT_EQ(tree->GetItemTextColour(item), dialog.m_styles[i].m_foreground);
      EXPECT_EQ(tree->GetItemBackgroundColour(item), dialog.m_styles[i].m_background);
      EXPECT_EQ(tree->IsBold(item), dialog.m_styles[i].m_bold);
    }
    EXPECT_FALSE(item.IsOk()) << "six kinds, no more";
    auto *icons = Control<wxListCtrl>(dialog, MyDlgConfig::ID_LISTCTRLICONS);
    ASSERT_EQ(icons->GetColumnCount(), 2);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    icons->GetColumn(0, column);
    EXPECT_EQ(column.GetText(), "Category");
    icons->GetColumn(1, column);
    EXPECT_EQ(column.GetText(), "Path");
    // Ends the modal loop directly, without going through the Cancel button.
    dialog.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(AllEntries(), before) << "opening and Cancel write nothing";
}

TEST_F(DlgConfigTest, EmptySettingsShowTheDefaults)
{
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    auto *choice = Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE);
    EXPECT_EQ(choice->GetSelection(), 0) << "English (default) for an absent key";
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL1)->GetValue(), "jpg;jpeg");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL6)->GetValue(),
              "%Places/% %Films%");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL4)->GetValue(), "%People/%");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL3)->GetValue(), "");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL2)->GetValue(), "%%");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRLEXIF)->GetValue(),
              "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%");
    EXPECT_TRUE(Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXORIGDATE)->GetValue());
    // The default templates hold eight percent signs, an even number that would check the box if
    // the text event ran. It is unchecked because the state comes from the setting, and the
    // template box is disabled with it.
    EXPECT_EQ(Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXEXIF)->Get3StateValue(),
              wxCHK_UNCHECKED);
    EXPECT_FALSE(dialog.FindWindow(MyDlgConfig::ID_TEXTCTRLEXIF)->IsEnabled());
    EXPECT_EQ(dialog.m_styles[STYLE_EXCLUDE].m_background, wxColour(0xE0, 0x00, 0x80));
    EXPECT_TRUE(dialog.m_styles[STYLE_EXCLUDE].m_bold);
    dialog.EndModal(wxID_CANCEL);
  });
  // Defaults are shown without being written; a key is stored only by OK.
  EXPECT_TRUE(AllEntries().empty());
}

TEST_F(DlgConfigTest, StoredLanguageNotOfferedSelectsNothingAndOkKeepsIt)
{
  // No "fr" folder: French is not offered.
  const long kStoredFrench = settings::StoredCodeFromLanguage(wxLANGUAGE_FRENCH);
  // Guards the test's premise: without a usable code for French, the stored value would not stand
  // for a language missing from the choice.
  ASSERT_GT(kStoredFrench, 0);
  Config().Write("Default/Language", kStoredFrench);
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    // wxNOT_FOUND is -1, no entry selected. OK has to cope with that index: it must neither
    // overwrite the stored code nor show the restart notice, which would fail here as an
    // unexpected box.
    EXPECT_EQ(Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE)->GetSelection(),
              wxNOT_FOUND);
    Press(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(Config().ReadLong("Default/Language", 0), kStoredFrench);
}

// The first start: no parent.  The page list cannot leave General, and OK
// writes the language (only when it changed) and the extensions, nothing
// else, and shows no notice (the guard of the harness fails on any box).
TEST_F(DlgConfigTest, FirstStartStaysOnGeneralAndOkWritesLanguageAndExtensions)
{
  struct Case {
    const char *what;
    int language; // choice entry picked, -1 none
    bool ok;
    Entries expected;
  };
  // The extensions must come back exactly as typed, with blanks and letter case. In the first case
  // no language key may appear: an absent key already means English, and nothing was changed.
  const Case cases[] = {
      {"OK, language unchanged", -1, true, {{"Default/ImageExt", " JPG;Png "}}},
      {"OK, another language", 1, true,
       {{"Default/Language", "88"}, {"Default/ImageExt", " JPG;Png "}}},
      {"Cancel", 1, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty settings. Otherwise the German stored by the second one would
    // still be there when Cancel is expected to leave nothing.
    ResetConfig();
    MyDlgConfig dialog(nullptr);
    const int result = RunModal(dialog, [&](wxDialog &) {
      auto *book = Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG);
      ASSERT_NE(book, nullptr);
      // A real click on the last entry of the page list, then the call
      // that sends the same changing event.
      wxListView *pages = book->GetListView();
      wxRect rect;
      ASSERT_TRUE(pages->GetItemRect(3, rect));
      // The middle of the row for page 3, Colours. The rectangle is in the list's client
      // coordinates, which is what ClickAt expects.
      ClickAt(pages, rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
      EXPECT_EQ(book->GetSelection(), 0);
      // SetSelection sends the changing event and can be refused by a handler. ChangeSelection
      // would send none and would move the page regardless.
      book->SetSelection(2);
      EXPECT_EQ(book->GetSelection(), 0);
      if (c.language >= 0)
        Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE)->SetSelection(c.language);
      Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL1)->SetValue(" JPG;Png ");
      // A box on a page the user cannot reach. Its key is absent from all expected results, so the
      // test fails if OK saves more than the General page.
      Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL6)->SetValue("not written");
      ClickOn(dialog.FindWindow(c.ok ? wxID_OK : wxID_CANCEL));
    });
    EXPECT_EQ(result, c.ok ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(AllEntries(), c.expected);
  }
}

TEST_F(DlgConfigTest, NormalOkWritesEverySettingThenTheRestartNotice)
{
  // Starts from empty settings, so the styles written on OK are the defaults, as in
  // DefaultStyleEntries.
  MyDlgConfig dialog(Parent());
  SeenBox seen;
  const int result = RunModal(dialog, [&](wxDialog &) {
    Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE)->SetSelection(1);
    const std::pair<long, const char *> texts[] = {
        {MyDlgConfig::ID_TEXTCTRL1, "JPEG"},  {MyDlgConfig::ID_TEXTCTRL6, "tl "},
        {MyDlgConfig::ID_TEXTCTRL7, " br"},   {MyDlgConfig::ID_TEXTCTRL5, "p1"},
        {MyDlgConfig::ID_TEXTCTRL3, "p2"},    {MyDlgConfig::ID_TEXTCTRL4, "p3"},
        {MyDlgConfig::ID_TEXTCTRL2, ""},
        // Leading white space stays, trailing blanks and lines go.
        {MyDlgConfig::ID_TEXTCTRLEXIF, "  Camera/%Model%\n \n\n"}};
    for (const auto &[id, text] : texts)
      Control<wxTextCtrl>(dialog, id)->SetValue(text);
    Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXORIGDATE)->SetValue(false);
    Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXFILESIZE)->SetValue(true);
    // Runs the press and fails if the expected message box does not come up. The expectation
    // covers just this statement, so a box at another moment would still be an error.
    wxTEST_DIALOG(Press(dialog.FindWindow(wxID_OK)), ExpectNotice(seen));
  });
  EXPECT_EQ(result, wxID_OK);
  Entries expected = DefaultStyleEntries();
  // "Auto/EXIF" is "1" although the test never touches that box: setting the template text raised
  // a text event, and its two percent signs checked the box. The blanks in "tl " and " br" must
  // survive too.
  const Entries written = {{"Default/Language", "88"},
                           {"Default/ImageExt", "JPEG"},
                           {"ThumbView/UpLeft", "tl "},
                           {"ThumbView/LowRight", " br"},
                           {"PhotoView/UpLeft", "p1"},
                           {"PhotoView/UpRight", "p2"},
                           {"PhotoView/LowLeft", "p3"},
                           {"PhotoView/LowRight", ""},
                           {"Auto/Date", "0"},
                           {"Auto/File/Type", "0"},
                           {"Auto/File/Date", "0"},
                           {"Auto/File/Size", "1"},
                           {"Auto/EXIF", "1"},
                           {"Auto/EXIFCategories", "  Camera/%Model%"}};
  // map::insert keeps an existing key's old value. That does no harm here, because none of these
  // 14 keys lies under "Styles/"; together with the 18 style entries the map holds 32.
  expected.insert(written.begin(), written.end());
  EXPECT_EQ(AllEntries(), expected);
  EXPECT_EQ(seen.message, "Please restart the programm\nto change the language to German");
  EXPECT_EQ(seen.caption, "Info");
  // Tests single bits, so further style flags on the box are allowed.
  EXPECT_TRUE(seen.style & wxICON_INFORMATION);
  EXPECT_TRUE(seen.style & wxOK);
  EXPECT_EQ(seen.parent, &dialog);
  EXPECT_TRUE(Config().GetPath().empty()) << "back at the root";
}

TEST_F(DlgConfigTest, NormalOkWithTheSameLanguageShowsNoNotice)
{
  Config().Write("Default/Language", kStoredEnglish);
  MyDlgConfig dialog(Parent());
  // No expectation is set up around the click, so a restart notice would fail the test.
  EXPECT_EQ(RunModal(dialog, [&](wxDialog &) { ClickOn(dialog.FindWindow(wxID_OK)); }), wxID_OK);
  EXPECT_EQ(Config().ReadLong("Default/Language", 0), kStoredEnglish);
  // The key was absent before. OK in the normal form stores what the boxes show, so an untouched
  // default becomes an entry.
  EXPECT_EQ(Config().Read("Default/ImageExt", wxString()), "jpg;jpeg");
}

// A second OK (a double click) and a Cancel that come before the dialog is
// gone change nothing of the first: the settings once, one restart notice,
// the result OK, and no assertion of the toolkit.
TEST_F(DlgConfigTest, OkTwiceThenCancelSavesOnceAndEndsWithOk)
{
  MyDlgConfig dialog(Parent());
  const int result = RunModal(dialog, [&](wxDialog &) {
    Control<wxChoice>(dialog, MyDlgConfig::ID_CHOICELANGUAGE)->SetSelection(1);
    Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRL1)->SetValue("jpg; png");
    // Bundled into one callable because wxTEST_DIALOG takes a single expression. All three presses
    // are sent from within the callback, before RunModal has returned the first one's result.
    auto presses = [&] {
      Press(dialog.FindWindow(wxID_OK));
      Press(dialog.FindWindow(wxID_OK));
      Press(dialog.FindWindow(wxID_CANCEL));
    };
    // One notice: a second one would fail as an unexpected dialog.
    wxTEST_DIALOG(presses(), wxExpectModal<wxMessageDialog>(wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(Config().ReadLong("Default/Language", 0), kStoredGerman);
  EXPECT_EQ(Config().Read("Default/ImageExt", wxString()), "jpg; png") << "as typed";
  // Keys such as "Default/Language" are relative to the current group. If saving left the
  // configuration inside a subgroup, later reads would look in the wrong place.
  EXPECT_TRUE(Config().GetPath().empty());
}

TEST_F(DlgConfigTest, ExifBoxFollowsTheCountOfPercentSigns)
{
  // Checked needs an even count above zero. "Camera/%Model%" has two signs and "a%b%c%d%" four;
  // "%a%b%" has three, and "no tags" has none, so both are undetermined. "%%" counts as two
  // although no tag name stands between the signs.
  const std::pair<const char *, wxCheckBoxState> cases[] = {
      {"Camera/%Model%", wxCHK_CHECKED},      {"a%b%c%d%", wxCHK_CHECKED},
      {"Lens/%Lens", wxCHK_UNDETERMINED},     {"%a%b%", wxCHK_UNDETERMINED},
      {"", wxCHK_UNDETERMINED},               {"no tags", wxCHK_UNDETERMINED},
      {"%%", wxCHK_CHECKED},
  };
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    auto *text = Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRLEXIF);
    auto *box = Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXEXIF);
    for (const auto &[value, state] : cases) {
      SCOPED_TRACE(value);
      // SetValue raises the text event that updates the box; ChangeValue would not, and the state
      // would stay as it was.
      text->SetValue(value);
      EXPECT_EQ(box->Get3StateValue(), state);
    }
    // Undetermined counts as off when written.
    text->SetValue("Lens/%Lens");
    Press(dialog.FindWindow(wxID_OK));
  });
  // The doubtful text is saved along with the "0", so the user's typing is not lost when
  // extraction is off.
  EXPECT_EQ(Config().Read("Auto/EXIF", wxString()), "0");
  EXPECT_EQ(Config().Read("Auto/EXIFCategories", wxString()), "Lens/%Lens");
}

TEST_F(DlgConfigTest, ExifBoxClicksEnableTheTemplates)
{
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    auto *book = Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG);
    // ClickOn needs the box on screen, so its page has to be shown first; the wait below gives the
    // window time to be drawn.
    book->SetSelection(2);
    PumpFor(milliseconds(100));
    ASSERT_EQ(book->GetSelection(), 2) << "the normal form changes pages";
    auto *text = Control<wxTextCtrl>(dialog, MyDlgConfig::ID_TEXTCTRLEXIF);
    auto *box = Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXEXIF);
    ASSERT_EQ(box->Get3StateValue(), wxCHK_UNCHECKED);
    ASSERT_FALSE(text->IsEnabled());
    ClickOn(box);
    EXPECT_EQ(box->Get3StateValue(), wxCHK_CHECKED);
    EXPECT_TRUE(text->IsEnabled());
    // One percent sign makes the count odd. This is the only way to the third state here, since a
    // click cannot produce it.
    text->SetValue("odd %");
    ASSERT_EQ(box->Get3StateValue(), wxCHK_UNDETERMINED);
    EXPECT_TRUE(text->IsEnabled());
    ClickOn(box);
    EXPECT_NE(box->Get3StateValue(), wxCHK_UNDETERMINED) << "the user's click leaves doubt";
    // Which state a click on an undetermined box leads to is left open. The rule tested is that
    // the templates are enabled exactly when the box is checked; the second click below tries it
    // from the other state.
    EXPECT_EQ(text->IsEnabled(), box->Get3StateValue() == wxCHK_CHECKED);
    ClickOn(box);
    EXPECT_NE(box->Get3StateValue(), wxCHK_UNDETERMINED);
    EXPECT_EQ(text->IsEnabled(), box->Get3StateValue() == wxCHK_CHECKED);
    dialog.EndModal(wxID_CANCEL);
  });
}

TEST_F(DlgConfigTest, StyleEditorEditsTheWorkingCopy)
{
  MyDlgConfig dialog(Parent());
  wxColour initial;
  const int result = RunModal(dialog, [&](wxDialog &) {
    auto *tree = Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS);
    auto *font = Control<wxButton>(dialog, MyDlgConfig::ID_BUTTONFONTCOLOUR);
    auto *back = Control<wxButton>(dialog, MyDlgConfig::ID_BUTTONBGCOLOUR);
    auto *bold = Control<wxCheckBox>(dialog, MyDlgConfig::ID_CHECKBOXBOLD);
    wxTreeItemIdValue cookie;
    // The first child is Location and is replaced at once by the second, Filter. The call is still
    // needed because it sets up the cookie that GetNextChild continues from.
    wxTreeItemId filter = tree->GetFirstChild(tree->GetRootItem(), cookie);
    filter = tree->GetNextChild(tree->GetRootItem(), cookie);
    tree->SelectItem(filter);
    // Lets the selection event reach the dialog, which enables the three style controls and gives
    // them the style's values.
    PumpFor(milliseconds(20));
    ASSERT_TRUE(font->IsEnabled());
    EXPECT_TRUE(back->IsEnabled());
    EXPECT_TRUE(bold->IsEnabled());
    EXPECT_TRUE(bold->GetValue()) << "Filter is bold by default";
    // The two buttons double as a preview of the selected style. As the checks further down show,
    // both wear both colours: a new text colour also appears on the background button, and the
    // reverse.
    EXPECT_EQ(font->GetForegroundColour(), wxColour(0xFF, 0xFF, 0x00));
    EXPECT_EQ(back->GetBackgroundColour(), wxColour(0x00, 0xA0, 0x80));

    // SetValue changes the box without sending an event, so the dialog would not learn of it. The
    // event a click sends is therefore built by hand, with the integer 0 for unchecked to match
    // the box.
    bold->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, bold->GetId());
    click.SetEventObject(bold);
    click.SetInt(0);
    bold->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(dialog.m_styles[STYLE_FILTER].m_bold);
    EXPECT_FALSE(tree->IsBold(filter));

    wxTEST_DIALOG(Press(font), ExpectColour(wxColour(0x10, 0x20, 0x30), initial));
    EXPECT_EQ(initial, wxColour(0xFF, 0xFF, 0x00)) << "starts from the style's colour";
    EXPECT_EQ(dialog.m_styles[STYLE_FILTER].m_foreground, wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(tree->GetItemTextColour(filter), wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(back->GetForegroundColour(), wxColour(0x10, 0x20, 0x30));
    // A cancelled colour dialog changes nothing.
    wxTEST_DIALOG(Press(back), ExpectColour(wxNullColour, initial));
    EXPECT_EQ(dialog.m_styles[STYLE_FILTER].m_background, wxColour(0x00, 0xA0, 0x80));
    // Small numbers on purpose: they must be stored as "#010203", with two digits for each part.
    wxTEST_DIALOG(Press(back), ExpectColour(wxColour(1, 2, 3), initial));
    EXPECT_EQ(tree->GetItemBackgroundColour(filter), wxColour(1, 2, 3));
    EXPECT_EQ(font->GetBackgroundColour(), wxColour(1, 2, 3));
    EXPECT_TRUE(AllEntries().empty()) << "nothing is stored before OK";
    Press(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  const Entries entries = AllEntries();
  EXPECT_EQ(entries.at("Styles/Filter/Foreground"), "#102030");
  EXPECT_EQ(entries.at("Styles/Filter/Background"), "#010203");
  EXPECT_EQ(entries.at("Styles/Filter/Bold"), "0");
  // A kind that was never selected is stored as well, so OK writes the whole set of styles and not
  // just the edited one.
  EXPECT_EQ(entries.at("Styles/Normal/Foreground"), "#000000");
}

TEST_F(DlgConfigTest, ResetColoursThenCancelLeavesNoStyles)
{
  // Both stored values differ from the defaults, so the reset has something to undo in the
  // settings and in the working copy.
  Config().Write("Styles/Filter/Foreground", "#102030");
  Config().Write("Styles/Lost/Bold", 1L);
  MyDlgConfig dialog(Parent());
  const int result = RunModal(dialog, [&](wxDialog &) {
    EXPECT_EQ(dialog.m_styles[STYLE_FILTER].m_foreground, wxColour(0x10, 0x20, 0x30));
    Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONDEFALTCOLOURS));
    // Nothing outside "Styles" was stored, so an empty map means no style entry is left. The map
    // lists entries only and would not reveal an empty group.
    EXPECT_TRUE(AllEntries().empty()) << "deleted at once";
    EXPECT_EQ(dialog.m_styles[STYLE_FILTER].m_foreground, wxColour(0xFF, 0xFF, 0x00));
    EXPECT_FALSE(dialog.m_styles[STYLE_LOST].m_bold);
    auto *tree = Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS);
    wxTreeItemIdValue cookie;
    wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
    item = tree->GetNextChild(tree->GetRootItem(), cookie);
    // The tree must be recoloured with the reset, not just m_styles.
    EXPECT_EQ(tree->GetItemTextColour(item), wxColour(0xFF, 0xFF, 0x00));
    ClickOn(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  // Cancel drops the working copy but does not bring back entries the reset has already deleted.
  EXPECT_TRUE(AllEntries().empty());
}

TEST_F(DlgConfigTest, ScreenshotOfEveryPage)
{
  // Two icons that load, so that the picture of the Colours page shows a filled icon list.
  WriteIcon("icons/Places.ico", 200, 40, 40);
  WriteIcon("icons/People.ico", 40, 160, 40);
  Config().Write("Icons/Places", "icons/Places.ico");
  Config().Write("Icons/People", "icons/People.ico");
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    auto *book = Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG);
    PumpFor(milliseconds(200));
    for (int page = 0; page < 4; ++page) {
      book->SetSelection(page);
      PumpFor(milliseconds(200));
      // An empty result is taken as failure to save the picture.
      EXPECT_FALSE(SaveScreenshot(&dialog, wxString("options-") + kPageNames[page]).empty());
      // Every control of the page lies inside the page: nothing is cut off.
      wxWindow *shown = book->GetPage(page);
      // A child's rectangle is relative to its parent's client area, so the area to compare with
      // starts at 0, 0. Contains asks for the whole rectangle: one pixel over the edge fails.
      const wxRect area(wxPoint(0, 0), shown->GetClientSize());
      for (wxWindow *child : shown->GetChildren())
        EXPECT_TRUE(area.Contains(child->GetRect())) << child->GetName().utf8_str();
    }
    dialog.EndModal(wxID_CANCEL);
  });
  // The first-start form looks different in use, being held on General, and gets its own picture.
  // It is made after the normal form's modal loop has ended.
  MyDlgConfig first(nullptr);
  RunModal(first, [&](wxDialog &) {
    PumpFor(milliseconds(200));
    EXPECT_FALSE(SaveScreenshot(&first, "options-first-start").empty());
    first.EndModal(wxID_CANCEL);
  });
}

} // namespace
