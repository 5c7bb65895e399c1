// TxmlOut: the small buffered writer of submission documents.
//
// The document is one run of Windows-1251 bytes; callers hand in UTF-8 and
// the writer converts at the file boundary, straight into its buffer. Output
// is gathered in a fixed buffer and written only when the next piece would
// not fit, and at the end; a piece longer than the whole buffer is written
// straight through. The documents' buffer is large, for on a shared disk
// every write is a round trip.
//
// The document is built in a temporary file beside the target and moved over
// the target by Commit, so a failed export never leaves a truncated document
// under the chosen name nor destroys an earlier good one: a writer destroyed
// without Commit removes its temporary file.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tilorm {

class TDataSet;
class TField;
namespace fileio {
class Replacement;
}

// The document's substitution for attribute values: a double quote becomes
// an apostrophe, < and > each become one blank. Nothing else changes; in
// particular & stays a bare & and no character references are produced: the
// fund's software and every document already handed in rely on these bytes.
std::string AttrText(std::string_view text);
void AppendAttrText(std::string& out, std::string_view text);
// A text field's value after AttrText, appended as the document's
// Windows-1251 bytes: straight from the register's bytes where the dataset
// keeps them (the same bytes as converting the UTF-8 value).
void AppendAttrTextOf(std::string& out, const TField& field);
// A date field's value as the document writes it ("YYYY.MM.DD"), straight
// from the register's digits where the dataset keeps them; false, and
// nothing appended, otherwise.
bool AppendStoredDate(std::string& out, const TField& field);

// A record element prepared once for a walk: its name, whether it stays
// open, and its fields in attribute order; `open` ("<NAME ") and each
// field's `attributes` (FIELD=") already in the document's bytes.
struct TRecordElement {
  std::string name;
  bool empty = true;
  std::vector<TField*> fields;
  std::string open;
  std::vector<std::string> attributes;
};

class TxmlOut {
 public:
  static constexpr std::size_t kDocumentBuffer = 256 << 10;
  static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

  // Creates the temporary file beside fileName (the system's error when it
  // cannot be created) and the buffer.
  TxmlOut(const std::string& fileName, std::size_t capacity = kDocumentBuffer);
  // Without a Commit the temporary file is removed and the target stays as
  // it was.
  ~TxmlOut();
  TxmlOut(const TxmlOut&) = delete;
  TxmlOut& operator=(const TxmlOut&) = delete;

  // Appends UTF-8 text as Windows-1251 bytes.
  void WriteText(std::string_view utf8);
  // Appends bytes that are Windows-1251 already.
  void WriteBytes(std::string_view bytes);
  // Fills every "%s" of the template with the next value in turn and
  // appends the result. Values are taken as they are.
  void WriteFormatted(std::string_view templ, const std::vector<std::string>& values);
  void WriteDeclaration() { WriteBytes(kDeclaration); }

  // The record element of the dataset's current record: "<NAME " then
  // FIELD="value" and a blank for every field of the comma-separated list,
  // then "/>" or ">". An unknown field name fails with the dataset's error.
  void WriteRecordElement(TDataSet& table, std::string_view name, bool empty, std::string_view fieldList);
  static TRecordElement PrepareElement(TDataSet& table, std::string_view name, bool empty,
                                       std::string_view fieldList);
  void WriteRecordElement(const TRecordElement& element);

  // Writes the buffer to the file and empties it.
  void Flush();
  // Flushes, closes and moves the complete document over the target.
  void Commit();

  const std::string& FileName() const { return fileName_; }

 private:
  void Put(std::string_view bytes);
  void WriteOut(const char* data, std::size_t n);

  // Whether a piece of n bytes fits the buffer; flushes it when not.
  bool Room(std::size_t n);

  std::string fileName_;
  std::unique_ptr<fileio::Replacement> out_;
  std::size_t capacity_;
  std::string buf_;  // reserved to capacity_
  std::uint64_t offset_ = 0;
  bool committed_ = false;
};

// The value of a field in a record element, as UTF-8: a date in the document
// form (2008.03.15) or "" when empty; a float or money value after the
// field's display format; whole numbers in plain decimal; text after
// AttrText; "" for an empty field.
std::string RecordValue(const TField& field);
void AppendRecordValue(std::string& out, const TField& field);
// The same value appended as the document's Windows-1251 bytes.
void AppendRecordValueBytes(std::string& out, const TField& field);

}  // namespace tilorm
