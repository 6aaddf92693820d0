// The export dialog's "Start": the sizes and the target checked before
// anything is touched, a question before writing into a folder that is not
// empty, the controls disabled, and the run (ExportRun) with this dialog as
// its host: progress texts and gauge after every picture, a yield to the
// event loop, and the interrupt question when Close was pressed meanwhile.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "catalogue/kivora.h"
#include "export/dlgexport.h"
#include "export/exportoptions.h"
#include "export/exportrun.h"
#include "files/programdir.h"

// The dialog as the run's host.
class ExportDialogHost : public ExportHost {
 public:
  explicit ExportDialogHost(MyDlgExport &dialog) : m_dialog(dialog) {}

  void ShowError(const wxString &message) override { m_dialog.ShowError(message); }

  bool AfterPicture(const ExportProgress &progress) override
  {
    double total = 0, used = 0;
    wxString totalUnit, usedUnit;
    SizeInUnit(progress.megabytesTotal, total, totalUnit);
    SizeInUnit(progress.megabytesUsed, used, usedUnit);
    m_dialog.StaticTextExport->SetLabel(wxString::Format(_("%d pics+%ld files/%.3g %s"), progress.done,
                                                         progress.filesTotal, total, totalUnit));
    m_dialog.StaticTextDone->SetLabel(wxString::Format(_("Disk %d: %ld pics+%ld files/%.3g %s"), progress.volume,
                                                       progress.picturesInVolume, progress.filesInVolume, used,
                                                       usedUnit));
    if (progress.total > 0)
      m_dialog.GaugeDone->SetValue(static_cast<int>(static_cast<long long>(progress.done) * 100 / progress.total));
    // Only the dialog takes input while the run yields; the grid's idle
    // work goes on.
    wxSafeYield(&m_dialog, false);
    if (m_dialog.m_running)
      return true;
    if (wxMessageBox(_("Export is running.\nDo you want to interrupt it?"), _("Query"),
                     wxYES_NO | wxICON_ERROR, &m_dialog) == wxYES)
      return false;
    m_dialog.m_running = true;
    return true;
  }

 private:
  MyDlgExport &m_dialog;
};

void MyDlgExport::OnExport(wxCommandEvent &)
{
  ExportJob job;
  job.resample = CheckBoxResample->GetValue();
  if (job.resample) {
    const ResampleSize size = ParseResampleSize(ComboBoxResample->GetValue());
    if (!size.valid) {
      ShowError(wxString::Format(_("Not a valid size %d for resampling.\nShould be between 16 and 32767."),
                                 static_cast<int>(size.value)));
      return;
    }
    job.resampleSize = static_cast<unsigned>(size.value);
    job.strip = CheckBoxStrip->GetValue();
  }
  job.split = CheckBoxSplit->GetValue();
  if (job.split) {
    const VolumeSize size = ParseVolumeSize(ComboBoxSplit->GetValue());
    if (!size.valid) {
      ShowError(wxString::Format(_("Not a valid size %.3g for the volume.\nShould be at least 4 MB."),
                                 size.megabytes));
      return;
    }
    job.volumeMegabytes = size.megabytes;
  }
  job.target = TextCtrlFolder->GetValue();
  if (wxString(job.target).Trim(true).Trim(false).empty()) {
    ShowError(_("Choose the folder to export to."));
    return;
  }
  job.withDatabase = CheckBoxWithDB->GetValue();
  job.addProgram = CheckBoxAddKivora->GetValue();
  job.addAutorun = CheckBoxAddAutorun->GetValue();
  job.addHtml = CheckBoxAddHtml->GetValue();
  if (job.addHtml) {
    const int index = ChoiceAddHtml->GetSelection();
    if (index == wxNOT_FOUND) {
      ShowError(_("Choose an album template."));
      return;
    }
    job.templateName = ChoiceAddHtml->GetString(index);
  }
  job.programDir = CatalogueProgramDir();
  job.executable = ExportExecutable();

  // The snapshot of the scope: the run never reads the catalogue's lists by
  // index while they may change under its yields.
  std::vector<MyKivoraItem *> photos;
  switch (ChoiceWhat->GetSelection()) {
  case SCOPE_CURRENT:
    if (m_kivora->m_currentPhoto >= 0 &&
        static_cast<size_t>(m_kivora->m_currentPhoto) < m_kivora->m_shownPhotos.GetCount())
      photos.push_back(m_kivora->m_shownPhotos[m_kivora->m_currentPhoto]);
    break;
  case SCOPE_SELECTED:
    photos = m_kivora->m_selectedPhotos.Items();
    break;
  case SCOPE_FILTERED:
    photos = m_kivora->m_shownPhotos.Items();
    break;
  case SCOPE_ALL:
    photos = m_kivora->m_photos.Items();
    break;
  default:
    break;
  }

  ExportDialogHost host(*this);
  ExportRun run(*m_kivora, job, photos, host);
  if (!run.CheckTarget())
    return;
  if (GetTargetStatus(job.target) == TargetStatus::NotEmpty &&
      wxMessageBox(wxString::Format(_("The folder %s is not empty.\nFiles in it may be replaced.\n"
                                      "Do you want to export into it?"),
                                    job.target),
                   _("Query"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
    return;
  if (!run.MakeTarget())
    return;

  // The controls one by one: the options' panel stays enabled, so that it
  // still scrolls (and shows) what the run leaves as it was.
  ForEachControl([](wxWindow *control) { control->Disable(); });
  for (wxWindow *stays : std::initializer_list<wxWindow *>{ButtonClose, GaugeDone, StaticTextSelected,
                                                           StaticTextExport, StaticTextDone})
    stays->Enable();
  m_running = true;
  const ExportResult result = run.Run();
  m_running = false;
  if (result != ExportResult::Failed)
    EndModal(1);
}
