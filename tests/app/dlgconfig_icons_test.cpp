// The Options dialog's icon editor: the rows made from the settings group
// "Icons" (an icon that does not load gets no row but keeps its entry until
// OK), selection and its buttons, clone names, refused names, Remove and
// Reset All with Cancel, and the group rewritten from the rows on OK.
#include "dlgconfig_fixture.h"

#include <algorithm>
#include <set>
#include <vector>

#include <wx/ffile.h>

namespace {

using namespace kivora::test;

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows RowsOf(wxListCtrl *list)
{
  Rows rows;
  for (long row = 0; row < list->GetItemCount(); ++row)
    rows.emplace_back(std::string(list->GetItemText(row, 0).utf8_str()),
                      std::string(list->GetItemText(row, 1).utf8_str()));
  return rows;
}

// Entries of the group "Icons" alone.
Entries IconEntries(const Entries &all)
{
  Entries icons;
  for (const auto &[key, value] : all)
    if (key.rfind("Icons/", 0) == 0)
      icons[key] = value;
  return icons;
}

class DlgConfigIconsTest : public DlgConfigTest {
 protected:
  void SetUp() override
  {
    DlgConfigTest::SetUp();
    WriteIcon("icons/Places.ico", 200, 40, 40);
    WriteIcon("icons/People.ico", 40, 160, 40);
    WriteIcon("icons/flags/France.ICO", 40, 40, 200);
  }

  wxListCtrl *List(wxDialog &dialog)
  {
    return Control<wxListCtrl>(dialog, MyDlgConfig::ID_LISTCTRLICONS);
  }
  // Whether the three row buttons are enabled (all of them or none: a
  // mixture fails).
  bool RowButtonsEnabled(wxDialog &dialog)
  {
    const bool assign = dialog.FindWindow(MyDlgConfig::ID_BUTTONASSIGN)->IsEnabled();
    EXPECT_EQ(dialog.FindWindow(MyDlgConfig::ID_BUTTONCLONE)->IsEnabled(), assign);
    EXPECT_EQ(dialog.FindWindow(MyDlgConfig::ID_BUTTONREMOVEICON)->IsEnabled(), assign);
    return assign;
  }
  // Renames row `row` through Assign and an in-place edit ended with `name`;
  // the row's text afterwards.
  wxString Rename(wxDialog &dialog, long row, const wxString &name)
  {
    wxListCtrl *list = List(dialog);
    SelectRow(list, row);
    Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONASSIGN));
    wxTextCtrl *edit = list->GetEditControl();
    EXPECT_NE(edit, nullptr) << "Assign starts the in-place edit";
    if (!edit)
      return list->GetItemText(row, 0);
    edit->SetValue(name);
    list->EndEditLabel(false);
    PumpFor(milliseconds(20));
    return list->GetItemText(row, 0);
  }
};

TEST_F(DlgConfigIconsTest, RowsFromTheSettingsAndUnloadableEntriesKeptUntilOk)
{
  wxConfigBase &config = Config();
  config.Write("Icons/Places", "icons\\Places.ico");  // written where '\' separates
  config.Write("Icons/People", "icons/People.png");   // another extension: the .ico
  config.Write("Icons/France", "icons/flags/France.ico"); // file named in other case
  config.Write("Icons/Gone", "icons/Gone.ico");       // no such file
  config.Write("Icons/Broken", "icons/Broken.ico");   // not an icon
  ASSERT_TRUE(kivora::test::WriteBytes(m_dir.File("icons/Broken.ico"), "not an icon"));
  const Entries before = AllEntries();

  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    MyDlgConfig dialog(Parent());
    RunModal(dialog, [&](wxDialog &) {
      wxListCtrl *list = List(dialog);
      Rows rows = RowsOf(list);
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, (Rows{{"France", "icons/flags/France.ico"},
                            {"People", "icons/People.ico"},
                            {"Places", "icons/Places.ico"}}));
      // Each row shows its own icon, behind the four images of the tree.
      std::set<int> images;
      for (long row = 0; row < list->GetItemCount(); ++row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        ASSERT_TRUE(list->GetItem(item));
        EXPECT_GE(item.GetImage(), 4);
        images.insert(item.GetImage());
      }
      EXPECT_EQ(images.size(), 3u);
      EXPECT_EQ(AllEntries(), before) << "opening the dialog deletes nothing";
      EXPECT_FALSE(RowButtonsEnabled(dialog));
      Press(dialog.FindWindow(ok ? wxID_OK : wxID_CANCEL));
    });
    if (!ok) {
      EXPECT_EQ(AllEntries(), before);
    }
  }
  EXPECT_EQ(IconEntries(AllEntries()), (Entries{{"Icons/France", "icons/flags/France.ico"},
                                                {"Icons/People", "icons/People.ico"},
                                                {"Icons/Places", "icons/Places.ico"}}));
}

