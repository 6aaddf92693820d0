// Construction of the Options dialog: the window, its four listbook pages
// with their controls, sizers, fonts and image lists, and the bindings of the
// handlers.  Built in one pass, the way a dialog editor lays it out.
#include "app/dlgconfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <cstring>

#include "catalogue/iconresource.h"
#include "export/displayfit.h"

// Allocated at program start in this order (one translation unit, so the
// order of definition is the order of initialisation).
const long MyDlgConfig::ID_STATICTEXT11 = wxNewId();
// wxNewId hands out these numbers at run time, so they hold for one run only: they must not be
// stored, and none of them can serve as a case label. What stays the same from run to run is the
// window name, which repeats the constant's spelling as a string.
const long MyDlgConfig::ID_STATICTEXT2 = wxNewId();
const long MyDlgConfig::ID_CHOICELANGUAGE = wxNewId();
const long MyDlgConfig::ID_STATICTEXT1 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL1 = wxNewId();
const long MyDlgConfig::ID_PANEL6 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT12 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT13 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT14 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL6 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL7 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT20 = wxNewId();
const long MyDlgConfig::ID_STATICLINE2 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT15 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT3 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT6 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL5 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL3 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL4 = wxNewId();
const long MyDlgConfig::ID_TEXTCTRL2 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT8 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT4 = wxNewId();
const long MyDlgConfig::ID_STATICLINE3 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT5 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT7 = wxNewId();
const long MyDlgConfig::ID_PANEL2 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT9 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT18 = wxNewId();
const long MyDlgConfig::ID_CHECKBOXFILEDATE = wxNewId();
const long MyDlgConfig::ID_CHECKBOXFILETYPE = wxNewId();
const long MyDlgConfig::ID_CHECKBOXFILESIZE = wxNewId();
const long MyDlgConfig::ID_STATICLINE4 = wxNewId();
const long MyDlgConfig::ID_CHECKBOXEXIF = wxNewId();
const long MyDlgConfig::ID_CHECKBOXORIGDATE = wxNewId();
const long MyDlgConfig::ID_TEXTCTRLEXIF = wxNewId();
const long MyDlgConfig::ID_STATICLINE5 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT16 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT17 = wxNewId();
const long MyDlgConfig::ID_PANEL1 = wxNewId();
const long MyDlgConfig::ID_STATICTEXT10 = wxNewId();
const long MyDlgConfig::ID_BUTTONFONTCOLOUR = wxNewId();
const long MyDlgConfig::ID_BUTTONBGCOLOUR = wxNewId();
const long MyDlgConfig::ID_CHECKBOXBOLD = wxNewId();
const long MyDlgConfig::ID_BUTTONDEFALTCOLOURS = wxNewId();
const long MyDlgConfig::ID_TREECTRLCOLOURS = wxNewId();
const long MyDlgConfig::ID_BUTTONASSIGN = wxNewId();
const long MyDlgConfig::ID_BUTTONCLONE = wxNewId();
const long MyDlgConfig::ID_BUTTONREMOVEICON = wxNewId();
const long MyDlgConfig::ID_BUTTONDEFAULTICONS = wxNewId();
const long MyDlgConfig::ID_LISTCTRLICONS = wxNewId();
const long MyDlgConfig::ID_PANEL3 = wxNewId();
const long MyDlgConfig::ID_LISTBOOKCONFIG = wxNewId();
const long MyDlgConfig::ID_STATICLINE1 = wxNewId();

// Handlers added with Bind are looked up before this table. A button that BindHandlers connects
// therefore reaches OnButton only when its own handler calls Skip, while OK and Cancel, which
// BindHandlers leaves out, come straight here.
wxBEGIN_EVENT_TABLE(MyDlgConfig, wxDialog)
  EVT_BUTTON(wxID_ANY, MyDlgConfig::OnButton)
wxEND_EVENT_TABLE()

