/*
 * Follows HTML markup one character at a time, so that the queries can be answered between any two
 * characters. Feed drives a state machine that gathers the current tag name, attribute name and
 * value, and EndTag picks plain or raw text once a tag closes. The queries only read this state,
 * so the markup has to be fed in order, filled-in text included, before one is asked.
 */
#include "export/markupcontext.h"

void MarkupContext::EndTag()
{
  // An end tag's name keeps its slash, so "/script" matches neither name and leads back to plain
  // text.
  if (m_tag == wxS("script") || m_tag == wxS("style")) {
    m_rawEnd = wxS("</") + m_tag;
    m_rawTail.clear();
    m_state = RawText;
  } else {
    m_state = Text;
  }
}

void MarkupContext::Feed(wxUniChar c)
{
  switch (m_state) {
  case Text:
    if (c == '<')
      m_state = TagOpen;
    break;
  case TagOpen:
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/') {
      m_tag = wxString(c).Lower();
      m_state = TagName;
    } else {
      // In "a < b" the blank makes the '<' plain text; in "<<b" the second '<' may still open a
      // tag.
      m_state = c == '<' ? TagOpen : Text;
    }
    break;
  case TagName:
    if (c == '>')
      EndTag();
    else if (IsBlank(c) || c == '/')
      m_state = BeforeAttribute;
    else
      m_tag += wxString(c).Lower();
    break;
  case BeforeAttribute:
    if (c == '>') {
      EndTag();
    } else if (!IsBlank(c) && c != '/') {
      m_attribute = wxString(c).Lower();
      m_state = AttributeName;
    }
    break;
  case AttributeName:
    if (c == '=') {
      m_value.clear();
      m_state = BeforeValue;
    }
    else if (c == '>')
      EndTag();
    else if (IsBlank(c))
      m_state = AfterName;
    else
      m_attribute += wxString(c).Lower();
    break;
  case AfterName:
    if (c == '=') {
      m_value.clear();
      m_state = BeforeValue;
    } else if (c == '>') {
      EndTag();
    } else if (!IsBlank(c)) {
      // The previous attribute had no value: "disabled href=x" must yield "href", not
      // "disabledhref".
      m_attribute = wxString(c).Lower();
      m_state = AttributeName;
    }
    break;
  case BeforeValue:
    if (c == '"')
      m_state = DoubleQuoted;
    else if (c == '\'')
      m_state = SingleQuoted;
    else if (c == '>')
      EndTag();
    else if (!IsBlank(c)) {
      m_value = c;
      m_state = Unquoted;
    }
    break;
  case DoubleQuoted:
    if (c == '"')
      m_state = BeforeAttribute;
    else
      m_value += c;
    break;
  case SingleQuoted:
    if (c == '\'')
      m_state = BeforeAttribute;
    else
      m_value += c;
    break;
  case Unquoted:
    if (c == '>')
      EndTag();
    else if (IsBlank(c))
      m_state = BeforeAttribute;
    else
      m_value += c;
    break;
  case RawText:
    // The end tag counts only when its name ends there, as "</script>" or
    // "</script " do and "</scripts" does not.
    if (m_rawTail.length() == m_rawEnd.length() && m_rawTail == m_rawEnd &&
        (IsBlank(c) || c == '/' || c == '>')) {
      // For "</script >" the blank leads to BeforeAttribute and the '>' to EndTag, which would
      // start raw text again if m_tag still held "script".
      m_tag = m_rawEnd.substr(1);
      if (c == '>')
        m_state = Text;
      else
        m_state = BeforeAttribute;
      break;
    }
    // A sliding window, 8 characters long for "</script", finds the end tag after any amount of
    // text.
    m_rawTail += wxString(c).Lower();
    if (m_rawTail.length() > m_rawEnd.length())
      m_rawTail.erase(0, m_rawTail.length() - m_rawEnd.length());
    break;
  }
}

bool MarkupContext::InScriptOrStyle() const
{
  if (m_state == RawText)
    return true;
  // m_attribute outlives its value, so the state must tell whether a value is open or about to
  // start.
  if (m_state != DoubleQuoted && m_state != SingleQuoted && m_state != Unquoted &&
      m_state != BeforeValue)
    return false;
  return m_attribute.StartsWith(wxS("on")) || m_attribute == wxS("style") || m_attribute == wxS("srcdoc");
}

bool MarkupContext::InScriptUrl() const
{
  // Any attribute: a link of SVG (xlink:href) or of a framework leads to a
  // script as well as href does.
  if (m_state != DoubleQuoted && m_state != SingleQuoted && m_state != Unquoted)
    return false;
  // As the browser reads a URL: leading blanks and controls dropped, tabs
  // and line breaks dropped anywhere, the scheme in any case.
  wxString value;
  // A blank, "Java", a tab and "Script:" become "JavaScript:", which matches once lowered.
  for (wxUniChar c : m_value)
    if (c != '\t' && c != '\n' && c != '\r' && !(value.empty() && c.GetValue() <= ' '))
      value += c;
  return value.Lower().StartsWith(wxS("javascript:"));
}

bool MarkupContext::InUrl() const
{
  if (m_state != DoubleQuoted && m_state != SingleQuoted && m_state != Unquoted &&
      m_state != BeforeValue)
    return false;
  static const char *const kUrlAttributes[] = {"href", "src", "srcset", "poster", "action", "formaction",
                                               "background", "cite", "data", "xlink:href"};
  // Whole names are compared, so "HREF", stored in lower case, matches and "data-src" does not.
  for (const char *name : kUrlAttributes)
    if (m_attribute == name)
      return true;
  return false;
}
