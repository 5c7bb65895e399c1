// A small pull reader for submission documents: the caller asks for one token
// at a time. It is lenient where those documents need no strictness (names are
// not checked, entity references are not decoded, the encoding declaration is
// not interpreted) and strict about the bracket structure.
//
// It works on 8-bit text: every byte is one character and is delivered as it
// stands (CP1251 in submission documents); converting is the caller's business.
//
// Three layers: TTextReader reads the stream in blocks, TXmlReaderStream makes
// a character source with push-back of it, TXmlReader cuts tokens and keeps
// the stack of open elements.
#pragma once
#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace tilorm {

class EXmlReader : public Exception {
 public:
  using Exception::Exception;
};

enum TXmlTokenKind {
  xtInstruction,    // name: target; value: text up to "?>"
  xtDocType,        // name: document type; value: the rest up to the closing ">"
  xtComment,        // value: text between "<!--" and "-->"
  xtCData,          // value: text between "<![CDATA[" and "]]"
  xtStartTag,       // name: element
  xtStartTagEnd,    // name: element; the start tag (with its attributes) is complete
  xtEndTag,         // name: element; also follows xtStartTagEnd of "<A/>"
  xtAttribute,      // name, value without quotes
  xtText,           // value: character data up to the next "<", blanks included
  xtEndOfDocument,  // delivered again by every later call
};

// Every byte of code 32 or less is a blank.
inline bool IsXmlBlank(unsigned char c) { return c <= 32; }

// Reads a stream from its current position in blocks.
class TTextReader {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  // Reads the first block at once.
  explicit TTextReader(std::istream& stream, std::size_t blockSize = kBlockSize);

  // The next byte, 0 when exhausted (use Eof to tell a 0 byte from the end).
  char ReadChar();
  bool Eof();

  // Unread bytes of the current block; Consume takes n of them. Fill reads the
  // next block when the current one is used up; false when nothing is left.
  std::string_view Window() const { return {buf_.data() + pos_, count_ - pos_}; }
  void Consume(std::size_t n) { pos_ += n; }
  bool Fill();

 private:
  std::istream& stream_;
  std::vector<char> buf_;
  std::size_t count_ = 0;
  std::size_t pos_ = 0;
  bool drained_ = false;
};

// A character source with push-back over a TTextReader.
class TXmlReaderStream {
 public:
  // Reads the stream from its current position; the stream must outlive this.
  explicit TXmlReaderStream(std::istream& stream);
  // Reads the stream and releases it with this object.
  explicit TXmlReaderStream(std::unique_ptr<std::istream> stream);

  bool Eof();
  // The next character, 0 at the end of the input; with consume false the
  // character stays in place.
  char ReadChar(bool consume = true);
  // True if the next characters equal text exactly. On a mismatch nothing is
  // consumed; on success the text is consumed when consume is true.
  bool Match(std::string_view text, bool consume = true);
  void SkipBlanks();
  void PushBack(char c) { pushed_.push_back(c); }
  // The text is read next, in its own order.
  void PushBackText(std::string_view text) { pushed_.append(text.rbegin(), text.rend()); }

  // Byte-level access for the tokenizer: the next byte or -1 at the end.
  int Peek() {
    if (pushed_.empty()) {
      std::string_view w = reader_.Window();
      if (!w.empty()) return static_cast<unsigned char>(w[0]);
    }
    return PeekSlow();
  }
  int Get() {
    if (pushed_.empty()) {
      std::string_view w = reader_.Window();
      if (!w.empty()) {
        reader_.Consume(1);
        return static_cast<unsigned char>(w[0]);
      }
    }
    return GetSlow();
  }
  // Appends bytes to out up to the first byte for which stop[byte] is true;
  // that byte stays in the input. False when the input ended first.
  bool AppendUntil(std::string& out, const bool (&stop)[256]);
  // The same, stopping at the byte c.
  bool AppendUntil(std::string& out, char c);

 private:
  // Peek and Get with pushed-back bytes or at the end of a block.
  int PeekSlow();
  int GetSlow();

  std::unique_ptr<std::istream> owned_;
  TTextReader reader_;
  std::string pushed_;  // a stack: the last character is read first
};

class TXmlReader {
 public:
  // A reader without input: Next delivers xtEndOfDocument.
  TXmlReader();
  // Opens the file for reading, shared with other readers (an exclusive holder
  // refuses it); throws the system's error if it cannot.
  explicit TXmlReader(const std::string& fileName);
  ~TXmlReader();
  TXmlReader(const TXmlReader&) = delete;
  TXmlReader& operator=(const TXmlReader&) = delete;

  // Reads an open stream from its current position (the stream must outlive
  // the reading), or takes the stream over. Closes any previous input first.
  void SetStream(std::istream& stream);
  void SetStream(std::unique_ptr<std::istream> stream);

  TXmlTokenKind Next();

  TXmlTokenKind TokenKind() const { return kind_; }
  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }

  // The innermost open element, empty when none is open.
  std::string_view CurrentElement() const;
  // The open elements from the outermost, joined with "\", e.g.
  // BIRTH_SERTIF\BTAL3\CHILD\POLICY; empty when none is open.
  const std::string& Path() const { return path_; }
  std::size_t Depth() const { return starts_.size(); }

  // Releases the input; afterwards Next delivers xtEndOfDocument.
  void Close();

 private:
  enum class Owed { None, StartTagEnd, EndTag };
  enum class AttrEnd { More, TagComplete, EmptyElement };

  void Start(std::unique_ptr<TXmlReaderStream> in);
  void PushElement(const std::string& name);
  void PopElement();

  void ScanInstruction();
  void ScanDocType();
  void ScanComment();
  void ScanCData();
  bool ScanStartTag();  // true when ">" followed the name
  void ScanEndTag();
  AttrEnd ScanAttribute();
  void ScanText();

  std::unique_ptr<TXmlReaderStream> in_;
  TXmlTokenKind kind_ = xtEndOfDocument;
  std::string name_;
  std::string value_;
  std::string path_;                 // open elements joined with "\"
  std::vector<std::size_t> starts_;  // where each open element's name starts in path_
  std::string closed_;               // the element an owed xtEndTag closes
  Owed owed_ = Owed::None;
  bool attrMode_ = false;
  bool eod_ = true;
};

}  // namespace tilorm