namespace {

// Flags of the items that stand centred in their cell or row.
constexpr int kCentred = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

wxFont CaptionFont()
{
  // A copy of the system font: changing the weight below detaches it from the shared data, so
  // other users of the default GUI font are not affected.
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  return font;
}

// The caption font at one and a half times its point size, truncated.
wxFont TitleFont()
{
  wxFont font = CaptionFont();
  // The multiplication has to come first, in whole numbers: 9 points give 27 / 2 = 13 and 10
  // points give 15, whereas 3 / 2 taken by itself would be 1 and leave the size as it was.
  font.SetPointSize(font.GetPointSize() * 3 / 2);
  return font;
}

// A page title: a centred band in the selection colours across the page.
wxStaticText *AddTitle(wxWindow *page, wxSizer *sizer, long id, const wxString &name,
                       const wxString &text, int flags, int border)
{
  auto *title = new wxStaticText(page, id, text, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE,
                                 name);
  title->SetFont(TitleFont());
  // Text and background colours are taken as a pair from the system's selection colours, so the
  // title stays readable in whatever colour scheme the user has. Change both or neither.
  title->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  title->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  // wxEXPAND is added whatever the caller passes, because the background covers only the control
  // itself: without it the coloured band would end at the edge of the text.
  sizer->Add(title, 0, flags | wxEXPAND, border);
  return title;
}

// Makes the bold label that heads a group or a field. The caller still has to put it in a sizer;
// the page, as its parent window, owns it and destroys it.
wxStaticText *NewCaption(wxWindow *page, long id, const wxString &name, const wxString &text)
{
  auto *caption = new wxStaticText(page, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
  caption->SetFont(CaptionFont());
  return caption;
}

// Makes a one-line edit that starts out empty. Construction puts no setting into it, so the text
// has to be supplied before the user sees the dialog.
wxTextCtrl *NewLineEdit(wxWindow *page, long id, const wxString &name, const wxString &tooltip)
{
  auto *edit = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, name);
  edit->SetToolTip(tooltip);
  return edit;
}

wxButton *NewButton(wxWindow *page, long id, const wxString &name, const wxString &label,
                    const wxString &tooltip)
{
  auto *button = new wxButton(page, id, label, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, name);
  button->SetToolTip(tooltip);
  return button;
}

// With the default style of 0 the box has two states; the EXIF box on the Auto page is the one
// that passes wxCHK_3STATE.
wxCheckBox *NewCheckBox(wxWindow *page, long id, const wxString &name, const wxString &label,
                        long style = 0)
{
  return new wxCheckBox(page, id, label, wxDefaultPosition, wxDefaultSize, style,
                        wxDefaultValidator, name);
}

wxStaticLine *NewLine(wxWindow *parent, long id, const wxString &name)
{
  return new wxStaticLine(parent, id, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, name);
}

// A page: a panel that scrolls only when the dialog is cut to the screen
// (dlgconfig_screen.cpp).
wxPanel *NewPage(wxWindow *book, long id, const wxString &name)
{
  return new ScrollingPanel(book, id, name);
}

// Ends a page: its sizer set, the panel fitted to it and its size hints set.
void FinishPage(wxPanel *page, wxSizer *sizer)
{
  // Call this after the last control is in the sizer: the fitted size and the minimum size are
  // both worked out from what the sizer holds at that moment. SetSizer also hands the sizer over
  // to the panel, which deletes it. The page sizes count further up too, since the listbook takes
  // its own best size from its largest page.
  page->SetSizer(sizer);
  sizer->Fit(page);
  sizer->SetSizeHints(page);
}

// Adds the icon resource `name` at `size` pixels to `list`.  A resource that
// does not draw adds a transparent image instead, so that every later image
// keeps its index.
void AddResource(wxImageList *list, const char *name, int size)
{
  wxImage image = LoadIconResource(name, size);
  if (!image.IsOk()) {
    // Create gives black pixels and SetAlpha adds an alpha channel whose contents are not set, so
    // the channel has to be cleared by hand. It has one byte per pixel: 48 * 48 = 2304 bytes for a
    // page image, 256 for a small one. Zero means fully transparent, which hides the black.
    image.Create(size, size);
    image.SetAlpha();
    memset(image.GetAlpha(), 0, static_cast<size_t>(size) * static_cast<size_t>(size));
  }
  // The list keeps its own copy of the picture, so the temporary bitmap may go away at the end of
  // the statement.
  list->Add(wxBitmap(image));
}

} // namespace

