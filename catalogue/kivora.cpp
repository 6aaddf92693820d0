// The catalogue object's construction and destruction, and its
// special-category slots.
#include "catalogue/kivora.h"

#include "catalogue/iconresource.h"
#include "catalogue/watch.h"
#include "files/programdir.h"
#include "files/tempfolder.h"
#include "settings/settings.h"

#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <unistd.h>

#include <memory>

const char *const g_specialNames[SPECIAL_COUNT] = {
    wxTRANSLATE("Lost"),      wxTRANSLATE("New"),       wxTRANSLATE("Modified"),
    wxTRANSLATE("Comments"),  wxTRANSLATE("Date"),      wxTRANSLATE("File/Type"),
    wxTRANSLATE("File/Date"), wxTRANSLATE("File/Size"), wxTRANSLATE("EXIF")};

const char *const g_specialKeys[SPECIAL_COUNT] = {
    "lost||", "new||", "modified||", "comments||", "%auto||",
    "%auto||", "%auto||", "%auto||", "auto||"};

namespace {

// Slots before this one have no setting and are always on.
constexpr int kFirstSwitchedSlot = SPECIAL_DATE;

// The flags that make a category the special or automatic one of its slot.
constexpr uint32_t kSlotKindFlags =
    CAT_SPECIAL | CAT_SYSTEM | CAT_AUTO | CAT_LOST | CAT_NEW | CAT_MODIFIED | CAT_COMMENTS;

// Whether the program folder exists and this process may make files in it.
bool IsWritableFolder(const wxString &folder)
{
  if (folder.empty() || !wxFileName::DirExists(folder))
    return false;
  const wxCharBuffer name = folder.fn_str();
  return name.data() && access(name.data(), W_OK | X_OK) == 0;
}

} // namespace

MyKivora::MyKivora()
{
  // The members start with the values of their declarations.
  const wxString programDir = CatalogueProgramDir();
  ScanIcons(programDir, "icons");

  // The icon list: "root", then "CD" at the next index.  Category icons
  // follow only as categories get them.
  m_rootIcon = m_icons.Add(LoadIconResource("root"));
  m_icons.Add(LoadIconResource("CD"));

  // Lost, New, Modified and Comments are always on: detached until first
  // used.  The automatic categories are made by ApplyAutoSettings.
  m_specialCategories.assign(SPECIAL_COUNT, nullptr);
  for (int slot = 0; slot < kFirstSwitchedSlot; ++slot)
    SetSpecialDetached(slot, MakeSpecialCategory(slot));

  LoadStyles(m_styles);

  // The templates last applied: with EXIF filing on, those in force now, so
  // the first idle step sees no change of templates.
  if (const wxConfigBase *config = wxConfigBase::Get()) {
    if (settings::Read(*config, settings::kAutoExif))
      m_exifTemplates = settings::Read(*config, settings::kAutoExifCategories);
  }

  if (!IsWritableFolder(programDir))
    m_flags |= KV_PROGDIR_READONLY;
}

MyKivora::~MyKivora()
{
  delete m_watch; // stops all watching
  m_watch = nullptr;

  // The thumbnails of read-only photos; the result does not matter here.
  RemovePrivateTempDir();

  for (size_t i = 0; i < m_photos.GetCount(); ++i)
    delete m_photos[i];
  m_photos.Empty();

  // Detached objects belong to their slot, in-tree ones to m_categories.
  for (int slot = 0; slot < SPECIAL_COUNT; ++slot)
    SetSpecialDetached(slot, nullptr);

  for (MyCategory *category : m_categories)
    delete category;
  m_categories.clear();
}

MyCategory *MyKivora::MakeSpecialCategory(int slot)
{
  wxCHECK_MSG(slot >= 0 && slot < SPECIAL_COUNT, nullptr, "no such slot");
  auto *category =
      new MyCategory(wxString(g_specialKeys[slot]) + wxGetTranslation(g_specialNames[slot]), nullptr);
  // The key parser sets CAT_AUTO for these kinds; a detached object has it
  // clear.
  category->m_flags &= ~CAT_AUTO;
  return category;
}

void MyKivora::SetSpecialInTree(int slot, MyCategory *category)
{
  wxCHECK_RET(slot >= 0 && slot < SPECIAL_EXIF && category, "no tree slot or no category");
  // The kind flags come from the slot's key, so a plain category bearing the
  // special name ("Modified" from an old file) becomes the special one.
  const std::unique_ptr<MyCategory> model(MakeSpecialCategory(slot));
  category->m_flags |= (model->m_flags & kSlotKindFlags) | CAT_AUTO;
  m_categoryChanges.Note(category); // a tree category, its style perhaps another now
  MyCategory *&held = m_specialCategories[slot];
  if (!m_specialInTree[slot] && held != category)
    delete held;
  held = category;
  m_specialInTree[slot] = true;
}

void MyKivora::SetSpecialDetached(int slot, MyCategory *category)
{
  wxCHECK_RET(slot >= 0 && slot < SPECIAL_COUNT, "no such slot");
  MyCategory *&held = m_specialCategories[slot];
  if (!m_specialInTree[slot] && held != category)
    delete held;
  if (category)
    category->m_flags &= ~CAT_AUTO;
  held = category;
  m_specialInTree[slot] = false;
}

void MyKivora::ReleaseSpecialCategory(const MyCategory *category)
{
  for (int slot = 0; slot < SPECIAL_COUNT; ++slot)
    if (m_specialInTree[slot] && m_specialCategories[slot] == category)
      SetSpecialDetached(slot, MakeSpecialCategory(slot));
}
