// The reading of the picture-extension setting "Default/ImageExt": the text
// as the Options dialog stores it (as typed) split into the extensions that
// the folder scan, the folder listing and the notifications match, and the
// file names those extensions take and leave.
#include "support.h"

#include <string>
#include <vector>

#include <wx/confbase.h>
#include <wx/fileconf.h>

#include "catalogue/picturefolders.h"

namespace {

using Strings = std::vector<std::string>;

// Each string is copied out as UTF-8 bytes, so results compare directly with the byte literals in
// the tables whatever the locale. The copy is needed because the buffer from utf8_str() may not
// outlive the statement.
Strings ToStrings(const std::vector<wxString> &list)
{
  Strings out;
  for (const wxString &s : list)
    out.push_back(std::string(s.utf8_str()));
  return out;
}

TEST(PictureExtensionsTest, SplitTakesEveryNamedExtensionAndNothingElse)
{
  struct Case {
    const char *name;
    const char *text; // UTF-8
    Strings extensions;
  };
  // An entry loses its outer blanks and one leading "*." or ".", and is dropped if nothing
  // remains: " *. " gives no entry, while "..jpg" keeps its second dot and "*jpg", having no dot
  // after the star, stays whole.
  const Case cases[] = {
      {"the default", "jpg;jpeg", {"jpg", "jpeg"}},
      {"one", "png", {"png"}},
      {"empty", "", {}},
      {"a final ';' adds nothing", "jpg;", {"jpg"}},
      {"a blank after ';'", "jpg; png", {"jpg", "png"}},
      {"blanks around every entry", " jpg ;  png  ; tif ", {"jpg", "png", "tif"}},
      {"a leading blank and capitals", " JPG", {"JPG"}},
      {"tabs and line breaks", "jpg;\tpng\r\n;\ngif", {"jpg", "png", "gif"}},
      {"two ';' in a row", "jpg;;jpeg", {"jpg", "jpeg"}},
      {"only separators", ";;", {}},
      {"a leading ';'", ";png", {"png"}},
      {"blank entries", "jpg; ;\t;png", {"jpg", "png"}},
      {"only blanks", "   ", {}},
      {"a blank inside an entry stays", "j pg", {"j pg"}},
      {"letter case kept", "Jpg;JPEG", {"Jpg", "JPEG"}},
      {"non-ASCII", "jpg; \xC3\xA9t\xC3\xA9 ;\xCE\xA6\xCE\xA9", {"jpg", "\xC3\xA9t\xC3\xA9", "\xCE\xA6\xCE\xA9"}},
      {"typed as file patterns", "*.jpg;*.PNG", {"jpg", "PNG"}},
      {"typed with dots", ".jpg; .png", {"jpg", "png"}},
      {"a pattern or a dot alone", "*.;.; *. ", {}},
      {"only the first dot goes", "..jpg", {".jpg"}},
      {"other wildcards stay", "*;jp*g;*jpg", {"*", "jp*g", "*jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The vectors are compared whole, so the order of the entries and their letter case count too.
    EXPECT_EQ(ToStrings(SplitPictureExtensions(wxString::FromUTF8(c.text))), c.extensions);
  }
}

TEST(PictureExtensionsTest, NamesMatchedByAWrittenSetting)
{
  struct Case {
    const char *setting;
    const char *file;
    bool picture;
  };
  // Blanks are forgiven in the setting but not in the file name, hence "a. png" fails. An empty
  // entry kept from "jpg;;jpeg" could match "README" or "a.", whose extension is empty. The
  // setting "..jpg" leaves ".jpg", which differs from the "jpg" after the last dot of "a..jpg".
  const Case cases[] = {
      {"jpg; png", "a.png", true},
      {"jpg; png", "a.PNG", true},
      {"jpg; png", "a. png", false},
      {" JPG", "a.jpg", true},
      {" JPG", "a.Jpg", true},
      {"jpg;;jpeg", "README", false},
      {"jpg;;jpeg", "a.", false},
      {"jpg;;jpeg", "a.jpeg", true},
      {";;", "README", false},
      {"jpg;", "README", false},
      {"jpg; \xC3\x89T\xC3\x89", "a.\xC3\xA9t\xC3\xA9", true},
      {"*.jpg", "a.jpg", true},
      {".JPG", "a.jpg", true},
      {"*.", "a.", false},
      {"*", "a.jpg", false},
      {"..jpg", "a..jpg", false},
      {"jpg", "a.jpg.txt", false},
      {"jpg", "jpg", false}, // no '.': no extension
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.file);
    EXPECT_EQ(HasPictureExtension(wxString::FromUTF8(c.file),
                                  SplitPictureExtensions(wxString::FromUTF8(c.setting))),
              c.picture);
  }
}

TEST(PictureExtensionsTest, ReadFromTheInstalledSettings)
{
  // With false, Get() creates no configuration when none is installed, so this may be null.
  wxConfigBase *before = wxConfigBase::Get(false);
  // Empty names and style 0 keep this configuration in memory, away from the user's settings.
  wxFileConfig config(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0);
  // The global pointer now refers to a local object. The checks below are EXPECT, not ASSERT, so
  // that a failure can't return before the old pointer is put back.
  wxConfigBase::Set(&config);
  EXPECT_EQ(ToStrings(ReadPictureExtensions()), (Strings{"jpg", "jpeg"})) << "the default";
  config.Write("Default/ImageExt", " tif ;; PNG;");
  EXPECT_EQ(ToStrings(ReadPictureExtensions()), (Strings{"tif", "PNG"}));
  // A stored value without extensions gives an empty list; the default stands in only for a
  // missing entry.
  config.Write("Default/ImageExt", "; ;");
  EXPECT_TRUE(ReadPictureExtensions().empty());
  wxConfigBase::Set(before);
}

} // namespace
