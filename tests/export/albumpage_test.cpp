// The album page: templates parsed, cells filled and inserted, and the page's
// bytes compared byte for byte with what each template must give; the values
// of the placeholders made safe for where they stand.  Headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/albumpage.h"
#include "files/htmltext.h"

namespace {

// Compares album pages and single filled cells with the exact text they must give. A page goes
// through Parse, then AddCell once per picture, then Bytes, which puts the filled cells where the
// template had its thumbnails block. FillAlbumCell is called directly for the finer question of
// how a value is encoded at each place in the markup. The last test checks the encoders below
// both, down to single characters and the bytes of file names.
AlbumPage::Cell Named(const char *name) { return {wxString::FromUTF8(name), wxS("TL"), wxS("BR")}; }

// Names count from p1.jpg, so an expected page shows the order of the cells as well as their
// number; a count of 0 gives none.
std::vector<AlbumPage::Cell> Pictures(int count)
{
  std::vector<AlbumPage::Cell> cells;
  for (int i = 1; i <= count; ++i)
    cells.push_back({wxString::Format("p%d.jpg", i), wxS("TL"), wxS("BR")});
  return cells;
}

TEST(AlbumPage, EachTemplateGivesItsPage)
{
  // Each line of a cell or separator ends in LF, whatever end it had in the template, and the
  // finished piece gets a CR LF of its own: a line c becomes c LF CR LF, and an empty cell
  // template leaves a bare CR LF. Lines of the page itself keep their own ends.
  const struct {
    const char *what;
    std::string page;
    std::vector<AlbumPage::Cell> cells;
    std::string expected;
    // The value as parsed, sign included, or 9 if no attribute gives a number. A separator follows
    // each full row, counted by the absolute value, even when no cell comes after it: 2 columns
    // and 2 pictures still end with an empty separator's CR LF. With 3 columns and 7 pictures it
    // stands after cells 3 and 6.
    int columns;
  } cases[] = {
      {"no directives: every line kept, left-trimmed, the cells after the last line",
       "<html>\r\n  <body>\r\n\t</body>\r\n", {Named("a.jpg")},
       "<html>\r\n<body>\r\n</body>\r\n\r\n", 9},
      {"no directives, a cell template from nowhere is empty", "x\r\n", Pictures(2), "x\r\n\r\n\r\n", 9},
      {"no attributes: rows of nine",
       "<$thumbnails>\r\n<$cell>\r\n[<$name>]\r\n<$/cell>\r\n<$rowsep>\r\n--\r\n<$/rowsep>\r\n<$/thumbnails>\r\n",
       Pictures(10),
       "[p1.jpg]\n\r\n[p2.jpg]\n\r\n[p3.jpg]\n\r\n[p4.jpg]\n\r\n[p5.jpg]\n\r\n[p6.jpg]\n\r\n[p7.jpg]\n\r\n"
       "[p8.jpg]\n\r\n[p9.jpg]\n\r\n--\n\r\n[p10.jpg]\n\r\n",
       9},
      {"columns 3 with 7 pictures: 3, separator, 3, separator, 1",
       "head\r\n<$thumbnails columns=\"3\">\r\n<$cell>\r\n<$name>\r\n<$/cell>\r\n<$rowsep>\r\n|\r\n<$/rowsep>\r\n"
       "<$/thumbnails>\r\ntail\r\n",
       Pictures(7),
       "head\r\np1.jpg\n\r\np2.jpg\n\r\np3.jpg\n\r\n|\n\r\np4.jpg\n\r\np5.jpg\n\r\np6.jpg\n\r\n|\n\r\n"
       "p7.jpg\n\r\ntail\r\n",
       3},
      {"a two-line cell: A LF B LF CR LF",
       "<$thumbnails>\n<$cell>\nA\n   B\n<$/cell>\n<$/thumbnails>\n", Pictures(1), "A\nB\n\r\n", 9},
      {"upper-case directives are not directives of the block and are dropped inside it",
       "<$thumbnails>\r\n<$CELL>\r\nX\r\n<$/CELL>\r\n<$cell>\r\nc\r\n<$/cell>\r\n<$/THUMBNAILS>\r\nafter\r\n"
       "<$/thumbnails>\r\nend\r\n",
       Pictures(1), "c\n\r\nend\r\n", 9},
      {"a page ending inside the block loses everything after the directive",
       "top\r\n<$thumbnails>\r\n<$cell>\r\n<$name>\r\n<$/cell>\r\nlost\r\n", Pictures(2),
       "top\r\np1.jpg\n\r\np2.jpg\n\r\n", 9},
      {"two blocks: the last sets the place, the last cell wins, the columns stay (an empty separator)",
       "a\r\n<$thumbnails columns=\"2\">\r\n<$cell>\r\none\r\n<$/cell>\r\n<$/thumbnails>\r\nb\r\n"
       "<$thumbnails>\r\n<$cell>\r\ntwo\r\n<$/cell>\r\n<$/thumbnails>\r\nc\r\n",
       Pictures(2), "a\r\nb\r\ntwo\n\r\ntwo\n\r\n\r\nc\r\n", 2},
      {"a byte-order mark stays at the start, also before a directive line",
       "\xEF\xBB\xBF<$thumbnails>\r\n<$cell>\r\n<$name>\r\n<$/cell>\r\n<$/thumbnails>\r\nz", Pictures(1),
       "\xEF\xBB\xBFp1.jpg\n\r\nz", 9},
      {"mixed line ends are kept line by line",
       "a\r\nb\nc\rd\r\n<$thumbnails>\n<$cell>\r<$name>\r\n<$/cell>\r<$/thumbnails>\ne", Pictures(1),
       "a\r\nb\nc\rd\r\np1.jpg\n\r\ne", 9},
      {"stray directives outside the block are dropped, a later directive is text",
       "<$name>\r\n  <$topleft> here\r\ntext <$name>\r\n", Pictures(0), "text <$name>\r\n", 9},
      {"columns 0: no separators",
       "<$thumbnails columns=\"0\">\n<$cell>\nc\n<$/cell>\n<$rowsep>\ns\n<$/rowsep>\n<$/thumbnails>\n",
       Pictures(3), "c\n\r\nc\n\r\nc\n\r\n", 0},
      {"negative columns act by their absolute value",
       "<$thumbnails columns=\"-2\">\n<$cell>\nc\n<$/cell>\n<$rowsep>\ns\n<$/rowsep>\n<$/thumbnails>\n",
       Pictures(3), "c\n\r\nc\n\r\ns\n\r\nc\n\r\n", -2},
      {"a columns value that is no number keeps nine; other attributes are skipped",
       "<$thumbnails width=\"5\"; columns=\"x\">\n<$/thumbnails>\n", Pictures(0), "", 9},
      {"attributes separated by ';'",
       "<$thumbnails style=\"a\";columns=\"4\">\n<$/thumbnails>\n", Pictures(0), "", 4},
      {"an empty template is an empty page with the cells",
       "", Pictures(1), "\r\n", 9},
      {"names with & < > \" ' are escaped in text, percent-encoded in links",
       "<$thumbnails>\n<$cell>\n<a href=\"images/<$name>\"><img src='images/_kivora_/<$name>' alt=\"<$name>\"></a>"
       "<p><$name></p>\n<$/cell>\n<$/thumbnails>\n",
       {Named("a&b <c> \"d\" 'e'.jpg")},
       "<a href=\"images/a%26b%20%3Cc%3E%20%22d%22%20%27e%27.jpg\">"
       "<img src='images/_kivora_/a%26b%20%3Cc%3E%20%22d%22%20%27e%27.jpg' "
       "alt=\"a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;.jpg\"></a>"
       "<p>a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;.jpg</p>\n\r\n",
       9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    AlbumPage page;
    ASSERT_TRUE(page.Parse(c.page));
    for (const AlbumPage::Cell &cell : c.cells)
      page.AddCell(cell);
    // The whole page is compared, so a surplus line end or a lost byte-order mark fails just like
    // a wrong cell.
    EXPECT_EQ(page.Bytes(), c.expected);
    EXPECT_EQ(page.Columns(), c.columns);
    EXPECT_EQ(page.CellCount(), static_cast<int>(c.cells.size()));
  }
}

TEST(AlbumPage, NotUtf8IsRefusedWithAnEmptyPage)
{
  AlbumPage page;
  ASSERT_TRUE(page.Parse("old\r\n"));
  // E9 opens a three-byte sequence in UTF-8, and the CR after it cannot continue one. The lines of
  // the page parsed before must go too, or Bytes would still give the old page.
  EXPECT_FALSE(page.Parse("caf\xE9\r\n"));
  EXPECT_TRUE(page.Lines().empty());
  EXPECT_EQ(page.Bytes(), "");
}

// A cell is filled for where it stands in the page: inside a script or
// style element that the page opens before the thumbnails (a list of the
// pictures for a script), after the cells and separators before it, and
// as text again once the page has closed the element.
TEST(AlbumPage, CellsAreFilledForWhereTheyStandInThePage)
{
  // Each value tells the places apart: the blank stays in text and becomes %20 in a script, the
  // backslash becomes %5C only there, and the angle brackets turn into character references in
  // text but into %3C and %3E in a script or style.
  const AlbumPage::Cell hostile{wxS("a b.jpg"), wxS("x\\"), wxS("<i>")};
  const struct {
    const char *what, *page;
    // Two cells in a row, with whatever stands between them. The second shows whether the place
    // was followed correctly through the first cell and its separator, which a single cell could
    // not reveal.
    const char *cells; // the cells' lines as written
  } cases[] = {
      {"in text", "<p>\n<$thumbnails>\n<$cell>\n'<$name>','<$topleft>',<$botright>\n<$/cell>\n<$/thumbnails>\n</p>\n",
       "'a b.jpg','x\\',&lt;i&gt;\n\r\n'a b.jpg','x\\',&lt;i&gt;\n\r\n"},
      {"in a script of the page", "<script>\nvar photos = [\n<$thumbnails>\n<$cell>\n['<$name>','<$topleft>'],\n<$/cell>\n"
       "<$/thumbnails>\n];\n</script>\n",
       "['a%20b.jpg','x%5C'],\n\r\n['a%20b.jpg','x%5C'],\n\r\n"},
      {"in a style element of the page", "<STYLE type=\"text/css\">\n<$thumbnails>\n<$cell>\n.c{content:'<$botright>'}\n<$/cell>\n"
       "<$/thumbnails>\n</STYLE>\n",
       ".c{content:'%3Ci%3E'}\n\r\n.c{content:'%3Ci%3E'}\n\r\n"},
      {"in an attribute the page opens", "<div title=\"\n<$thumbnails>\n<$cell>\n<$botright>\n<$/cell>\n<$/thumbnails>\n\">\n",
       "&lt;i&gt;\n\r\n&lt;i&gt;\n\r\n"},
      {"after a script the page closed", "<script>x()</script>\n<$thumbnails>\n<$cell>\n<$botright>\n<$/cell>\n<$/thumbnails>\n",
       "&lt;i&gt;\n\r\n&lt;i&gt;\n\r\n"},
      // A cell that opens a script and a separator that closes it: the
      // second cell stands outside it again.
      {"a cell opens what the separator closes",
       "<$thumbnails columns=\"1\">\n<$cell>\n<$botright><script>f('<$botright>'\n<$/cell>\n<$rowsep>\n)</script>\n<$/rowsep>\n"
       "<$/thumbnails>\n",
       "&lt;i&gt;<script>f('%3Ci%3E'\n\r\n)</script>\n\r\n&lt;i&gt;<script>f('%3Ci%3E'\n\r\n)</script>\n\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    AlbumPage page;
    ASSERT_TRUE(page.Parse(c.page));
    page.AddCell(hostile);
    page.AddCell(hostile);
    // The place depends on the page's lines before the block, not on the cell template alone: the
    // same kind of line is text in the first case and script in the second.
    const std::string bytes = page.Bytes();
    EXPECT_NE(bytes.find(c.cells), std::string::npos) << bytes;
  }
}

TEST(AlbumPage, ClearEmptiesThePageAndItsTemplates)
{
  AlbumPage page;
  // Sets everything that Clear must undo: a byte-order mark, a line of the page, a column count
  // other than nine and a cell template.
  ASSERT_TRUE(page.Parse("\xEF\xBB\xBFx\n<$thumbnails columns=\"2\">\n<$cell>\nc\n<$/cell>\n<$/thumbnails>\n"));
  page.AddCell(Named("a"));
  page.Clear();
  EXPECT_EQ(page.Bytes(), "");
  EXPECT_EQ(page.CellCount(), 0);
  EXPECT_EQ(page.Columns(), 9);
  EXPECT_TRUE(page.CellTemplate().empty());
}

// Values go in as finished text and are not scanned again, so a name that spells a placeholder
// stays that text. Text and ordinary attributes get character references; URLs, event handlers,
// scripts and styles get percent encoding.
TEST(AlbumCell, ValuesAreMadeSafeForWhereTheyStandAndNeverExpandedAgain)
{
  // In an unquoted value blanks and the equals sign become references as well, which keeps a name
  // with a blank one single value. An empty value gets a pair of quotes, since the browser would
  // skip the blank after title= and take the following src as the title.
  const struct {
    const char *what;
    // The template's own markup is followed only to learn where a placeholder stands, and is
    // copied unchanged. That has to work with upper case, missing quotes, a blank in an end tag
    // and names like scripts or scripted that merely begin like script.
    const char *pattern;
    struct {
      const char *name, *topLeft, *bottomRight;
    } cell;
    // In a javascript: URL values are encoded twice: a single quote becomes %27, then its percent
    // sign becomes %25, giving %2527. The browser's one decoding leaves %27, which still cannot
    // end the string. The scheme counts only if the template spells it; in a value its colon is
    // encoded as %3A.
    const char *expected;
  } cases[] = {
      {"all three in text", "<$name>|<$topleft>|<$botright>", {"n", "t", "b"}, "n|t|b"},
      {"a value holding a placeholder stays that text", "<$name> <$topleft>",
       {"<$topleft>.jpg", "x", ""}, "&lt;$topleft&gt;.jpg x"},
      {"captions are escaped too", "<b><$topleft></b>", {"n", "Paris & <Rome>", ""},
       "<b>Paris &amp; &lt;Rome&gt;</b>"},
      {"an unquoted URL attribute", "<img src=images/<$name>>", {"a b.jpg", "", ""},
       "<img src=images/a%20b.jpg>"},
      {"a URL attribute in upper case", "<A HREF=\"<$name>\">", {"ä.jpg", "", ""},
       "<A HREF=\"%C3%A4.jpg\">"},
      {"another attribute is escaped, not encoded", "<img title=\"<$name>\">", {"a b\".jpg", "", ""},
       "<img title=\"a b&quot;.jpg\">"},
      {"after the URL value the text is text again", "<a href=\"<$name>\"><$name></a>",
       {"a b", "", ""}, "<a href=\"a%20b\">a b</a>"},
      {"a placeholder-like text in the template stays", "<$nam> <$name", {"n", "", ""}, "<$nam> <$name"},
      // An unquoted value ends at a blank: the rest of a name would become
      // attributes of its own (a script run by the browser).
      {"an unquoted attribute that is no URL", "<img alt=<$name> src=x.jpg>", {"a onerror=alert(1).jpg", "", ""},
       "<img alt=a&#32;onerror&#61;alert(1).jpg src=x.jpg>"},
      {"blanks of every kind in an unquoted value", "<p title=t<$topleft>>", {"n", "a\tb\nc\rd\fe`f", ""},
       "<p title=ta&#9;b&#10;c&#13;d&#12;e&#96;f>"},
      {"an empty value would take the next attribute as its own", "<img title=<$topleft> src=<$name>>",
       {"a b.jpg", "", ""}, "<img title=\"\" src=a%20b.jpg>"},
      {"after an unquoted value the next attribute is read as the browser reads it",
       "<img alt=<$topleft> src=<$name>>", {"a b.jpg", "x", ""}, "<img alt=x src=a%20b.jpg>"},
      {"blanks stay in text and quoted values", "<p title=\"<$name>\"><$name></p>", {"a b", "", ""},
       "<p title=\"a b\">a b</p>"},
      // The browser decodes the references of an event handler before it
      // runs it, so an escaped quote would end the script's string there.
      {"an event handler", "<img onload=\"shown('images/<$name>', '<$topleft>')\">",
       {"x');alert(1);('.jpg", "a\\", ""}, "<img onload=\"shown('images/x%27%29%3Balert%281%29%3B%28%27.jpg', 'a%5C')\">"},
      {"an event handler in upper case, unquoted", "<img ONCLICK=go(<$name>)>", {"a b", "", ""},
       "<img ONCLICK=go(a%20b)>"},
      {"a style attribute", "<div style=\"background:url(images/<$name>)\">", {"x);color:red;(.jpg", "", ""},
       "<div style=\"background:url(images/x%29%3Bcolor%3Ared%3B%28.jpg)\">"},
      {"srcdoc is markup again", "<iframe srcdoc=\"<$name>\">", {"<script>x</script>", "", ""},
       "<iframe srcdoc=\"%3Cscript%3Ex%3C%2Fscript%3E\">"},
      // Inside a script or style element nothing is decoded: a backslash or
      // quote would end the string, "</script>" the element.
      {"a script element", "<script>show('<$name>', '<$topleft>');</script>", {"x\\", ");alert(1);//", ""},
       "<script>show('x%5C', '%29%3Balert%281%29%3B%2F%2F');</script>"},
      {"a style element", "<style>.c{content:'<$name>'}</style>", {"'}</style><b>", "", ""},
       "<style>.c{content:'%27%7D%3C%2Fstyle%3E%3Cb%3E'}</style>"},
      {"after the end tag the text is text again", "<script src=a.js></script ><b><$name></b>", {"a&b", "", ""},
       "<script src=a.js></script ><b>a&amp;b</b>"},
      {"an end tag that names another element stays script", "<script>'</scripts><$name>'</script>",
       {"a b", "", ""}, "<script>'</scripts>a%20b'</script>"},
      {"a tag whose name only starts like one stays markup", "<scripted><$name></scripted>", {"<b>", "", ""},
       "<scripted>&lt;b&gt;</scripted>"},
      {"a tag closed by a slash", "<br/><$name>", {"<b>", "", ""}, "<br/>&lt;b&gt;"},
      // The browser percent-decodes a javascript: URL before it runs it.
      {"a javascript: URL", "<a href=\" Java\tScript:show('images/<$name>')\">", {"x');alert(1);('", "", ""},
       "<a href=\" Java\tScript:show('images/x%2527%2529%253Balert%25281%2529%253B%2528%2527')\">"},
      {"a javascript: URL in an SVG link", "<a xlink:href=\"javascript:f('<$name>')\">", {"'", "", ""},
       "<a xlink:href=\"javascript:f('%2527')\">"},
      {"a javascript: URL in any attribute", "<x-go to='javascript:f(\"<$name>\")'>", {"\"", "", ""},
       "<x-go to='javascript:f(\"%2522\")'>"},
      {"another scheme is encoded once", "<a href=\"http://h/<$name>\">", {"a b", "", ""},
       "<a href=\"http://h/a%20b\">"},
      {"a scheme only in the value is no scheme", "<a href=\"<$name>\">", {"javascript:x", "", ""},
       "<a href=\"javascript%3Ax\">"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const AlbumPage::Cell cell{wxString::FromUTF8(c.cell.name), wxString::FromUTF8(c.cell.topLeft),
                               wxString::FromUTF8(c.cell.bottomRight)};
    EXPECT_EQ(std::string(FillAlbumCell(wxString::FromUTF8(c.pattern), cell).utf8_str()), c.expected);
  }
}

TEST(HtmlText, EscapeAndPercentEncode)
{
  EXPECT_EQ(HtmlEscape(wxS("a&b<c>d\"e'f")), wxS("a&amp;b&lt;c&gt;d&quot;e&#39;f"));
  EXPECT_EQ(HtmlEscape(wxS("plain")), wxS("plain"));
  // Characters that no page may hold, raw or as references, as a file name
  // or an EXIF value can carry them, become U+FFFD; the blanks, the
  // replacement character itself, private characters (the toolkit's for
  // bytes of a name that are no UTF-8) and the last plane stay.
  const struct {
    const char *what;
    // Given as numbers, because NUL and lone surrogates do not fit an ordinary string literal. The
    // rows test both sides of each border: 7E stays, 7F to 9F are replaced, A0 stays; FDCF stays,
    // FDD0 to FDEF are replaced, FDF0 stays. The last two values of a plane go as well, so 10FFFF
    // is replaced and 10FFFD kept.
    std::vector<wxUint32> text, escaped;
  } characters[] = {
      {"NUL", {'a', 0, 'b'}, {'a', 0xFFFD, 'b'}},
      {"C0 controls", {1, 0x1B, 0x1F}, {0xFFFD, 0xFFFD, 0xFFFD}},
      {"blanks", {'\t', '\n', '\f', '\r', ' '}, {'\t', '\n', '\f', '\r', ' '}},
      {"DEL and C1", {0x7E, 0x7F, 0x80, 0x85, 0x9F, 0xA0}, {0x7E, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xA0}},
      {"surrogates", {0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000}, {0xD7FF, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xE000}},
      {"noncharacters", {0xFDCF, 0xFDD0, 0xFDEF, 0xFDF0, 0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF},
       {0xFDCF, 0xFFFD, 0xFFFD, 0xFDF0, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"kept", {0xFFFD, 0x100041, 0x10FFFD, 0x1F600}, {0xFFFD, 0x100041, 0x10FFFD, 0x1F600}},
      {"with markup", {'<', 0, '>'}, {'&', 'l', 't', ';', 0xFFFD, '&', 'g', 't', ';'}},
  };
  // Appends one character at a time, so a 0 becomes part of the string; building it from a C
  // string would stop there.
  const auto text = [](const std::vector<wxUint32> &points) {
    wxString result;
    for (wxUint32 point : points)
      result += wxUniChar(point);
    return result;
  };
  for (const auto &c : characters)
    EXPECT_TRUE(HtmlEscape(text(c.text)) == text(c.escaped)) << c.what;
  EXPECT_EQ(PercentEncode(wxS("Az09-._~")), wxS("Az09-._~"));
  // The slash is encoded too, so a value stays one path segment and cannot start a query or a
  // fragment.
  EXPECT_EQ(PercentEncode(wxS("a b/c?#%")), wxS("a%20b%2Fc%3F%23%25"));
  EXPECT_EQ(PercentEncode(wxString::FromUTF8("é")), wxS("%C3%A9"));
  // A file name links to the bytes the file system holds for it: its UTF-8,
  // or, for a name that is not UTF-8, its own bytes.
  EXPECT_EQ(PercentEncodeFileName(wxString::FromUTF8("é 1.jpg")), wxS("%C3%A9%201.jpg"));
  // The conversion keeps the byte E9, which is no UTF-8 here, as a private character. The encoder
  // has to give back that one byte and not the UTF-8 form of the private character, or the link
  // would miss the file.
  EXPECT_EQ(PercentEncodeFileName(wxString("caf\xe9.jpg", *wxConvFileName)), wxS("caf%E9.jpg"));
  EXPECT_EQ(PercentEncodeFileName(wxString()), wxString());
  const AlbumPage::Cell cell{wxString("\xe9", *wxConvFileName), wxString(), wxString()};
  EXPECT_EQ(FillAlbumCell(wxS("<a href=\"<$name>\">"), cell), wxS("<a href=\"%E9\">"));
}

} // namespace