// Builds everything in dependency order: the listbook before the pages that are its children, the
// pages before AddPage, and all controls before the code that disables them or gives them image
// lists. The id, position and size parameters have no names because they are ignored; the dialog
// uses wxID_ANY and the toolkit's default position, and takes its size from its sizer.
MyDlgConfig::MyDlgConfig(wxWindow *parent, wxWindowID, const wxPoint &, const wxSize &)
{
  Create(parent, wxID_ANY, _("Options"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "wxID_ANY");
  auto *mainSizer = new wxBoxSizer(wxVERTICAL);
  m_listbook = new wxListbook(this, ID_LISTBOOKCONFIG, wxDefaultPosition, wxDefaultSize, 0,
                              "ID_LISTBOOKCONFIG");
  BuildGeneralPage();
  BuildViewPage();
  BuildAutoPage();
  BuildColoursPage();
  // The order of these calls gives the page indices: General 0, View 1, Auto 2, Colours 3. The
  // names in the page image loop below must keep the same order.
  m_listbook->AddPage(m_pageGeneral, _("General"), false);
  m_listbook->AddPage(m_pageView, _("View"), false);
  m_listbook->AddPage(m_pageAuto, _("Auto"), false);
  m_listbook->AddPage(m_pageColours, _("Colours"), false);
  mainSizer->Add(m_listbook, 1, wxALL | wxEXPAND, 8);

  m_lineButtons = NewLine(this, ID_STATICLINE1, "ID_STATICLINE1");
  mainSizer->Add(m_lineButtons, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  // Realize puts the buttons in the order usual on the platform, so it must follow the last
  // AddButton. The empty labels make the toolkit use its stock, translated texts for the two
  // standard ids.
  auto *buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, wxEmptyString));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxEmptyString));
  buttons->Realize();
  mainSizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 8);
  SetSizer(mainSizer);
  // Fit gives the dialog the size its pages and buttons ask for, and SetSizeHints makes that its
  // minimum. Both need the pages to be in the listbook already.
  mainSizer->Fit(this);
  mainSizer->SetSizeHints(this);

  // Bound only now, so page events raised while AddPage fills the listbook do not reach the page
  // handlers of a half-built dialog.
  BindHandlers();

  // The 4 is only the space reserved at the start, one image per page. SetImageList below does not
  // pass ownership, as AssignImageList would, so the destructor has to delete this list.
  m_pageImages = new wxImageList(48, 48, true, 4);
  for (const char *name : {"general", "view", "autobig", "colours"})
    AddResource(m_pageImages, name, 48);
  m_listbook->SetImageList(m_pageImages);
  // Page i shows image i, which works because AddResource adds exactly one image per name, a
  // transparent one if need be. A new page needs a name in the loop above at the same position.
  for (size_t i = 0; i < m_listbook->GetPageCount(); ++i)
    m_listbook->SetPageImage(i, static_cast<int>(i));

  // The order is not the one on the Auto page, which starts with the file date and ends with the
  // original date. Code that goes through the array by index depends on it, so do not sort it to
  // match the layout. The pointers exist only once BuildAutoPage has run.
  m_autoBoxes[0] = m_checkOrigDate;
  m_autoBoxes[1] = m_checkFileType;
  m_autoBoxes[2] = m_checkFileDate;
  m_autoBoxes[3] = m_checkFileSize;
  m_autoBoxes[4] = m_checkExif;

  // One list shared by the style tree and the icon list. The four fixed images take indices 0 to
  // 3; FillIconList appends the category icons after them and uses the index that Add returns. A
  // further fixed image belongs at the end of the names, or the indices of those after it shift.
  // The 8 is a starting capacity, not a limit.
  m_smallImages = new wxImageList(16, 16, true, 8);
  for (const char *name : {"root", "films", "auto", "lost"})
    AddResource(m_smallImages, name, 16);

  // These six act on a selected style or icon row, and nothing is selected yet. SelectIconRow
  // switches the three icon buttons on and off later. Both Reset All buttons are left enabled, as
  // they need no selection. The casts give the braced list a single element type.
  for (wxWindow *control : {static_cast<wxWindow *>(m_buttonFontColour),
                            static_cast<wxWindow *>(m_buttonBgColour),
                            static_cast<wxWindow *>(m_checkBold),
                            static_cast<wxWindow *>(m_buttonAssign),
                            static_cast<wxWindow *>(m_buttonClone),
                            static_cast<wxWindow *>(m_buttonRemoveIcon)})
    control->Disable();
  m_treeColours->SetImageList(m_smallImages);
  m_listIcons->SetImageList(m_smallImages, wxIMAGE_LIST_SMALL);
  // -1 stands for no selection. The icon handlers test for it before they touch a row, so it must
  // be set before any of them can run.
  m_selectedStyle = -1;
  m_selectedIcon = -1;

  // Comes last, when all controls, images and size hints are in place.
  FitOnDisplay();
}

