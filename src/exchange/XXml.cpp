#include "exchange/XXml.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/byte_table.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"
#include "storage/dataset.h"
#include "storage/fields.h"
#include "storage/fileio.h"

namespace tilorm {

void AppendAttrText(std::string& out, std::string_view text) {
  // Most values hold none of the three: they go across in one piece.
  std::size_t from = 0;
  for (std::size_t at; (at = text.find_first_of("\"<>", from)) != std::string_view::npos; from = at + 1) {
    out.append(text.data() + from, at - from);
    out.push_back(text[at] == '"' ? '\'' : ' ');
  }
  out.append(text.data() + from, text.size() - from);
}

namespace {

// What each byte of a code page becomes in an attribute of the document:
// its Windows-1251 bytes (a best fit may take several, or none), with the
// three characters AttrText replaces replaced. They are ASCII in both code
// pages, so replacing them before the recoding is what AttrText does before
// the UTF-8 is converted.
struct AttrRecoding : ByteTable {
  explicit AttrRecoding(CodePage from) {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      if (b == '"')
        s = "'";
      else if (b == '<' || b == '>')
        s = " ";
      else
        AppendRecoded(s, std::string(1, static_cast<char>(b)), from, CodePage::Cp1251);
      Set(static_cast<unsigned char>(b), s);
    }
  }
};

// AppendAttrText on 8-bit text of a code page, appended in Windows-1251.
void AppendAttrBytes(std::string& out, std::string_view bytes, CodePage from) {
  static const AttrRecoding oem(CodePage::Cp866), ansi(CodePage::Cp1251);
  (from == CodePage::Cp866 ? oem : ansi).AppendTo(out, bytes);
}

}  // namespace

void AppendAttrTextOf(std::string& out, const TField& field) {
  if (const TDataSet* ds = field.DataSet()) {
    if (const auto stored = ds->StoredText(field)) {
      AppendAttrBytes(out, stored->bytes, stored->codePage);
      return;
    }
  }
  AppendFromUtf8(out, AttrText(field.Value().ToString()), CodePage::Cp1251);
}

std::string AttrText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendAttrText(out, text);
  return out;
}

void AppendRecordValue(std::string& out, const TField& field) {
  FieldValue v = field.Value();
  if (v.IsNull()) return;
  const TFieldType t = field.DataType();
  if (IsDayType(t)) {
    out += FormatYMDDots(DayOf(v.ToDouble()));
  } else if (IsFloatType(t) || t == TFieldType::ftBCD) {
    out += field.DisplayFormat.empty() ? v.ToString() : FormatNumber(field.DisplayFormat, v.ToDouble());
  } else if (IsIntegerType(t)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v.ToInt64()).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  } else {
    AppendAttrText(out, std::move(v).ToString());
  }
}

bool AppendStoredDate(std::string& out, const TField& field) {
  const TDataSet* ds = field.DataSet();
  const auto ymd = ds ? ds->StoredDate(field) : std::nullopt;
  if (!ymd) return false;
  const std::string_view d = *ymd;
  const std::size_t at = out.size();
  out.resize(at + 10);
  char* o = out.data() + at;
  std::memcpy(o, d.data(), 4);
  o[4] = '.';
  std::memcpy(o + 5, d.data() + 4, 2);
  o[7] = '.';
  std::memcpy(o + 8, d.data() + 6, 2);
  return true;
}

void AppendRecordValueBytes(std::string& out, const TField& field) {
  if (IsTextType(field.DataType())) {
    AppendAttrTextOf(out, field);
    return;
  }
  if ((field.DataType() == TFieldType::ftDate || field.DataType() == TFieldType::ftDateTime) &&
      AppendStoredDate(out, field))
    return;
  // Dates and numbers are ASCII: the same bytes in both encodings.
  const std::size_t at = out.size();
  AppendRecordValue(out, field);
  for (std::size_t i = at; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) >= 0x80) {
      const std::string utf8 = out.substr(at);
      out.resize(at);
      AppendFromUtf8(out, utf8, CodePage::Cp1251);
      return;
    }
}

