// The export dialog as a real window: its controls, what it shows and loads
// when it opens, the settings it saves when it closes, the option rules
// after sequences of clicks, the target-folder status, and Start with its
// refusals, its interrupt question (answered No and Yes) and a failure that
// leaves only Close usable.  Modal dialogs run through the harness's hook.
#include "support/gui.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "export/dlgexport.h"
#include "export/volumeextras.h"
#include "files/programdir.h"

namespace {

using namespace kivora::test;

// Toggles a check box as a click does: the value changes, then its event.
void Toggle(wxCheckBox *box)
{
  // A failed ASSERT returns from this helper only, so the null box is not dereferenced while the
  // calling test carries on.
  ASSERT_NE(box, nullptr);
  // SetValue() sends no event in wxWidgets, so the new value is put in place first and the event
  // is sent by hand below. A handler that reads the box, not the event, then sees the state after
  // the click.
  box->SetValue(!box->GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  // Keeps the event's own IsChecked() in agreement with the box, for handlers that read the event.
  event.SetInt(box->GetValue());
  box->GetEventHandler()->ProcessEvent(event);
}

// Gives each test a clean configuration, a program folder with album templates and an empty
// catalogue. A test fills the configuration and the catalogue first and builds the dialog
// afterwards, because the dialog takes its settings and template list from them when it opens.
class DlgExportTest : public ::testing::Test {
 protected:
  DlgExportTest()
  {
    // Settings are written back whenever a dialog is destroyed, so whatever an earlier dialog
    // saved has to go before this test reads its defaults.
    ResetConfig();
    // Three subfolders and one plain file stand below templates. The dialog lists the subfolders
    // in sorted order, so index 0 is ".hidden", 1 is "Another" and 2 is "Simple"; tests that store
    // HtmlTemplate as a number depend on this. Another template folder here would shift those
    // indices and change the expected count of 3.
    EXPECT_TRUE(WriteBytes(m_program.File("templates/Simple/index.html"), "<html>\r\n<$thumbnails>\r\n"));
    EXPECT_TRUE(WriteBytes(m_program.File("templates/.hidden/index.html"), "<html>\r\n"));
    EXPECT_TRUE(WriteBytes(m_program.File("templates/Another/index.html"), "<html>\r\n"));
    EXPECT_TRUE(WriteBytes(m_program.File("templates/not-a-template.txt"), "a file"));
    SetCatalogueProgramDir(m_program.Path());
    m_kivora = std::make_unique<MyKivora>();
  }
  ~DlgExportTest() override
  {
    // The catalogue goes while the program folder is still set. The two calls after it clear
    // program-wide values, so the next test does not inherit the path of a temporary folder that
    // is about to disappear with m_program.
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
    SetExportExecutable(wxString());
  }

  // Looks the global configuration up at each call and keeps no pointer to it between calls.
  wxConfigBase &Config() { return *wxConfigBase::Get(); }

  // A photo of `folder` with a file of `size` bytes (made when `write`).
  MyKivoraItem *Photo(const wxString &folder, const wxString &name, uint64_t size, bool write = false)
  {
    // The new photo is handed to the catalogue's m_photos and the fixture never deletes it; the
    // returned pointer is there so that a test can also select the photo or look up its index.
    auto *photo = new MyKivoraItem(folder, name);
    // The sizes are set by hand, so summaries can be checked for photos that have no file on disk.
    // The thumbnail size is a tenth in whole numbers: 1000 gives 100, and 0 stays 0.
    photo->m_fileSize = size;
    photo->m_thumbSize = size / 10;
    m_kivora->m_photos.Add(photo);
    if (write) {
      // The file has exactly the stated length but holds only the letter x, so it is good for
      // copying and not for decoding as a picture.
      EXPECT_TRUE(WriteBytes(folder + "/" + name, std::string(static_cast<size_t>(size), 'x')));
    }
    return photo;
  }

  // Source pictures and export target are separate folders, so a listing of the target shows what
  // the export put there and not its sources. Members are destroyed in reverse order, which would
  // take m_kivora before the folders even without the explicit reset in the destructor.
  TempDir m_program, m_photos, m_target;
  std::unique_ptr<MyKivora> m_kivora;
};

TEST_F(DlgExportTest, ControlsHaveTheirNamesKindsAndTexts)
{
  // Ids are held by address and read in the loop below, after the dialog has been built. A null
  // text means that the label is not checked, which differs from "", where the label must be
  // empty. A control added to the dialog needs a row here, and the count of 32 in the failure test
  // must grow with it.
  const struct {
    const long *id;
    const char *name;
    wxClassInfo *kind;
    const char *text;
  } controls[] = {
      {&MyDlgExport::ID_STATICTEXT1, "ID_STATICTEXT1", wxCLASSINFO(wxStaticText), "Export:"},
      {&MyDlgExport::ID_STATICLINE1, "ID_STATICLINE1", wxCLASSINFO(wxStaticLine), nullptr},
      {&MyDlgExport::ID_CHOICEWHAT, "ID_CHOICEWHAT", wxCLASSINFO(wxChoice), nullptr},
      {&MyDlgExport::ID_CHECKBOXWITHDB, "ID_CHECKBOXWITHDB", wxCLASSINFO(wxCheckBox), "With Kivora database"},
      {&MyDlgExport::ID_STATICTEXT2, "ID_STATICTEXT2", wxCLASSINFO(wxStaticText), "To folder:"},
      {&MyDlgExport::ID_TEXTCTRLFOLDER, "ID_TEXTCTRLFOLDER", wxCLASSINFO(wxTextCtrl), nullptr},
      {&MyDlgExport::ID_BUTTONFOLDER, "ID_BUTTONFOLDER", wxCLASSINFO(wxButton), "..."},
      {&MyDlgExport::ID_STATICTEXT6, "ID_STATICTEXT6", wxCLASSINFO(wxStaticText), nullptr},
      {&MyDlgExport::ID_STATICTEXT3, "ID_STATICTEXT3", wxCLASSINFO(wxStaticText), "Options:"},
      {&MyDlgExport::ID_STATICLINE4, "ID_STATICLINE4", wxCLASSINFO(wxStaticLine), nullptr},
      {&MyDlgExport::ID_CHECKBOXRESAMPLE, "ID_CHECKBOXRESAMPLE", wxCLASSINFO(wxCheckBox), "Resample to:"},
      {&MyDlgExport::ID_COMBOBOXRESAMPLE, "ID_COMBOBOXRESAMPLE", wxCLASSINFO(wxComboBox), nullptr},
      {&MyDlgExport::ID_CHECKBOXSTRIP, "ID_CHECKBOXSTRIP", wxCLASSINFO(wxCheckBox), "And strip meta-information"},
      {&MyDlgExport::ID_STATICTEXT4, "ID_STATICTEXT4", wxCLASSINFO(wxStaticText), "CD / DVD"},
      {&MyDlgExport::ID_STATICLINE3, "ID_STATICLINE3", wxCLASSINFO(wxStaticLine), nullptr},
      {&MyDlgExport::ID_CHECKBOXSPLIT, "ID_CHECKBOXSPLIT", wxCLASSINFO(wxCheckBox), "Split to write on:"},
      {&MyDlgExport::ID_COMBOBOXSPLIT, "ID_COMBOBOXSPLIT", wxCLASSINFO(wxComboBox), nullptr},
      {&MyDlgExport::ID_CHECKBOXADDKIVORA, "ID_CHECKBOXADDKIVORA", wxCLASSINFO(wxCheckBox), "Add Kivora.exe"},
      {&MyDlgExport::ID_CHECKBOXADDAUTORUN, "ID_CHECKBOXADDAUTORUN", wxCLASSINFO(wxCheckBox), "Add Autorun"},
      {&MyDlgExport::ID_STATICTEXT5, "ID_STATICTEXT5", wxCLASSINFO(wxStaticText), "HTML"},
      {&MyDlgExport::ID_STATICLINE2, "ID_STATICLINE2", wxCLASSINFO(wxStaticLine), nullptr},
      {&MyDlgExport::ID_CHECKBOXADDHTML, "ID_CHECKBOXADDHTML", wxCLASSINFO(wxCheckBox), "Add HTML from template:"},
      {&MyDlgExport::ID_CHOICEADDHTML, "ID_CHOICEADDHTML", wxCLASSINFO(wxChoice), nullptr},
      {&MyDlgExport::ID_STATICTEXT7, "ID_STATICTEXT7", wxCLASSINFO(wxStaticText), "Total:"},
      {&MyDlgExport::ID_STATICLINE5, "ID_STATICLINE5", wxCLASSINFO(wxStaticLine), nullptr},
      {&MyDlgExport::ID_STATICTEXTSELECTED, "ID_STATICTEXTSELECTED", wxCLASSINFO(wxStaticText), nullptr},
      {&MyDlgExport::ID_STATICTEXT8, "ID_STATICTEXT8", wxCLASSINFO(wxStaticText), ">>"},
      {&MyDlgExport::ID_STATICTEXTEXPORT, "ID_STATICTEXTEXPORT", wxCLASSINFO(wxStaticText), ""},
      {&MyDlgExport::ID_GAUGEDONE, "ID_GAUGEDONE", wxCLASSINFO(wxGauge), nullptr},
      {&MyDlgExport::ID_STATICTEXTDONE, "ID_STATICTEXTDONE", wxCLASSINFO(wxStaticText), ""},
      {&MyDlgExport::ID_BUTTONSTART, "ID_BUTTONSTART", wxCLASSINFO(wxButton), "Start"},
      {&MyDlgExport::ID_BUTTONCLOSE, "ID_BUTTONCLOSE", wxCLASSINFO(wxButton), "Close"},
  };
  // The id 123 is passed to show that the window name stays the literal "wxID_ANY" whatever id the
  // caller gives.
  MyDlgExport dialog(nullptr, m_kivora.get(), 123);
  EXPECT_EQ(dialog.GetName(), "wxID_ANY");
  EXPECT_EQ(dialog.GetTitle(), "Export");
  // The callback works on the dialog while it is modal. Unless an export or Escape ends the
  // dialog, the callback has to finish by pressing Close, since that is what ends the modal loop.
  RunModal(dialog, [&](wxDialog &) {
    for (const auto &c : controls) {
      SCOPED_TRACE(c.name);
      wxWindow *control = dialog.FindWindow(*c.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->GetName(), c.name);
      // IsKindOf() also accepts derived classes, so a specialised control passes as long as it
      // descends from the expected kind.
      EXPECT_TRUE(control->IsKindOf(c.kind));
      if (c.text) {
        EXPECT_EQ(control->GetLabel(), c.text);
      }
    }
    auto *what = Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEWHAT);
    ASSERT_EQ(what->GetCount(), 4u);
    EXPECT_EQ(what->GetString(2), "All currently filtered pictures");
    EXPECT_EQ(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXRESAMPLE)->GetCount(), 7u);
    EXPECT_EQ(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXSPLIT)->GetCount(), 3u);
    SaveScreenshot(&dialog, "export_dialog");
    Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
}

// The scope choice is at least as wide as its longest entry needs, so the
// chosen scope is read whole; the width of 150 that it starts from cut
// "All currently filtered pictures" to "All currently filtered p...".
TEST_F(DlgExportTest, TheScopeChoiceShowsEveryEntryWhole)
{
  MyDlgExport dialog(nullptr, m_kivora.get());
  RunModal(dialog, [&](wxDialog &d) {
    // The sizes below mean something only once the window has been laid out on screen.
    ASSERT_TRUE(ShowAndWait(&d));
    auto *what = Control<wxChoice>(d, MyDlgExport::ID_CHOICEWHAT);
    ASSERT_NE(what, nullptr);
    // Index 2 is the longest entry, so the screenshot shows the case that needs the most room.
    what->SetSelection(2);
    // Drops the cached best size, so that GetBestSize() below measures the entries anew and does
    // not repeat a value from before the dialog was shown.
    what->InvalidateBestSize();
    PumpFor(milliseconds(50));
    EXPECT_GE(what->GetSize().x, what->GetBestSize().x);
    EXPECT_GE(what->GetSize().x, 150);
    SaveScreenshot(&d, "export_dialog_scope");
    Press(d.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
}

// The dialog lives in an inner block so that its destructor has run before the configuration is
// read. The controls are checked inside the callback and the saved keys after the block, and the
// two must tell the same story: scope index 1 on screen becomes "1" in the configuration, and
// template index 0 becomes "0".
TEST_F(DlgExportTest, OpensWithTheDefaultsAndCloseAtOnceSavesWhatWasLoaded)
{
  {
  MyDlgExport dialog(nullptr, m_kivora.get(), wxID_ANY);
  const int result = RunModal(dialog, [&](wxDialog &) {
    EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEWHAT)->GetSelection(), 1);
    for (long id : {MyDlgExport::ID_CHECKBOXWITHDB, MyDlgExport::ID_CHECKBOXRESAMPLE, MyDlgExport::ID_CHECKBOXSTRIP,
                    MyDlgExport::ID_CHECKBOXSPLIT, MyDlgExport::ID_CHECKBOXADDKIVORA,
                    MyDlgExport::ID_CHECKBOXADDAUTORUN, MyDlgExport::ID_CHECKBOXADDHTML})
      EXPECT_FALSE(Control<wxCheckBox>(dialog, id)->GetValue()) << id;
    EXPECT_EQ(Control<wxTextCtrl>(dialog, MyDlgExport::ID_TEXTCTRLFOLDER)->GetValue(), "");
    EXPECT_EQ(Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXT6)->GetLabel(), "Folder will be created");
    EXPECT_EQ(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXRESAMPLE)->GetValue(), "120 pixel");
    EXPECT_EQ(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXSPLIT)->GetValue(), "600 MB CD");
    auto *templates = Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEADDHTML);
    ASSERT_EQ(templates->GetCount(), 3u) << "subfolders only, the hidden one too";
    // Plain character order: the dot sorts before the capitals, and A before S.
    EXPECT_EQ(templates->GetString(0), ".hidden");
    EXPECT_EQ(templates->GetString(1), "Another");
    EXPECT_EQ(templates->GetString(2), "Simple");
    EXPECT_EQ(templates->GetSelection(), 0);
    EXPECT_EQ(Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXTSELECTED)->GetLabel(),
              "Selected: 0 pics/0 MB");
    EXPECT_EQ(Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXTEXPORT)->GetLabel(), "");
    Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
  EXPECT_EQ(result, 0);
  } // the destructor saves the settings
  const struct {
    const char *key;
    const char *value;
  } saved[] = {
      {"DlgExport/What", "1"},       {"DlgExport/WithDB", "0"},     {"DlgExport/Folder", ""},
      {"DlgExport/Resample", "0"},   {"DlgExport/ResampleSize", "120 pixel"},
      {"DlgExport/Strip", "0"},      {"DlgExport/Split", "0"},      {"DlgExport/SplitSize", "600 MB CD"},
      {"DlgExport/AddKivora", "0"},  {"DlgExport/AddAutorun", "0"}, {"DlgExport/AddHtml", "0"},
      {"DlgExport/HtmlTemplate", "0"},
  };
  for (const auto &s : saved) {
    SCOPED_TRACE(s.key);
    EXPECT_TRUE(Config().HasEntry(s.key));
    EXPECT_EQ(Config().Read(s.key, "<none>"), s.value);
  }
}

