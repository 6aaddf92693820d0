// The numbering of "Default/Language" and its translation to the toolkit's
// languages.  The stored codes are the positions of the languages in the
// toolkit's older language table (English 57, German 88); the toolkit in use
// inserted many languages and renumbered them (English 175, and 57 is now
// Aymara).  The table below is keyed by the languages' names: entry i is the
// language stored as code i, written with the current toolkit's name for it,
// so the compiler checks every name and the current numbers follow.
#include "settings/settings.h"

#include <wx/intl.h>
#include <wx/language.h>

namespace settings {

namespace {

// The position of an entry is what settings files hold, so entries must never be inserted, removed
// or sorted; a new language can only go at the end. One line added near the top would push
// Georgian from 87 to 88, and a user's stored 88 would then come back as Georgian instead of
// German. The compiler checks the names but not the order, and the numbers behind the entries are
// plain comments, to be kept in step by hand. The same language may stand at two positions: both
// can be read, but only the first is written.
const wxLanguage kStoredLanguages[] = {
    wxLANGUAGE_DEFAULT, // 0
    wxLANGUAGE_UNKNOWN, // 1
    wxLANGUAGE_ABKHAZIAN, // 2
    wxLANGUAGE_AFAR, // 3
    wxLANGUAGE_AFRIKAANS, // 4
    wxLANGUAGE_ALBANIAN, // 5
    wxLANGUAGE_AMHARIC, // 6
    wxLANGUAGE_ARABIC, // 7
    wxLANGUAGE_ARABIC_ALGERIA, // 8
    wxLANGUAGE_ARABIC_BAHRAIN, // 9
    wxLANGUAGE_ARABIC_EGYPT, // 10
    wxLANGUAGE_ARABIC_IRAQ, // 11
    wxLANGUAGE_ARABIC_JORDAN, // 12
    wxLANGUAGE_ARABIC_KUWAIT, // 13
    wxLANGUAGE_ARABIC_LEBANON, // 14
    wxLANGUAGE_ARABIC_LIBYA, // 15
    wxLANGUAGE_ARABIC_MOROCCO, // 16
    wxLANGUAGE_ARABIC_OMAN, // 17
    wxLANGUAGE_ARABIC_QATAR, // 18
    wxLANGUAGE_ARABIC_SAUDI_ARABIA, // 19
    wxLANGUAGE_ARABIC_SUDAN, // 20
    wxLANGUAGE_ARABIC_SYRIA, // 21
    wxLANGUAGE_ARABIC_TUNISIA, // 22
    wxLANGUAGE_ARABIC_UAE, // 23
    wxLANGUAGE_ARABIC_YEMEN, // 24
    wxLANGUAGE_ARMENIAN, // 25
    wxLANGUAGE_ASSAMESE, // 26
    wxLANGUAGE_ASTURIAN, // 27
    wxLANGUAGE_AYMARA, // 28
    wxLANGUAGE_AZERI, // 29
    wxLANGUAGE_AZERI_CYRILLIC, // 30
    wxLANGUAGE_AZERI_LATIN, // 31
    wxLANGUAGE_BASHKIR, // 32
    wxLANGUAGE_BASQUE, // 33
    wxLANGUAGE_BELARUSIAN, // 34
    wxLANGUAGE_BENGALI, // 35
    wxLANGUAGE_BHUTANI, // 36
    wxLANGUAGE_BIHARI, // 37
    wxLANGUAGE_BISLAMA, // 38
    wxLANGUAGE_BRETON, // 39
    wxLANGUAGE_BULGARIAN, // 40
    wxLANGUAGE_BURMESE, // 41
    wxLANGUAGE_CAMBODIAN, // 42
    wxLANGUAGE_CATALAN, // 43
    wxLANGUAGE_CHINESE, // 44
    wxLANGUAGE_CHINESE_SIMPLIFIED, // 45
    wxLANGUAGE_CHINESE_TRADITIONAL, // 46
    wxLANGUAGE_CHINESE_HONGKONG, // 47
    wxLANGUAGE_CHINESE_MACAU, // 48
    wxLANGUAGE_CHINESE_SINGAPORE, // 49
    wxLANGUAGE_CHINESE_TAIWAN, // 50
    wxLANGUAGE_CORSICAN, // 51
    wxLANGUAGE_CROATIAN, // 52
    wxLANGUAGE_CZECH, // 53
    wxLANGUAGE_DANISH, // 54
    wxLANGUAGE_DUTCH, // 55
    wxLANGUAGE_DUTCH_BELGIAN, // 56
    wxLANGUAGE_ENGLISH, // 57
    wxLANGUAGE_ENGLISH_UK, // 58
    wxLANGUAGE_ENGLISH_US, // 59
    wxLANGUAGE_ENGLISH_AUSTRALIA, // 60
    wxLANGUAGE_ENGLISH_BELIZE, // 61
    wxLANGUAGE_ENGLISH_BOTSWANA, // 62
    wxLANGUAGE_ENGLISH_CANADA, // 63
    wxLANGUAGE_ENGLISH_CARIBBEAN, // 64
    wxLANGUAGE_ENGLISH_DENMARK, // 65
    wxLANGUAGE_ENGLISH_EIRE, // 66
    wxLANGUAGE_ENGLISH_JAMAICA, // 67
    wxLANGUAGE_ENGLISH_NEW_ZEALAND, // 68
    wxLANGUAGE_ENGLISH_PHILIPPINES, // 69
    wxLANGUAGE_ENGLISH_SOUTH_AFRICA, // 70
    wxLANGUAGE_ENGLISH_TRINIDAD, // 71
    wxLANGUAGE_ENGLISH_ZIMBABWE, // 72
    wxLANGUAGE_ESPERANTO, // 73
    wxLANGUAGE_ESTONIAN, // 74
    wxLANGUAGE_FAEROESE, // 75
    wxLANGUAGE_FARSI, // 76
    wxLANGUAGE_FIJI, // 77
    wxLANGUAGE_FINNISH, // 78
    wxLANGUAGE_FRENCH, // 79
    wxLANGUAGE_FRENCH_BELGIAN, // 80
    wxLANGUAGE_FRENCH_CANADIAN, // 81
    wxLANGUAGE_FRENCH_LUXEMBOURG, // 82
    wxLANGUAGE_FRENCH_MONACO, // 83
    wxLANGUAGE_FRENCH_SWISS, // 84
    wxLANGUAGE_FRISIAN, // 85
    wxLANGUAGE_GALICIAN, // 86
    wxLANGUAGE_GEORGIAN, // 87
    wxLANGUAGE_GERMAN, // 88
    wxLANGUAGE_GERMAN_AUSTRIAN, // 89
    wxLANGUAGE_GERMAN_BELGIUM, // 90
    wxLANGUAGE_GERMAN_LIECHTENSTEIN, // 91
    wxLANGUAGE_GERMAN_LUXEMBOURG, // 92
    wxLANGUAGE_GERMAN_SWISS, // 93
    wxLANGUAGE_GREEK, // 94
    wxLANGUAGE_GREENLANDIC, // 95
    wxLANGUAGE_GUARANI, // 96
    wxLANGUAGE_GUJARATI, // 97
    wxLANGUAGE_HAUSA, // 98
    wxLANGUAGE_HEBREW, // 99
    wxLANGUAGE_HINDI, // 100
    wxLANGUAGE_HUNGARIAN, // 101
    wxLANGUAGE_ICELANDIC, // 102
    wxLANGUAGE_INDONESIAN, // 103
    wxLANGUAGE_INTERLINGUA, // 104
    wxLANGUAGE_INTERLINGUE, // 105
    wxLANGUAGE_INUKTITUT, // 106
    wxLANGUAGE_INUPIAK, // 107
    wxLANGUAGE_IRISH, // 108
    wxLANGUAGE_ITALIAN, // 109
    wxLANGUAGE_ITALIAN_SWISS, // 110
    wxLANGUAGE_JAPANESE, // 111
    wxLANGUAGE_JAVANESE, // 112
    wxLANGUAGE_KANNADA, // 113
    wxLANGUAGE_KASHMIRI, // 114
    wxLANGUAGE_KASHMIRI_INDIA, // 115
    wxLANGUAGE_KAZAKH, // 116
    wxLANGUAGE_KERNEWEK, // 117
    wxLANGUAGE_KINYARWANDA, // 118
    wxLANGUAGE_KIRGHIZ, // 119
    wxLANGUAGE_KIRUNDI, // 120
    wxLANGUAGE_KONKANI, // 121
    wxLANGUAGE_KOREAN, // 122
    wxLANGUAGE_KURDISH, // 123
    wxLANGUAGE_LAOTHIAN, // 124
    wxLANGUAGE_LATIN, // 125
    wxLANGUAGE_LATVIAN, // 126
    wxLANGUAGE_LINGALA, // 127
    wxLANGUAGE_LITHUANIAN, // 128
    wxLANGUAGE_MACEDONIAN, // 129
    wxLANGUAGE_MALAGASY, // 130
    wxLANGUAGE_MALAY, // 131
    wxLANGUAGE_MALAYALAM, // 132
    wxLANGUAGE_MALAY_BRUNEI_DARUSSALAM, // 133
    wxLANGUAGE_MALAY_MALAYSIA, // 134
    wxLANGUAGE_MALTESE, // 135
    wxLANGUAGE_MANIPURI, // 136
    wxLANGUAGE_MAORI, // 137
    wxLANGUAGE_MARATHI, // 138
    wxLANGUAGE_MOLDAVIAN, // 139
    wxLANGUAGE_MONGOLIAN, // 140
    wxLANGUAGE_NAURU, // 141
    wxLANGUAGE_NEPALI, // 142
    wxLANGUAGE_NEPALI_INDIA, // 143
    wxLANGUAGE_NORWEGIAN_BOKMAL, // 144
    wxLANGUAGE_NORWEGIAN_NYNORSK, // 145
    wxLANGUAGE_OCCITAN, // 146
    wxLANGUAGE_ORIYA, // 147
    wxLANGUAGE_OROMO, // 148
    wxLANGUAGE_PASHTO, // 149
    wxLANGUAGE_POLISH, // 150
    wxLANGUAGE_PORTUGUESE, // 151
    wxLANGUAGE_PORTUGUESE_BRAZILIAN, // 152
    wxLANGUAGE_PUNJABI, // 153
    wxLANGUAGE_QUECHUA, // 154
    wxLANGUAGE_RHAETO_ROMANCE, // 155
    wxLANGUAGE_ROMANIAN, // 156
    wxLANGUAGE_RUSSIAN, // 157
    wxLANGUAGE_RUSSIAN_UKRAINE, // 158
    wxLANGUAGE_SAMI, // 159
    wxLANGUAGE_SAMOAN, // 160
    wxLANGUAGE_SANGHO, // 161
    wxLANGUAGE_SANSKRIT, // 162
    wxLANGUAGE_SCOTS_GAELIC, // 163
    wxLANGUAGE_SERBIAN, // 164
    wxLANGUAGE_SERBIAN_CYRILLIC, // 165
    wxLANGUAGE_SERBIAN_LATIN, // 166
    wxLANGUAGE_SERBO_CROATIAN, // 167
    wxLANGUAGE_SESOTHO, // 168
    wxLANGUAGE_SETSWANA, // 169
    wxLANGUAGE_SHONA, // 170
    wxLANGUAGE_SINDHI, // 171
    wxLANGUAGE_SINHALESE, // 172
    wxLANGUAGE_SISWATI, // 173
    wxLANGUAGE_SLOVAK, // 174
    wxLANGUAGE_SLOVENIAN, // 175
    wxLANGUAGE_SOMALI, // 176
    wxLANGUAGE_SPANISH, // 177
    wxLANGUAGE_SPANISH_ARGENTINA, // 178
    wxLANGUAGE_SPANISH_BOLIVIA, // 179
    wxLANGUAGE_SPANISH_CHILE, // 180
    wxLANGUAGE_SPANISH_COLOMBIA, // 181
    wxLANGUAGE_SPANISH_COSTA_RICA, // 182
    wxLANGUAGE_SPANISH_DOMINICAN_REPUBLIC, // 183
    wxLANGUAGE_SPANISH_ECUADOR, // 184
    wxLANGUAGE_SPANISH_EL_SALVADOR, // 185
    wxLANGUAGE_SPANISH_GUATEMALA, // 186
    wxLANGUAGE_SPANISH_HONDURAS, // 187
    wxLANGUAGE_SPANISH_MEXICAN, // 188
    wxLANGUAGE_SPANISH_MODERN, // 189
    wxLANGUAGE_SPANISH_NICARAGUA, // 190
    wxLANGUAGE_SPANISH_PANAMA, // 191
    wxLANGUAGE_SPANISH_PARAGUAY, // 192
    wxLANGUAGE_SPANISH_PERU, // 193
    wxLANGUAGE_SPANISH_PUERTO_RICO, // 194
    wxLANGUAGE_SPANISH_URUGUAY, // 195
    wxLANGUAGE_SPANISH_US, // 196
    wxLANGUAGE_SPANISH_VENEZUELA, // 197
    wxLANGUAGE_SUNDANESE, // 198
    wxLANGUAGE_SWAHILI, // 199
    wxLANGUAGE_SWEDISH, // 200
    wxLANGUAGE_SWEDISH_FINLAND, // 201
    wxLANGUAGE_TAGALOG, // 202
    wxLANGUAGE_TAJIK, // 203
    wxLANGUAGE_TAMIL, // 204
    wxLANGUAGE_TATAR, // 205
    wxLANGUAGE_TELUGU, // 206
    wxLANGUAGE_THAI, // 207
    wxLANGUAGE_TIBETAN, // 208
    wxLANGUAGE_TIGRINYA, // 209
    wxLANGUAGE_TONGA, // 210
    wxLANGUAGE_TSONGA, // 211
    wxLANGUAGE_TURKISH, // 212
    wxLANGUAGE_TURKMEN, // 213
    wxLANGUAGE_TWI, // 214
    wxLANGUAGE_UIGHUR, // 215
    wxLANGUAGE_UKRAINIAN, // 216
    wxLANGUAGE_URDU, // 217
    wxLANGUAGE_URDU_INDIA, // 218
    wxLANGUAGE_URDU_PAKISTAN, // 219
    wxLANGUAGE_UZBEK, // 220
    wxLANGUAGE_UZBEK_CYRILLIC, // 221
    wxLANGUAGE_UZBEK_LATIN, // 222
    wxLANGUAGE_VALENCIAN, // 223
    wxLANGUAGE_VIETNAMESE, // 224
    wxLANGUAGE_VOLAPUK, // 225
    wxLANGUAGE_WELSH, // 226
    wxLANGUAGE_WOLOF, // 227
    wxLANGUAGE_XHOSA, // 228
    wxLANGUAGE_YIDDISH, // 229
    wxLANGUAGE_YORUBA, // 230
    wxLANGUAGE_ZHUANG, // 231
    wxLANGUAGE_ZULU, // 232
    wxLANGUAGE_KABYLE, // 233
};

// Taken from the array itself, so an appended entry widens the accepted range without another
// edit. With the last entry at 233 the count is 234, and the valid codes are 0 to 233. The cast to
// long keeps comparisons with the signed codes signed.
constexpr long kStoredCount = (long)(sizeof kStoredLanguages / sizeof kStoredLanguages[0]);

// The first stored code of a toolkit language, or -1.  Some old names are one
// language now (CHINESE_TRADITIONAL and CHINESE_TAIWAN, SPANISH and
// SPANISH_MODERN); the first of them is the one the old table's own look-up
// by code name gave, so it is the one older settings files hold.
long FindStoredCode(int language)
{
  // The upward scan is what makes the lowest position win for a language listed twice: Spanish
  // gives 177, never 189. Scanning from the end would change the code written for such languages.
  for (long code = 0; code < kStoredCount; ++code)
    if ((int)kStoredLanguages[code] == language)
      return code;
  // Positions start at 0, so a negative result cannot be confused with a code; callers test only
  // the sign.
  return -1;
}

} // namespace

// Turns a code from the settings into the toolkit's number by using it as an index, so 57 gives
// wxLANGUAGE_ENGLISH whatever number the toolkit has for it. It is not an exact inverse of
// StoredCodeFromLanguage: codes 46 and 50 give the same language, which is written back as 46.
int LanguageFromStoredCode(long code)
{
  // The code can come from a file edited by hand or damaged, so both ends are checked before it is
  // used as an index: -1 and 234 are both refused.
  if (code < 0 || code >= kStoredCount)
    return wxLANGUAGE_UNKNOWN;
  // Code 1 gives wxLANGUAGE_UNKNOWN from the table too, so a caller cannot tell it from a code out
  // of range.
  return kStoredLanguages[code];
}

// Looks for the language itself first and then, once only, for its base language. A result of -1
// means that neither has a place in the table. The fallback loses the region: Indian English is
// stored as 57 and is read back as plain English.
long StoredCodeFromLanguage(int language)
{
  // This has to come before the toolkit's look-up below, which resolves wxLANGUAGE_DEFAULT to the
  // language of the system. Found here as code 0, the default stays the default in the settings
  // and goes on following the system.
  const long code = FindStoredCode(language);
  // Zero counts as found, since it is the code of wxLANGUAGE_DEFAULT.
  if (code >= 0)
    return code;
  // A regional variant that the old table did not have ("de_CH" is there,
  // "gsw_CH" or "en_IN" are not) is stored as its base language.
  const wxLanguageInfo *info = wxLocale::GetLanguageInfo(language);
  // The toolkit has no entry for a number it does not know, and without one there is no name to
  // derive a base from.
  if (!info)
    return -1;
  // Canonical names have the form language_REGION, some with an @modifier behind. The first cut
  // makes "en" of "en_IN"; the second is for a name with a modifier but no region, which the first
  // leaves whole.
  const wxString base = info->CanonicalName.BeforeFirst('_').BeforeFirst('@');
  // A name that the cuts left unchanged is a base language already, and the table has just been
  // searched for it.
  if (base.empty() || base == info->CanonicalName)
    return -1;
  // Searching by name is needed because the toolkit's numbers do not show which language a variant
  // belongs to.
  const wxLanguageInfo *baseInfo = wxLocale::FindLanguageInfo(base);
  // If the name leads back to the language we started from, a second search would fail just as the
  // first did.
  if (!baseInfo || baseInfo->Language == language)
    return -1;
  // The base may be absent from the table as well, and then -1 goes on to the caller. For "en_IN"
  // the base is wxLANGUAGE_ENGLISH, which gives 57.
  return FindStoredCode(baseInfo->Language);
}

// Callers get a toolkit number and never the stored code; the two numberings overlap, so a
// mixed-up value would look valid and name another language.
int ReadLanguage(const wxConfigBase &config)
{
  // The range check in LanguageFromStoredCode covers whatever number the settings hold, so none is
  // needed here.
  return LanguageFromStoredCode(Read(config, kDefaultLanguage));
}

// Returns false both when the language has no code and when the write itself reports failure, so
// the result alone does not tell which of the two happened.
bool WriteLanguage(wxConfigBase &config, int language)
{
  // wxLANGUAGE_UNKNOWN is itself an entry of the table, so it is stored as 1 and not refused.
  const long code = StoredCodeFromLanguage(language);
  // Leaving before the write keeps the earlier setting; a stored -1 would be read back as
  // wxLANGUAGE_UNKNOWN and the user's previous choice would be lost.
  if (code < 0)
    return false;
  // The table's code is written, not the toolkit's number, so the setting keeps its meaning when
  // the toolkit renumbers its languages.
  return Write(config, kDefaultLanguage, code);
}

} // namespace settings
