#include "export/dlgrename.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "export/displayfit.h"

const long MyDlgRename::ID_STATICTEXT1 = wxNewId();
const long MyDlgRename::ID_STATICTEXT2 = wxNewId();
const long MyDlgRename::ID_TEXTCTRLSEARCH = wxNewId();
const long MyDlgRename::ID_TEXTCTRLREPLACE = wxNewId();
const long MyDlgRename::ID_LISTCTRLFILES = wxNewId();

wxBEGIN_EVENT_TABLE(MyDlgRename, wxDialog)
  EVT_SIZE(MyDlgRename::OnSize)
  EVT_BUTTON(wxID_ANY, MyDlgRename::OnButton)
wxEND_EVENT_TABLE()

namespace {

// The photos of the selection as it is now: folder and name of each, so the
// dialog holds no record.
std::vector<RenameSource> SnapshotOfSelection(const MyKivora *kivora)
{
  std::vector<RenameSource> photos;
  if (!kivora)
    return photos;
  const size_t count = kivora->m_selectedPhotos.GetCount();
  photos.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const MyKivoraItem *photo = kivora->m_selectedPhotos[i];
    photos.push_back({photo->m_folder, photo->m_name});
  }
  return photos;
}

// The catalogue's photos in the folders of `photos` (a new name must not be
// one of theirs, though its file is gone), folder and name of each.
std::vector<RenameSource> RecordsOfTheFolders(const MyKivora *kivora,
                                              const std::vector<RenameSource> &photos)
{
  std::vector<RenameSource> records;
  if (!kivora || photos.empty())
    return records;
  std::unordered_set<wxString> folders;
  for (const RenameSource &photo : photos)
    folders.insert(photo.folder);
  for (size_t i = 0; i < kivora->m_photos.GetCount(); ++i) {
    const MyKivoraItem *photo = kivora->m_photos[i];
    if (folders.count(photo->m_folder))
      records.push_back({photo->m_folder, photo->m_name});
  }
  return records;
}

// A new name as the line under the list quotes it: a long one with its
// middle left out, since the line is wrapped at blanks only and a name of
// hundreds of letters would push the reason behind it past the dialog's
// edge.  The end is kept, where the extension is.
wxString Quoted(const wxString &name)
{
  // Room for a name of the usual length on one line of the dialog.
  constexpr size_t kHead = 28, kTail = 20;
  if (name.length() <= kHead + kTail + 1)
    return name;
  return name.substr(0, kHead) + wxUniChar(0x2026) + name.substr(name.length() - kTail);
}

// Why a row is refused, for the line under the list.
wxString RefusalText(const RenameRow &row)
{
  const wxString name = Quoted(row.newName);
  switch (row.verdict) {
  case RenameVerdict::kBadName:
    return wxString::Format(_("\"%s\" cannot be a file name (empty, \".\", \"..\", holding / \\ | < > or a line "
                              "break, or beginning or ending with a blank)"),
                            name);
  case RenameVerdict::kTooLong:
    return wxString::Format(_("\"%s\" is longer than a file name may be (%d bytes)"), name, NAME_MAX);
  case RenameVerdict::kDuplicate:
    return wxString::Format(_("\"%s\" would be the new name of more than one photo"), name);
  case RenameVerdict::kTaken:
    return wxString::Format(_("\"%s\" is the name of another file"), name);
  case RenameVerdict::kMissing:
    return wxString::Format(_("\"%s\" is no longer there"), Quoted(row.oldName));
  case RenameVerdict::kBlocked:
    return wxString::Format(_("\"%s\" is the name of a photo that cannot be renamed"), name);
  case RenameVerdict::kRecorded:
    return wxString::Format(_("\"%s\" is the name of a photo whose file is gone (under \"Lost\")"),
                            name);
  case RenameVerdict::kUnchanged:
  case RenameVerdict::kRename:
    break;
  }
  return wxString();
}

} // namespace