// A full round trip: each key is stored, loaded into the controls and written again by the
// destructor. The values are chosen to fit the option rules, as AddAutorun can stay on with
// AddKivora off because AddHtml is on, and Strip can stay on because Resample is. Size texts such
// as "300 px" and "10GB" must come back letter for letter, not tidied into another spelling.
TEST_F(DlgExportTest, SavedSettingsAreLoadedAndSavedAgainUnchanged)
{
  const struct {
    const char *key;
    const char *stored;
    const char *saved;
  } settings[] = {
      {"DlgExport/What", "3", "3"},
      {"DlgExport/WithDB", "1", "1"},
      {"DlgExport/Folder", "/nowhere/at all", "/nowhere/at all"},
      {"DlgExport/Resample", "1", "1"},
      {"DlgExport/ResampleSize", "300 px", "300 px"},
      {"DlgExport/Strip", "1", "1"},
      {"DlgExport/Split", "1", "1"},
      {"DlgExport/SplitSize", "10GB", "10GB"},
      {"DlgExport/AddKivora", "0", "0"},
      {"DlgExport/AddAutorun", "1", "1"},
      {"DlgExport/AddHtml", "1", "1"},
      {"DlgExport/HtmlTemplate", "2", "2"},
  };
  // Numbers and switches are stored as text too; the dialog still reads "3" as scope index 3 and
  // "1" as a checked box.
  for (const auto &s : settings)
    Config().Write(s.key, wxString(s.stored));
  {
    MyDlgExport dialog(nullptr, m_kivora.get());
    RunModal(dialog, [&](wxDialog &) {
      EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEWHAT)->GetSelection(), 3);
      EXPECT_EQ(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXRESAMPLE)->GetValue(), "300 px");
      EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEADDHTML)->GetStringSelection(), "Simple");
      EXPECT_TRUE(Control<wxCheckBox>(dialog, MyDlgExport::ID_CHECKBOXADDAUTORUN)->IsEnabled());
      EXPECT_TRUE(Control<wxComboBox>(dialog, MyDlgExport::ID_COMBOBOXSPLIT)->IsEnabled());
      Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
    });
  }
  for (const auto &s : settings) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(Config().Read(s.key, "<none>"), s.saved);
  }
}