std::string RecordValue(const TField& field) {
  std::string out;
  AppendRecordValue(out, field);
  return out;
}

TxmlOut::TxmlOut(const std::string& fileName, std::size_t capacity)
    : fileName_(fileName),
      out_(std::make_unique<fileio::Replacement>(fileName)),
      capacity_(capacity ? capacity : 1) {
  buf_.reserve(capacity_);
}

// An unfinished document never reaches the target's name: the replacement
// removes its temporary.
TxmlOut::~TxmlOut() = default;

void TxmlOut::WriteOut(const char* data, std::size_t n) {
  if (!n) return;
  out_->Out().WriteAt(offset_, data, n);
  offset_ += n;
}

bool TxmlOut::Room(std::size_t n) {
  if (n <= capacity_ - std::min(capacity_, buf_.size())) return true;
  Flush();
  return n <= capacity_;
}

void TxmlOut::Put(std::string_view bytes) {
  if (Room(bytes.size()))
    buf_.append(bytes);
  else
    WriteOut(bytes.data(), bytes.size());
}

void TxmlOut::WriteBytes(std::string_view bytes) { Put(bytes); }

void TxmlOut::WriteText(std::string_view utf8) {
  // The Windows-1251 form is never longer than the UTF-8 one.
  if (Room(utf8.size()))
    buf_ += Utf8ToCp1251(utf8);
  else
    Put(Utf8ToCp1251(utf8));
}

void TxmlOut::WriteFormatted(std::string_view templ, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(templ.size() + 64);
  std::size_t next = 0;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
      if (next < values.size()) out += values[next];
      ++next;
      ++i;
    } else {
      out.push_back(templ[i]);
    }
  }
  WriteText(out);
}

TRecordElement TxmlOut::PrepareElement(TDataSet& table, std::string_view name, bool empty,
                                       std::string_view fieldList) {
  TRecordElement e;
  e.name = std::string(name);
  e.empty = empty;
  e.open = Utf8ToCp1251("<" + e.name + " ");
  std::size_t pos = 0;
  while (pos <= fieldList.size()) {
    std::size_t comma = fieldList.find(',', pos);
    if (comma == std::string_view::npos) comma = fieldList.size();
    std::string_view f = Trim(fieldList.substr(pos, comma - pos));
    if (!f.empty()) {
      e.fields.push_back(&table.FieldByName(f));
      e.attributes.push_back(Utf8ToCp1251(e.fields.back()->FieldName + "=\""));
    }
    pos = comma + 1;
  }
  return e;
}

void TxmlOut::WriteRecordElement(TDataSet& table, std::string_view name, bool empty,
                                 std::string_view fieldList) {
  WriteRecordElement(PrepareElement(table, name, empty, fieldList));
}

void TxmlOut::WriteRecordElement(const TRecordElement& element) {
  // Built in the document's bytes (a register's text goes from its code
  // page to Windows-1251 directly) and straight in the buffer, the bulk of
  // a document: no copy of each element.
  const std::size_t start = buf_.size();
  buf_ += element.open;
  for (std::size_t i = 0; i < element.fields.size(); ++i) {
    buf_ += element.attributes[i];
    AppendRecordValueBytes(buf_, *element.fields[i]);
    buf_ += "\" ";
  }
  buf_ += element.empty ? "/>" : ">";
  if (buf_.size() <= capacity_) return;
  // Past the buffer's size: written as Put writes an element that does not
  // fit, what came before it first, then the element kept when it fits.
  WriteOut(buf_.data(), start);
  buf_.erase(0, start);
  if (buf_.size() > capacity_) Flush();
}

void TxmlOut::Flush() {
  WriteOut(buf_.data(), buf_.size());
  buf_.clear();
}

void TxmlOut::Commit() {
  Flush();
  out_->Commit();
  committed_ = true;
}

}  // namespace tilorm
