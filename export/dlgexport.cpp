// The export dialog's identifiers, controls and layout, built in one pass in
// the manner of a dialog editor, and its handlers connected per control.
#include "export/dlgexport.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "export/displayfit.h"
#include "export/exportoptions.h"

// Builds the export dialog and connects its controls to their handlers. The constructor creates
// the window, CreateControls fills it, and only then are the handlers bound. The options lie on a
// panel of their own, so that FitOnDisplay, the last step of building, can let that part scroll
// while the totals, the gauge and the buttons keep their place. ForEachControl hides this nesting
// from callers that want the controls as one flat set. The identifiers are drawn from wxNewId when
// the program starts, so their values may differ between builds and must not be stored.
const long MyDlgExport::ID_STATICTEXT1 = wxNewId();
const long MyDlgExport::ID_STATICLINE1 = wxNewId();
const long MyDlgExport::ID_CHOICEWHAT = wxNewId();
const long MyDlgExport::ID_CHECKBOXWITHDB = wxNewId();
const long MyDlgExport::ID_STATICTEXT2 = wxNewId();
const long MyDlgExport::ID_TEXTCTRLFOLDER = wxNewId();
const long MyDlgExport::ID_BUTTONFOLDER = wxNewId();
const long MyDlgExport::ID_STATICTEXT6 = wxNewId();
const long MyDlgExport::ID_STATICTEXT3 = wxNewId();
const long MyDlgExport::ID_STATICLINE4 = wxNewId();
const long MyDlgExport::ID_CHECKBOXRESAMPLE = wxNewId();
const long MyDlgExport::ID_COMBOBOXRESAMPLE = wxNewId();
const long MyDlgExport::ID_CHECKBOXSTRIP = wxNewId();
const long MyDlgExport::ID_STATICTEXT4 = wxNewId();
const long MyDlgExport::ID_STATICLINE3 = wxNewId();
const long MyDlgExport::ID_CHECKBOXSPLIT = wxNewId();
const long MyDlgExport::ID_COMBOBOXSPLIT = wxNewId();
const long MyDlgExport::ID_CHECKBOXADDKIVORA = wxNewId();
const long MyDlgExport::ID_CHECKBOXADDAUTORUN = wxNewId();
const long MyDlgExport::ID_STATICTEXT5 = wxNewId();
const long MyDlgExport::ID_STATICLINE2 = wxNewId();
const long MyDlgExport::ID_CHECKBOXADDHTML = wxNewId();
const long MyDlgExport::ID_CHOICEADDHTML = wxNewId();
const long MyDlgExport::ID_STATICTEXT7 = wxNewId();
const long MyDlgExport::ID_STATICLINE5 = wxNewId();
const long MyDlgExport::ID_STATICTEXTSELECTED = wxNewId();
const long MyDlgExport::ID_STATICTEXT8 = wxNewId();
const long MyDlgExport::ID_STATICTEXTEXPORT = wxNewId();
const long MyDlgExport::ID_GAUGEDONE = wxNewId();
const long MyDlgExport::ID_STATICTEXTDONE = wxNewId();
const long MyDlgExport::ID_BUTTONSTART = wxNewId();
const long MyDlgExport::ID_BUTTONCLOSE = wxNewId();