// The scope list has entries 0 to 3, so a stored 7 selects nothing, just like the stored -1 for
// the template. Both controls then report wxNOT_FOUND, which is -1, and that is what gets saved:
// the 7 is not kept. With no scope chosen the summary counts nothing.
TEST_F(DlgExportTest, IndicesThatMatchNoEntryAreSavedAsMinusOne)
{
  Config().Write("DlgExport/What", 7L);
  Config().Write("DlgExport/HtmlTemplate", -1L);
  {
    MyDlgExport dialog(nullptr, m_kivora.get());
    RunModal(dialog, [&](wxDialog &) {
      EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEWHAT)->GetSelection(), wxNOT_FOUND);
      EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEADDHTML)->GetSelection(), wxNOT_FOUND);
      EXPECT_EQ(Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXTSELECTED)->GetLabel(),
                "Selected: 0 pics/0 MB");
      Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
    });
  }
  // The default of 0 differs from the expected -1, so a key that was not written would fail here.
  EXPECT_EQ(Config().ReadLong("DlgExport/What", 0), -1);
  EXPECT_EQ(Config().ReadLong("DlgExport/HtmlTemplate", 0), -1);
}

TEST_F(DlgExportTest, WithoutTemplatesTheAlbumIsUncheckedAndDisabled)
{
  // The fixture has already created the templates, so they are removed again before the dialog is
  // built. The quotes keep a path with spaces in one piece for the shell.
  ASSERT_EQ(system(("rm -rf '" + NativePath(m_program.File("templates")) + "'").c_str()), 0);
  // The stored setting asks for the album, so the unchecked box below is the dialog's decision and
  // not merely the default.
  Config().Write("DlgExport/AddHtml", 1L);
  {
    MyDlgExport dialog(nullptr, m_kivora.get());
    RunModal(dialog, [&](wxDialog &) {
      auto *html = Control<wxCheckBox>(dialog, MyDlgExport::ID_CHECKBOXADDHTML);
      EXPECT_FALSE(html->GetValue());
      EXPECT_FALSE(html->IsEnabled());
      EXPECT_EQ(Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEADDHTML)->GetCount(), 0u);
      Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
    });
  }
  // The defaults are again the opposite of what is expected: 1 where 0 must be stored, and 0 where
  // -1 must be.
  EXPECT_EQ(Config().ReadLong("DlgExport/AddHtml", 1), 0);
  EXPECT_EQ(Config().ReadLong("DlgExport/HtmlTemplate", 0), -1);
}

