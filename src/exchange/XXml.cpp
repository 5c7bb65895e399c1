#include "exchange/XXml.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"
#include "storage/dataset.h"
#include "storage/fields.h"
#include "storage/fileio.h"

namespace tilorm {

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void AppendAttrText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '"':
        out.push_back('\'');
        break;
      case '<':
      case '>':
        out.push_back(' ');
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string AttrText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendAttrText(out, text);
  return out;
}

std::string RecordValue(const TField& field) {
  const FieldValue v = field.Value();
  if (v.IsNull()) return {};
  switch (field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return FormatYMDDots(DayOf(v.ToDouble()));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return field.DisplayFormat.empty() ? v.ToString() : FormatNumber(field.DisplayFormat, v.ToDouble());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
      return std::to_string(v.ToInt64());
    default:
      return AttrText(v.ToString());
  }
}

TxmlOut::TxmlOut(const std::string& fileName, std::size_t capacity)
    : fileName_(fileName),
      out_(std::make_unique<fileio::Replacement>(fileName)),
      buf_(capacity ? capacity : 1) {}

// An unfinished document never reaches the target's name: the replacement
// removes its temporary.
TxmlOut::~TxmlOut() = default;

const std::string& TxmlOut::TempName() const { return out_->TempPath(); }

void TxmlOut::WriteOut(const char* data, std::size_t n) {
  if (!n) return;
  out_->Out().WriteAt(offset_, data, n);
  offset_ += n;
}

void TxmlOut::Put(std::string_view bytes) {
  if (bytes.size() > buf_.size() - fill_) {
    Flush();
    if (bytes.size() > buf_.size()) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buf_.data() + fill_, bytes.data(), bytes.size());
  fill_ += bytes.size();
}

void TxmlOut::WriteBytes(std::string_view bytes) { Put(bytes); }

void TxmlOut::WriteText(std::string_view utf8) {
  if (IsAscii(utf8))
    Put(utf8);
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
    scratch_ += RecordValue(*f);
    scratch_ += "\" ";
  }
  scratch_ += element.empty ? "/>" : ">";
  WriteText(scratch_);
}

void TxmlOut::Flush() {
  WriteOut(buf_.data(), fill_);
  fill_ = 0;
}

void TxmlOut::Commit() {
  Flush();
  out_->Commit();
  committed_ = true;
}

}  // namespace tilorm