namespace {

// Pixels of free space that the sizers put around and between the controls.
constexpr int kBorder = 8;

// A section title in the default GUI font, bold.
wxStaticText *Title(wxWindow *parent, long id, const wxString &text, const char *name)
{
  // The name is what FindWindow looks for; it is independent of the translated text and so stays
  // the same in every language.
  auto *title = new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // A system font may come back invalid, and setting the weight of an invalid font is an error,
  // hence the fallback before the next step.
  if (!font.IsOk())
    font = *wxNORMAL_FONT;
  font.SetWeight(wxFONTWEIGHT_BOLD);
  title->SetFont(font);
  return title;
}

wxStaticLine *Line(wxWindow *parent, long id, const char *name)
{
  // The width of 10 is only a small minimum, so the line never decides how wide the dialog gets;
  // wxEXPAND in the caller's sizer stretches it. The -1 leaves the thickness to the toolkit.
  return new wxStaticLine(parent, id, wxDefaultPosition, wxSize(10, -1), wxLI_HORIZONTAL, name);
}

wxCheckBox *Check(wxWindow *parent, long id, const wxString &text, const wxString &tip, const char *name)
{
  // The parent window owns the box, as it does every control made here, so callers keep the
  // pointer without deleting it.
  auto *box = new wxCheckBox(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
  box->SetValue(false);
  box->SetToolTip(tip);
  return box;
}

wxArrayString Strings(const std::vector<wxString> &texts)
{
  // The combo boxes take a wxArrayString. The order is kept, so entry i of the drop-down list is
  // element i of the vector; an empty vector gives an empty list.
  wxArrayString strings;
  for (const wxString &text : texts)
    strings.Add(text);
  return strings;
}

} // namespace

// The identifier passed by the caller is ignored: the dialog is created with wxID_ANY whatever the
// argument. The window is made in two steps, so nothing may use it as a parent before Create has
// run.
MyDlgExport::MyDlgExport(wxWindow *parent, MyKivora *kivora, wxWindowID) : m_kivora(kivora)
{
  Create(parent, wxID_ANY, _("Export"), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "wxID_ANY");
  CreateControls();

  // Bound after CreateControls, so an event raised while the controls are being built cannot reach
  // a handler that would meet unset control pointers. Binding on the dialog works for the controls
  // of the panel too, because command events climb from a control through its parents. The
  // selection info depends on the scope and on several check boxes, which therefore share one
  // handler.
  Bind(wxEVT_CHOICE, &MyDlgExport::UpdateSelectionInfo, this, ID_CHOICEWHAT);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXWITHDB);
  Bind(wxEVT_TEXT, &MyDlgExport::OnTextFolder, this, ID_TEXTCTRLFOLDER);
  Bind(wxEVT_BUTTON, &MyDlgExport::OnButtonFolder, this, ID_BUTTONFOLDER);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXRESAMPLE);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXSPLIT);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXADDKIVORA);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXADDAUTORUN);
  Bind(wxEVT_CHECKBOX, &MyDlgExport::UpdateSelectionInfo, this, ID_CHECKBOXADDHTML);
  Bind(wxEVT_BUTTON, &MyDlgExport::OnExport, this, ID_BUTTONSTART);
  Bind(wxEVT_BUTTON, &MyDlgExport::OnButtonClose, this, ID_BUTTONCLOSE);
  // The toolkit sends this event when the dialog is about to be shown, so OnInitDialog runs after
  // the whole constructor, with all controls in place.
  Bind(wxEVT_INIT_DIALOG, &MyDlgExport::OnInitDialog, this, wxID_ANY);
  // The close box ends a run as Close does (an interrupt request),
  // never with a second EndModal while the run's handler is still active.
  Bind(wxEVT_CLOSE_WINDOW, &MyDlgExport::OnCloseWindow, this);
  Bind(wxEVT_BUTTON, &MyDlgExport::OnCancel, this, wxID_CANCEL);
  // Escape is a click on Close.  The toolkit's own rule looks for a Cancel
  // or an OK button, and the dialog has neither, so Escape did nothing.
  SetEscapeId(ID_BUTTONCLOSE);
}