TEST_F(DlgExportTest, TheSummaryShowsEachScopesCountAndSize)
{
  // A megabyte is 1048576 bytes here, and the summary shows three significant digits. The first
  // photo is exactly 1 MB, the second is 1000000 / 1048576 = 0.95367, shown as 0.954, and all
  // three together are 2048576 / 1048576 = 1.9537, shown as 1.95.
  MyKivoraItem *a = Photo("/p", "a.jpg", 1048576);
  MyKivoraItem *b = Photo("/p", "b.jpg", 1000000);
  Photo("/p", "c.jpg", 0); // not read yet: adds nothing
  // Must come before m_currentPhoto is set, because that is an index into m_shownPhotos, which the
  // filter fills. No filter condition is set, so all three photos are shown and the filtered scope
  // equals the whole catalogue.
  m_kivora->ApplyFilter();
  m_kivora->m_selectedPhotos.Add(b);
  m_kivora->m_currentPhoto = m_kivora->m_shownPhotos.Index(a);
  MyDlgExport dialog(nullptr, m_kivora.get());
  RunModal(dialog, [&](wxDialog &) {
    const struct {
      int scope;
      int count;
      const char *summary;
    } cases[] = {
        {MyDlgExport::SCOPE_CURRENT, 1, "Selected: 1 pics/1 MB"},
        {MyDlgExport::SCOPE_SELECTED, 1, "Selected: 1 pics/0.954 MB"},
        {MyDlgExport::SCOPE_FILTERED, 3, "Selected: 3 pics/1.95 MB"},
        {MyDlgExport::SCOPE_ALL, 3, "Selected: 3 pics/1.95 MB"},
    };
    auto *what = Control<wxChoice>(dialog, MyDlgExport::ID_CHOICEWHAT);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.summary);
      // ScopeCount() takes the scope as an argument, so it is asked before the selection changes
      // and must not depend on what the control shows.
      EXPECT_EQ(dialog.ScopeCount(c.scope), c.count);
      // Selecting from code sends no event, so the choice event is built and sent by hand; without
      // it the summary would keep the text of the previous scope.
      what->SetSelection(c.scope);
      wxCommandEvent event(wxEVT_CHOICE, MyDlgExport::ID_CHOICEWHAT);
      event.SetEventObject(what);
      what->GetEventHandler()->ProcessEvent(event);
      EXPECT_EQ(Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXTSELECTED)->GetLabel(), c.summary);
    }
    // The megabytes are not rounded here; rounding happens only in the summary text. Both
    // quotients have an exact binary value, which is why they can be compared so closely.
    EXPECT_DOUBLE_EQ(dialog.ScopeMegabytes(MyDlgExport::SCOPE_CURRENT), 1.0);
    EXPECT_DOUBLE_EQ(dialog.ScopeMegabytes(MyDlgExport::SCOPE_SELECTED), 0.95367431640625);
    Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
}

