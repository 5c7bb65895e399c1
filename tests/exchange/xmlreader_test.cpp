// Token sequences, element stack and errors of the submission document reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "exchange/XUtils.h"

using namespace tilorm;

namespace {

const char* KindCode(TXmlTokenKind k) {
  switch (k) {
    case xtInstruction:
      return "?";
    case xtDocType:
      return "!";
    case xtComment:
      return "#";
    case xtCData:
      return "[";
    case xtStartTag:
      return "<";
    case xtStartTagEnd:
      return ">";
    case xtEndTag:
      return "/";
    case xtAttribute:
      return "@";
    case xtText:
      return "T";
    case xtEndOfDocument:
      return "$";
  }
  return "??";
}

// The tokens of a document as "<A @x=1 >A T(t) /A $". Names and values are
// shown only for the kinds that carry them.
std::string Trace(const std::string& doc) {
  std::istringstream in(doc);
  TXmlReader r;
  r.SetStream(in);
  std::string out;
  // The guard stops a reader that never reaches xtEndOfDocument; the trace then ends with " ...".
  for (int guard = 0; guard < 1000; ++guard) {
    TXmlTokenKind k = r.Next();
    if (!out.empty()) out += ' ';
    out += KindCode(k);
    // Tag-end and end-tag tokens repeat the element name, so "<A/>" traces as "<A >A /A $".
    switch (k) {
      case xtStartTag:
      case xtStartTagEnd:
      case xtEndTag:
        out += r.Name();
        break;
      case xtAttribute:
        out += r.Name() + "=" + r.Value();
        break;
      case xtInstruction:
      case xtDocType:
        out += r.Name() + "(" + r.Value() + ")";
        break;
      case xtComment:
      case xtCData:
      case xtText:
        out += "(" + r.Value() + ")";
        break;
      case xtEndOfDocument:
        return out;
    }
  }
  return out + " ...";
}

// The message of the error a document raises, or "" when it reads to the end.
std::string ErrorOf(const std::string& doc) {
  std::istringstream in(doc);
  TXmlReader r;
  r.SetStream(in);
  // Only EXmlReader is caught, so any other exception fails the test. "no end" means the guard ran
  // out.
  try {
    for (int guard = 0; guard < 1000; ++guard)
      if (r.Next() == xtEndOfDocument) return "";
  } catch (const EXmlReader& e) {
    return e.what();
  }
  return "no end";
}

}  // namespace

// The cases show the following. Blank text outside the root is dropped, while blank text inside it
// is kept verbatim. Entities are not expanded. Unquoted and empty values are accepted. Elements
// left open at the end are not an error. "/>" produces a separate end-tag token. An instruction's
// value is everything after its name and blanks up to "?>". A DOCTYPE's value is its bracketed
// part.
TEST(XmlReader, TokenSequences) {
  struct Case {
    const char* doc;
    const char* tokens;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
       "?xml(version=\"1.0\" encoding=\"windows-1251\") $"},
      {"<A x=\"1\" y='2'>t</A>", "<A @x=1 @y=2 >A T(t) /A $"},
      {"<A x=\"1\"/>", "<A @x=1 >A /A $"},
      {"<A/>", "<A >A /A $"},
      {"<A />", "<A >A /A $"},
      {"<A><B/></A>", "<A >A <B >B /B /A $"},
      {"<A x = 1 y=2>", "<A @x=1 @y=2 >A $"},
      {"<A x=1/>", "<A @x=1 >A /A $"},
      {"<A x=>", "<A @x= >A $"},
      {"\r\n  <A>\r\n  <B/>\n</A>\n\t ", "<A >A T(\r\n  ) <B >B /B T(\n) /A $"},
      {"<A>&amp;&#34;</A>", "<A >A T(&amp;&#34;) /A $"},
      {"<A><B>", "<A >A <B >B $"},
      {"", "$"},
      {"  \n ", "$"},
      {"<A x=\"a>b<c\nd'e\" y='\"'/>", "<A @x=a>b<c\nd'e @y=\" >A /A $"},
      {"< A ></A >", "<A >A /A $"},
      {"<A></A >", "<A >A /A $"},
      {"<?xml?>", "?xml() $"},
      {"<?p  a>b ?? >?>", "?p(a>b ?? >) $"},
      {"<!-- a - -- b -->", "#( a - -- b ) $"},
      {"<!---->", "#() $"},
      {"<A><![CDATA[x<y>]z]]  ></A>", "<A >A [(x<y>]z) /A $"},
      {"<!DOCTYPE BS [<!ENTITY a \"b\">]><A/>", "!BS([<!ENTITY a \"b\">]) <A >A /A $"},
      {"<?xml version=\"1.0\"?><?BSERTIF1 version=\"0.1\" povers=\"10\"?><BIRTH_SERTIF></BIRTH_SERTIF>",
       "?xml(version=\"1.0\") ?BSERTIF1(version=\"0.1\" povers=\"10\") <BIRTH_SERTIF >BIRTH_SERTIF "
       "/BIRTH_SERTIF $"},
      // Content of the root is delivered after instructions and comments in it.
      {"<A><?p v?><!--c-->x</A><!--after-->", "<A >A ?p(v) #(c) T(x) /A #(after) $"},
      // Two roots are not checked.
      {"<A/><B/>", "<A >A /A <B >B /B $"},
  };
  // The document is streamed into the failure message so that a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(Trace(c.doc), c.tokens) << c.doc;
}

