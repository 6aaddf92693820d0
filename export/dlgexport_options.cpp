// The export dialog between opening and the start of a run: the scope arrays
// and template list when it opens, its settings loaded and saved, the
// selection summary with the enabling rules, the target-folder status,
// browsing for a folder, and closing.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "export/displayfit.h"
#include "export/dlgexport.h"
#include "export/exportoptions.h"
#include "files/paths.h"
#include "files/programdir.h"
#include "settings/settings.h"

namespace {

// The album templates: the real subfolders of `folder` (hidden ones
// included, links left out), sorted by name, since a folder listing has no
// order of its own.
std::vector<wxString> ListTemplates(const wxString &folder)
{
  std::vector<wxString> names;
  const std::string native = NativePath(folder);
  // An empty native path or a folder that can't be opened gives an empty list, not an error;
  // OnInitDialog then switches the HTML option off.
  DIR *dir = native.empty() ? nullptr : opendir(native.c_str());
  if (!dir)
    return names;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat st;
    // lstat describes a link itself and not what it points to, so S_ISDIR rejects a link to a
    // folder. An entry whose lstat fails is skipped.
    if (lstat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      names.push_back(wxString(name.c_str(), *wxConvFileName));
  }
  closedir(dir);
  // The template setting is saved as a position in this list, so the order must be the same at the
  // next opening.
  std::sort(names.begin(), names.end());
  return names;
}

// Adds one photo's sizes to a scope's sums.
void AddSizes(const MyKivoraItem *photo, uint64_t &files, uint64_t &thumbs)
{
  files += photo->m_fileSize;
  thumbs += photo->m_thumbSize;
}

} // namespace

// The order matters: the sums come first because UpdateSelectionInfo shows them, the templates
// come before the settings because the saved index is checked against their number, and the
// summary comes last, when the controls have their values.
void MyDlgExport::OnInitDialog(wxInitDialogEvent &)
{
  // The scope arrays, from the catalogue's lists as they are now.
  for (int scope = 0; scope < SCOPE_COUNT; ++scope) {
    // Summed in whole bytes and converted to megabytes once at the end, so that no rounding builds
    // up over many photos.
    uint64_t files = 0, thumbs = 0;
    int count = 0;
    if (scope == SCOPE_CURRENT) {
      const int current = m_kivora->m_currentPhoto;
      // m_currentPhoto is an index into the shown photos and may not fit them: with an empty list
      // and index 0, 0 < 0 fails and the scope stays at 0 pictures and 0 MB.
      if (current >= 0 && static_cast<size_t>(current) < m_kivora->m_shownPhotos.GetCount()) {
        AddSizes(m_kivora->m_shownPhotos[current], files, thumbs);
        count = 1;
      }
    } else {
      const MyKivoraItemArray &list = scope == SCOPE_SELECTED   ? m_kivora->m_selectedPhotos
                                      : scope == SCOPE_FILTERED ? m_kivora->m_shownPhotos
                                                                : m_kivora->m_photos;
      for (const MyKivoraItem *photo : list.Items())
        AddSizes(photo, files, thumbs);
      count = static_cast<int>(list.GetCount());
    }
    // These figures stay as they were at opening; OnExport takes its own snapshot of the lists
    // when the run starts.
    m_counts[scope] = count;
    m_sizes[scope][0] = static_cast<double>(files) / kBytesPerMB;
    m_sizes[scope][1] = static_cast<double>(thumbs) / kBytesPerMB;
  }

  for (const wxString &name : ListTemplates(CatalogueProgramDir() + wxFileName::GetPathSeparator() + "templates"))
    ChoiceAddHtml->Append(name);
  const bool haveTemplates = ChoiceAddHtml->GetCount() > 0;
  if (haveTemplates) {
    ChoiceAddHtml->SetSelection(0);
  } else {
    // Unticked as well as disabled: OnExport looks at the tick alone, and would go on to ask for a
    // template that can't be chosen.
    CheckBoxAddHtml->SetValue(false);
    CheckBoxAddHtml->Disable();
  }

  const wxConfigBase &config = *wxConfigBase::Get();
  const long what = settings::Read(config, settings::kExportWhat);
  // The destructor saves -1 when nothing is chosen, and that comes back here as no choice. With
  // four scopes a saved 3 selects SCOPE_ALL, while 4 is out of range and selects nothing.
  ChoiceWhat->SetSelection(what >= 0 && what < SCOPE_COUNT ? static_cast<int>(what) : wxNOT_FOUND);
  CheckBoxWithDB->SetValue(settings::Read(config, settings::kExportWithDB));
  // SetValue, not ChangeValue: the text-changed event runs the folder check.
  TextCtrlFolder->SetValue(settings::Read(config, settings::kExportFolder));
  CheckBoxResample->SetValue(settings::Read(config, settings::kExportResample));
  ComboBoxResample->SetValue(settings::Read(config, settings::kExportResampleSize));
  CheckBoxStrip->SetValue(settings::Read(config, settings::kExportStrip));
  CheckBoxSplit->SetValue(settings::Read(config, settings::kExportSplit));
  ComboBoxSplit->SetValue(settings::Read(config, settings::kExportSplitSize));
  CheckBoxAddKivora->SetValue(settings::Read(config, settings::kExportAddKivora));
  CheckBoxAddAutorun->SetValue(settings::Read(config, settings::kExportAddAutorun));
  if (haveTemplates) {
    CheckBoxAddHtml->SetValue(settings::Read(config, settings::kExportAddHtml));
    const long index = settings::Read(config, settings::kExportHtmlTemplate);
    // The folder may hold fewer templates than when the index was saved: with two left, a saved 2
    // leaves the choice empty, and OnExport asks for a template before it exports.
    ChoiceAddHtml->SetSelection(index >= 0 && index < static_cast<long>(ChoiceAddHtml->GetCount())
                                    ? static_cast<int>(index)
                                    : wxNOT_FOUND);
  }
  StaticTextExport->SetLabel(wxString());
  StaticTextDone->SetLabel(wxString());

  // Setting a check box or a choice from code sends no event, so the summary and the enabling
  // rules have to be run by hand.
  wxCommandEvent none;
  UpdateSelectionInfo(none);
}