TEST_F(DlgExportTest, ClickSequencesGiveTheCheckedAndEnabledStates)
{
  // Boxes by letter: D database, R resample, S strip, P split, K program,
  // A autorun, H album.  `boxes` holds their states after the clicks in that
  // order: 'x' checked and enabled, 'o' unchecked and enabled, 'X' checked
  // and disabled, '-' unchecked and disabled; `others` whether the resample
  // size, the volume size and the template choice are enabled.
  const struct {
    // Take "KAKH". K checks the database box and locks it, and enables autorun. A checks autorun.
    // The second K frees the database box but leaves it checked, and disables autorun with its
    // check kept: "xo-ooXo". H enables autorun again, still checked, together with the template
    // choice: "xo-ooxx" and "--+". So a disabled option remembers its value and a forced one does
    // not go back.
    const char *clicks;
    const char *boxes;
    const char *others;
  } cases[] = {
      {"", "oo-oo-o", "---"},     {"K", "Xo-oxoo", "---"},    {"KK", "xo-oo-o", "---"},
      {"H", "oo-ooox", "--+"},    {"HA", "oo-ooxx", "--+"},   {"HAH", "oo-ooXo", "---"},
      {"R", "oxooo-o", "+--"},    {"RS", "oxxoo-o", "+--"},   {"RSR", "ooXoo-o", "---"},
      {"P", "oo-xo-o", "-+-"},    {"DK", "Xo-oxoo", "---"},   {"DKK", "xo-oo-o", "---"},
      {"KA", "Xo-oxxo", "---"},   {"KAK", "xo-ooXo", "---"},  {"KAKH", "xo-ooxx", "--+"},
  };
  // The order must match the letters below, since a letter's position there is the index used
  // here. It is also the order of the characters in the expected strings.
  const long boxes[] = {MyDlgExport::ID_CHECKBOXWITHDB,    MyDlgExport::ID_CHECKBOXRESAMPLE,
                        MyDlgExport::ID_CHECKBOXSTRIP,     MyDlgExport::ID_CHECKBOXSPLIT,
                        MyDlgExport::ID_CHECKBOXADDKIVORA, MyDlgExport::ID_CHECKBOXADDAUTORUN,
                        MyDlgExport::ID_CHECKBOXADDHTML};
  const std::string letters = "DRSPKAH";
  const long others[] = {MyDlgExport::ID_COMBOBOXRESAMPLE, MyDlgExport::ID_COMBOBOXSPLIT,
                         MyDlgExport::ID_CHOICEADDHTML};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("clicks \"") + c.clicks + "\"");
    // The dialog of the previous case saved its clicks when it was destroyed at the end of the
    // loop body, and they would otherwise be the starting state of this one.
    ResetConfig();
    MyDlgExport dialog(nullptr, m_kivora.get());
    RunModal(dialog, [&](wxDialog &) {
      // Toggle() does not look at whether the box is enabled, so a sequence may only name boxes
      // that a user could click at that point; "A" alone, for instance, would describe a click
      // that cannot happen.
      for (const char *click = c.clicks; *click; ++click)
        Toggle(Control<wxCheckBox>(dialog, boxes[letters.find(*click)]));
      std::string states, enabled;
      for (long id : boxes) {
        auto *box = Control<wxCheckBox>(dialog, id);
        // Upper case and dash stand for disabled boxes, so one character holds both the value and
        // the enabled state.
        states += box->IsEnabled() ? (box->GetValue() ? 'x' : 'o') : (box->GetValue() ? 'X' : '-');
      }
      for (long id : others)
        enabled += dialog.FindWindow(id)->IsEnabled() ? '+' : '-';
      EXPECT_EQ(states, c.boxes);
      EXPECT_EQ(enabled, c.others);
      Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
    });
  }
}