// The child controls are destroyed by the base class after this body has run, so they outlive the
// two image lists deleted here. Because SetImageList left the ownership with the dialog, nothing
// else deletes the lists.
MyDlgConfig::~MyDlgConfig()
{
  // The controls may still paint while the toolkit destroys them; take the
  // lists from them first.
  m_treeColours->SetImageList(nullptr);
  // The list control keeps separate normal and small image lists, so this has to name the same
  // kind as the constructor did. With another kind the control would hold on to a deleted list.
  m_listIcons->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
  m_listbook->SetImageList(nullptr);
  delete m_pageImages;
  delete m_smallImages;
}

// The panel is a child of m_listbook, so the listbook must exist first. The same goes for the
// other three pages, and the constructor adds each one with AddPage afterwards.
void MyDlgConfig::BuildGeneralPage()
{
  m_pageGeneral = NewPage(m_listbook, ID_PANEL6, "ID_PANEL6");
  wxPanel *page = m_pageGeneral;
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  AddTitle(page, sizer, ID_STATICTEXT11, "ID_STATICTEXT11", _("General"), wxALL, 0);
  // Zero rows means as many as the items need: four items in two columns make two rows. Only the
  // second column grows, so the captions keep their width and the fields take the rest.
  auto *grid = new wxFlexGridSizer(0, 2, 8, 8);
  grid->AddGrowableCol(1);
  // wxALL has no effect without a border width, and none is given here; the space between the
  // cells comes from the grid's gaps of 8.
  grid->Add(NewCaption(page, ID_STATICTEXT2, "ID_STATICTEXT2", _("Language:")), 0,
            wxALL | wxALIGN_CENTER_VERTICAL);
  // Created without entries; the languages have to be added before there is anything to select.
  m_choiceLanguage = new wxChoice(page, ID_CHOICELANGUAGE, wxDefaultPosition, wxDefaultSize, 0,
                                  nullptr, 0, wxDefaultValidator, "ID_CHOICELANGUAGE");
  m_choiceLanguage->SetToolTip(_("Select interface language"));
  grid->Add(m_choiceLanguage, 0, wxALL | wxEXPAND);
  grid->Add(NewCaption(page, ID_STATICTEXT1, "ID_STATICTEXT1", _("Image file extensions:")), 0,
            wxALL | wxALIGN_CENTER_VERTICAL);
  m_textImageExt = NewLineEdit(page, ID_TEXTCTRL1, "ID_TEXTCTRL1",
                               _("Search for files with\nthese extensions"));
  grid->Add(m_textImageExt, 0, wxALL | wxEXPAND);
  sizer->Add(grid, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 8);
  FinishPage(page, sizer);
}

