// The place in a page where a text is put in, as a browser reads the page's
// markup: text, a tag's attributes and their values, the raw text of a
// script or style element.  The album page asks it how a file name or a
// caption must be made safe where a placeholder stands (export/albumpage.h).
// Window-free and pure: a small scanner fed one character at a time.
#pragma once

#include <wx/string.h>

// Where a placeholder of a cell stands, found by a small scanner of the
// page's markup as a browser reads it (text, a tag's attributes and their
// values, the raw text of a script or style element): fed the page's text up
// to the cell, and the cell's own text as it is filled, it tells how a value
// put in there must be made safe.
class MarkupContext {
 public:
  // Feeds one character of the template's own text.
  void Feed(wxUniChar c);
  // Whether a value put in now lies inside a URL attribute's value.
  bool InUrl() const;
  // Whether a value put in now is read as script or style: inside the value
  // of an event handler ("onclick"), of "style" or of "srcdoc", or inside a
  // script or style element.  The browser decodes character references in
  // an attribute before it runs the script, and none at all inside such an
  // element, so HTML escaping does not hold the value there.
  bool InScriptOrStyle() const;
  // Whether a value put in now lies inside an attribute value that is a
  // "javascript:" URL, which the browser percent-decodes before it runs it
  // as script.
  bool InScriptUrl() const;
  // Whether a value put in now lies inside an unquoted attribute value, and
  // whether it would start it.
  bool InUnquotedValue() const { return m_state == BeforeValue || m_state == Unquoted; }
  bool StartsValue() const { return m_state == BeforeValue; }

 private:
  enum State { Text, TagOpen, TagName, BeforeAttribute, AttributeName, AfterName, BeforeValue,
               DoubleQuoted, SingleQuoted, Unquoted, RawText };
  static bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  // The '>' that ends a tag: the content of a script or style element that
  // it opens is raw text, up to the element's end tag.
  void EndTag();
  State m_state = Text;
  wxString m_tag;       // the name of the tag being read, in lower case ("/p" for an end tag)
  wxString m_attribute; // the name of the attribute being read, in lower case
  wxString m_value;     // what its value holds so far
  wxString m_rawEnd;    // in raw text: "</script" or "</style"
  wxString m_rawTail;   // in raw text: its last characters, in lower case, as many as m_rawEnd has
};
