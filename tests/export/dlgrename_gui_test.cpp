// The rename dialog as a real window over real files: its controls and
// layout, the preview on every keystroke, Enter pressing Cancel, refused rows
// marked with OK disabled (names that leave the folder, two photos getting
// one name, a name an unselected file has, which stays untouched), the
// snapshot of the selection taken when it opens, a failure midway reported
// in one "Error" box, column widths on resizing, and a real catalogue whose
// record follows the rename with its categories and comment through the
// watcher.
#include "support/gui.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "catalogue/support_invariants.h"
#include "catalogue/watch.h"
#include "export/dlgrename.h"
#include "files/programdir.h"
#include "files/renamefile.h"

namespace {

// A rename that fails part of the way through a batch (a full disk, a
// medium that turned read-only, a file locked by another program) comes from
// a hook on renameat2(2) that this executable puts in place of the C
// library's: while armed, it lets `allowed` renames through and fails the
// next ones with `error`.
struct RenameFailure {
  bool armed = false;
  int allowed = 0;
  int error = 0;
};
RenameFailure g_renameFailure;

// Arms the hook for the life of the object.
class ScopedRenameFailure {
 public:
  ScopedRenameFailure(int allowed, int error) { g_renameFailure = {true, allowed, error}; }
  ~ScopedRenameFailure() { g_renameFailure = {}; }
};

} // namespace

extern "C" int renameat2(int oldFolder, const char *oldPath, int newFolder, const char *newPath, unsigned flags)
{
  using RealRename = int (*)(int, const char *, int, const char *, unsigned);
  static const RealRename real = reinterpret_cast<RealRename>(dlsym(RTLD_NEXT, "renameat2"));
  if (g_renameFailure.armed && g_renameFailure.allowed-- <= 0) {
    errno = g_renameFailure.error;
    return -1;
  }
  return real(oldFolder, oldPath, newFolder, newPath, flags);
}

namespace {

using namespace kivora::test;

wxButton *Button(wxWindow &dialog, int id) { return dynamic_cast<wxButton *>(dialog.FindWindow(id)); }

// Column `column` of every row of the list.
std::vector<std::string> Column(wxListCtrl *list, int column)
{
  std::vector<std::string> texts;
  for (long i = 0; i < list->GetItemCount(); ++i)
    texts.push_back(std::string(list->GetItemText(i, column).utf8_str()));
  return texts;
}

// The rows marked refused (shown in red).
std::vector<long> RedRows(wxListCtrl *list)
{
  std::vector<long> rows;
  for (long i = 0; i < list->GetItemCount(); ++i)
    if (list->GetItemTextColour(i) == *wxRED)
      rows.push_back(i);
  return rows;
}

// Answers the one "Error" box with OK and keeps its text.
class ExpectError : public wxExpectModalBase<wxMessageDialog> {
 public:
  explicit ExpectError(wxString *text) : m_text(text) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    EXPECT_EQ(dialog->GetTitle(), "Error");
    EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxICON_ERROR);
    *m_text = dialog->GetMessage();
    return wxID_OK;
  }

 private:
  wxString *m_text;
};

class DlgRenameTest : public ::testing::Test {
 protected:
  DlgRenameTest()
  {
    ResetConfig();
    SetCatalogueProgramDir(m_program.Path());
    m_kivora = std::make_unique<MyKivora>();
  }
  ~DlgRenameTest() override
  {
    m_kivora.reset();
    SetCatalogueProgramDir(wxString());
  }

  // A photo record of the folder with a file whose content is its name;
  // selected when `select`.
  MyKivoraItem *Photo(const wxString &name, bool select = true)
  {
    EXPECT_TRUE(WriteBytes(m_photos.File(name), std::string(name.utf8_str())));
    auto *photo = new MyKivoraItem(m_photos.Path(), name);
    m_kivora->m_photos.Add(photo);
    if (select)
      m_kivora->m_selectedPhotos.Add(photo);
    return photo;
  }

