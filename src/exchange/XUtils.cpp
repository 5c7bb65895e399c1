/*
 * Turns a byte stream into XML tokens in three stages. TTextReader fills a fixed block from the
 * istream, TXmlReaderStream serves bytes from that block behind a push-back stack, and
 * TXmlReader::Next looks at the leading bytes and calls one Scan method for each token kind. Each
 * call to Next leaves one token in kind_, name_ and value_. While attrMode_ is set, attributes
 * come one per call, and owed_ makes the next call return a made-up xtStartTagEnd or xtEndTag
 * without reading. Open elements are kept as one backslash-joined path_ plus name offsets in
 * starts_, and malformed input throws EXmlReader through Fail.
 */
#include "exchange/XUtils.h"

#include <cstring>

#include "storage/filestream.h"

namespace tilorm {

namespace {

const char kUnexpectedEnd[] = "Ошибка в XML-документе: неожидаемое завершение текста";
const char kUnknownSpecial[] = "Ошибка в XML-документе: неизвестная специальная инструкция";
const char kTextOutside[] = "Ошибка в XML-документе: текст вне элемента";
const char kNoPiName[] = "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции";
const char kNoPiEnd[] = "Ошибка в XML-документе: ожидается \"?>\"";
const char kNoDocTypeName[] = "Ошибка в XML-документе: не задано имя в типе документа";
const char kNoDocTypeEnd[] = "Ошибка в XML-документе: ожидается \">\" для типа документа";
const char kNoCommentEnd[] = "Ошибка в XML-документе: ожидается \"-->\"";
const char kNoCDataClose[] = "Ошибка в XML-документе: ожидается \"]]>\"";
const char kNoCDataEnd[] = "Ошибка в XML-документе: ожидается \"]]\"";
const char kNoStartTagEnd[] = "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента";
const char kNoStartTagName[] = "Ошибка в XML-документе: не задано имя открывающего тэга элемента";
const char kNoEndTagEnd[] = "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента";
const char kTagMismatch[] = "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов";
const char kNoEmptyTagEnd[] = "Ошибка в XML-документе: ожидается \"/>\"";
const char kNoAttrEquals[] = "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента";
const char kNoAttrName[] = "Ошибка в XML-документе: не задано имя атрибута элемента";
const char kNoAttrValue[] = "Ошибка в XML-документе: не задано значение атрибута элемента";
const char kNoAttr[] = "Ошибка в XML-документе: ожидается атрибут элемента";

// Every scanner reports errors through this, so a throw leaves the reader's state part-way through
// the token.
[[noreturn]] void Fail(const char* message) { throw EXmlReader(message); }

// Stop tables: a name or value runs up to the first byte marked true.
struct StopSet {
  // Indexed by the unsigned byte value, so bytes above 127 never stop a scan unless they are
  // listed.
  bool stop[256] = {};
  constexpr StopSet(const char* extra) {
    // Every control byte and the space stop, matching IsXmlBlank, so a name also ends at any
    // blank.
    for (int c = 0; c <= 32; ++c) stop[c] = true;
    for (const char* p = extra; *p; ++p) stop[static_cast<unsigned char>(*p)] = true;
  }
};

// Unquoted attribute values share this table, so they end at a blank, "/" or ">".
constexpr StopSet kTagNameStop("/>");   // start tag name, unquoted value
constexpr StopSet kEndNameStop(">");    // end tag name, document type name
constexpr StopSet kAttrNameStop("=>");  // attribute name
constexpr StopSet kTargetStop("?>");    // instruction target

// A token bigger than this is not kept around once the next token starts.
constexpr std::size_t kKeepCapacity = 1 << 20;

// Swapping with an empty string frees a buffer over 1 MiB, while clear() keeps a smaller one for
// reuse by the next token.
void ClearText(std::string& s) {
  if (s.capacity() > kKeepCapacity)
    std::string().swap(s);
  else
    s.clear();
}

// Used by ScanComment to find "--" just before a ">" that AppendUntil stopped at.
bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::memcmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextReader

TTextReader::TTextReader(std::istream& stream, std::size_t blockSize)
    : stream_(stream), buf_(blockSize ? blockSize : kBlockSize) {
  // The constructor reads a block at once, so Window() is usable right after construction.
  Fill();
}

bool TTextReader::Fill() {
  // Only reads when the window is used up, so callers may call Fill freely.
  if (pos_ < count_) return true;
  if (drained_) return false;
  stream_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  // Only bad() throws; eof and fail after a short read are the normal end of input.
  if (stream_.bad()) throw EReadError();
  count_ = static_cast<std::size_t>(stream_.gcount());
  pos_ = 0;
  // istream::read stops short only at the end of the stream.
  if (count_ < buf_.size()) drained_ = true;
  // A final read of zero bytes reports false, which Eof and ReadChar treat as the end.
  return count_ > 0;
}

char TTextReader::ReadChar() {
  // A returned 0 is ambiguous with a 0 byte in the data; Eof tells them apart.
  if (pos_ >= count_ && !Fill()) return 0;
  return buf_[pos_++];
}

bool TTextReader::Eof() { return pos_ >= count_ && !Fill(); }

// ---------------------------------------------------------------------------
// TXmlReaderStream

TXmlReaderStream::TXmlReaderStream(std::istream& stream) : reader_(stream) {}

// owned_ is declared before reader_, so it is initialised first and *owned_ is valid when reader_
// binds to it.
TXmlReaderStream::TXmlReaderStream(std::unique_ptr<std::istream> stream)
    : owned_(std::move(stream)), reader_(*owned_) {}

bool TXmlReaderStream::Eof() { return pushed_.empty() && reader_.Eof(); }

int TXmlReaderStream::PeekSlow() {
  // pushed_ is a stack, so its last byte is the next to be read, ahead of the block.
  if (!pushed_.empty()) return static_cast<unsigned char>(pushed_.back());
  if (reader_.Eof()) return -1;
  return static_cast<unsigned char>(reader_.Window()[0]);
}

int TXmlReaderStream::GetSlow() {
  if (!pushed_.empty()) {
    int c = static_cast<unsigned char>(pushed_.back());
    pushed_.pop_back();
    return c;
  }
  if (reader_.Eof()) return -1;
  int c = static_cast<unsigned char>(reader_.Window()[0]);
  reader_.Consume(1);
  return c;
}

char TXmlReaderStream::ReadChar(bool consume) {
  int c = consume ? Get() : Peek();
  return c < 0 ? '\0' : static_cast<char>(c);
}

// The prefix read so far is pushed back. On a mismatch this undoes the partial read; with consume
// false it also restores a full match. For example, Match("--") on "-x" reads "-", stops at "x"
// and pushes "-" back.
bool TXmlReaderStream::Match(std::string_view text, bool consume) {
  std::size_t got = 0;
  for (; got < text.size(); ++got) {
    int c = Peek();
    if (c < 0 || static_cast<char>(c) != text[got]) break;
    Get();
  }
  if (got == text.size() && consume) return true;
  PushBackText(text.substr(0, got));
  return got == text.size();
}

void TXmlReaderStream::SkipBlanks() {
  // Blanks that were pushed back are dropped first; the first non-blank stays on the stack.
  while (!pushed_.empty()) {
    if (!IsXmlBlank(static_cast<unsigned char>(pushed_.back()))) return;
    pushed_.pop_back();
  }
  // Each pass eats the blanks of one window; reaching the window's end loops so that Eof refills
  // it.
  while (!reader_.Eof()) {
    std::string_view w = reader_.Window();
    std::size_t i = 0;
    while (i < w.size() && IsXmlBlank(static_cast<unsigned char>(w[i]))) ++i;
    reader_.Consume(i);
    if (i < w.size()) return;
  }
}

// Bytes are copied in runs from the window rather than one by one; a stop byte stays unread for
// the caller to Get or inspect.
bool TXmlReaderStream::AppendUntil(std::string& out, const bool (&stop)[256]) {
  while (!pushed_.empty()) {
    char c = pushed_.back();
    if (stop[static_cast<unsigned char>(c)]) return true;
    out.push_back(c);
    pushed_.pop_back();
  }
  while (!reader_.Eof()) {
    std::string_view w = reader_.Window();
    std::size_t i = 0;
    while (i < w.size() && !stop[static_cast<unsigned char>(w[i])]) ++i;
    out.append(w.data(), i);
    reader_.Consume(i);
    if (i < w.size()) return true;
  }
  return false;
}

bool TXmlReaderStream::AppendUntil(std::string& out, char c) {
  while (!pushed_.empty()) {
    if (pushed_.back() == c) return true;
    out.push_back(pushed_.back());
    pushed_.pop_back();
  }
  while (!reader_.Eof()) {
    std::string_view w = reader_.Window();
    // memchr finds the stop byte within the window, and only the bytes before it are appended and
    // consumed.
    const void* hit = std::memchr(w.data(), c, w.size());
    std::size_t i = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - w.data()) : w.size();
    out.append(w.data(), i);
    reader_.Consume(i);
    if (hit) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TXmlReader

TXmlReader::TXmlReader() = default;

TXmlReader::TXmlReader(const std::string& fileName) { SetStream(fileio::OpenInputStream(fileName)); }

TXmlReader::~TXmlReader() = default;

void TXmlReader::SetStream(std::istream& stream) {
  Close();
  Start(std::make_unique<TXmlReaderStream>(stream));
}

void TXmlReader::SetStream(std::unique_ptr<std::istream> stream) {
  Close();
  Start(std::make_unique<TXmlReaderStream>(std::move(stream)));
}

// eod_ starts true for an empty stream, so the first Next returns xtEndOfDocument at once.
void TXmlReader::Start(std::unique_ptr<TXmlReaderStream> in) {
  in_ = std::move(in);
  eod_ = in_->Eof();
}

void TXmlReader::Close() {
  in_.reset();
  kind_ = xtEndOfDocument;
  ClearText(name_);
  ClearText(value_);
  path_.clear();
  starts_.clear();
  closed_.clear();
  owed_ = Owed::None;
  attrMode_ = false;
  eod_ = true;
}

std::string_view TXmlReader::CurrentElement() const {
  if (starts_.empty()) return {};
  return std::string_view(path_).substr(starts_.back());
}

// For example, pushing "A" then "B" gives path_ "A\B" and starts_ [0, 2].
void TXmlReader::PushElement(const std::string& name) {
  if (!starts_.empty()) path_.push_back('\\');
  starts_.push_back(path_.size());
  path_ += name;
}

void TXmlReader::PopElement() {
  std::size_t start = starts_.back();
  starts_.pop_back();
  // Cuts off the name and the backslash before it: popping "B" from "A\B" resizes to 2 - 1 = 1,
  // leaving "A"; a start of 0 empties the path.
  path_.resize(start == 0 ? 0 : start - 1);
}

TXmlTokenKind TXmlReader::Next() {
  // An owed token is returned before any reading, so these branches never touch the stream.
  if (owed_ == Owed::EndTag) {
    owed_ = Owed::None;
    kind_ = xtEndTag;
    name_ = closed_;
    ClearText(value_);
    return kind_;
  }
  if (owed_ == Owed::StartTagEnd) {
    owed_ = Owed::None;
    kind_ = xtStartTagEnd;
    name_ = CurrentElement();
    ClearText(value_);
    return kind_;
  }

  ClearText(name_);
  ClearText(value_);
  kind_ = xtEndOfDocument;
  // in_ is null after Close or default construction; eod_ keeps the end sticky once it has been
  // reached.
  if (!eod_ && in_ && !in_->Eof()) {
    if (attrMode_) {
      switch (ScanAttribute()) {
        case AttrEnd::More:
          break;
        case AttrEnd::TagComplete:
          owed_ = Owed::StartTagEnd;
          break;
        case AttrEnd::EmptyElement:
          // "/>": the start tag's end now, the element's end next time.
          kind_ = xtStartTagEnd;
          // ScanAttribute has just set name_ to the closed element, and the owed xtEndTag will
          // repeat it.
          closed_ = name_;
          owed_ = Owed::EndTag;
          break;
      }
    } else {
      // Blanks between elements inside the root are text; outside it they are skipped.
      if (starts_.empty()) in_->SkipBlanks();
      // A negative c means the input ended, which leaves kind_ as xtEndOfDocument.
      int c = in_->Get();
      if (c == '<') {
        int c2 = in_->Get();
        if (c2 < 0) Fail(kUnexpectedEnd);
        if (c2 == '!') {
          if (in_->Match("--"))
            ScanComment();
          else if (in_->Match("[CDATA["))
            ScanCData();
          else if (in_->Match("DOCTYPE"))
            ScanDocType();
          else
            Fail(kUnknownSpecial);
        } else if (c2 == '/') {
          ScanEndTag();
        } else if (c2 == '?') {
          ScanInstruction();
        } else {
          // The byte after "<" is the first byte of the name, so it goes back for ScanStartTag to
          // read.
          in_->PushBack(static_cast<char>(c2));
          if (ScanStartTag()) owed_ = Owed::StartTagEnd;
        }
      } else if (c >= 0) {
        in_->PushBack(static_cast<char>(c));
        // Non-blank bytes before the root or after it closes throw; blanks there were already
        // skipped.
        if (starts_.empty()) Fail(kTextOutside);
        ScanText();
      }
    }
  }
  if (kind_ == xtEndOfDocument) eod_ = true;
  return kind_;
}

void TXmlReader::ScanInstruction() {
  in_->SkipBlanks();
  in_->AppendUntil(name_, kTargetStop.stop);
  if (name_.empty()) Fail(kNoPiName);
  in_->SkipBlanks();
  // The value ends at the first ">" that directly follows a "?".
  for (;;) {
    // For "<?a x>y?>", the first ">" follows "x", so ">" is kept and the scan continues to "?>",
    // giving value "x>y?" before the "?" is popped.
    if (!in_->AppendUntil(value_, '>')) Fail(kNoPiEnd);
    in_->Get();
    if (!value_.empty() && value_.back() == '?') break;
    value_.push_back('>');
  }
  // Drops the "?" that ended the instruction.
  value_.pop_back();
  kind_ = xtInstruction;
}

void TXmlReader::ScanDocType() {
  in_->SkipBlanks();
  in_->AppendUntil(name_, kEndNameStop.stop);
  if (name_.empty()) Fail(kNoDocTypeName);
  in_->SkipBlanks();
  // Nested declarations ("[<!ENTITY ...>]") keep the brackets balanced.
  int depth = 1;
  for (;;) {
    int c = in_->Get();
    if (c < 0) Fail(kNoDocTypeEnd);
    if (c == '<') {
      ++depth;
    } else if (c == '>' && --depth == 0) {
      break;
    }
    value_.push_back(static_cast<char>(c));
  }
  kind_ = xtDocType;
}

// For "<!-- a > b -->", the first ">" comes after " a ", which does not end in "--", so the scan
// goes on and yields " a > b ".
void TXmlReader::ScanComment() {
  for (;;) {
    if (!in_->AppendUntil(value_, '>')) Fail(kNoCommentEnd);
    in_->Get();
    if (EndsWith(value_, "--")) break;
    value_.push_back('>');
  }
  // Removes the "--" that EndsWith found.
  value_.resize(value_.size() - 2);
  kind_ = xtComment;
}

void TXmlReader::ScanCData() {
  for (;;) {
    if (!in_->AppendUntil(value_, ']')) Fail(kNoCDataEnd);
    in_->Get();
    // A single "]" is part of the data; only "]]" ends it. Blanks before the ">" are then allowed.
    if (in_->Peek() == ']') {
      in_->Get();
      break;
    }
    value_.push_back(']');
  }
  in_->SkipBlanks();
  if (in_->Get() != '>') Fail(kNoCDataClose);
  kind_ = xtCData;
}

bool TXmlReader::ScanStartTag() {
  in_->SkipBlanks();
  if (!in_->AppendUntil(name_, kTagNameStop.stop)) Fail(kNoStartTagEnd);
  in_->SkipBlanks();
  int c = in_->Get();
  if (c < 0) Fail(kNoStartTagEnd);
  // Any other byte (an attribute name's first byte or "/") is pushed back and switches to
  // attribute mode, so the following calls to Next scan attributes.
  bool complete = c == '>';
  if (!complete) {
    in_->PushBack(static_cast<char>(c));
    attrMode_ = true;
  }
  PushElement(name_);
  kind_ = xtStartTag;
  if (name_.empty()) Fail(kNoStartTagName);
  return complete;
}

void TXmlReader::ScanEndTag() {
  in_->SkipBlanks();
  in_->AppendUntil(name_, kEndNameStop.stop);
  in_->SkipBlanks();
  if (in_->Get() != '>') Fail(kNoEndTagEnd);
  // The end tag must name the innermost open element; "</B>" while "A\B" is open pops to "A".
  if (starts_.empty() || CurrentElement() != name_) Fail(kTagMismatch);
  PopElement();
  attrMode_ = false;
  kind_ = xtEndTag;
}

TXmlReader::AttrEnd TXmlReader::ScanAttribute() {
  in_->SkipBlanks();
  // "/>" ends the element: it is popped here, and Next reports xtStartTagEnd now and the owed
  // xtEndTag next time.
  if (in_->Peek() == '/') {
    in_->Get();
    if (in_->Get() != '>') Fail(kNoEmptyTagEnd);
    name_ = CurrentElement();
    PopElement();
    attrMode_ = false;
    kind_ = xtEndTag;
    return AttrEnd::EmptyElement;
  }

  if (!in_->AppendUntil(name_, kAttrNameStop.stop)) Fail(kNoAttrName);
  in_->SkipBlanks();
  int c = in_->Get();
  if (c < 0) Fail(kNoAttrValue);
  if (name_.empty()) Fail(kNoAttrName);
  if (c != '=') Fail(kNoAttrEquals);
  in_->SkipBlanks();
  int q = in_->Peek();
  if (q < 0) Fail(kNoAttrValue);

  if (q == '"' || q == '\'') {
    in_->Get();
    // The value runs to the same quote that opened it, so the other quote may appear inside.
    if (!in_->AppendUntil(value_, static_cast<char>(q))) Fail(kNoAttr);
    in_->Get();
  } else {
    // An unquoted value runs up to a blank, "/" or ">".
    if (!in_->AppendUntil(value_, kTagNameStop.stop)) Fail(kNoAttr);
  }
  // After the value, one blank run is allowed before the next attribute, "/" or ">".
  c = in_->Get();
  if (c >= 0 && IsXmlBlank(static_cast<unsigned char>(c))) {
    in_->SkipBlanks();
    c = in_->Get();
  }
  if (c < 0) Fail(kNoAttr);
  kind_ = xtAttribute;
  if (c == '>') {
    attrMode_ = false;
    return AttrEnd::TagComplete;
  }
  // Pushed back so that the next call sees the start of another attribute, or the "/" of "/>".
  in_->PushBack(static_cast<char>(c));
  return AttrEnd::More;
}

void TXmlReader::ScanText() {
  // The stop at "<" is not checked, so text that runs to the end of input is still delivered; the
  // next Next then ends the document.
  in_->AppendUntil(value_, '<');
  kind_ = xtText;
}

}  // namespace tilorm
