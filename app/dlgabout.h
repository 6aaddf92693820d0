// MyDlgAbout: the About dialog.  The program's name and version in large
// type, the program icon, a small HTML page with the notice and the credits of
// the libraries (each with a link), and an OK button.  A link clicked on the
// page opens in the system's default web browser; the page itself never
// follows it.  Built on the stack, shown modally, destroyed on return; it
// reads no settings and keeps no state.
#pragma once

#include <wx/dialog.h>

class wxBoxSizer;
class wxHtmlLinkEvent;
class wxHtmlWindow;
class wxStaticBitmap;
class wxStaticText;

class MyDlgAbout : public wxDialog {
 public:
  // Builds the whole dialog at the toolkit's default position, sized to fit
  // its contents.  `parent` may be null.
  MyDlgAbout(wxWindow *parent, wxWindowID id = wxID_ANY);

  // Control identifiers, allocated once at program start with wxNewId in
  // this order; each control's window name is its identifier's name.
  static const long ID_STATICTEXT1;
  static const long ID_STATICBITMAP1;
  static const long ID_HTMLWINDOW1;

  // The page's HTML text (translated), for the dialog and its tests.
  static wxString PageText();

 private:
  // Opens the link's address with wxLaunchDefaultBrowser and stops the
  // event, so the page stays as it is.  A browser that cannot be started is
  // not reported; the dialog stays open.
  void OnHtmlLinkClicked(wxHtmlLinkEvent &event);

  wxBoxSizer *BoxSizer1 = nullptr;         // the dialog's sizer, vertical
  wxBoxSizer *BoxSizer3 = nullptr;         // the row of the OK button
  wxBoxSizer *BoxSizer2 = nullptr;         // the row of the icon
  wxHtmlWindow *HtmlWindow1 = nullptr;     // the credits page
  wxStaticBitmap *StaticBitmap1 = nullptr; // the program icon
  wxStaticText *StaticText1 = nullptr;     // the program name and version

  wxDECLARE_EVENT_TABLE();
};