TEST_F(DlgExportTest, TheFolderStatusFollowsEveryChangeOfTheField)
{
  // Made directly, since WriteBytes() would leave a file in it. The next line creates "full" with
  // nothing but a hidden file, which is enough for the folder to count as not empty.
  ASSERT_EQ(mkdir(NativePath(m_target.File("empty")).c_str(), 0777), 0);
  ASSERT_TRUE(WriteBytes(m_target.File("full/.hidden"), "x"));
  ASSERT_TRUE(WriteBytes(m_target.File("file"), "x"));
  const wxColour red(255, 0, 0), text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  // The order of the rows matters, because all of them run in one dialog. "new" follows a warning
  // and shows that the colour goes back to normal; "empty" follows "file" and so keeps its red.
  // Moved behind "new", the "empty" row would have to expect the normal colour.
  const struct {
    wxString path;
    const char *status;
    bool red;
  } cases[] = {
      {m_target.File("full"), "Warning: folder exists and it is not empty", true},
      {m_target.File("new"), "Folder will be created", false},
      {m_target.File("file"), "A file of that name exists", true},
      {m_target.File("empty"), "", true}, // an empty status keeps its colour
      {wxString(), "Folder will be created", false},
  };
  MyDlgExport dialog(nullptr, m_kivora.get());
  RunModal(dialog, [&](wxDialog &) {
    auto *field = Control<wxTextCtrl>(dialog, MyDlgExport::ID_TEXTCTRLFOLDER);
    auto *status = Control<wxStaticText>(dialog, MyDlgExport::ID_STATICTEXT6);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.path.utf8_str());
      // Unlike ChangeValue(), SetValue() on a text control sends the text event, so the status is
      // already up to date on the next line without pumping events.
      field->SetValue(c.path);
      EXPECT_EQ(status->GetLabel(), c.status);
      EXPECT_EQ(status->GetForegroundColour(), c.red ? red : text);
    }
    // Each keystroke counts.  The folder's own path is set, not typed: the
    // keyboard of the test's display has keys for ASCII alone, and the path
    // may hold other letters (a checkout below "Fotos Ärchiv").
    ASSERT_TRUE(TypeInto(field, ""));
    field->SetValue(m_target.Path());
    // SetValue() leaves the insertion point at the start, and the keys below would land in front
    // of the path.
    field->SetInsertionPointEnd();
    // Stops one letter short on purpose: "/ful" names nothing and the next key turns it into the
    // existing "/full", so the status has to change on that single key.
    for (const char key : {'/', 'f', 'u', 'l'})
      PressKey(key);
    EXPECT_EQ(field->GetValue(), m_target.Path() + "/ful");
    EXPECT_EQ(status->GetLabel(), "Folder will be created");
    PressKey('l');
    EXPECT_EQ(status->GetLabel(), "Warning: folder exists and it is not empty");
    Press(dialog.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
}

TEST_F(DlgExportTest, StartRefusesWhatCannotBeExportedAndTouchesNothing)
{
  const struct {
    const char *what;
    // Changes the opened dialog just before Start is pressed, so each case starts from the
    // defaults plus a target folder and spoils one setting.
    std::function<void(wxDialog &)> set;
    const char *message;
  } cases[] = {
      {"a resample size out of range",
       [](wxDialog &d) {
         Toggle(Control<wxCheckBox>(d, MyDlgExport::ID_CHECKBOXRESAMPLE));
         Control<wxComboBox>(d, MyDlgExport::ID_COMBOBOXRESAMPLE)->SetValue("8 pixel");
       },
       "Not a valid size 8 for resampling.\nShould be between 16 and 32767."},
      {"a volume size without a unit",
       [](wxDialog &d) {
         Toggle(Control<wxCheckBox>(d, MyDlgExport::ID_CHECKBOXSPLIT));
         Control<wxComboBox>(d, MyDlgExport::ID_COMBOBOXSPLIT)->SetValue("700");
       },
       "Not a valid size 0 for the volume.\nShould be at least 4 MB."},
      {"a blank target", [](wxDialog &d) { Control<wxTextCtrl>(d, MyDlgExport::ID_TEXTCTRLFOLDER)->SetValue("  "); },
       "Choose the folder to export to."},
      {"the album without a template",
       [](wxDialog &d) {
         Toggle(Control<wxCheckBox>(d, MyDlgExport::ID_CHECKBOXADDHTML));
         Control<wxChoice>(d, MyDlgExport::ID_CHOICEADDHTML)->SetSelection(wxNOT_FOUND);
       },
       "Choose an album template."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case saved its spoiled setting on destruction; without the reset that setting
    // would be refused again in place of the one under test.
    ResetConfig();
    // The folder does not exist yet, so the question about a non-empty target cannot come up, and
    // its existence after the loop body would mean that an export had begun.
    Config().Write("DlgExport/Folder", m_target.File("out"));
    MyDlgExport dialog(nullptr, m_kivora.get());
    RunModal(dialog, [&](wxDialog &d) {
      c.set(d);
      wxString shown;
      // The message box is modal and opens inside the press of Start, so the answer has to be
      // arranged around that call. The macro fails when the expected dialog does not appear.
      wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                    wxExpectModal<wxMessageDialog>(wxOK).Describe("the refusal"));
      EXPECT_TRUE(d.FindWindow(MyDlgExport::ID_BUTTONSTART)->IsEnabled()) << "the dialog stays as it was";
      Press(d.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
    });
    EXPECT_FALSE(wxDirExists(m_target.File("out")));
  }
}

// Three pictures of a folder, selected.
class DlgExportRunTest : public DlgExportTest {
 protected:
  // The base constructor has already reset the configuration, so only the target folder is added
  // here. Resampling, database and album stay off, which is why plain files of 1000 bytes will do
  // and the target receives nothing but the pictures.
  DlgExportRunTest()
  {
    // Each photo goes into both the catalogue and the selection, and its file is really written.
    // The order matters: an interrupted run must leave a.jpg alone.
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
      m_kivora->m_selectedPhotos.Add(Photo(m_photos.Path(), name, 1000, true));
    Config().Write("DlgExport/Folder", m_target.File("out"));
  }
};

// The press of Close is queued before Start, because pressing Start does not return until the run
// is over. The queued call gets its turn when the run yields, and the question then opens inside
// the run.
TEST_F(DlgExportRunTest, CloseDuringTheRunAsksAndNoGoesOn)
{
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [&](wxDialog &d) {
    // Close is pressed while the run yields after its first picture.
    d.CallAfter([&d] { Press(d.FindWindow(MyDlgExport::ID_BUTTONCLOSE)); });
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxNO).Describe("Export is running"));
  });
  // A run that ends by itself closes the dialog with 1, with no further press of Close; closing
  // without a run gives 0.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(DlgExportRunTest, CloseDuringTheRunAsksAndYesEndsItAfterThePicture)
{
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [&](wxDialog &d) {
    d.CallAfter([&d] { Press(d.FindWindow(MyDlgExport::ID_BUTTONCLOSE)); });
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxYES).Describe("Export is running"));
  });
  // An interrupted run also ends the dialog with 1, so the result alone does not tell it from a
  // complete one; the folder listing does.
  EXPECT_EQ(result, 1);
  // The question comes after the first picture, and Yes stops the run before the second. The
  // picture already written is kept.
  EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"a.jpg"}));
}

