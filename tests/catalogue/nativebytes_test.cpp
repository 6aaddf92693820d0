// A text's bytes for the system calls (files/paths.h, NativePath, and
// NativeBytes into room kept by the caller) against the toolkit's file-name
// conversion: the same bytes and the same failures for a table of
// texts (ASCII alone, other characters, characters the locale cannot write,
// zero characters), in the C locale and in a UTF-8 one, the room reused from
// a longer text to a shorter one and back.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "files/paths.h"

namespace {

wxString Chars(std::initializer_list<wchar_t> chars) { return wxString(std::wstring(chars)); }

std::vector<wxString> Texts()
{
  return {
      wxString(),
      "a",
      "IMG_0001.jpg",
      "/var/tmp/kb/f001/IMG_0001.jpg",
      "with blanks and ~!@#$%^&*()_+{}[];'\",.",
      Chars({L'\x7F', L'x'}),                          // the last ASCII character
      Chars({L'a', L'\0', L'b'}),                      // a zero character inside
      Chars({L'\0'}),
      Chars({L'\xE9', L't', L'\xE9', L'.', L'j'}),     // été.j
      Chars({L'I', L'M', L'G', L'\x80'}),              // the first character past ASCII
      Chars({L'\x65E5', L'\x672C', L'.', L'j', L'p'}), // 日本.jp
      Chars({L'a', L'\xD800', L'b'}),                  // a lone surrogate: no encoding writes it
      wxString(300, 'x'),
  };
}

class LocaleScope {
 public:
  explicit LocaleScope(const char *name) : m_old(setlocale(LC_CTYPE, nullptr))
  {
    m_ok = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~LocaleScope() { setlocale(LC_CTYPE, m_old.c_str()); }
  bool Ok() const { return m_ok; }

 private:
  std::string m_old;
  bool m_ok = false;
};

void ExpectAsTheToolkitConverts()
{
  std::string bytes = "room left from before";
  for (int round = 0; round < 2; ++round) {
    for (const wxString &text : Texts()) {
      // The toolkit's conversion, read as a C text.
      const wxCharBuffer expected = text.fn_str();
      const bool converts = expected.data() != nullptr;
      const std::string expectedBytes = converts ? std::string(expected.data()) : std::string();
      EXPECT_EQ(NativeBytes(text, bytes), converts) << text.utf8_str();
      EXPECT_EQ(bytes, expectedBytes) << text.utf8_str();
      EXPECT_EQ(NativePath(text), expectedBytes) << text.utf8_str();
    }
  }
}

TEST(NativeBytes, AsTheToolkitConvertsInTheCLocale)
{
  LocaleScope scope("C");
  ASSERT_TRUE(scope.Ok());
  ExpectAsTheToolkitConverts();
}

TEST(NativeBytes, AsTheToolkitConvertsInAUtf8Locale)
{
  LocaleScope scope("C.UTF-8");
  if (!scope.Ok())
    GTEST_SKIP() << "no C.UTF-8 locale";
  ExpectAsTheToolkitConverts();
}

} // namespace