MyDlgExport::~MyDlgExport()
{
  // The controls can still be read here, because the base class destroys the child windows only
  // after this body has ended.
  wxConfigBase &config = *wxConfigBase::Get();
  settings::Write(config, settings::kExportWhat, static_cast<long>(ChoiceWhat->GetSelection()));
  settings::Write(config, settings::kExportWithDB, CheckBoxWithDB->GetValue());
  settings::Write(config, settings::kExportFolder, TextCtrlFolder->GetValue());
  settings::Write(config, settings::kExportResample, CheckBoxResample->GetValue());
  settings::Write(config, settings::kExportResampleSize, ComboBoxResample->GetValue());
  settings::Write(config, settings::kExportStrip, CheckBoxStrip->GetValue());
  settings::Write(config, settings::kExportSplit, CheckBoxSplit->GetValue());
  settings::Write(config, settings::kExportSplitSize, ComboBoxSplit->GetValue());
  settings::Write(config, settings::kExportAddKivora, CheckBoxAddKivora->GetValue());
  settings::Write(config, settings::kExportAddAutorun, CheckBoxAddAutorun->GetValue());
  settings::Write(config, settings::kExportAddHtml, CheckBoxAddHtml->GetValue());
  settings::Write(config, settings::kExportHtmlTemplate, static_cast<long>(ChoiceAddHtml->GetSelection()));
}

void MyDlgExport::UpdateSelectionInfo(wxCommandEvent &)
{
  const int scope = ChoiceWhat->GetSelection();
  // Without a choice GetSelection returns -1, which must not index the scope arrays; the summary
  // then shows zeros.
  const bool chosen = scope >= 0 && scope < SCOPE_COUNT;
  StaticTextSelected->SetLabel(SelectionSummary(chosen ? m_counts[scope] : 0, chosen ? m_sizes[scope][0] : 0.0));
  StaticTextExport->SetLabel(wxString());
  StaticTextDone->SetLabel(wxString());
  GaugeDone->SetValue(0);

  ExportChecks checks;
  checks.withDatabase = CheckBoxWithDB->GetValue();
  checks.resample = CheckBoxResample->GetValue();
  checks.strip = CheckBoxStrip->GetValue();
  checks.split = CheckBoxSplit->GetValue();
  checks.addProgram = CheckBoxAddKivora->GetValue();
  checks.addAutorun = CheckBoxAddAutorun->GetValue();
  checks.addHtml = CheckBoxAddHtml->GetValue();
  const ExportEnables enables = ApplyExportRules(checks);
  // The rules may change this tick, so it is written back from checks. The other boxes are only
  // enabled or disabled, and a greyed one keeps its tick for when it is usable again.
  CheckBoxWithDB->SetValue(checks.withDatabase);
  CheckBoxWithDB->Enable(enables.withDatabase);
  CheckBoxAddAutorun->Enable(enables.addAutorun);
  ComboBoxResample->Enable(enables.resampleSize);
  CheckBoxStrip->Enable(enables.strip);
  ComboBoxSplit->Enable(enables.splitSize);
  // CheckBoxAddHtml itself is not enabled here, so it stays disabled when OnInitDialog found no
  // templates.
  ChoiceAddHtml->Enable(enables.htmlTemplate);
}

void MyDlgExport::OnTextFolder(wxCommandEvent &)
{
  const TargetStatus status = GetTargetStatus(TextCtrlFolder->GetValue());
  // A folder still to be created gets the system's text colour, which undoes an earlier red and
  // suits dark themes too.
  if (TargetStatusIsWarning(status))
    StaticText6->SetForegroundColour(wxColour(255, 0, 0));
  else if (status == TargetStatus::WillBeCreated)
    StaticText6->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  StaticText6->SetLabel(TargetStatusText(status));
  StaticText6->Refresh();
}

void MyDlgExport::OnButtonFolder(wxCommandEvent &)
{
  wxDirDialog dialog(this, _("Choose folder"), m_browseFolder, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                     wxDefaultSize, "wxDirCtrl");
  // Cancel leaves both the path in the field and the remembered browse folder as they were.
  if (dialog.ShowModal() != wxID_OK)
    return;
  m_browseFolder = dialog.GetPath();
  // SetValue sends the text event, so OnTextFolder updates the status line for the new folder.
  TextCtrlFolder->SetValue(m_browseFolder);
}

void MyDlgExport::OnButtonClose(wxCommandEvent &)
{
  // OnExport is still on the stack, so the dialog must not end here. Clearing the flag is only a
  // request: AfterPicture sees it after its yield and asks the user, and a "No" sets it again.
  if (m_running) {
    m_running = false;
    return;
  }
  EndModal(0);
}

void MyDlgExport::OnCloseWindow(wxCloseEvent &event)
{
  if (m_running) {
    m_running = false;
    // Veto may be called only on an event that allows it; it tells the sender that the window
    // stays open.
    if (event.CanVeto())
      event.Veto();
    return;
  }
  event.Skip();
}

void MyDlgExport::OnCancel(wxCommandEvent &event)
{
  // Not passing the event on keeps the toolkit's cancel handling from ending the dialog under a
  // running export.
  if (m_running) {
    m_running = false;
    return;
  }
  event.Skip();
}