TEST_F(DlgExportRunTest, TheCloseBoxDuringTheRunIsAnInterruptRequest)
{
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [&](wxDialog &d) {
    // Close() sends the close event that the window's close box sends, and so takes another way in
    // than the Close button. It must lead to the same question and not end the dialog under the
    // running export.
    d.CallAfter([&d] { d.Close(); });
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxYES).Describe("Export is running"));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"a.jpg"}));
}

// Escape is a click on Close: it ends the dialog when no run is in progress
// (the dialog has no Cancel or OK button, which the toolkit's own Escape
// looks for) and is an interrupt request during a run.
TEST_F(DlgExportTest, EscapeEndsTheDialogAsCloseDoes)
{
  Config().Write("DlgExport/Folder", m_target.File("out"));
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [](wxDialog &d) {
    ASSERT_TRUE(ShowAndWait(&d));
    ASSERT_TRUE(TypeInto(d.FindWindow(MyDlgExport::ID_TEXTCTRLFOLDER), ""));
    PressKey(WXK_ESCAPE);
    // The key travels through the event loop, so the test waits for the modal state to end. No
    // press of Close follows: Escape has to do it alone.
    EXPECT_TRUE(PumpUntil([&d] { return !d.IsModal(); })) << "Escape left the dialog open";
  });
  EXPECT_EQ(result, 0);
  // A valid target was set, so this shows that Escape closed the dialog without starting an
  // export.
  EXPECT_FALSE(wxDirExists(m_target.File("out")));
}