TEST_F(DlgConfigIconsTest, SelectionEnablesTheRowButtons)
{
  Config().Write("Icons/Places", "icons/Places.ico");
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = List(dialog);
    ASSERT_EQ(list->GetItemCount(), 1);
    SelectRow(list, 0);
    EXPECT_TRUE(RowButtonsEnabled(dialog));
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    PumpFor(milliseconds(20));
    EXPECT_FALSE(RowButtonsEnabled(dialog));
    dialog.EndModal(wxID_CANCEL);
  });
}

TEST_F(DlgConfigIconsTest, CloneTakesTheFirstFreeNameInAnyCase)
{
  struct Case {
    const char *what;
    std::vector<const char *> others; // further rows, all with the Places icon
    const char *clone;
  };
  const Case cases[] = {
      {"first candidate free", {}, "Places clone 1"},
      {"first candidate taken", {"Places clone 1"}, "Places clone 2"},
      {"taken in other letter case", {"places CLONE 1"}, "Places clone 2"},
      {"two taken", {"Places clone 1", "PLACES clone 2"}, "Places clone 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetConfig();
    Config().Write("Icons/Places", "icons/Places.ico");
    for (const char *other : c.others)
      Config().Write(wxString("Icons/") + other, "icons/Places.ico");
    const Entries before = AllEntries();
    MyDlgConfig dialog(Parent());
    RunModal(dialog, [&](wxDialog &) {
      wxListCtrl *list = List(dialog);
      long places = list->FindItem(-1, "Places");
      ASSERT_GE(places, 0);
      SelectRow(list, places);
      const int count = list->GetItemCount();
      wxListItem original;
      original.SetId(places);
      original.SetMask(wxLIST_MASK_IMAGE);
      list->GetItem(original);

      Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONCLONE));
      ASSERT_EQ(list->GetItemCount(), count + 1);
      // The clone takes the selected row's place, is selected and is being
      // named; the original moved down by one.
      EXPECT_EQ(list->GetItemText(places, 0), c.clone);
      EXPECT_EQ(list->GetItemText(places, 1), "icons/Places.ico");
      EXPECT_EQ(list->GetItemText(places + 1, 0), "Places");
      wxListItem clone;
      clone.SetId(places);
      clone.SetMask(wxLIST_MASK_IMAGE);
      list->GetItem(clone);
      EXPECT_EQ(clone.GetImage(), original.GetImage());
      EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), places);
      EXPECT_TRUE(RowButtonsEnabled(dialog));
      ASSERT_NE(list->GetEditControl(), nullptr);
      list->EndEditLabel(true);
      PumpFor(milliseconds(20));
      EXPECT_EQ(AllEntries(), before) << "a clone waits for OK";
      Press(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(Config().Read(wxString("Icons/") + c.clone, wxString()), "icons/Places.ico");
    EXPECT_EQ(Config().Read("Icons/Places", wxString()), "icons/Places.ico");
  }
}

TEST_F(DlgConfigIconsTest, RenamesThatWouldBreakTheGroupAreRefused)
{
  const std::pair<const char *, bool> cases[] = {
      {"PEOPLE", false},      // another row's name in other case
      {"people", false},
      {"", false},            // no key without a name
      {"Trips/2020", false},  // would make a subgroup
      {"..", false},          // a path step, not a name
      {"People ", false},     // stored as People: the settings file drops the blank
      {"   ", false},         // blanks only: no name left
      {"Two\nLines", false},  // would split the settings file's line
      {"places", true},       // its own name in other case
      {"Holidays", true},
  };
  Config().Write("Icons/Places", "icons/Places.ico");
  Config().Write("Icons/People", "icons/People.ico");
  MyDlgConfig dialog(Parent());
  RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = List(dialog);
    const long places = list->FindItem(-1, "Places");
    ASSERT_GE(places, 0);
    for (const auto &[name, accepted] : cases) {
      SCOPED_TRACE(name);
      const wxString before = list->GetItemText(places, 0);
      EXPECT_EQ(Rename(dialog, places, name), accepted ? wxString(name) : before);
    }
    Press(dialog.FindWindow(wxID_OK));
  });
  // The icon went to the new category; the old one has no entry any more.
  EXPECT_EQ(IconEntries(AllEntries()),
            (Entries{{"Icons/Holidays", "icons/Places.ico"}, {"Icons/People", "icons/People.ico"}}));
}

TEST_F(DlgConfigIconsTest, RemoveDeletesAtOnceAndClearsTheSelection)
{
  Config().Write("Icons/Places", "icons/Places.ico");
  Config().Write("Icons/People", "icons/People.ico");
  MyDlgConfig dialog(Parent());
  const int result = RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = List(dialog);
    const long places = list->FindItem(-1, "Places");
    ASSERT_GE(places, 0);
    SelectRow(list, places);
    Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONREMOVEICON));
    EXPECT_EQ(Config().Read("Icons/Places", "absent"), "absent") << "deleted at once";
    ASSERT_EQ(RowsOf(list), (Rows{{"People", "icons/People.ico"}}));
    // Nothing is selected any more, so a second Remove cannot take the row
    // that moved into the removed one's place.
    EXPECT_FALSE(RowButtonsEnabled(dialog));
    wxCommandEvent again(wxEVT_BUTTON, MyDlgConfig::ID_BUTTONREMOVEICON);
    dialog.GetEventHandler()->ProcessEvent(again);
    EXPECT_EQ(list->GetItemCount(), 1);
    // Removing the last entry takes the group with it.
    SelectRow(list, 0);
    Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONREMOVEICON));
    EXPECT_TRUE(AllEntries().empty());
    ClickOn(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(IconEntries(AllEntries()).empty()) << "Cancel does not bring them back";
}

