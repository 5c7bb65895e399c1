#include "exchange/XSchema.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/text.h"
#include "storage/fileio.h"

namespace tilorm {

namespace {

constexpr char kSchemaText[] =
#include "submission_schema.inc"
    ;

void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// libxml2 reports some of its own shortcomings on the generic channel (an
// entity reference inside a validated attribute, for one); the check speaks
// only through its result.
class QuietLibrary {
 public:
  QuietLibrary() : generic_(xmlGenericError), genericCtx_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, Silent);
  }
  ~QuietLibrary() { xmlSetGenericErrorFunc(genericCtx_, generic_); }
  QuietLibrary(const QuietLibrary&) = delete;
  QuietLibrary& operator=(const QuietLibrary&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* genericCtx_;
};

// The schema is compiled once per process.
xmlSchemaPtr Schema() {
  static xmlSchemaPtr schema = [] {
    xmlInitParser();
    QuietLibrary quiet;
    xmlSchemaParserCtxtPtr pc =
        xmlSchemaNewMemParserCtxt(kSchemaText, static_cast<int>(sizeof kSchemaText - 1));
    if (!pc) return xmlSchemaPtr{};
    xmlSchemaSetParserStructuredErrors(pc, SilentStructured, nullptr);
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    return s;
  }();
  if (!schema) throw Exception("Схема документа для фонда повреждена; проверка документа невозможна");
  return schema;
}

// The document is read through the program's own file layer: no names
// interpreted as addresses, no transparent decompression. The parser asks
// for 4 KiB at a time; the file is read in blocks of 256 KiB, as on a
// shared disk every read is a round trip.
struct Source {
  fileio::File* file = nullptr;
  std::uint64_t at = 0;  // bytes handed to the parser
  std::vector<char> block;
  std::uint64_t blockAt = 0;
  std::size_t blockLength = 0;
};

constexpr std::size_t kSourceBlock = 256 * 1024;

int ReadSource(void* ctx, char* buf, int len) {
  auto* s = static_cast<Source*>(ctx);
  try {
    if (s->at < s->blockAt || s->at >= s->blockAt + s->blockLength) {
      s->block.resize(kSourceBlock);
      s->blockAt = s->at;
      s->blockLength = s->file->ReadAt(s->at, s->block.data(), s->block.size());
      if (s->blockLength == 0) return 0;
    }
    const auto from = static_cast<std::size_t>(s->at - s->blockAt);
    const std::size_t n = std::min(static_cast<std::size_t>(len), s->blockLength - from);
    std::memcpy(buf, s->block.data() + from, n);
    s->at += n;
    return static_cast<int>(n);
  } catch (const std::exception&) {
    return -1;
  }
}
int CloseSource(void*) { return 0; }

// The first error the reader reported, with the parser's byte position in
// the document at that moment.
struct FirstError {
  xmlTextReaderPtr reader = nullptr;
  bool seen = false;
  int domain = 0;
  int code = 0;
  std::string message;
  long long offset = -1;
};

void OnError(void* ctx, xmlErrorPtr e) {
  auto* first = static_cast<FirstError*>(ctx);
  if (first->seen || !e || e->level < XML_ERR_ERROR) return;
  first->seen = true;
  first->domain = e->domain;
  first->code = e->code;
  first->message = e->message ? e->message : "";
  while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' '))
    first->message.pop_back();
  first->offset = xmlTextReaderByteConsumed(first->reader);
}