TEST_F(DlgExportRunTest, EscapeDuringTheRunIsAnInterruptRequest)
{
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [&](wxDialog &d) {
    // What the toolkit gives the dialog first for a key pressed in any of
    // its controls.
    d.CallAfter([&d] {
      // The event is built by hand and given straight to the dialog, so it does not depend on
      // which control has the focus during the run.
      wxKeyEvent escape(wxEVT_CHAR_HOOK);
      escape.m_keyCode = WXK_ESCAPE;
      escape.SetEventObject(&d);
      d.GetEventHandler()->ProcessEvent(escape);
    });
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxYES).Describe("Export is running"));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"a.jpg"}));
}

// Start is pressed twice in one dialog. No brings the user back with the target unchanged, and the
// second press asks again, as the first answer is not remembered. After Yes the run finishes and
// ends the dialog itself. The user's own file must survive both.
TEST_F(DlgExportRunTest, ANonEmptyTargetIsAskedAboutAndNoChangesNothing)
{
  ASSERT_TRUE(WriteBytes(m_target.File("out/mine.txt"), "the user's"));
  MyDlgExport dialog(nullptr, m_kivora.get());
  RunModal(dialog, [&](wxDialog &d) {
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxNO).Describe("files may be replaced"));
    EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"mine.txt"}));
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxYES).Describe("files may be replaced"));
  });
  EXPECT_EQ(FolderEntries(m_target.File("out")), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg", "mine.txt"}));
}

TEST_F(DlgExportRunTest, AFailureLeavesOnlyCloseAndTheProgressUsable)
{
  Config().Write("DlgExport/AddHtml", 1L);
  Config().Write("DlgExport/HtmlTemplate", 2L); // "Simple"
  // A plain file stands where the album needs its images folder, so creating that folder fails. It
  // also makes the target non-empty, which is why the question about replacing files comes first
  // and the error second.
  ASSERT_TRUE(WriteBytes(m_target.File("out/images"), "a file"));
  MyDlgExport dialog(nullptr, m_kivora.get());
  const int result = RunModal(dialog, [&](wxDialog &d) {
    wxTEST_DIALOG(Press(d.FindWindow(MyDlgExport::ID_BUTTONSTART)),
                  wxExpectModal<wxMessageDialog>(wxYES).Describe("files may be replaced"),
                  wxExpectModal<wxMessageDialog>(wxOK).Describe("Can't create folder"));
    // After a failure the dialog stays open, unlike after a finished or interrupted run, so the
    // user can still read the progress. The run counts as over, and Close then ends the dialog at
    // once with 0.
    EXPECT_FALSE(dialog.IsRunning());
    // Every control, those on the options' scrolling panel too; the panel
    // itself stays enabled, so it still scrolls.
    std::vector<wxWindow *> controls;
    for (wxWindow *child : d.GetChildren()) {
      if (child->IsKindOf(wxCLASSINFO(wxPanel))) {
        // IsThisEnabled() looks at the panel's own flag and ignores its parents.
        EXPECT_TRUE(child->IsThisEnabled()) << "the options' panel";
        for (wxWindow *option : child->GetChildren())
          controls.push_back(option);
      } else {
        controls.push_back(child);
      }
    }
    // Matches the 32 rows of the control table in the first test; a control nested deeper than the
    // panel would not be collected and would show up as a wrong count.
    EXPECT_EQ(controls.size(), 32u) << "every control of the dialog";
    for (wxWindow *child : controls) {
      const long id = child->GetId();
      const bool stays = id == MyDlgExport::ID_BUTTONCLOSE || id == MyDlgExport::ID_GAUGEDONE ||
                         id == MyDlgExport::ID_STATICTEXTSELECTED || id == MyDlgExport::ID_STATICTEXTEXPORT ||
                         id == MyDlgExport::ID_STATICTEXTDONE;
      // IsEnabled() also takes the parents into account. As the panel was found enabled above, a
      // disabled option here has been disabled itself, not through the panel.
      EXPECT_EQ(child->IsEnabled(), stays) << child->GetName().utf8_str();
    }
    SaveScreenshot(&d, "export_dialog_failed");
    Press(d.FindWindow(MyDlgExport::ID_BUTTONCLOSE));
  });
  EXPECT_EQ(result, 0);
  // The file that was in the way is neither replaced nor removed by the failed export.
  EXPECT_EQ(ReadBytes(m_target.File("out/images")), "a file");
}

} // namespace