void MyDlgExport::CreateControls()
{
  // Rows with lr sit close to the row below them; lrb adds the space that ends a group. A title
  // thus stays near its line, and the folder field near the warning under it.
  const int lrb = wxLEFT | wxRIGHT | wxBOTTOM;
  const int lr = wxLEFT | wxRIGHT;
  // What to export, where to and how lie on a panel that scrolls when the
  // dialog is cut to a small screen (FitOnDisplay); the total, the progress
  // and Start and Close stay below it, always in view.  The controls keep
  // their names and identifiers, and the dialog's FindWindow finds them.
  m_options = new ScrollingPanel(this, wxID_ANY, "panel");
  // Parent of every control up to the HTML row. A control must be a child of the window whose
  // sizer places it, so a new option needs this parent and not the dialog.
  wxWindow *const options = m_options;
  auto *sizer = new wxBoxSizer(wxVERTICAL);

  // Only this first title asks for space above; the later ones get it from the bottom border of
  // the row before them.
  sizer->Add(Title(options, ID_STATICTEXT1, _("Export:"), "ID_STATICTEXT1"), 0,
             lr | wxTOP | wxEXPAND, kBorder);
  sizer->Add(Line(options, ID_STATICLINE1, "ID_STATICLINE1"), 0, lrb | wxEXPAND, kBorder);

  // A scope's position is its selection index, from 0 for the current picture to 3 for the whole
  // database, so reordering changes what an index means. The count of 4 passed below has to match
  // the array.
  const wxString scopes[] = {_("Current picture"), _("Selected pictures"), _("All currently filtered pictures"),
                             _("All pictures in database")};
  ChoiceWhat = new wxChoice(options, ID_CHOICEWHAT, wxDefaultPosition, wxSize(150, -1), 4, scopes,
                            0, wxDefaultValidator, "ID_CHOICEWHAT");
  // 150 pixels at least, and as wide as the longest scope needs: GTK's
  // font and drop-down arrow want more than 150 for "All currently filtered
  // pictures", which was cut.
  ChoiceWhat->SetMinSize(wxSize(std::max(150, ChoiceWhat->GetBestSize().x), -1));
  ChoiceWhat->SetToolTip(_("Select which pictures\nyou want to export"));
  CheckBoxWithDB = Check(options, ID_CHECKBOXWITHDB, _("With Kivora database"),
                         _("Copy also category database\nand thumbnails?"), "ID_CHECKBOXWITHDB");
  // The variable is reused for one row after another. Adding a row to the outer sizer hands over
  // its ownership, so the earlier rows are not lost when it is reassigned.
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  // Equal proportions let both controls share the width of the row as it grows.
  row->Add(ChoiceWhat, 1, wxRIGHT, kBorder);
  row->Add(CheckBoxWithDB, 1, wxEXPAND, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);

  sizer->Add(new wxStaticText(options, ID_STATICTEXT2, _("To folder:"), wxDefaultPosition,
                              wxDefaultSize, 0, "ID_STATICTEXT2"),
             0, lr | wxEXPAND, kBorder);
  TextCtrlFolder = new wxTextCtrl(options, ID_TEXTCTRLFOLDER, wxString(), wxDefaultPosition,
                                  wxSize(300, -1), 0, wxDefaultValidator, "ID_TEXTCTRLFOLDER");
  ButtonFolder = new wxButton(options, ID_BUTTONFOLDER, _("..."), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTONFOLDER");
  ButtonFolder->SetToolTip(_("Browse for folder"));
  row = new wxBoxSizer(wxHORIZONTAL);
  // Only the text field has a proportion, so it takes all extra width and the browse button keeps
  // its own.
  row->Add(TextCtrlFolder, 1, 0, 0);
  row->Add(ButtonFolder, 0, wxLEFT, kBorder);
  sizer->Add(row, 0, lr | wxEXPAND, kBorder);
  StaticText6 = new wxStaticText(options, ID_STATICTEXT6, _("Warning:"), wxDefaultPosition,
                                 wxDefaultSize, 0, "ID_STATICTEXT6");
  // Red sets the warning apart from the ordinary labels; the colour stays when the text is
  // changed.
  StaticText6->SetForegroundColour(wxColour(255, 0, 0));
  sizer->Add(StaticText6, 0, lrb | wxEXPAND, kBorder);

  sizer->Add(Title(options, ID_STATICTEXT3, _("Options:"), "ID_STATICTEXT3"), 0, lr | wxEXPAND,
             kBorder);
  sizer->Add(Line(options, ID_STATICLINE4, "ID_STATICLINE4"), 0, lrb | wxEXPAND, kBorder);
  CheckBoxResample =
      Check(options, ID_CHECKBOXRESAMPLE, _("Resample to:"),
            _("Change picture size?\nUse to send by e-mail\nor to upload to internet"),
            "ID_CHECKBOXRESAMPLE");
  // Without wxCB_READONLY the user can type a size that is not in the list, so the box has to be
  // read by its text; the selection index says nothing about a typed value.
  ComboBoxResample = new wxComboBox(options, ID_COMBOBOXRESAMPLE, wxString(), wxDefaultPosition,
                                    wxDefaultSize, Strings(ResampleSizeEntries()), wxCB_DROPDOWN,
                                    wxDefaultValidator, "ID_COMBOBOXRESAMPLE");
  ComboBoxResample->SetToolTip(_("Desired picture size"));
  row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(CheckBoxResample, 1, wxEXPAND, 0);
  row->Add(ComboBoxResample, 1, 0, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);
  CheckBoxStrip = Check(options, ID_CHECKBOXSTRIP, _("And strip meta-information"),
                        _("Remove all EXIF tags,\nembedded thumbnails,\netc."), "ID_CHECKBOXSTRIP");
  row = new wxBoxSizer(wxHORIZONTAL);
  // The spacer stands in for the left column: with the same proportion as the check box, it lines
  // that box up with the size list of the row above.
  row->AddStretchSpacer(1);
  row->Add(CheckBoxStrip, 1, 0, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);

  sizer->Add(Title(options, ID_STATICTEXT4, _("CD / DVD"), "ID_STATICTEXT4"), 0, lr | wxEXPAND,
             kBorder);
  sizer->Add(Line(options, ID_STATICLINE3, "ID_STATICLINE3"), 0, lrb | wxEXPAND, kBorder);
  CheckBoxSplit = Check(options, ID_CHECKBOXSPLIT, _("Split to write on:"),
                        _("Put data for each CD/DVD\ninto separate folder"), "ID_CHECKBOXSPLIT");
  // Editable like the resample box, so a volume size outside the offered entries can be typed.
  ComboBoxSplit = new wxComboBox(options, ID_COMBOBOXSPLIT, wxString(), wxDefaultPosition,
                                 wxDefaultSize, Strings(VolumeSizeEntries()), wxCB_DROPDOWN,
                                 wxDefaultValidator, "ID_COMBOBOXSPLIT");
  ComboBoxSplit->SetToolTip(_("Desired media"));
  row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(CheckBoxSplit, 1, wxEXPAND, 0);
  row->Add(ComboBoxSplit, 1, 0, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);
  CheckBoxAddKivora =
      Check(options, ID_CHECKBOXADDKIVORA, _("Add Kivora.exe"),
            _("Copy also Kivora.exe\nand its database. Then\neach CD/DVD has everything\nto "
              "show pictures."),
            "ID_CHECKBOXADDKIVORA");
  CheckBoxAddAutorun =
      Check(options, ID_CHECKBOXADDAUTORUN, _("Add Autorun"),
            _("Start Kivora.exe or HTML\nalbum automatically"), "ID_CHECKBOXADDAUTORUN");
  row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(CheckBoxAddKivora, 1, wxEXPAND, 0);
  row->Add(CheckBoxAddAutorun, 1, wxEXPAND, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);

  sizer->Add(Title(options, ID_STATICTEXT5, _("HTML"), "ID_STATICTEXT5"), 0, lr | wxEXPAND,
             kBorder);
  sizer->Add(Line(options, ID_STATICLINE2, "ID_STATICLINE2"), 0, lrb | wxEXPAND, kBorder);
  CheckBoxAddHtml = Check(options, ID_CHECKBOXADDHTML, _("Add HTML from template:"),
                          _("Export also HTML album"), "ID_CHECKBOXADDHTML");
  // Starts with no entries, and its selection is wxNOT_FOUND until templates are added and one is
  // selected.
  ChoiceAddHtml = new wxChoice(options, ID_CHOICEADDHTML, wxDefaultPosition, wxDefaultSize, 0,
                               nullptr, 0, wxDefaultValidator, "ID_CHOICEADDHTML");
  ChoiceAddHtml->SetToolTip(_("Select album template"));
  // Unlike the other rows this one is kept in a member, so it can be reached after the dialog is
  // built.
  BoxSizerHtml = new wxBoxSizer(wxHORIZONTAL);
  BoxSizerHtml->Add(CheckBoxAddHtml, 1, wxEXPAND, 0);
  BoxSizerHtml->Add(ChoiceAddHtml, 1, 0, 0);
  sizer->Add(BoxSizerHtml, 0, lrb | wxEXPAND, kBorder);

  // Done once all options are in the sizer, because the least size is computed from what it holds
  // now. That size is what the dialog's sizer reserves for the panel, and later the area the panel
  // scrolls over. A control added afterwards would not be counted.
  m_options->SetSizer(sizer);
  sizer->Fit(m_options);
  sizer->SetSizeHints(m_options);
  // Stretched only once it scrolls: until then a dialog made larger keeps
  // its rows together and the room below them, as without the panel.
  sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_options, 0, wxEXPAND, 0);

  sizer->Add(Title(this, ID_STATICTEXT7, _("Total:"), "ID_STATICTEXT7"), 0, lr | wxEXPAND, kBorder);
  sizer->Add(Line(this, ID_STATICLINE5, "ID_STATICLINE5"), 0, lrb | wxEXPAND, kBorder);
  // The sample figures also give the first layout its width, since the label is measured with this
  // text.
  StaticTextSelected = new wxStaticText(this, ID_STATICTEXTSELECTED, _("Selected: 10 files / 20 MB"),
                                        wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXTSELECTED");
  StaticText8 = new wxStaticText(this, ID_STATICTEXT8, _(">>"), wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICTEXT8");
  // Without wxST_NO_AUTORESIZE each new label would resize the control to its text and leave no
  // room in which to align it to the right.
  StaticTextExport = new wxStaticText(this, ID_STATICTEXTEXPORT, _("Export: 21 MB"), wxDefaultPosition,
                                      wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE, "ID_STATICTEXTEXPORT");
  row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(StaticTextSelected, 1, 0, 0);
  row->Add(StaticText8, 0, 0, 0);
  row->Add(StaticTextExport, 1, 0, 0);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);
  // The range is 100, so progress has to be given as a value from 0 to 100.
  GaugeDone = new wxGauge(this, ID_GAUGEDONE, 100, wxDefaultPosition, wxSize(-1, 16), wxGA_HORIZONTAL,
                          wxDefaultValidator, "ID_GAUGEDONE");
  sizer->Add(GaugeDone, 0, lrb | wxEXPAND, kBorder);
  StaticTextDone = new wxStaticText(this, ID_STATICTEXTDONE, _("Exported: 0 files / 0 MB"), wxDefaultPosition,
                                    wxDefaultSize, 0, "ID_STATICTEXTDONE");
  ButtonStart = new wxButton(this, ID_BUTTONSTART, _("Start"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTONSTART");
  ButtonClose = new wxButton(this, ID_BUTTONCLOSE, _("Close"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTONCLOSE");
  row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(StaticTextDone, 1, 0, 0);
  row->Add(ButtonStart, 0, 0, 0);
  row->Add(ButtonClose, 0, wxLEFT, kBorder);
  sizer->Add(row, 0, lrb | wxEXPAND, kBorder);
  sizer->Add(-1, -1, 0);

  // The order matters. Fit sizes the dialog to its sizer, SetSizeHints makes that its least size,
  // and FitOnDisplay comes last because DisplayFit measures the finished sizer and lowers the
  // least size again when the screen is too small. Without a sizer it would do nothing.
  SetSizer(sizer);
  sizer->Fit(this);
  sizer->SetSizeHints(this);
  FitOnDisplay();
}

void MyDlgExport::FitOnDisplay()
{
  // Runs at most once, when the dialog is too large. If it needs 700 pixels with its frame and the
  // work area has 600, the rows below keep their height and the panel, now with proportion 1,
  // gives up the 100. With proportion 0 it would keep its full height and push the buttons out of
  // view. The new proportion takes effect at the next layout, which DisplayFit::Fit does after
  // resizing.
  auto scroll = [this] {
    m_options->StartScrolling();
    // The panel now takes what room the cut dialog has left above the
    // total, and scrolls the rest.
    if (wxSizerItem *item = GetSizer()->GetItem(m_options))
      item->SetProportion(1);
  };
  // The constructor of DisplayFit already fits the dialog, so the lambda may run before
  // m_displayFit is assigned and must not use it. As a member the object is destroyed before the
  // dialog's base class, while its size handler can still be unbound.
  m_displayFit = std::make_unique<DisplayFit>(this, scroll, DisplayFit::Bars::Added);
}

// Calls visit for each control as if the panel did not exist: the panel itself is skipped and its
// children are visited in its place. Titles and separator lines are included, so visit has to
// expect more than input controls. It must not add or destroy controls, since the child lists are
// being walked, and it must not be empty.
void MyDlgExport::ForEachControl(const std::function<void(wxWindow *)> &visit)
{
  for (wxWindow *child : GetChildren()) {
    if (child != m_options) {
      visit(child);
      continue;
    }
    // One level is enough, because the options are direct children of the panel.
    for (wxWindow *option : m_options->GetChildren())
      visit(option);
  }
}

void MyDlgExport::ShowError(const wxString &message)
{
  // Modal, with the dialog as parent: the call returns only after the user has dismissed the
  // message, and the box stays in front of the dialog.
  wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
}