struct ReaderDeleter {
  void operator()(xmlTextReaderPtr r) const { xmlFreeTextReader(r); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

enum class Pass { Validate, ParseOnly };

// Reads the whole document once; stops at the first error. Returns the
// reader's final answer (1 stopped at an error, 0 at the end, -1 on a
// failure to read or parse).
int ReadDocument(fileio::File& file, Pass pass, FirstError& first) {
  Source src;
  src.file = &file;
  Reader reader(xmlReaderForIO(ReadSource, CloseSource, &src, nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_BIG_LINES));
  if (!reader) throw Exception("Не удалось начать чтение документа");
  first.reader = reader.get();
  xmlTextReaderSetStructuredErrorHandler(reader.get(), OnError, &first);
  if (pass == Pass::Validate && xmlTextReaderSetSchema(reader.get(), Schema()) != 0)
    throw Exception("Не удалось начать проверку документа");
  int ret;
  while ((ret = xmlTextReaderRead(reader.get())) == 1)
    if (first.seen) break;
  if (ret == 0 && !first.seen && pass == Pass::Validate && xmlTextReaderIsValid(reader.get()) != 1) {
    first.seen = true;
    first.offset = static_cast<long long>(src.at);
  }
  first.reader = nullptr;
  return ret;
}

// ---- locating a fault in the document's bytes --------------------------------

// The words between quotes after `key` in a message ("Element 'PERSON'").
std::string Quoted(const std::string& text, const char* key) {
  std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  at += std::strlen(key);
  std::size_t end = text.find('\'', at);
  return end == std::string::npos ? std::string() : text.substr(at, end - at);
}

// A tag of the document: where it starts, its name, and its text up to the
// next tag (attribute values of a well-formed document hold no '<').
struct Tag {
  std::uint64_t start = 0;
  std::string name;
  std::string text;
};

// What lies before a position: the coupons begun, the children of the last
// one, and the last tag begun.
struct Before {
  int coupons = 0;
  std::uint64_t couponStart = 0;
  int children = 0;
  std::uint64_t lastTag = 0;
  bool anyTag = false;
};

bool StartsWith(std::string_view s, std::size_t at, std::string_view what) {
  return s.compare(at, what.size(), what) == 0;
}

Before ScanBefore(fileio::File& file, std::uint64_t end) {
  Before b;
  constexpr std::size_t kBlock = 1 << 20;
  constexpr std::size_t kKeep = 8;  // the longest marker looked for, less one
  std::string buf;
  std::uint64_t base = 0;  // file offset of buf[0]
  std::uint64_t next = 0;  // where the next read starts
  std::size_t from = 0;    // first position of buf not yet looked at
  while (next < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - next));
    const std::size_t old = buf.size();
    buf.resize(old + want);
    const std::size_t got = file.ReadAt(next, buf.data() + old, want);
    buf.resize(old + got);
    next += got;
    const bool last = got < want || next >= end;
    const std::size_t limit = last ? buf.size() : (buf.size() > kKeep ? buf.size() - kKeep : 0);
    for (std::size_t i = from; i < limit; ++i) {
      i = buf.find('<', i);
      if (i == std::string::npos || i >= limit) break;
      b.lastTag = base + i;
      b.anyTag = true;
      if (StartsWith(buf, i, "<BTAL")) {
        ++b.coupons;
        b.couponStart = base + i;
        b.children = 0;
      } else if (StartsWith(buf, i, "<CHILD")) {
        ++b.children;
      }
    }
    if (last) break;
    buf.erase(0, limit);
    base += limit;
    from = 0;
  }
  return b;
}

std::string ReadRange(fileio::File& file, std::uint64_t from, std::size_t n) {
  std::string s(n, '\0');
  s.resize(file.ReadAt(from, s.data(), n));
  return s;
}

Tag TagAt(fileio::File& file, std::uint64_t start) {
  Tag t;
  t.start = start;
  std::string s = ReadRange(file, start, 4096);
  std::size_t end = s.find('<', 1);
  t.text = s.substr(0, end);
  std::size_t n = 1;
  while (n < t.text.size() && t.text[n] != ' ' && t.text[n] != '/' && t.text[n] != '>') ++n;
  t.name = t.text.substr(1, n - 1);
  return t;
}