TEST_F(DlgConfigIconsTest, ResetAllRebuildsFromTheIconsFolderThenCancelKeepsIt)
{
  // The user's own choice and an entry for a file that is gone.
  Config().Write("Icons/Places", "icons/People.ico");
  Config().Write("Icons/Gone", "icons/Gone.ico");
  MyDlgConfig dialog(Parent());
  const int result = RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = List(dialog);
    SelectRow(list, 0);
    const int images = Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS)
                           ->GetImageList()
                           ->GetImageCount();
    Press(dialog.FindWindow(MyDlgConfig::ID_BUTTONDEFAULTICONS));
    EXPECT_FALSE(RowButtonsEnabled(dialog));
    Rows rows = RowsOf(list);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{{"France", "icons/flags/France.ico"},
                          {"People", "icons/People.ico"},
                          {"Places", "icons/Places.ico"}}));
    EXPECT_EQ(Control<wxTreeCtrl>(dialog, MyDlgConfig::ID_TREECTRLCOLOURS)
                  ->GetImageList()
                  ->GetImageCount(),
              images + 3)
        << "new images are appended, the old ones stay";
    dialog.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(IconEntries(AllEntries()), (Entries{{"Icons/France", "icons/flags/France.ICO"},
                                                {"Icons/People", "icons/People.ico"},
                                                {"Icons/Places", "icons/Places.ico"}}));
}

// The in-place editor by real keys: Escape and Enter end the edit, not the
// dialog; a name still being typed when OK is clicked is the one stored,
// unless another row holds it.
TEST_F(DlgConfigIconsTest, InPlaceEditorKeysEndTheEditAndOkTakesTheTypedName)
{
  const std::pair<const char *, const char *> typedAtOk[] = {
      {"Trips", "Icons/Trips"},                 // a free name is taken
      {"places", "Icons/People clone 1"},       // another row's: refused
  };
  for (const auto &[name, stored] : typedAtOk) {
    SCOPED_TRACE(name);
    ResetConfig();
    Config().Write("Icons/Places", "icons/Places.ico");
    Config().Write("Icons/People", "icons/People.ico");
    MyDlgConfig dialog(Parent());
    const int result = RunModal(dialog, [&](wxDialog &) {
      Control<wxListbook>(dialog, MyDlgConfig::ID_LISTBOOKCONFIG)->SetSelection(3);
      PumpFor(milliseconds(100));
      wxListCtrl *list = List(dialog);
      const long people = list->FindItem(-1, "People");
      ASSERT_GE(people, 0);
      SelectRow(list, people);

      ClickOn(dialog.FindWindow(MyDlgConfig::ID_BUTTONASSIGN));
      ASSERT_NE(list->GetEditControl(), nullptr);
      EXPECT_TRUE(TypeInto(list->GetEditControl(), "Xyz"));
      PressKey(WXK_ESCAPE);
      ASSERT_TRUE(dialog.IsModal()) << "Escape in the editor closed the dialog";
      EXPECT_EQ(list->GetEditControl(), nullptr);
      EXPECT_EQ(list->GetItemText(people, 0), "People");

      ClickOn(dialog.FindWindow(MyDlgConfig::ID_BUTTONASSIGN));
      ASSERT_NE(list->GetEditControl(), nullptr);
      list->GetEditControl()->SelectAll();
      EXPECT_TRUE(TypeInto(list->GetEditControl(), "Folks"));
      PressKey(WXK_RETURN);
      ASSERT_TRUE(dialog.IsModal()) << "Enter in the editor closed the dialog";
      EXPECT_EQ(list->GetItemText(people, 0), "Folks");
      // Back, so that the clone below is named after People.
      EXPECT_EQ(Rename(dialog, people, "People"), "People");

      SelectRow(list, people);
      ClickOn(dialog.FindWindow(MyDlgConfig::ID_BUTTONCLONE));
      ASSERT_NE(list->GetEditControl(), nullptr);
      list->GetEditControl()->SelectAll();
      EXPECT_TRUE(TypeInto(list->GetEditControl(), name));
      ClickOn(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(IconEntries(AllEntries()), (Entries{{stored, "icons/People.ico"},
                                                  {"Icons/People", "icons/People.ico"},
                                                  {"Icons/Places", "icons/Places.ico"}}));
  }
}

} // namespace