MyDlgRename::MyDlgRename(wxWindow *parent, MyKivora *kivora, wxWindowID)
    : m_kivora(kivora), m_batch(std::make_unique<RenameBatch>(SnapshotOfSelection(kivora)))
{
  m_batch->SetRecordedNames(RecordsOfTheFolders(kivora, SnapshotOfSelection(kivora)));
  Create(parent, wxID_ANY, _("Rename Multiple Files"), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxS("wxID_ANY"));

  auto *top = new wxBoxSizer(wxVERTICAL);
  auto *fields = new wxBoxSizer(wxVERTICAL);
  auto *labels = new wxBoxSizer(wxHORIZONTAL);
  auto *searchLabel = new wxStaticText(this, ID_STATICTEXT1, _("Search:"), wxDefaultPosition, wxDefaultSize, 0,
                                       wxS("ID_STATICTEXT1"));
  labels->Add(searchLabel, 1, 0, 0);
  labels->Add(16, 16, 0, 0, 0);
  auto *replaceLabel = new wxStaticText(this, ID_STATICTEXT2, _("Replace:"), wxDefaultPosition, wxDefaultSize, 0,
                                        wxS("ID_STATICTEXT2"));
  labels->Add(replaceLabel, 1, 0, 0);
  fields->Add(labels, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);
  auto *texts = new wxBoxSizer(wxHORIZONTAL);
  TextCtrlSearch = new wxTextCtrl(this, ID_TEXTCTRLSEARCH, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxS("ID_TEXTCTRLSEARCH"));
  texts->Add(TextCtrlSearch, 1, 0, 0);
  texts->Add(16, 16, 0, 0, 0);
  TextCtrlReplace = new wxTextCtrl(this, ID_TEXTCTRLREPLACE, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, wxS("ID_TEXTCTRLREPLACE"));
  texts->Add(TextCtrlReplace, 1, 0, 0);
  fields->Add(texts, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
  top->Add(fields, 0, wxEXPAND, 0);

  ListCtrlFiles = new wxListCtrl(this, ID_LISTCTRLFILES, wxDefaultPosition, wxSize(500, 600),
                                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator, wxS("ID_LISTCTRLFILES"));
  top->Add(ListCtrlFiles, 1, wxEXPAND, 0);

  // Why rows are refused: empty (and so without height) while nothing is.
  m_status = new wxStaticText(this, wxID_ANY, wxString());
  m_status->SetForegroundColour(*wxRED);
  top->Add(m_status, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);

  auto *buttons = new wxStdDialogButtonSizer();
  m_okButton = new wxButton(this, wxID_OK);
  buttons->AddButton(m_okButton);
  auto *cancel = new wxButton(this, wxID_CANCEL);
  buttons->AddButton(cancel);
  buttons->Realize();
  top->Add(buttons, 0, wxALL | wxEXPAND, 8);

  SetSizer(top);
  top->Fit(this);
  top->SetSizeHints(this);
  // Too low a screen for the list's 600 pixels: the list may shrink to a
  // few rows, and the dialog is cut to the work area.
  auto shrinkList = [this] {
    // The column headers and about four rows: enough to see what the
    // search does, and the list scrolls the others.
    constexpr int kLeastListHeight = 120;
    ListCtrlFiles->SetMinSize(wxSize(ListCtrlFiles->GetMinSize().x, kLeastListHeight));
  };
  m_displayFit = std::make_unique<DisplayFit>(this, shrinkList, DisplayFit::Bars::None);

  TextCtrlSearch->Bind(wxEVT_TEXT, &MyDlgRename::OnSearchReplaceText, this);
  TextCtrlReplace->Bind(wxEVT_TEXT, &MyDlgRename::OnSearchReplaceText, this);

  TextCtrlSearch->SetFocus();
  // Enter in a text field presses the default button: Cancel, so that a
  // stray Enter renames nothing.
  cancel->SetDefault();
  SetDefaultItem(cancel);

  ListCtrlFiles->InsertColumn(0, _("Old file name"));
  ListCtrlFiles->InsertColumn(1, _("New file name"));
  FitColumns();
  const std::vector<RenameRow> &rows = m_batch->Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const long row = ListCtrlFiles->InsertItem(static_cast<long>(i), rows[i].oldName);
    ListCtrlFiles->SetItem(row, 1, rows[i].newName);
  }
}

MyDlgRename::~MyDlgRename() = default;

void MyDlgRename::FitColumns()
{
  if (!ListCtrlFiles || ListCtrlFiles->GetColumnCount() < 2)
    return;
  const int width = ListCtrlFiles->GetClientSize().GetWidth() / 2 - 10;
  ListCtrlFiles->SetColumnWidth(0, width);
  ListCtrlFiles->SetColumnWidth(1, width);
}

