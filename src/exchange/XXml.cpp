#include "exchange/XXml.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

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

std::string AttrText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendAttrText(out, text);
  return out;
}

void AppendRecordValue(std::string& out, const TField& field) {
  FieldValue v = field.Value();
  if (v.IsNull()) return;
  switch (field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      out += FormatYMDDots(DayOf(v.ToDouble()));
      return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      out += field.DisplayFormat.empty() ? v.ToString() : FormatNumber(field.DisplayFormat, v.ToDouble());
      return;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, v.ToInt64()).ptr;
      out.append(digits, static_cast<std::size_t>(end - digits));
      return;
    }
    default:
      AppendAttrText(out, std::move(v).ToString());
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
  std::size_t pos = 0;
  while (pos <= fieldList.size()) {
    std::size_t comma = fieldList.find(',', pos);
    if (comma == std::string_view::npos) comma = fieldList.size();
    std::string_view f = Trim(fieldList.substr(pos, comma - pos));
    if (!f.empty()) e.fields.push_back(&table.FieldByName(f));
    pos = comma + 1;
  }
  return e;
}

void TxmlOut::WriteRecordElement(TDataSet& table, std::string_view name, bool empty,
                                 std::string_view fieldList) {
  WriteRecordElement(PrepareElement(table, name, empty, fieldList));
}

void TxmlOut::WriteRecordElement(const TRecordElement& element) {
  scratch_.clear();
  scratch_ += '<';
  scratch_ += element.name;
  scratch_ += ' ';
  for (TField* f : element.fields) {
    scratch_ += f->FieldName;
    scratch_ += "=\"";
    AppendRecordValue(scratch_, *f);
    scratch_ += "\" ";
  }
  scratch_ += element.empty ? "/>" : ">";
  WriteText(scratch_);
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