  // Small pictures of one colour named `names` in `folder`.
  static void WritePictures(const TempDir &folder, std::initializer_list<const char *> names)
  {
    for (const char *name : names) {
      wxImage image(32, 24);
      image.SetRGB(wxRect(0, 0, 32, 24), 200, 100, 50);
      ASSERT_TRUE(image.SaveFile(folder.File(name), wxBITMAP_TYPE_JPEG));
    }
  }
  // A new catalogue with `folder` as its one location, the idle work run to
  // its end (Settle): the folder is watched and its photos are in.
  void LoadCatalogue(const TempDir &folder)
  {
    m_kivora = std::make_unique<MyKivora>();
    ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    ASSERT_GE(m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder.Path()),
                                          false, nullptr),
              0);
    m_kivora->ApplyFilter();
    Settle();
  }
  void Settle()
  {
    for (int steps = 0; m_kivora->DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 10000) << "the idle work does not end";
  }

  // The category of `key`, made when missing; null (and a failure) when it
  // cannot be.
  MyCategory *Category(const wxString &key)
  {
    const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
    EXPECT_GE(index, 0) << key.utf8_str();
    return index < 0 ? nullptr : m_kivora->m_sortedCategories[static_cast<size_t>(index)];
  }

  // The record of `name` in `folder`, filed under the category `key` with
  // the comment `comment`; null (and a failure) when the catalogue has no
  // such photo.
  MyKivoraItem *File(const TempDir &folder, const wxString &name, const wxString &key,
                     const wxString &comment)
  {
    const int at = m_kivora->FindItem(folder.Path(), name);
    EXPECT_GE(at, 0) << name.utf8_str();
    MyCategory *category = Category(key);
    if (at < 0 || !category)
      return nullptr;
    MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
    m_kivora->AssignCategory(category, photo, false);
    photo->m_comment = comment;
    return photo;
  }

  // Every file of the folder with its content.
  std::map<std::string, std::string> Disk() const
  {
    std::map<std::string, std::string> disk;
    for (const std::string &name : FolderEntries(m_photos.Path()))
      disk[name] = ReadBytes(m_photos.File(wxString::FromUTF8(name)));
    return disk;
  }

  TempDir m_program, m_photos;
  std::unique_ptr<MyKivora> m_kivora;
};