void MyDlgConfig::BuildViewPage()
{
  m_pageView = NewPage(m_listbook, ID_PANEL2, "ID_PANEL2");
  wxPanel *page = m_pageView;
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  AddTitle(page, sizer, ID_STATICTEXT12, "ID_STATICTEXT12", _("View"), wxBOTTOM, 4);
  sizer->Add(NewCaption(page, ID_STATICTEXT13, "ID_STATICTEXT13", _("Thumbnail info:")), 0,
             wxLEFT | wxRIGHT | wxEXPAND, 8);

  // The boxes sit at the corners of a thumbnail they stand for.
  const wxString thumbTip = _("This information is shown\naround thumbnail");
  // Cells fill from left to right, row by row, so the 8 by 8 spacers hold the unused cells open.
  // The eight items make four rows: label and gap, edit and gap, gap and edit, gap and label. This
  // puts one box at the upper left and the other at the lower right; dropping a spacer would move
  // everything after it by one cell.
  auto *thumbGrid = new wxFlexGridSizer(0, 2, 4, 8);
  thumbGrid->AddGrowableCol(0);
  thumbGrid->AddGrowableCol(1);
  thumbGrid->Add(new wxStaticText(page, ID_STATICTEXT14, _("Top / Left"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT14"),
                 0, wxALL | wxALIGN_CENTER_VERTICAL);
  thumbGrid->Add(8, 8, 0, kCentred);
  m_textThumbUpLeft = NewLineEdit(page, ID_TEXTCTRL6, "ID_TEXTCTRL6", thumbTip);
  thumbGrid->Add(m_textThumbUpLeft, 1, wxALL | wxEXPAND);
  thumbGrid->Add(8, 8, 0, kCentred);
  thumbGrid->Add(8, 8, 0, kCentred);
  m_textThumbLowRight = NewLineEdit(page, ID_TEXTCTRL7, "ID_TEXTCTRL7", thumbTip);
  thumbGrid->Add(m_textThumbLowRight, 1, wxALL | wxEXPAND);
  thumbGrid->Add(8, 8, 0, kCentred);
  thumbGrid->Add(new wxStaticText(page, ID_STATICTEXT20, _("Bottom / Right"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT20"),
                 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
  sizer->Add(thumbGrid, 0, wxLEFT | wxRIGHT | wxEXPAND, 16);
  sizer->Add(NewLine(page, ID_STATICLINE2, "ID_STATICLINE2"), 0, wxTOP | wxBOTTOM | wxEXPAND, 4);

  sizer->Add(NewCaption(page, ID_STATICTEXT15, "ID_STATICTEXT15", _("Full image info:")), 0,
             wxLEFT | wxRIGHT | wxEXPAND, 8);
  const wxString photoTip = _("This information is shown\naround full image");
  // All eight cells are used here, so no spacers are needed: a row of labels, the two upper boxes,
  // the two lower boxes, a row of labels. The order of the Add calls alone decides which corner a
  // box stands for, so move a label together with its box.
  auto *photoGrid = new wxFlexGridSizer(0, 2, 4, 8);
  photoGrid->AddGrowableCol(0);
  photoGrid->AddGrowableCol(1);
  photoGrid->Add(new wxStaticText(page, ID_STATICTEXT3, _("Top / Left"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT3"),
                 0, wxALL | wxALIGN_CENTER_VERTICAL);
  photoGrid->Add(new wxStaticText(page, ID_STATICTEXT6, _("Top / Right"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT6"),
                 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
  m_textPhotoUpLeft = NewLineEdit(page, ID_TEXTCTRL5, "ID_TEXTCTRL5", photoTip);
  photoGrid->Add(m_textPhotoUpLeft, 0, wxALL | wxEXPAND);
  m_textPhotoUpRight = NewLineEdit(page, ID_TEXTCTRL3, "ID_TEXTCTRL3", photoTip);
  photoGrid->Add(m_textPhotoUpRight, 0, wxALL | wxEXPAND);
  m_textPhotoLowLeft = NewLineEdit(page, ID_TEXTCTRL4, "ID_TEXTCTRL4", photoTip);
  photoGrid->Add(m_textPhotoLowLeft, 0, wxEXPAND);
  m_textPhotoLowRight = NewLineEdit(page, ID_TEXTCTRL2, "ID_TEXTCTRL2", photoTip);
  photoGrid->Add(m_textPhotoLowRight, 0, wxALL | wxEXPAND);
  photoGrid->Add(new wxStaticText(page, ID_STATICTEXT8, _("Bottom / Left"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT8"),
                 0, wxALL | wxALIGN_CENTER_VERTICAL);
  photoGrid->Add(new wxStaticText(page, ID_STATICTEXT4, _("Bottom / Right"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT4"),
                 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
  sizer->Add(photoGrid, 0, wxLEFT | wxRIGHT | wxEXPAND, 16);
  sizer->Add(NewLine(page, ID_STATICLINE3, "ID_STATICLINE3"), 0, wxTOP | wxBOTTOM | wxEXPAND, 4);

  sizer->Add(NewCaption(page, ID_STATICTEXT5, "ID_STATICTEXT5", _("Help on expressions:")), 0,
             wxLEFT | wxRIGHT | wxEXPAND, 8);
  // The text is shown as it is and never goes through a printf-style format, so the doubled
  // percent sign appears doubled, just as the user has to type it. Keep that in mind if this ever
  // becomes a Format call.
  sizer->Add(new wxStaticText(page, ID_STATICTEXT7,
                              _("%% - file name\n%<category>% - match category and print next "
                                "sub-category\n%<category>/% - match category and print last "
                                "sub-category"),
                              wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT7"),
             0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 16);
  FinishPage(page, sizer);
}

void MyDlgConfig::BuildAutoPage()
{
  m_pageAuto = NewPage(m_listbook, ID_PANEL1, "ID_PANEL1");
  wxPanel *page = m_pageAuto;
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  AddTitle(page, sizer, ID_STATICTEXT9, "ID_STATICTEXT9", _("Auto Categories"), wxALL, 0);

  // Both items have proportion 1, as in the two rows below, so each gets half of the width and the
  // boxes stand in two loose columns without a grid.
  auto *row1 = new wxBoxSizer(wxHORIZONTAL);
  row1->Add(NewCaption(page, ID_STATICTEXT18, "ID_STATICTEXT18", _("File:")), 1, kCentred);
  m_checkFileDate = NewCheckBox(page, ID_CHECKBOXFILEDATE, "ID_CHECKBOXFILEDATE", _("File date"));
  row1->Add(m_checkFileDate, 1, kCentred);
  sizer->Add(row1, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(4, 4, 0, kCentred);

  auto *row2 = new wxBoxSizer(wxHORIZONTAL);
  m_checkFileType = NewCheckBox(page, ID_CHECKBOXFILETYPE, "ID_CHECKBOXFILETYPE", _("File type"));
  row2->Add(m_checkFileType, 1, kCentred);
  m_checkFileSize = NewCheckBox(page, ID_CHECKBOXFILESIZE, "ID_CHECKBOXFILESIZE", _("File size"));
  row2->Add(m_checkFileSize, 1, kCentred);
  sizer->Add(row2, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(NewLine(page, ID_STATICLINE4, "ID_STATICLINE4"), 0, wxTOP | wxBOTTOM | wxEXPAND, 4);

  auto *row3 = new wxBoxSizer(wxHORIZONTAL);
  // Three states so that a template the catalogue cannot use shows as
  // undetermined; the user's clicks give only checked and unchecked.
  m_checkExif = NewCheckBox(page, ID_CHECKBOXEXIF, "ID_CHECKBOXEXIF", _("EXIF:"), wxCHK_3STATE);
  // The EXIF box is also the heading of its group, hence the caption font in place of a separate
  // label.
  m_checkExif->SetFont(CaptionFont());
  m_checkExif->SetToolTip(_("Select if you want to\nextract EXIF categories"));
  row3->Add(m_checkExif, 1, kCentred);
  m_checkOrigDate = NewCheckBox(page, ID_CHECKBOXORIGDATE, "ID_CHECKBOXORIGDATE",
                                _("Original date"));
  row3->Add(m_checkOrigDate, 1, kCentred);
  sizer->Add(row3, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(4, 4, 0, kCentred);

  // wxHSCROLL keeps long lines from wrapping. One line is one category template, so a wrapped
  // template would look like two.
  m_textExif = new wxTextCtrl(page, ID_TEXTCTRLEXIF, wxEmptyString, wxDefaultPosition,
                              wxDefaultSize, wxTE_MULTILINE | wxHSCROLL, wxDefaultValidator,
                              "ID_TEXTCTRLEXIF");
  m_textExif->SetToolTip(
      _("Specify categories (one per line) to be\nautomatically extracted from EXIF tags"));
  // The only item on this page with a vertical proportion, so extra height goes to the template
  // box and the rest keeps its own height.
  sizer->Add(m_textExif, 1, wxLEFT | wxRIGHT | wxEXPAND, 16);
  sizer->Add(NewLine(page, ID_STATICLINE5, "ID_STATICLINE5"), 0, wxTOP | wxBOTTOM | wxEXPAND, 4);
  sizer->Add(NewCaption(page, ID_STATICTEXT16, "ID_STATICTEXT16", _("Syntax of auto categories:")),
             0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(new wxStaticText(page, ID_STATICTEXT17,
                              _("<category>{/<category>}\n\n<category> is any name you want, will "
                                "be used directly, or\n%<exact case sensitive EXIF tag>% will be "
                                "replaced with the tag value"),
                              wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT17"),
             0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 16);
  FinishPage(page, sizer);
}

void MyDlgConfig::BuildColoursPage()
{
  m_pageColours = NewPage(m_listbook, ID_PANEL3, "ID_PANEL3");
  wxPanel *page = m_pageColours;
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  AddTitle(page, sizer, ID_STATICTEXT10, "ID_STATICTEXT10", _("Colours and Icons"), wxALL, 0);
  // Three parts side by side: the style column with proportion 1, a fixed gap and the icon column
  // with proportion 2. At a width of 616, for example, the gap takes 16 and the other 600 is split
  // into 200 and 400, as long as neither column needs more.
  auto *columns = new wxBoxSizer(wxHORIZONTAL);

  auto *styleColumn = new wxBoxSizer(wxVERTICAL);
  auto *colourRow = new wxBoxSizer(wxHORIZONTAL);
  m_buttonFontColour = NewButton(page, ID_BUTTONFONTCOLOUR, "ID_BUTTONFONTCOLOUR",
                                 _("Font Colour"), _("Change text colour"));
  colourRow->Add(m_buttonFontColour, 0, kCentred);
  // The stretching spacer takes all free width and so pushes the two buttons to opposite ends of
  // the row. The rows below use the same means.
  colourRow->AddStretchSpacer(1);
  m_buttonBgColour = NewButton(page, ID_BUTTONBGCOLOUR, "ID_BUTTONBGCOLOUR", _("BG Colour"),
                               _("Change background colour"));
  colourRow->Add(m_buttonBgColour, 0, kCentred);
  styleColumn->Add(colourRow, 0, wxALL | wxEXPAND);
  auto *boldRow = new wxBoxSizer(wxHORIZONTAL);
  m_checkBold = NewCheckBox(page, ID_CHECKBOXBOLD, "ID_CHECKBOXBOLD", _("Bold"));
  m_checkBold->SetToolTip(_("Use bold font"));
  boldRow->Add(m_checkBold, 0, kCentred);
  boldRow->AddStretchSpacer(1);
  m_buttonDefaultColours = NewButton(page, ID_BUTTONDEFALTCOLOURS, "ID_BUTTONDEFALTCOLOURS",
                                     _("Reset All"), _("Reset everything\nto defaults"));
  boldRow->Add(m_buttonDefaultColours, 0, kCentred);
  styleColumn->Add(boldRow, 0, wxTOP | wxBOTTOM | wxLEFT | wxEXPAND, 4);
  // With the root hidden, its children are the top level the user sees. wxTR_LINES_AT_ROOT is what
  // gives these their lines and expand buttons.
  m_treeColours = new wxTreeCtrl(page, ID_TREECTRLCOLOURS, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT,
                                 wxDefaultValidator, "ID_TREECTRLCOLOURS");
  m_treeColours->SetToolTip(_("Select item to change\nits appearance"));
  styleColumn->Add(m_treeColours, 1, wxALL | wxEXPAND);
  columns->Add(styleColumn, 1, wxALL | wxEXPAND);

  // Also the page's minimum height.
  columns->Add(16, 400, 0, wxALL | wxEXPAND);

  auto *iconColumn = new wxBoxSizer(wxVERTICAL);
  auto *iconRow = new wxBoxSizer(wxHORIZONTAL);
  m_buttonAssign = NewButton(page, ID_BUTTONASSIGN, "ID_BUTTONASSIGN", _("Assign"),
                             _("Assign selected icon\nto another category"));
  iconRow->Add(m_buttonAssign, 0, kCentred);
  m_buttonClone = NewButton(page, ID_BUTTONCLONE, "ID_BUTTONCLONE", _("Clone"),
                            _("Clone selected icon and\nassign it to some category"));
  iconRow->Add(m_buttonClone, 0, kCentred);
  iconRow->AddStretchSpacer(1);
  m_buttonRemoveIcon = NewButton(page, ID_BUTTONREMOVEICON, "ID_BUTTONREMOVEICON", _("Remove"),
                                 _("Remove assignment of\nselected icon"));
  iconRow->Add(m_buttonRemoveIcon, 0, kCentred);
  m_buttonDefaultIcons = NewButton(
      page, ID_BUTTONDEFAULTICONS, "ID_BUTTONDEFAULTICONS", _("Reset All"),
      _("Reset to defaults. All icons in\nKivora's ./icons sub-folder will\nbe listed and "
        "assigned to\ncategories according to their names."));
  iconRow->Add(m_buttonDefaultIcons, 0, kCentred);
  iconColumn->Add(iconRow, 0, wxALL | wxEXPAND);
  // The handlers depend on all three styles. Report mode gives the category and path columns,
  // label editing is what EditLabel needs for Assign and Clone, and single selection lets
  // m_selectedIcon describe the selection with one row number. The columns themselves are made in
  // FillIconColumns.
  m_listIcons = new wxListCtrl(page, ID_LISTCTRLICONS, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL,
                               wxDefaultValidator, "ID_LISTCTRLICONS");
  iconColumn->Add(m_listIcons, 1, wxTOP | wxEXPAND, 8);
  columns->Add(iconColumn, 2, wxALL | wxEXPAND);

  sizer->Add(columns, 1, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 8);
  FinishPage(page, sizer);
}

void MyDlgConfig::BindHandlers()
{
  // These events travel up from the controls to their parents, so the dialog can catch them all by
  // id and no control needs a handler of its own.
  Bind(wxEVT_CHECKBOX, &MyDlgConfig::OnCheckBoxExif, this, ID_CHECKBOXEXIF);
  // wxEVT_TEXT is also sent when the program calls SetValue on the box, not just when the user
  // types. Use ChangeValue to set the text without running OnTextExif.
  Bind(wxEVT_TEXT, &MyDlgConfig::OnTextExif, this, ID_TEXTCTRLEXIF);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonFontColour, this, ID_BUTTONFONTCOLOUR);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonBgColour, this, ID_BUTTONBGCOLOUR);
  Bind(wxEVT_CHECKBOX, &MyDlgConfig::OnCheckBoxBold, this, ID_CHECKBOXBOLD);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonDefaultColours, this, ID_BUTTONDEFALTCOLOURS);
  Bind(wxEVT_TREE_SEL_CHANGED, &MyDlgConfig::OnTreeColoursSelChanged, this, ID_TREECTRLCOLOURS);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonAssign, this, ID_BUTTONASSIGN);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonClone, this, ID_BUTTONCLONE);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonRemoveIcon, this, ID_BUTTONREMOVEICON);
  Bind(wxEVT_BUTTON, &MyDlgConfig::OnButtonDefaultIcons, this, ID_BUTTONDEFAULTICONS);
  // Sent however the edit was started, by Assign, by Clone or by the user clicking the label, so
  // the name check lives in one place. A veto there puts the old name back.
  Bind(wxEVT_LIST_END_LABEL_EDIT, &MyDlgConfig::OnListIconsEndLabelEdit, this, ID_LISTCTRLICONS);
  // One handler serves both events because it asks for the row's actual state: a selected row
  // becomes m_selectedIcon, anything else gives -1 and disables the icon buttons.
  Bind(wxEVT_LIST_ITEM_SELECTED, &MyDlgConfig::OnListIconsSelection, this, ID_LISTCTRLICONS);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &MyDlgConfig::OnListIconsSelection, this, ID_LISTCTRLICONS);
  // The changing event comes before the switch and can still be vetoed; the changed event below
  // comes once the new page is selected.
  Bind(wxEVT_LISTBOOK_PAGE_CHANGING, &MyDlgConfig::OnListbookPageChanging, this,
       ID_LISTBOOKCONFIG);
  Bind(wxEVT_LISTBOOK_PAGE_CHANGED, &MyDlgConfig::OnListbookPageChanged, this, ID_LISTBOOKCONFIG);
  // The dialog sends this to itself when it is about to be shown, hence no id. Until then the page
  // builders have only made the controls and put no stored settings into them.
  Bind(wxEVT_INIT_DIALOG, &MyDlgConfig::OnInitDialog, this);
}
