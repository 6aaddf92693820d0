// The Options dialog's style editor: the colour tree with one item per kind
// of category, shown in its style, and the buttons that change the selected
// kind's colours and bold flag.  The working copy is MyDlgConfig::m_styles;
// only OK stores it, except that Reset All deletes the stored styles at once.
#include "app/dlgconfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/confbase.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "settings/settings.h"

namespace {

// The kinds as the tree shows them, translated (the settings groups keep the
// untranslated names).
const char *const kKindLabels[STYLE_COUNT] = {wxTRANSLATE("Location"), wxTRANSLATE("Filter"),
                                              wxTRANSLATE("Normal"),   wxTRANSLATE("Exclude"),
                                              wxTRANSLATE("Auto"),     wxTRANSLATE("Lost")};
// Image of each kind in the small image list: "root", "films" (three
// times), "auto", "lost".
const int kKindImages[STYLE_COUNT] = {0, 1, 1, 1, 2, 3};

// Asks for a colour starting from `initial`; true with the choice in `chosen`
// when the user confirmed it.
bool PickColour(wxWindow *parent, const wxColour &initial, wxColour &chosen)
{
  wxColourData data;
  data.SetColour(initial);
  wxColourDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK)
    return false;
  chosen = dialog.GetColourData().GetColour();
  return chosen.IsOk();
}

} // namespace

void MyDlgConfig::FillStyles()
{
  MyKivora::LoadStyles(m_styles);
  m_treeColours->DeleteAllItems();
  const wxTreeItemId root = m_treeColours->AddRoot(_("Root"));
  for (int i = 0; i < STYLE_COUNT; ++i) {
    m_styleItems[i] = m_treeColours->AppendItem(root, wxGetTranslation(kKindLabels[i]),
                                                kKindImages[i]);
    ApplyStyle(i);
  }
}

void MyDlgConfig::ApplyStyle(int i)
{
  if (i < 0 || i >= STYLE_COUNT || !m_styleItems[i].IsOk())
    return;
  m_treeColours->SetItemTextColour(m_styleItems[i], m_styles[i].m_foreground);
  m_treeColours->SetItemBackgroundColour(m_styleItems[i], m_styles[i].m_background);
  m_treeColours->SetItemBold(m_styleItems[i], m_styles[i].m_bold);
}

void MyDlgConfig::OnTreeColoursSelChanged(wxTreeEvent &event)
{
  int i = 0;
  while (i < STYLE_COUNT && m_styleItems[i] != event.GetItem())
    ++i;
  if (i == STYLE_COUNT)
    return;
  // Both buttons preview the style being edited.
  for (wxButton *button : {m_buttonFontColour, m_buttonBgColour}) {
    button->Enable();
    button->SetForegroundColour(m_styles[i].m_foreground);
    button->SetBackgroundColour(m_styles[i].m_background);
  }
  m_checkBold->Enable();
  m_checkBold->SetValue(m_styles[i].m_bold);
  m_selectedStyle = i;
}

void MyDlgConfig::OnButtonFontColour(wxCommandEvent &)
{
  if (m_selectedStyle < 0)
    return;
  CategoryStyle &style = m_styles[m_selectedStyle];
  wxColour chosen;
  if (!PickColour(this, style.m_foreground, chosen))
    return;
  style.m_foreground = chosen;
  m_buttonFontColour->SetForegroundColour(chosen);
  m_buttonBgColour->SetForegroundColour(chosen);
  ApplyStyle(m_selectedStyle);
}

void MyDlgConfig::OnButtonBgColour(wxCommandEvent &)
{
  if (m_selectedStyle < 0)
    return;
  CategoryStyle &style = m_styles[m_selectedStyle];
  wxColour chosen;
  if (!PickColour(this, style.m_background, chosen))
    return;
  style.m_background = chosen;
  m_buttonFontColour->SetBackgroundColour(chosen);
  m_buttonBgColour->SetBackgroundColour(chosen);
  ApplyStyle(m_selectedStyle);
}

void MyDlgConfig::OnCheckBoxBold(wxCommandEvent &)
{
  if (m_selectedStyle < 0)
    return;
  m_styles[m_selectedStyle].m_bold = m_checkBold->GetValue();
  ApplyStyle(m_selectedStyle);
}

void MyDlgConfig::OnButtonDefaultColours(wxCommandEvent &)
{
  // At once, whatever button ends the dialog: the next start shows the
  // built-in styles, while the running catalogue keeps its own until then
  // (or until OK stores the defaults shown here).
  if (wxConfigBase *config = wxConfigBase::Get())
    config->DeleteGroup(settings::kStylesGroup);
  MyKivora::LoadStyles(m_styles);
  for (int i = 0; i < STYLE_COUNT; ++i)
    ApplyStyle(i);
}