TEST_F(DlgRenameTest, ControlsTextsAndRowsOfTheSelection)
{
  Photo("banana.jpg");
  Photo("apple.jpg");
  Photo("cherry.jpg", false);
  MyDlgRename dialog(nullptr, m_kivora.get(), 1234);
  EXPECT_EQ(dialog.GetName(), "wxID_ANY");
  EXPECT_EQ(dialog.GetTitle(), "Rename Multiple Files");
  EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
  const struct {
    const long *id;
    const char *name;
    wxClassInfo *kind;
    const char *text;
  } controls[] = {
      {&MyDlgRename::ID_STATICTEXT1, "ID_STATICTEXT1", wxCLASSINFO(wxStaticText), "Search:"},
      {&MyDlgRename::ID_STATICTEXT2, "ID_STATICTEXT2", wxCLASSINFO(wxStaticText), "Replace:"},
      {&MyDlgRename::ID_TEXTCTRLSEARCH, "ID_TEXTCTRLSEARCH", wxCLASSINFO(wxTextCtrl), ""},
      {&MyDlgRename::ID_TEXTCTRLREPLACE, "ID_TEXTCTRLREPLACE", wxCLASSINFO(wxTextCtrl), ""},
      {&MyDlgRename::ID_LISTCTRLFILES, "ID_LISTCTRLFILES", wxCLASSINFO(wxListCtrl), nullptr},
  };
  const int result = RunModal(dialog, [&](wxDialog &) {
    for (const auto &c : controls) {
      SCOPED_TRACE(c.name);
      wxWindow *control = dialog.FindWindow(*c.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->GetName(), c.name);
      EXPECT_TRUE(control->IsKindOf(c.kind));
      if (c.text) {
        auto *text = dynamic_cast<wxTextCtrl *>(control);
        EXPECT_EQ(text ? text->GetValue() : control->GetLabel(), c.text);
      }
    }
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dialog.TextCtrlSearch; }));
    wxButton *ok = Button(dialog, wxID_OK), *cancel = Button(dialog, wxID_CANCEL);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_EQ(dialog.GetDefaultItem(), cancel);
    wxListCtrl *list = dialog.ListCtrlFiles;
    ASSERT_EQ(list->GetColumnCount(), 2);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(0, column);
    EXPECT_EQ(column.GetText(), "Old file name");
    list->GetColumn(1, column);
    EXPECT_EQ(column.GetText(), "New file name");
    // The selection's order: file name.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"apple.jpg", "banana.jpg"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"apple.jpg", "banana.jpg"}));
    EXPECT_TRUE(dialog.StatusText()->GetLabel().empty());
    SaveScreenshot(&dialog, "dlgrename-open");
    Press(cancel);
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(DlgRenameTest, PreviewFollowsEveryKeystrokeAndOkRenames)
{
  Photo("banana.jpg");
  Photo("img_0001.jpg");
  Photo("x.jpg");
  Photo("other.jpg", false);
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  const int result = RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = dialog.ListCtrlFiles;
    const std::vector<std::string> old = {"banana.jpg", "img_0001.jpg", "x.jpg"};
    // Typed key by key: column 1 after each, column 0 never changes.  The
    // first key of a field gives it the focus, the next go where it is.
    const struct {
      wxTextCtrl *field;
      char key;
      std::vector<std::string> preview;
    } steps[] = {
        {dialog.TextCtrlSearch, 'a', {"bnana.jpg", "img_0001.jpg", "x.jpg"}},
        {nullptr, 'n', {"bana.jpg", "img_0001.jpg", "x.jpg"}},
        {dialog.TextCtrlReplace, 'b', {"bbana.jpg", "img_0001.jpg", "x.jpg"}},
        {nullptr, 'o', {"bboana.jpg", "img_0001.jpg", "x.jpg"}},
    };
    for (const auto &s : steps) {
      SCOPED_TRACE(s.key);
      if (s.field)
        ASSERT_TRUE(TypeInto(s.field, wxString(s.key)));
      else
        PressKey(s.key);
      EXPECT_TRUE(PumpUntil([&] { return Column(list, 1) == s.preview; }));
      EXPECT_EQ(Column(list, 1), s.preview);
      EXPECT_EQ(Column(list, 0), old);
    }
    // Set as a whole: ".jpg" to ".jpeg" reaches the extension.
    dialog.TextCtrlSearch->ChangeValue(".jpg");
    dialog.TextCtrlReplace->SetValue(".jpeg");
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"banana.jpeg", "img_0001.jpeg", "x.jpeg"}));
    // A case that does not match.
    dialog.TextCtrlSearch->ChangeValue("IMG");
    dialog.TextCtrlReplace->SetValue("photo");
    EXPECT_EQ(Column(list, 1), old);
    dialog.TextCtrlSearch->SetValue("img");
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"banana.jpg", "photo_0001.jpg", "x.jpg"}));
    EXPECT_TRUE(RedRows(list).empty());
    SaveScreenshot(&dialog, "dlgrename-preview");
    Press(Button(dialog, wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(Disk(), (std::map<std::string, std::string>{{"banana.jpg", "banana.jpg"},
                                                        {"photo_0001.jpg", "img_0001.jpg"},
                                                        {"x.jpg", "x.jpg"},
                                                        {"other.jpg", "other.jpg"}}));
}

TEST_F(DlgRenameTest, EnterPressesCancelAndNothingIsRenamed)
{
  Photo("banana.jpg");
  const auto before = Disk();
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  const int result = RunModal(dialog, [&](wxDialog &) {
    ASSERT_TRUE(TypeInto(dialog.TextCtrlSearch, "a"));
    ASSERT_TRUE(TypeInto(dialog.TextCtrlReplace, "b"));
    EXPECT_TRUE(PumpUntil([&] { return dialog.ListCtrlFiles->GetItemText(0, 1) == "bbnana.jpg"; }));
    PressKey(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(Disk(), before);
}

TEST_F(DlgRenameTest, RefusedRowsAreMarkedAndOkIsDisabled)
{
  Photo("a1.jpg");
  Photo("1a.jpg");
  Photo("b.jpg");
  Photo("c.jpg", false);
  const auto before = Disk();
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  const int result = RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = dialog.ListCtrlFiles;
    wxButton *ok = Button(dialog, wxID_OK);
    // Rows in the selection's order: 1a.jpg, a1.jpg, b.jpg.
    const std::string longName(300, 'b');
    const struct {
      const char *label, *search, *replacement;
      std::vector<long> red;
      const char *reason; // a piece of the line under the list
    } cases[] = {
        {"out of the folder", "b", "../b", {2}, "cannot be a file name"},
        {"a slash", "b", "x/y", {2}, "cannot be a file name"},
        {"a backslash", "b", "x\\y", {2}, "cannot be a file name"},
        {"empty", "b.jpg", "", {2}, "cannot be a file name"},
        {"dot dot", "b.jpg", "..", {2}, "cannot be a file name"},
        {"a blank in front", "b", " b", {2}, "beginning or ending with a blank"},
        {"too long", "b", longName.c_str(), {2}, "longer than a file name may be (255 bytes)"},
        {"two photos, one name", "1", "", {0, 1}, "more than one photo"},
        {"an unselected file's name", "b", "c", {2}, "another file"},
        {"fine again", "b", "d", {}, nullptr},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label);
      dialog.TextCtrlSearch->ChangeValue(c.search);
      dialog.TextCtrlReplace->SetValue(c.replacement);
      EXPECT_EQ(RedRows(list), c.red);
      EXPECT_EQ(ok->IsEnabled(), c.red.empty());
      // The line is wrapped at blanks to the dialog's width: all of it is
      // seen, none cut off at the edge.
      wxString status = dialog.StatusText()->GetLabel();
      status.Replace("\n", " ");
      if (c.reason)
        EXPECT_NE(status.Find(c.reason), wxNOT_FOUND) << status.utf8_str();
      else
        EXPECT_TRUE(status.empty()) << status.utf8_str();
      EXPECT_LE(dialog.StatusText()->GetBestSize().x, dialog.StatusText()->GetSize().x) << status.utf8_str();
      if (std::string(c.label) == "an unselected file's name")
        SaveScreenshot(&dialog, "dlgrename-refused");
    }
    // Refused at the press of OK too, when the name was taken meanwhile:
    // the dialog stays open.
    dialog.TextCtrlSearch->ChangeValue("b");
    dialog.TextCtrlReplace->SetValue("e");
    ASSERT_TRUE(ok->IsEnabled());
    ASSERT_TRUE(WriteBytes(m_photos.File("e.jpg"), "someone else's"));
    Press(ok);
    EXPECT_TRUE(dialog.IsModal());
    EXPECT_EQ(RedRows(list), (std::vector<long>{2}));
    EXPECT_FALSE(ok->IsEnabled());
    ASSERT_TRUE(wxRemoveFile(m_photos.File("e.jpg")));
    Press(Button(dialog, wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(Disk(), before);
}

// The dialog keeps the photos it opened with, though the catalogue's idle
// work clears the selection and removes a record meanwhile.
TEST_F(DlgRenameTest, WorksOnTheSelectionAsItWasWhenItOpened)
{
  Photo("a1.jpg");
  MyKivoraItem *second = Photo("a2.jpg");
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->RemoveItem(second, false);
  const int result = RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue("a");
    dialog.TextCtrlReplace->SetValue("b");
    EXPECT_EQ(Column(dialog.ListCtrlFiles, 1), (std::vector<std::string>{"b1.jpg", "b2.jpg"}));
    Press(Button(dialog, wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(Disk(), (std::map<std::string, std::string>{{"b1.jpg", "a1.jpg"}, {"b2.jpg", "a2.jpg"}}));
}

// A photo whose file is gone by the time OK is pressed (deleted, renamed by
// another program) is refused with the rest of the batch, before anything is
// renamed: the walk would otherwise stop at it with half the batch done.
TEST_F(DlgRenameTest, APhotoWhoseFileIsGoneRefusesTheBatch)
{
  Photo("a1.jpg");
  Photo("a2.jpg");
  Photo("a3.jpg");
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  const int result = RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue("a");
    dialog.TextCtrlReplace->SetValue("b");
    wxButton *ok = Button(dialog, wxID_OK);
    ASSERT_TRUE(ok->IsEnabled());
    ASSERT_TRUE(wxRemoveFile(m_photos.File("a2.jpg")));
    Press(ok);
    EXPECT_TRUE(dialog.IsModal());
    EXPECT_EQ(RedRows(dialog.ListCtrlFiles), (std::vector<long>{1}));
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_NE(dialog.StatusText()->GetLabel().Find("\"a2.jpg\" is no longer there"), wxNOT_FOUND)
        << dialog.StatusText()->GetLabel().utf8_str();
    // Back again: the batch may go.
    ASSERT_TRUE(WriteBytes(m_photos.File("a2.jpg"), "a2.jpg"));
    dialog.TextCtrlReplace->SetValue("c");
    EXPECT_TRUE(RedRows(dialog.ListCtrlFiles).empty());
    Press(Button(dialog, wxID_CANCEL));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(Disk(), (std::map<std::string, std::string>{
                        {"a1.jpg", "a1.jpg"}, {"a2.jpg", "a2.jpg"}, {"a3.jpg", "a3.jpg"}}));
}

// A rename that fails after the check (here the disk, through the hook): one
// "Error" box names it with the system's reason, says how many files got
// their new names and lists those that did not; the dialog closes as after
// OK.  Walked from the last photo: a3 is renamed, a2 fails, a1 is not tried.
TEST_F(DlgRenameTest, AFailureMidwayIsReportedWithWhatWasNotRenamed)
{
  const struct {
    const char *label;
    int error;
  } failures[] = {{"a full disk", ENOSPC}, {"a read-only medium", EROFS}, {"a file in use", EBUSY}};
  for (const auto &failure : failures) {
    SCOPED_TRACE(failure.label);
    m_kivora = std::make_unique<MyKivora>();
    for (const std::string &name : FolderEntries(m_photos.Path()))
      ASSERT_TRUE(wxRemoveFile(m_photos.File(wxString::FromUTF8(name))));
    Photo("a1.jpg");
    Photo("a2.jpg");
    Photo("a3.jpg");
    MyDlgRename dialog(nullptr, m_kivora.get(), -1);
    wxString message;
    const int result = RunModal(dialog, [&](wxDialog &) {
      dialog.TextCtrlSearch->ChangeValue("a");
      dialog.TextCtrlReplace->SetValue("b");
      ScopedRenameFailure fails(1, failure.error);
      wxTEST_DIALOG(Press(Button(dialog, wxID_OK)), ExpectError(&message));
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(Disk(), (std::map<std::string, std::string>{
                          {"a1.jpg", "a1.jpg"}, {"a2.jpg", "a2.jpg"}, {"b3.jpg", "a3.jpg"}}));
    EXPECT_TRUE(message.StartsWith("Can't rename " + m_photos.File("a2.jpg") + " into " + m_photos.File("b2.jpg") +
                                   "\n" + wxString(strerror(failure.error))))
        << message.utf8_str();
    EXPECT_NE(message.Find("1 of 3 files got their new names"), wxNOT_FOUND) << message.utf8_str();
    EXPECT_TRUE(message.EndsWith("\na2.jpg\na1.jpg")) << message.utf8_str();
  }
}

// A batch that fails halfway over a real catalogue: the photos that got
// their new names keep their categories, comments and thumbnails under
// them, and the photos that kept their old names keep theirs; no record is
// lost, none is new.
TEST_F(DlgRenameTest, AfterAFailureMidwayEveryRecordIsWithItsFile)
{
  const char *const names[] = {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"};
  for (size_t i = 0; i < 4; ++i) {
    wxImage image(32, 24);
    image.SetRGB(wxRect(0, 0, 32, 24), static_cast<unsigned char>(60 * i), 100, 50);
    ASSERT_TRUE(image.SaveFile(m_photos.File(names[i]), wxBITMAP_TYPE_JPEG));
  }
  LoadCatalogue(m_photos);
  std::map<MyKivoraItem *, std::pair<wxString, MyCategory *>> before; // comment and category of each
  for (const char *name : names) {
    const int at = m_kivora->FindItem(m_photos.Path(), name);
    ASSERT_GE(at, 0) << name;
    MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
    const int index = m_kivora->FindOrAddCategory(wxString("||Places/") + name[1], false, nullptr);
    ASSERT_GE(index, 0);
    MyCategory *place = m_kivora->m_sortedCategories[static_cast<size_t>(index)];
    m_kivora->AssignCategory(place, photo, false);
    photo->m_comment = wxString("comment of ") + name;
    m_kivora->m_selectedPhotos.Add(photo);
    m_kivora->UpdateThumbnail(photo, false);
    ASSERT_TRUE(wxFileExists(m_photos.Path() + "/_kivora_/" + name)) << name;
    before[photo] = {photo->m_comment, place};
  }
  const auto thumbnail = [&](const wxString &name) { return ReadBytes(m_photos.Path() + "/_kivora_/" + name); };
  const std::string thumbOf3 = thumbnail("a3.jpg"), thumbOf4 = thumbnail("a4.jpg");
  const std::string thumbOf1 = thumbnail("a1.jpg"), thumbOf2 = thumbnail("a2.jpg");

  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  wxString message;
  RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue("a");
    dialog.TextCtrlReplace->SetValue("b");
    ScopedRenameFailure fails(2, ENOSPC); // a4 and a3 renamed, a2 fails
    wxTEST_DIALOG(Press(Button(dialog, wxID_OK)), ExpectError(&message));
  });
  EXPECT_NE(message.Find("2 of 4 files got their new names"), wxNOT_FOUND) << message.utf8_str();
  EXPECT_TRUE(PumpUntil([&] {
    m_kivora->DoIdleWork();
    return m_kivora->FindItem(m_photos.Path(), "b3.jpg") >= 0 && m_kivora->FindItem(m_photos.Path(), "b4.jpg") >= 0;
  }));
  for (int round = 0; round < 5; ++round) {
    PumpFor(milliseconds(50));
    Settle();
  }
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 4u) << "no record lost, none new";
  const struct {
    const char *name;
    const std::string *thumb;
  } expected[] = {{"a1.jpg", &thumbOf1}, {"a2.jpg", &thumbOf2}, {"b3.jpg", &thumbOf3}, {"b4.jpg", &thumbOf4}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    const int at = m_kivora->FindItem(m_photos.Path(), e.name);
    ASSERT_GE(at, 0);
    MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
    ASSERT_EQ(before.count(photo), 1u) << "the record of the file before";
    EXPECT_EQ(photo->m_comment, before[photo].first);
    EXPECT_EQ(photo->m_comment, wxString("comment of a") + e.name[1] + ".jpg") << "the same picture's";
    bool holds = false;
    for (const MyCategory *held : photo->m_categories)
      holds = holds || held == before[photo].second;
    EXPECT_TRUE(holds);
    EXPECT_EQ(thumbnail(e.name), *e.thumb) << "the picture's own thumbnail";
  }
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  EXPECT_TRUE(lost == nullptr || lost->m_count == 0);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(DlgRenameTest, AnEmptySelectionGivesAnEmptyListAndRenamesNothing)
{
  Photo("a.jpg", false);
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  const int result = RunModal(dialog, [&](wxDialog &) {
    EXPECT_EQ(dialog.ListCtrlFiles->GetItemCount(), 0);
    dialog.TextCtrlSearch->SetValue("a");
    Press(Button(dialog, wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(Disk(), (std::map<std::string, std::string>{{"a.jpg", "a.jpg"}}));
}

TEST_F(DlgRenameTest, ColumnsKeepHalfTheListWidth)
{
  Photo("a.jpg");
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  RunModal(dialog, [&](wxDialog &) {
    wxListCtrl *list = dialog.ListCtrlFiles;
    for (const int extra : {0, 300, 120}) {
      SCOPED_TRACE(extra);
      const wxSize size = dialog.GetMinSize() + wxSize(extra, extra / 2);
      dialog.SetSize(size);
      EXPECT_TRUE(PumpUntil([&] {
        const int half = list->GetClientSize().GetWidth() / 2 - 10;
        return list->GetColumnWidth(0) == half && list->GetColumnWidth(1) == half;
      })) << list->GetClientSize().GetWidth() << " " << list->GetColumnWidth(0);
    }
    dialog.EndModal(wxID_CANCEL);
  });
}

// A real catalogue over a watched folder: the renamed photo's record takes
// the new name with its categories and comment when the watcher's change
// has been applied by the idle work, and the unselected photo stays.  So
// too on a file system that refuses renameat2's RENAME_NOREPLACE (NFS, a
// FUSE file system such as ntfs-3g): the watcher must see one rename there
// as well, not a new file and a file gone, which would leave the categories
// and comment on a "Lost" record and bring the file in as "New".
TEST_F(DlgRenameTest, TheRecordFollowsWithItsCategoriesAndComment)
{
  for (const bool noReplaceRefused : {false, true}) {
    SCOPED_TRACE(noReplaceRefused ? "RENAME_NOREPLACE refused" : "renameat2");
    TempDir folder;
    WritePictures(folder, {"p1.jpg", "p2.jpg", "q.jpg"});
    LoadCatalogue(folder);
    MyKivoraItem *photo = File(folder, "p1.jpg", "||Places/Zurich", "At the lake");
    ASSERT_NE(photo, nullptr);
    MyCategory *zurich = Category("||Places/Zurich");
    m_kivora->m_selectedPhotos.Add(photo);

    SetRenameNoReplaceRefusedForTests(noReplaceRefused);
    MyDlgRename dialog(nullptr, m_kivora.get(), -1);
    RunModal(dialog, [&](wxDialog &) {
      dialog.TextCtrlSearch->ChangeValue("p");
      dialog.TextCtrlReplace->SetValue("lake ");
      Press(Button(dialog, wxID_OK));
    });
    SetRenameNoReplaceRefusedForTests(false);
    std::set<std::string> files = FolderEntries(folder.Path());
    files.erase("_kivora_");
    EXPECT_EQ(files, (std::set<std::string>{"lake 1.jpg", "p2.jpg", "q.jpg"}));
    EXPECT_TRUE(PumpUntil([&] {
      m_kivora->DoIdleWork();
      return photo->m_name == "lake 1.jpg";
    })) << "the record keeps " << photo->m_name.utf8_str();
    // The rest of the watcher's notifications, and the idle work on them.
    for (int round = 0; round < 5; ++round) {
      PumpFor(milliseconds(50));
      Settle();
    }
    EXPECT_EQ(m_kivora->FindItem(folder.Path(), "p1.jpg"), -1) << "no record is left under the old name";
    EXPECT_EQ(m_kivora->FindItem(folder.Path(), "lake 1.jpg"), m_kivora->m_photos.IndexOfPointer(photo));
    bool holds = false;
    for (const MyCategory *held : photo->m_categories)
      holds = holds || held == zurich;
    EXPECT_TRUE(holds);
    EXPECT_EQ(photo->m_comment, "At the lake");
    MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
    EXPECT_TRUE(lost == nullptr || lost->m_count == 0) << "a photo went to \"Lost\"";
    EXPECT_GE(m_kivora->FindItem(folder.Path(), "p2.jpg"), 0);
    EXPECT_GE(m_kivora->FindItem(folder.Path(), "q.jpg"), 0);
    EXPECT_EQ(m_kivora->m_photos.GetCount(), 3u);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}

// The folder's database takes the new names with the renames, so a
// program that ends without saving (Exit, No to the question at the close,
// a crash) finds each renamed photo with its categories and comment at the
// next start; before, the database kept the old names until a save, and
// every renamed photo came back as new without them, its record under
// "Lost".
TEST_F(DlgRenameTest, TheNextStartFindsTheRenamedPhotosThoughNothingWasSaved)
{
  TempDir folder;
  WritePictures(folder, {"p1.jpg", "p2.jpg", "q.jpg"});
  LoadCatalogue(folder);
  for (const char *name : {"p1.jpg", "p2.jpg", "q.jpg"}) {
    MyKivoraItem *photo = File(folder, name, wxString("||Places/") + name, wxString("said ") + name);
    ASSERT_NE(photo, nullptr);
    if (name[0] == 'p')
      m_kivora->m_selectedPhotos.Add(photo);
  }
  ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);

  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue("p");
    dialog.TextCtrlReplace->SetValue("r");
    Press(Button(dialog, wxID_OK));
  });
  EXPECT_TRUE(PumpUntil([&] {
    m_kivora->DoIdleWork();
    return m_kivora->FindItem(folder.Path(), "r1.jpg") >= 0 &&
           m_kivora->FindItem(folder.Path(), "r2.jpg") >= 0;
  }));
  EXPECT_TRUE(m_kivora->m_dataModified) << "the catalogue's own records wait for the save";
  EXPECT_FALSE(wxFileExists(folder.Path() + "/_kivora_/_kivora_.ren"))
      << "the batch finished its journal";
  m_kivora.reset(); // no save

  LoadCatalogue(folder);
  for (const char *name : {"r1.jpg", "r2.jpg", "q.jpg"}) {
    SCOPED_TRACE(name);
    const int at = m_kivora->FindItem(folder.Path(), name);
    ASSERT_GE(at, 0);
    const MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(at)];
    const wxString was = name[0] == 'r' ? wxString("p") + (name + 1) : wxString(name);
    EXPECT_EQ(photo->m_comment, "said " + was);
    bool holds = false;
    for (const MyCategory *held : photo->m_categories)
      holds = holds || held->m_name == was;
    EXPECT_TRUE(holds);
  }
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 3u);
  for (const int special : {SPECIAL_LOST, SPECIAL_NEW}) {
    MyCategory *category = m_kivora->GetSpecialCategory(special);
    EXPECT_TRUE(category == nullptr || category->m_count == 0) << special;
  }
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A photo whose file is gone (under "Lost", with its categories and comment
// kept for when the file is back) still has its name: a new name that is
// that name is refused, since the catalogue would take the rename for one
// onto that photo and drop its record.  Each photo keeps its record.
TEST_F(DlgRenameTest, ALostPhotosNameIsRefused)
{
  TempDir folder;
  WritePictures(folder, {"a.jpg", "b.jpg"});
  LoadCatalogue(folder);
  MyKivoraItem *lostPhoto = File(folder, "b.jpg", "||Places/Bern", "On the bridge");
  ASSERT_NE(lostPhoto, nullptr);
  MyCategory *bern = Category("||Places/Bern");
  ASSERT_TRUE(wxRemoveFile(folder.File("b.jpg")));
  MyCategory *lost = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    m_kivora->DoIdleWork();
    lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
    return lost && lost->m_count == 1;
  })) << "b.jpg is under \"Lost\"";
  const int a = m_kivora->FindItem(folder.Path(), "a.jpg");
  ASSERT_GE(a, 0);
  m_kivora->m_selectedPhotos.Add(m_kivora->m_photos[static_cast<size_t>(a)]);

  for (const char *replacement : {"b", "B"}) {
    SCOPED_TRACE(replacement);
    MyDlgRename dialog(nullptr, m_kivora.get(), -1);
    RunModal(dialog, [&](wxDialog &) {
      dialog.TextCtrlSearch->ChangeValue("a");
      dialog.TextCtrlReplace->SetValue(replacement);
      EXPECT_EQ(RedRows(dialog.ListCtrlFiles), (std::vector<long>{0}));
      EXPECT_FALSE(Button(dialog, wxID_OK)->IsEnabled());
      wxString status = dialog.StatusText()->GetLabel();
      status.Replace("\n", " ");
      EXPECT_NE(status.Find("is the name of a photo whose file is gone"), wxNOT_FOUND)
          << status.utf8_str();
      Press(Button(dialog, wxID_CANCEL));
    });
  }
  for (int round = 0; round < 3; ++round) {
    PumpFor(milliseconds(50));
    Settle();
  }
  std::set<std::string> files = FolderEntries(folder.Path());
  files.erase("_kivora_");
  EXPECT_EQ(files, (std::set<std::string>{"a.jpg"}));
  ASSERT_EQ(m_kivora->FindItem(folder.Path(), "b.jpg"),
            m_kivora->m_photos.IndexOfPointer(lostPhoto));
  EXPECT_EQ(lostPhoto->m_comment, "On the bridge");
  bool holds = false;
  for (const MyCategory *held : lostPhoto->m_categories)
    holds = holds || held == bern;
  EXPECT_TRUE(holds);
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 2u);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// More renames than the system keeps notifications for (16,384 by default,
// two per rename): the watcher still sees every one as a rename, since the
// dialog lets it read them on the way.
TEST_F(DlgRenameTest, TheWatcherSeesEveryRenameOfALongBatch)
{
  constexpr int kPhotos = 9000;
  for (int i = 0; i < kPhotos; ++i)
    Photo(wxString::Format("p%04d.jpg", i));
  wxArrayString changes;
  MyWatch watch(&changes, "jpg");
  EXPECT_EQ(watch.AddFolder(m_photos.Path(), 0), 0);
  changes.Clear();
  MyDlgRename dialog(nullptr, m_kivora.get(), -1);
  RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue("p");
    dialog.TextCtrlReplace->SetValue("q");
    Press(Button(dialog, wxID_OK));
  }, milliseconds(60000));
  const auto renames = [&] {
    size_t count = 0;
    for (const wxString &change : changes)
      count += change[0] != '>' && change[0] != '<' && change.Last() != '>';
    return count;
  };
  EXPECT_TRUE(PumpUntil([&] { return renames() == static_cast<size_t>(kPhotos); }, milliseconds(30000)))
      << renames() << " renames of " << changes.size() << " changes";
  EXPECT_EQ(changes.size(), static_cast<size_t>(kPhotos)) << "no listing after an overflow";
  EXPECT_EQ(FolderEntries(m_photos.Path()).size(), static_cast<size_t>(kPhotos));
  EXPECT_EQ(FolderEntries(m_photos.Path()).count("q0000.jpg"), 1u);
}

} // namespace