void MyDlgRename::WrapStatus()
{
  // The line's borders of 8 on either side, as the sizer gives them.
  m_status->SetLabel(m_statusText);
  const int width = GetClientSize().x - 16;
  if (width > 0)
    m_status->Wrap(width);
}

void MyDlgRename::OnSize(wxSizeEvent &event)
{
  // The controls are laid out for the new size first: the list's width
  // before the layout is the old one, and columns fitted to it would lag a
  // size behind.
  WrapStatus();
  Layout();
  FitColumns();
  event.Skip();
}

void MyDlgRename::OnSearchReplaceText(wxCommandEvent &) { UpdatePreview(); }

void MyDlgRename::UpdatePreview()
{
  m_batch->Check(TextCtrlSearch->GetValue(), TextCtrlReplace->GetValue());
  const std::vector<RenameRow> &rows = m_batch->Rows();
  const long count = std::min<long>(ListCtrlFiles->GetItemCount(), static_cast<long>(rows.size()));
  const wxColour normal = ListCtrlFiles->GetTextColour();
  const RenameRow *firstRefused = nullptr;
  ListCtrlFiles->Freeze();
  for (long i = 0; i < count; ++i) {
    const RenameRow &row = rows[static_cast<size_t>(i)];
    if (ListCtrlFiles->GetItemText(i, 1) != row.newName)
      ListCtrlFiles->SetItem(i, 1, row.newName);
    const bool refused = IsRefused(row.verdict);
    if (refused && !firstRefused)
      firstRefused = &row;
    const wxColour wanted = refused ? *wxRED : normal;
    if (ListCtrlFiles->GetItemTextColour(i) != wanted)
      ListCtrlFiles->SetItemTextColour(i, wanted);
  }
  ListCtrlFiles->Thaw();

  wxString status;
  if (firstRefused) {
    status = wxString::Format(wxPLURAL("%zu new name is refused (marked red): %s",
                                       "%zu new names are refused (marked red); the first: %s",
                                       m_batch->RefusedCount()),
                              m_batch->RefusedCount(), RefusalText(*firstRefused));
  }
  if (m_statusText != status) {
    m_statusText = status;
    WrapStatus();
    Layout();
  }
  m_okButton->Enable(m_batch->CanRun());
}

void MyDlgRename::OnButton(wxCommandEvent &event)
{
  if (event.GetId() == wxID_OK) {
    // The disk may have changed since the last keystroke: check again.
    UpdatePreview();
    if (!m_batch->CanRun())
      return; // the dialog stays open with the refusal shown
    // Now and then the watcher reads its notifications (a long batch would
    // overflow the system's queue of them, renamebatch.h); only those are
    // taken: input to the dialog, paints and idle work wait.
    const RenameOutcome outcome = m_batch->Run([] {
      if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UNKNOWN);
    });
    if (outcome.failedRow >= 0)
      ReportFailure(outcome);
  }
  event.Skip();
}

void MyDlgRename::ReportFailure(const RenameOutcome &outcome)
{
  const size_t failed = static_cast<size_t>(outcome.failedRow);
  wxString text = _("Can't rename ") + m_batch->OldPath(failed) + _(" into ") + m_batch->NewPath(failed);
  text += wxS("\n") + wxString(strerror(outcome.error), *wxConvCurrent);
  text += wxS("\n\n");
  text += wxString::Format(_("%zu of %zu files got their new names; these kept their old names:"), outcome.renamed,
                           outcome.planned);
  // A long list is cut short: the box must fit on the screen.
  constexpr size_t kListed = 15;
  const std::vector<RenameRow> &rows = m_batch->Rows();
  for (size_t i = 0; i < outcome.notRenamed.size() && i < kListed; ++i)
    text += wxS("\n") + rows[outcome.notRenamed[i]].oldName;
  if (outcome.notRenamed.size() > kListed)
    text += wxS("\n") + wxString::Format(_("... and %zu more"), outcome.notRenamed.size() - kListed);
  wxMessageBox(text, _("Error"), wxOK | wxICON_ERROR, nullptr);
}
