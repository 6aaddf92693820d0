// The album page of one export volume, "index.html", made from the template's
// own "index.html": the block of directive lines that describes the
// thumbnails is cut out, its cell template is repeated once per exported
// picture with the placeholders filled, where the block stood, and its row
// separator follows every n-th cell.  Window-free: the export run copies the
// template, hands this class the page's bytes and writes what Bytes() gives.
//
// Template format.  A line is a directive when, after its leading white
// space, it starts with "<$"; its directive text lies between the line's
// first '$' and its last '>', without leading white space (empty when either
// is missing).  Directives are told apart by how their text starts, with
// case: "thumbnails" opens the block (attributes after the first blank,
// separated by ';'; only columns="n" is read), "/thumbnails" closes it, and
// inside it "cell" ... "/cell" and "rowsep" ... "/rowsep" hold the cell and
// the row separator.  Every directive line is dropped whole, and inside the
// block only the lines of the cell and of the separator survive, as their
// templates; every kept line loses its leading white space.
//
// Placeholders of the cell: "<$name>" (the picture's file name in the
// volume), "<$topleft>" and "<$botright>" (the two corner captions).  Each
// substituted value is made safe for where it stands: inside the value of a
// URL attribute (href, src and the like), and where it is read as script or
// style (an event handler such as onclick, a style or srcdoc attribute, a
// script or style element, where HTML escaping does not hold), it is
// percent-encoded (the name as the bytes the file system holds for it, so
// that a name that is not UTF-8 still links to its file; twice in a
// "javascript:" URL, which the browser decodes before it runs it), anywhere
// else HTML-escaped; inside an unquoted attribute value its blanks, '=' and '`'
// become character references too (an empty value there is written as ""),
// so that it stays one value; and it is never expanded again, so a file name
// that reads "<$topleft>" stays that text.
//
// Line ends: a kept line keeps its own (CR LF, LF, CR, or none for a last
// line without one); an inserted cell or separator is its template lines,
// each followed by a line feed, and then CR LF.  A byte-order mark at the
// start of the template stays at the start of the page.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "export/markupcontext.h"

class AlbumPage {
 public:
  // What one cell shows, unescaped.
  struct Cell {
    wxString name;
    wxString topLeft;
    wxString bottomRight;
  };

  // One line of the page and the bytes that end it.
  struct Line {
    wxString text;
    std::string end;
  };

  // Replaces the page with the template `bytes`, parsed as above.  False,
  // with an empty page, when the bytes are not UTF-8.  An empty template is
  // an empty page (true).  Cells go where the last thumbnails block stood,
  // after the last line when there is none; the column count is 9 unless the
  // last thumbnails directive with a decimal columns value sets another.
  bool Parse(const std::string &bytes);

  // Inserts one filled cell, and the row separator after every cell whose
  // number is a multiple of the column count's absolute value (none for a
  // column count of 0, none before the first cell or after an incomplete last
  // row).
  void AddCell(const Cell &cell);

  // The page as it is to be written: a kept byte-order mark, then every line
  // in UTF-8 followed by its line end.
  std::string Bytes() const;

  // Empties the page (after it was written).
  void Clear();

  int Columns() const { return m_columns; }
  int CellCount() const { return m_cellCount; }
  const std::vector<Line> &Lines() const { return m_lines; }
  const wxString &CellTemplate() const { return m_cellTemplate; }
  const wxString &RowSeparatorTemplate() const { return m_rowSepTemplate; }

 private:
  std::vector<Line> m_lines;
  // Where the next cell goes: after the page's lines before it, and the
  // cells and separators inserted so far, so that a cell inside a script
  // element of the page (a list of the pictures for a script) is filled as
  // script.
  MarkupContext m_context;
  bool m_byteOrderMark = false;
  int m_cellCount = 0;
  size_t m_insertLine = 0;
  int m_columns = 9;
  wxString m_cellTemplate;
  wxString m_rowSepTemplate;
};

// The cell template `pattern` with every placeholder replaced, in one pass
// from left to right, each value made safe for where it stands (see above),
// the cell read from the start of a page or, with `context`, from where
// `context` stands, which it leaves after the cell.  For the album page and
// its tests.
wxString FillAlbumCell(const wxString &pattern, const AlbumPage::Cell &cell);
wxString FillAlbumCell(const wxString &pattern, const AlbumPage::Cell &cell, MarkupContext &context);