TEST(XmlReader, BytesAreDeliveredAsTheyStand) {
  // CP1251 "Иванов" in a value and text, a CR LF and a NUL byte in the text.
  std::string doc = "<PERSON LNAME=\"\xC8\xE2\xE0\xED\xEE\xE2\">\xEF\r\n";
  // The NUL is appended separately because a string literal would end at it.
  doc += '\0';
  doc += "z</PERSON>";
  std::istringstream in(doc);
  TXmlReader r;
  r.SetStream(in);
  ASSERT_EQ(r.Next(), xtStartTag);
  ASSERT_EQ(r.Next(), xtAttribute);
  EXPECT_EQ(r.Value(), "\xC8\xE2\xE0\xED\xEE\xE2");
  ASSERT_EQ(r.Next(), xtStartTagEnd);
  ASSERT_EQ(r.Next(), xtText);
  // The explicit length 5 keeps the embedded NUL inside the expected string.
  EXPECT_EQ(r.Value(), std::string("\xEF\r\n\0z", 5));
  EXPECT_EQ(r.Next(), xtEndTag);
  EXPECT_EQ(r.Next(), xtEndOfDocument);
}

// The error depends on where the input stops. "<A x" ends inside the name and reports a missing
// attribute name, while "<A x " reports a missing value. Keywords and tag names are compared
// case-sensitively, so "<!doctype" and "</a>" are rejected.
TEST(XmlReader, Errors) {
  struct Case {
    const char* doc;
    const char* message;
  } cases[] = {
      {"<", "Ошибка в XML-документе: неожидаемое завершение текста"},
      {"<A><", "Ошибка в XML-документе: неожидаемое завершение текста"},
      {"<!X>", "Ошибка в XML-документе: неизвестная специальная инструкция"},
      {"<!-x-->", "Ошибка в XML-документе: неизвестная специальная инструкция"},
      {"<!doctype a>", "Ошибка в XML-документе: неизвестная специальная инструкция"},
      {"x<A/>", "Ошибка в XML-документе: текст вне элемента"},
      {"<A/>x", "Ошибка в XML-документе: текст вне элемента"},
      {"<? ?>", "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции"},
      {"<?>", "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции"},
      {"<?xml a", "Ошибка в XML-документе: ожидается \"?>\""},
      {"<?xml a>", "Ошибка в XML-документе: ожидается \"?>\""},
      {"<?xml", "Ошибка в XML-документе: ожидается \"?>\""},
      {"<!DOCTYPE >", "Ошибка в XML-документе: не задано имя в типе документа"},
      {"<!DOCTYPE a [<b>", "Ошибка в XML-документе: ожидается \">\" для типа документа"},
      {"<!-- a ->", "Ошибка в XML-документе: ожидается \"-->\""},
      {"<A><![CDATA[a]] x></A>", "Ошибка в XML-документе: ожидается \"]]>\""},
      {"<A><![CDATA[a]]", "Ошибка в XML-документе: ожидается \"]]>\""},
      {"<A><![CDATA[a]", "Ошибка в XML-документе: ожидается \"]]\""},
      {"<A><![CDATA[a] ]>", "Ошибка в XML-документе: ожидается \"]]\""},
      {"<A", "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента"},
      {"<A  ", "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента"},
      {"<>", "Ошибка в XML-документе: не задано имя открывающего тэга элемента"},
      {"< />", "Ошибка в XML-документе: не задано имя открывающего тэга элемента"},
      // "/" makes an end tag only right after "<".
      {"<A>< /A>", "Ошибка в XML-документе: не задано имя открывающего тэга элемента"},
      {"<A></A", "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента"},
      {"<A></A B>", "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента"},
      {"<A></B>", "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов"},
      {"<A></a>", "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов"},
      {"</A>", "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов"},
      {"<A><B></A>", "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов"},
      {"<A x=1 / >", "Ошибка в XML-документе: ожидается \"/>\""},
      {"<A /", "Ошибка в XML-документе: ожидается \"/>\""},
      {"<A x>", "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
      {"<A x y=1>", "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
      {"<A x/>", "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
      {"<A =1>", "Ошибка в XML-документе: не задано имя атрибута элемента"},
      {"<A x", "Ошибка в XML-документе: не задано имя атрибута элемента"},
      {"<A x ", "Ошибка в XML-документе: не задано значение атрибута элемента"},
      {"<A x=", "Ошибка в XML-документе: не задано значение атрибута элемента"},
      {"<A x= \n", "Ошибка в XML-документе: не задано значение атрибута элемента"},
      {"<A x=\"1", "Ошибка в XML-документе: ожидается атрибут элемента"},
      {"<A x=\"1\"", "Ошибка в XML-документе: ожидается атрибут элемента"},
      {"<A x=\"1\"  ", "Ошибка в XML-документе: ожидается атрибут элемента"},
      {"<A x=1", "Ошибка в XML-документе: ожидается атрибут элемента"},
  };
  // ErrorOf returns "" for a document that reads to the end, so a case that raises no error fails
  // here with an empty message.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.doc), c.message) << c.doc;
}

TEST(XmlReader, ElementStack) {
  std::istringstream in(
      "<BIRTH_SERTIF><BTAL3 DREG=\"\"><CHILD LNAME=\"a\"><POLICY "
      "SPOLICY=\"s\"/></CHILD></BTAL3></BIRTH_SERTIF>");
  TXmlReader r;
  r.SetStream(in);
  // Before the first Next there are no open elements, so the path and the current element are
  // empty.
  EXPECT_EQ(r.Depth(), 0u);
  EXPECT_EQ(r.Path(), "");
  EXPECT_EQ(r.CurrentElement(), "");

  struct Step {
    TXmlTokenKind kind;
    const char* name;
    const char* path;
  } steps[] = {
      {xtStartTag, "BIRTH_SERTIF", "BIRTH_SERTIF"},
      {xtStartTagEnd, "BIRTH_SERTIF", "BIRTH_SERTIF"},
      {xtStartTag, "BTAL3", "BIRTH_SERTIF\\BTAL3"},
      {xtAttribute, "DREG", "BIRTH_SERTIF\\BTAL3"},
      {xtStartTagEnd, "BTAL3", "BIRTH_SERTIF\\BTAL3"},
      {xtStartTag, "CHILD", "BIRTH_SERTIF\\BTAL3\\CHILD"},
      {xtAttribute, "LNAME", "BIRTH_SERTIF\\BTAL3\\CHILD"},
      {xtStartTagEnd, "CHILD", "BIRTH_SERTIF\\BTAL3\\CHILD"},
      {xtStartTag, "POLICY", "BIRTH_SERTIF\\BTAL3\\CHILD\\POLICY"},
      {xtAttribute, "SPOLICY", "BIRTH_SERTIF\\BTAL3\\CHILD\\POLICY"},
      // "/>" closes the element at once: its end tokens see the parent.
      {xtStartTagEnd, "POLICY", "BIRTH_SERTIF\\BTAL3\\CHILD"},
      {xtEndTag, "POLICY", "BIRTH_SERTIF\\BTAL3\\CHILD"},
      {xtEndTag, "CHILD", "BIRTH_SERTIF\\BTAL3"},
      {xtEndTag, "BTAL3", "BIRTH_SERTIF"},
      {xtEndTag, "BIRTH_SERTIF", ""},
      {xtEndOfDocument, "", ""},
  };
  // Path joins the open element names with a backslash, CurrentElement is its last segment, and
  // Depth is the segment count. For example, "BIRTH_SERTIF\\BTAL3\\CHILD" has two backslashes,
  // which gives depth 3.
  for (const auto& s : steps) {
    ASSERT_EQ(r.Next(), s.kind) << s.name;
    // TokenKind repeats the kind that the last Next returned.
    EXPECT_EQ(r.TokenKind(), s.kind);
    EXPECT_EQ(r.Name(), s.name);
    EXPECT_EQ(r.Path(), s.path) << s.name;
    std::string path = s.path;
    auto slash = path.rfind('\\');
    EXPECT_EQ(r.CurrentElement(), slash == std::string::npos ? path : path.substr(slash + 1));
    EXPECT_EQ(r.Depth(),
              path.empty() ? 0u : 1u + static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')));
  }
}

TEST(XmlReader, EndOfDocumentIsSticky) {
  TXmlReader none;
  // A reader with no stream reports the end at once and keeps doing so.
  EXPECT_EQ(none.Next(), xtEndOfDocument);
  EXPECT_EQ(none.Next(), xtEndOfDocument);

  std::istringstream in("<A/>");
  TXmlReader r;
  r.SetStream(in);
  while (r.Next() != xtEndOfDocument) {
  }
  // Even if the stream gets more bytes afterwards, nothing is read any more.
  in.clear();
  in.str("<B/>");
  EXPECT_EQ(r.Next(), xtEndOfDocument);
  EXPECT_EQ(r.Next(), xtEndOfDocument);
}

TEST(XmlReader, SetStreamAndCloseStartOver) {
  std::istringstream first("<A><B x=\"1\" ");
  TXmlReader r;
  r.SetStream(first);
  r.Next();  // <A
  r.Next();  // >A
  r.Next();  // <B
  // An element counts as open as soon as its start-tag token is delivered, so B already adds to
  // the depth before its attributes are read.
  EXPECT_EQ(r.Depth(), 2u);

  // A new stream forgets the open elements and the unfinished start tag; it is
  // read from its current position.
  std::istringstream second("skipped<C/>");
  // Offset 7 skips "skipped", so reading starts at "<C/>".
  second.seekg(7);
  r.SetStream(second);
  EXPECT_EQ(r.Depth(), 0u);
  EXPECT_EQ(r.Next(), xtStartTag);
  EXPECT_EQ(r.Name(), "C");

  // Close resets the token kind and the element stack, and later Next calls return the end.
  r.Close();
  EXPECT_EQ(r.TokenKind(), xtEndOfDocument);
  EXPECT_EQ(r.Depth(), 0u);
  EXPECT_EQ(r.Path(), "");
  EXPECT_EQ(r.Next(), xtEndOfDocument);

  // A stream at its end gives the end of the document at once.
  std::istringstream empty("<A/>");
  // A stream positioned at its end gives xtEndOfDocument rather than an error about an empty
  // document.
  empty.seekg(0, std::ios::end);
  r.SetStream(empty);
  EXPECT_EQ(r.Next(), xtEndOfDocument);
}

TEST(XmlReader, OwnedStreamIsReplaced) {
  TXmlReader r;
  // The reader takes ownership of the stream. Passing a second one replaces the first, so "<A/>"
  // is never read.
  r.SetStream(std::make_unique<std::istringstream>("<A/>"));
  r.SetStream(std::make_unique<std::istringstream>("<B/>"));
  EXPECT_EQ(r.Next(), xtStartTag);
  EXPECT_EQ(r.Name(), "B");
}
