#include "app/dlgabout.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "catalogue/iconresource.h"

// Defined before the event table, which reads ID_HTMLWINDOW1 when it is
// built at program start.
const long MyDlgAbout::ID_STATICTEXT1 = wxNewId();
const long MyDlgAbout::ID_STATICBITMAP1 = wxNewId();
const long MyDlgAbout::ID_HTMLWINDOW1 = wxNewId();

wxBEGIN_EVENT_TABLE(MyDlgAbout, wxDialog)
  EVT_HTML_LINK_CLICKED(MyDlgAbout::ID_HTMLWINDOW1, MyDlgAbout::OnHtmlLinkClicked)
wxEND_EVENT_TABLE()

namespace {

constexpr int kIconSize = 48;

} // namespace

wxString MyDlgAbout::PageText()
{
  // One text, translated as a whole.  The icons are this project's own
  // work, so their credit has no outside site to link to.
  return _("<html><body><center><font face=\"Tahoma\" size=\"3\">"
           "&copy; 2024 the Kivora developers<br>"
           "Kivora is a photo organiser and catalogue.<br>"
           "<br><font size=\"2\">"
           "This program uses following libraries:<br>"
           "<b>wxWidgets</b> - <a href=\"https://www.wxwidgets.org/\">https://www.wxwidgets.org/</a><br>"
           "<b>libEXIF</b> - <a href=\"https://libexif.github.io/\">https://libexif.github.io/</a><br>"
           "<b>Icons</b> - drawn for Kivora"
           "</font></font></center></body></html>");
}

MyDlgAbout::MyDlgAbout(wxWindow *parent, wxWindowID id)
{
  Create(parent, id, _("About Kivora"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "id");
  BoxSizer1 = new wxBoxSizer(wxVERTICAL);
  BoxSizer1->Add(8, 8, 0);

  StaticText1 = new wxStaticText(this, ID_STATICTEXT1, _("Kivora v.1.20"), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_CENTRE, "ID_STATICTEXT1");
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  if (!font.IsOk())
    font = *wxNORMAL_FONT;
  font.SetPointSize(font.GetPointSize() * 2);
  StaticText1->SetFont(font);
  BoxSizer1->Add(StaticText1, 0, wxALL | wxEXPAND, 0);
  BoxSizer1->Add(8, 8, 0);

  // The icon stands centred between two stretching spacers.
  BoxSizer2 = new wxBoxSizer(wxHORIZONTAL);
  BoxSizer2->AddStretchSpacer(1);
  StaticBitmap1 = new wxStaticBitmap(this, ID_STATICBITMAP1, wxNullBitmap, wxDefaultPosition,
                                     wxSize(kIconSize, kIconSize), 0, "ID_STATICBITMAP1");
  StaticBitmap1->SetMinSize(wxSize(kIconSize, kIconSize));
  StaticBitmap1->SetMaxSize(wxSize(kIconSize, kIconSize));
  BoxSizer2->Add(StaticBitmap1, 0, 0, 0);
  BoxSizer2->AddStretchSpacer(1);
  BoxSizer1->Add(BoxSizer2, 0, wxALL | wxEXPAND, 0);
  BoxSizer1->Add(8, 8, 0);

  HtmlWindow1 = new wxHtmlWindow(this, ID_HTMLWINDOW1, wxDefaultPosition, wxSize(400, 200),
                                 wxHW_SCROLLBAR_NEVER, "ID_HTMLWINDOW1");
  HtmlWindow1->SetPage(PageText());
  HtmlWindow1->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  BoxSizer1->Add(HtmlWindow1, 0, wxALL | wxEXPAND, 0);

  BoxSizer3 = new wxBoxSizer(wxHORIZONTAL);
  BoxSizer3->AddStretchSpacer(1);
  auto *buttons = new wxStdDialogButtonSizer();
  auto *ok = new wxButton(this, wxID_OK, wxEmptyString);
  buttons->AddButton(ok);
  buttons->Realize();
  // OK is the default and has the focus, so Return ends the dialog;
  // otherwise the page, the first control that takes the focus, would
  // have it, and Return did nothing there.
  ok->SetDefault();
  ok->SetFocus();
  BoxSizer3->Add(buttons, 0, wxALL, 0);
  BoxSizer3->AddStretchSpacer(1);
  BoxSizer1->Add(BoxSizer3, 0, wxALL | wxEXPAND, 0);
  BoxSizer1->Add(8, 8, 0);

  SetSizer(BoxSizer1);
  BoxSizer1->Fit(this);
  BoxSizer1->SetSizeHints(this);

  // The program icon drawn at the size of its place, so it stays sharp.
  const wxImage icon = LoadIconResource("A", kIconSize);
  if (icon.IsOk())
    StaticBitmap1->SetBitmap(wxBitmap(icon));
}

void MyDlgAbout::OnHtmlLinkClicked(wxHtmlLinkEvent &event)
{
  event.StopPropagation();
  // Nothing is reported when no browser opens the link: the toolkit would
  // log its failure, which becomes an error box at the next idle time.
  wxLogNull quiet;
  wxLaunchDefaultBrowser(event.GetLinkInfo().GetHref());
}