// The value of NAME="…" in a tag's text, as written (Windows-1251).
std::optional<std::string> AttributeIn(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  std::size_t at = tag.find(key);
  if (at == std::string::npos) return std::nullopt;
  at += key.size();
  std::size_t end = tag.find('"', at);
  return tag.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// What a screen can show of a value: control characters as "?".
std::string Shown(std::string_view cp1251) {
  std::string s(cp1251);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return Cp1251ToUtf8(s);
}

// The attribute whose value holds a position inside a tag: the last NAME="
// that opens before it.
std::string AttributeAround(const Tag& tag, std::uint64_t offset) {
  std::size_t in = static_cast<std::size_t>(std::min<std::uint64_t>(offset - tag.start, tag.text.size()));
  std::size_t eq = tag.text.rfind("=\"", in ? in - 1 : 0);
  if (eq == std::string::npos) return {};
  std::size_t nameStart = tag.text.rfind(' ', eq);
  if (nameStart == std::string::npos) return {};
  return tag.text.substr(nameStart + 1, eq - nameStart - 1);
}

void LocateCoupon(fileio::File& file, const Before& b, TDocumentFault& f) {
  if (!b.coupons) return;
  f.row = b.coupons;
  f.child = b.children;
  Tag coupon = TagAt(file, b.couponStart);
  f.couponElement = coupon.name;
  // The certificate follows the coupon's own tag.
  std::string s = ReadRange(file, b.couponStart, 8192);
  std::size_t at = s.find("<CERTIF ");
  std::size_t next = s.find("<BTAL", 1);
  if (at == std::string::npos || (next != std::string::npos && at > next)) return;
  std::size_t end = s.find('<', at + 1);
  const std::string tag = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (auto v = AttributeIn(tag, "SCERTIF")) f.series = Shown(*v);
  if (auto v = AttributeIn(tag, "NCERTIF")) f.number = Shown(*v);
}

TDocumentFault FromSchemaError(const FirstError& e) {
  TDocumentFault f;
  f.detail = e.message;
  f.element = Quoted(e.message, "Element '");
  f.attribute = Quoted(e.message, "attribute '");
  const std::string& m = e.message;
  if (m.find("is required but missing") != std::string::npos) {
    f.kind = TDocumentFaultKind::MissingAttribute;
    f.attribute = Quoted(m, "The attribute '");
  } else if (m.find("is not allowed") != std::string::npos && !f.attribute.empty()) {
    f.kind = TDocumentFaultKind::UnexpectedAttribute;
  } else if (m.find("[facet 'maxLength']") != std::string::npos) {
    f.kind = TDocumentFaultKind::TooLong;
    long long n = 0;
    if (ParseInt64(Quoted(m, "maximum length of '"), n)) f.limit = static_cast<int>(n);
  } else if (m.find("[facet 'pattern']") != std::string::npos) {
    f.kind = TDocumentFaultKind::WrongForm;
  } else if (f.attribute.empty() &&
             (m.find("not expected") != std::string::npos || m.find("Missing child") != std::string::npos ||
              m.find("No matching global") != std::string::npos)) {
    f.kind = TDocumentFaultKind::MisplacedElement;
  }
  return f;
}

}  // namespace

std::string_view SubmissionSchemaText() { return {kSchemaText, sizeof kSchemaText - 1}; }

std::optional<TDocumentFault> CheckSubmission(const std::string& path) {
  auto file = fileio::Files().Open(path, fileio::Access::ReadOnly, fileio::Share::Shared);
  QuietLibrary quiet;
  FirstError first;
  int ret = ReadDocument(*file, Pass::Validate, first);
  if (ret == 0 && !first.seen) return std::nullopt;

  TDocumentFault f;
  if (first.seen && first.domain == XML_FROM_SCHEMASV) {
    f = FromSchemaError(first);
  } else {
    // The validating reader does not pass on every parser error (a bare &
    // is swallowed on the way): the plain reader tells where reading stops.
    FirstError parse;
    ReadDocument(*file, Pass::ParseOnly, parse);
    const FirstError& e = parse.seen ? parse : first;
    f.kind = TDocumentFaultKind::Unreadable;
    f.detail = e.seen ? e.message : "документ обрывается или не читается";
    first.offset = e.seen ? e.offset : -1;
  }
  const std::uint64_t size = file->Size();
  f.offset =
      first.offset < 0 ? size : std::min<std::uint64_t>(static_cast<std::uint64_t>(first.offset), size);

  const Before b = ScanBefore(*file, f.offset);
  LocateCoupon(*file, b, f);
  if (!b.anyTag) return f;
  const Tag tag = TagAt(*file, b.lastTag);
  if (f.kind == TDocumentFaultKind::Unreadable) {
    f.element = tag.name;
    f.attribute = AttributeAround(tag, f.offset);
  } else if (f.element.empty()) {
    f.element = tag.name;
  }
  // A fault of the tag's own element names its value from there.
  if (!f.attribute.empty() && tag.name == f.element)
    if (auto v = AttributeIn(tag.text, f.attribute)) {
      f.value = Shown(*v);
      if (f.kind == TDocumentFaultKind::Unreadable && v->find('&') != std::string::npos)
        f.kind = TDocumentFaultKind::Ampersand;
    }
  return f;
}

}  // namespace tilorm
