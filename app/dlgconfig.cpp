// The Options dialog's filling from the settings when it starts, its saving
// on OK, the first-start page lock and the EXIF template box.
#include "app/dlgconfig.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/toolkitfit.h"
#include "files/programdir.h"
#include "settings/settings.h"

namespace {

// The keys of the automatic-category boxes, by special-category slot minus 4
// (the order of MyDlgConfig::m_autoBoxes).
const settings::BoolKey *const kAutoKeys[5] = {&settings::kAutoDate, &settings::kAutoFileType,
                                               &settings::kAutoFileDate, &settings::kAutoFileSize,
                                               &settings::kAutoExif};

// The caption boxes with their keys, in the order they are filled and saved.
struct CaptionBox {
  wxTextCtrl *box;
  const settings::StringKey *key;
};

} // namespace

void MyDlgConfig::OnInitDialog(wxInitDialogEvent &)
{
  wxConfigBase *config = wxConfigBase::Get();
  const wxString separator(wxFileName::GetPathSeparator());

  ListInterfaceLanguages(CatalogueProgramDir() + separator + "locales", m_languages);
  const int stored = config ? settings::ReadLanguage(*config) : wxLANGUAGE_ENGLISH;
  m_choiceLanguage->Clear();
  for (const auto &language : m_languages) {
    const int item = m_choiceLanguage->Append(language->Description);
    // When several records carry the stored code the last one stays selected.
    if (language->Language == stored)
      m_choiceLanguage->SetSelection(item);
  }

  // Without a configuration every control shows its key's default.
  wxFileConfig empty(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0);
  const wxConfigBase &source = config ? *config : empty;
  const CaptionBox boxes[] = {{m_textImageExt, &settings::kDefaultImageExt},
                              {m_textThumbUpLeft, &settings::kThumbViewUpLeft},
                              {m_textThumbLowRight, &settings::kThumbViewLowRight},
                              {m_textPhotoUpLeft, &settings::kPhotoViewUpLeft},
                              {m_textPhotoUpRight, &settings::kPhotoViewUpRight},
                              {m_textPhotoLowLeft, &settings::kPhotoViewLowLeft},
                              {m_textPhotoLowRight, &settings::kPhotoViewLowRight}};
  for (const CaptionBox &box : boxes)
    box.box->ChangeValue(settings::Read(source, *box.key));

  // The EXIF box starts checked or unchecked, never undetermined.
  for (int i = 0; i < 5; ++i)
    m_autoBoxes[i]->SetValue(settings::Read(source, *kAutoKeys[i]));
  m_textExif->ChangeValue(settings::Read(source, settings::kAutoExifCategories));
  m_textExif->Enable(m_checkExif->Get3StateValue() == wxCHK_CHECKED);

  FillStyles();
  FillIconColumns();
  FillIconList();
}

void MyDlgConfig::OnButton(wxCommandEvent &event)
{
  if (event.GetId() == wxID_OK)
    SaveSettings();
  m_languages.clear();
  // The toolkit's own handler ends the modal loop with the button's ID.
  event.Skip();
}

void MyDlgConfig::SaveSettings()
{
  wxConfigBase *config = wxConfigBase::Get();
  if (!config)
    return;
  settings::RootPathGuard root(*config);
  const bool firstStart = GetParent() == nullptr;

  // No entry selected (the stored language is not offered): the stored
  // language stays as it is.
  wxString message;
  const int selected = m_choiceLanguage->GetSelection();
  if (selected != wxNOT_FOUND && static_cast<size_t>(selected) < m_languages.size()) {
    const wxLanguageInfo &chosen = *m_languages[selected];
    if (chosen.Language != settings::ReadLanguage(*config) &&
        settings::WriteLanguage(*config, chosen.Language) && !firstStart)
      message = _("Please restart the programm\nto change the language to ") + chosen.Description;
  }
  // As typed: no trimming, no check.
  settings::Write(*config, settings::kDefaultImageExt, m_textImageExt->GetValue());
  if (firstStart)
    return;

  const CaptionBox captions[] = {{m_textThumbUpLeft, &settings::kThumbViewUpLeft},
                                 {m_textThumbLowRight, &settings::kThumbViewLowRight},
                                 {m_textPhotoUpLeft, &settings::kPhotoViewUpLeft},
                                 {m_textPhotoUpRight, &settings::kPhotoViewUpRight},
                                 {m_textPhotoLowLeft, &settings::kPhotoViewLowLeft},
                                 {m_textPhotoLowRight, &settings::kPhotoViewLowRight}};
  for (const CaptionBox &caption : captions)
    settings::Write(*config, *caption.key, caption.box->GetValue());

  // An undetermined EXIF box (a template the catalogue cannot use) counts as
  // off.
  for (int i = 0; i < 5; ++i)
    settings::Write(*config, *kAutoKeys[i], m_autoBoxes[i]->Get3StateValue() == wxCHK_CHECKED);
  wxString templates = m_textExif->GetValue();
  templates.Trim(true);
  settings::Write(*config, settings::kAutoExifCategories, templates);

  for (int i = 0; i < STYLE_COUNT; ++i) {
    const settings::StyleKeys &keys = settings::kStyleKeys[i];
    settings::Write(*config, keys.bold, m_styles[i].m_bold);
    settings::Write(*config, keys.foreground, m_styles[i].m_foreground);
    settings::Write(*config, keys.background, m_styles[i].m_background);
  }

  // The rows are the assignments now: a renamed row's old category loses its
  // icon, and an entry whose icon did not load (it has no row) goes.
  config->DeleteGroup(settings::kIconsGroup);
  for (long row = 0; row < m_listIcons->GetItemCount(); ++row) {
    const wxString key = settings::IconKeyPath(m_listIcons->GetItemText(row, 0));
    if (!key.empty())
      settings::WriteString(*config, key, m_listIcons->GetItemText(row, 1));
  }

  config->Flush();
  if (!message.empty())
    wxMessageBox(message, _("Info"), wxOK | wxICON_INFORMATION, this);
}

void MyDlgConfig::OnListbookPageChanging(wxBookCtrlEvent &event)
{
  // The first start offers only the General page.
  if (!GetParent())
    event.Veto();
}

void MyDlgConfig::OnListbookPageChanged(wxBookCtrlEvent &event)
{
  event.Skip();
  // Under a window manager GTK can be left waiting for the answer to a size
  // request of the dialog that the manager never answers (the request asked
  // for the size the dialog already had when the manager framed it), and
  // until an answer comes GTK lays out nothing in the dialog: a page shown
  // for the first time then stays without a place and blank.  A change of
  // the dialog's height by a pixel and back is answered, after which the
  // page gets its place.  Done only for a page GTK has not placed yet.
  CallAfter([this] {
    wxWindow *page = m_listbook->GetCurrentPage();
    if (!page || !IsShownOnScreen() || ToolkitAllocated(page))
      return;
    const wxSize size = GetSize();
    SetSize(size.x, size.y + 1);
    SetSize(size);
  });
}

void MyDlgConfig::OnCheckBoxExif(wxCommandEvent &)
{
  m_textExif->Enable(m_checkExif->Get3StateValue() != wxCHK_UNCHECKED);
}

void MyDlgConfig::OnTextExif(wxCommandEvent &)
{
  // A template needs its tags in pairs of '%'; an odd count (or none) cannot
  // name a tag, so the box shows that the choice is in doubt.
  const size_t percents = m_textExif->GetValue().Freq('%');
  m_checkExif->Set3StateValue(percents > 0 && percents % 2 == 0 ? wxCHK_CHECKED
                                                               : wxCHK_UNDETERMINED);
}
