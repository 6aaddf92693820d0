// The photo lists' order as bytes (catalogue/photokey.h) against the order it
// stands for: for every pair of names and folders of a table, the keys
// compare as CompareNoCase on the names and then on the folders, and
// CompareItemsByName keeps its tie-break on the exact texts, in the C locale
// and in a UTF-8 one (whose towlower folds far more than ASCII).
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/photokey.h"
#include "catalogue/records.h"

namespace {

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// The order before the keys: case-blind name, case-blind folder, then the
// exact texts.
int OrderByTexts(const wxString &nameA, const wxString &folderA, const wxString &nameB, const wxString &folderB)
{
  int order = CompareNoCase(nameA, nameB);
  if (order == 0)
    order = CompareNoCase(folderA, folderB);
  if (order == 0)
    order = nameA.Cmp(nameB);
  if (order == 0)
    order = folderA.Cmp(folderB);
  return Sign(order);
}

wxString Chars(std::initializer_list<wchar_t> chars) { return wxString(std::wstring(chars)); }

// Texts that meet every length of code (one to seven bytes), case pairs in
// and out of ASCII, prefixes of each other, the empty text, NUL characters
// and values outside Unicode.
std::vector<wxString> Texts()
{
  return {
      wxString(),
      "a",
      "A",
      "ab",
      "aB",
      "a b",
      "IMG_0001.jpg",
      "img_0001.JPG",
      "IMG_0001.jpgx",
      "IMG_0010.jpg",
      "/var/tmp/f001",
      "/var/tmp/F001",
      "/var/tmp/f0010",
      Chars({L'\xC9', L't', L'\xE9'}),        // Été
      Chars({L'\xE9', L't', L'\xE9'}),        // été
      Chars({L'e', L't', L'e'}),
      Chars({L'\x410', L'\x411'}),            // Cyrillic capitals
      Chars({L'\x430', L'\x431'}),
      Chars({L'\x7F'}),
      Chars({L'\x80'}),
      Chars({L'\x7FF'}),
      Chars({L'\x800'}),
      Chars({L'\xFFFF'}),
      Chars({static_cast<wchar_t>(0x10000)}),
      Chars({static_cast<wchar_t>(0x1F600)}),
      Chars({static_cast<wchar_t>(0x10FFFF)}),
      Chars({static_cast<wchar_t>(0x1FFFFF)}),
      Chars({static_cast<wchar_t>(0x200000)}),
      Chars({static_cast<wchar_t>(0x3FFFFFF)}),
      Chars({static_cast<wchar_t>(0x4000000)}),
      Chars({static_cast<wchar_t>(0x7FFFFFFF)}),
      Chars({L'a', L'\0', L'b'}),
      Chars({L'a', L'\0'}),
      Chars({L'\0'}),
  };
}

class PhotoSortKeyTest : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override
  {
    const char *previous = std::setlocale(LC_CTYPE, nullptr);
    m_previous = previous ? previous : "C";
    if (!std::setlocale(LC_CTYPE, GetParam()))
      GTEST_SKIP() << "no locale " << GetParam();
  }
  void TearDown() override { std::setlocale(LC_CTYPE, m_previous.c_str()); }

  std::string m_previous;
};

TEST_P(PhotoSortKeyTest, KeysCompareAsTheTextsWithoutCase)
{
  const std::vector<wxString> texts = Texts();
  for (const wxString &nameA : texts)
    for (const wxString &folderA : texts) {
      const PhotoSortKey a(nameA, folderA);
      for (const wxString &nameB : texts)
        for (const wxString &folderB : texts) {
          const PhotoSortKey b(nameB, folderB);
          int expected = CompareNoCase(nameA, nameB);
          if (expected == 0)
            expected = CompareNoCase(folderA, folderB);
          ASSERT_EQ(Sign(PhotoSortKey::Compare(a, b)), Sign(expected))
              << "names " << nameA.length() << "/" << nameB.length() << " folders " << folderA.length() << "/"
              << folderB.length();
        }
    }
}

TEST_P(PhotoSortKeyTest, RecordsOrderAsBeforeAndFollowARename)
{
  const std::vector<wxString> texts = Texts();
  std::vector<std::unique_ptr<MyKivoraItem>> records;
  for (const wxString &name : texts)
    for (const wxString &folder : {wxString("/p/a"), wxString("/p/A"), wxString("/q")})
      records.push_back(std::make_unique<MyKivoraItem>(folder, name));
  // Half of them renamed to the name of another, as RenamePhoto does.
  for (size_t i = 0; i < records.size(); i += 2)
    records[i]->SetName(texts[(i * 7) % texts.size()]);
  for (const auto &a : records)
    for (const auto &b : records) {
      ASSERT_EQ(Sign(CompareItemsByName(a.get(), b.get())),
                OrderByTexts(a->m_name, a->m_folder, b->m_name, b->m_folder));
      const PhotoSortKey key(b->m_name, b->m_folder);
      ASSERT_EQ(Sign(ComparePhotoWith(a.get(), key, b->m_name, b->m_folder)),
                OrderByTexts(a->m_name, a->m_folder, b->m_name, b->m_folder));
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, PhotoSortKeyTest, ::testing::Values("C", "C.UTF-8"));

TEST(PhotoSortKey, LongKeysLeaveTheRecord)
{
  // Beyond the room kept inside the key, with a difference at the very end.
  const wxString folder(wxString('f', 300));
  const PhotoSortKey a("x", folder + "a"), b("x", folder + "B"), c("x", folder + "b");
  EXPECT_LT(PhotoSortKey::Compare(a, b), 0);
  EXPECT_EQ(PhotoSortKey::Compare(b, c), 0);
  EXPECT_GT(PhotoSortKey::Compare(c, a), 0);
}

} // namespace
