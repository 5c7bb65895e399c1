/*
 * Converts between the bytes of a register file and in-memory values. The little-endian helpers
 * read and write the fixed header and the field descriptors. ReadLayout turns a file's header area
 * into a DbfLayout of columns with computed record offsets and refuses headers whose lengths
 * disagree. ColumnsForFields and BuildEmptyTable go the other way, from declared fields to the
 * header bytes of an empty register, and FieldTypeForColumn maps a column back to a field type.
 * DecodeField and EncodeField choose a per-format reader or writer from the column letter together
 * with the field type, and raise Mismatch for any pairing they do not handle.
 */
#include "storage/dbfformat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tilorm::dbf {
namespace {

// Views the bytes as characters without copying, so the view is valid only while the underlying
// bytes are.
std::string_view AsText(ConstBytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Writes `s` left-justified, padded with `pad`, cut to the column.
void PutLeft(Bytes col, std::string_view s, std::uint8_t pad) {
  // A longer text is cut to the column and the rest is filled with `pad`; for example "AB" in a
  // column of 4 with ' ' gives "AB  ".
  std::size_t n = std::min(s.size(), col.size());
  std::memcpy(col.data(), s.data(), n);
  std::fill(col.begin() + static_cast<std::ptrdiff_t>(n), col.end(), pad);
}

// Right-justified in the column; a longer text keeps its leftmost characters.
void PutRight(Bytes col, std::string_view s) {
  // When the text is at least as wide as the column, only its first col.size() characters are
  // copied: "12345" in a column of 3 becomes "123", so a number that is too wide loses its low
  // digits.
  if (s.size() >= col.size()) {
    std::memcpy(col.data(), s.data(), col.size());
    return;
  }
  // "42" in a column of 5 gets 3 leading spaces.
  std::size_t pad = col.size() - s.size();
  std::fill(col.begin(), col.begin() + static_cast<std::ptrdiff_t>(pad), std::uint8_t{' '});
  std::memcpy(col.data() + pad, s.data(), s.size());
}

// Only ftSmallint and ftWord are bounded here; every other type passes any value.
void CheckIntegerRange(TFieldType type, long long v) {
  if (type == TFieldType::ftSmallint && (v < -32768 || v > 32767)) throw ERangeError();
  if (type == TFieldType::ftWord && (v < 0 || v > 65535)) throw ERangeError();
}

// Raised when DecodeField or EncodeField meets a pairing of column letter and field type that
// neither handles.
[[noreturn]] void Mismatch(const DbfColumn& c, TFieldType type) {
  throw EDBFError(Format("Поле '%s' типа %s не соответствует столбцу типа '%c'", c.name.c_str(),
                         FieldTypeName(type), c.type));
}

[[noreturn]] void BadValue(const DbfColumn& c) {
  throw EDBFError(Format("Неверный тип значения для поля '%s'", c.name.c_str()));
}

// Integer and Boolean kinds give the stored integer. A Float is rounded half away from zero by
// llround (2.5 gives 3, -2.5 gives -3), and the 9.2e18 bound keeps it inside the long long range
// before that call.
long long ValueAsInt(const DbfColumn& c, const DbfValue& v) {
  switch (v.kind) {
    case DbfValue::Kind::Integer:
    case DbfValue::Kind::Boolean:
      return v.integer;
    case DbfValue::Kind::Float:
      if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.2e18) throw ERangeError();
      return std::llround(v.real);
    default:
      BadValue(c);
  }
}

// A Boolean value is not accepted here and goes to BadValue.
double ValueAsReal(const DbfColumn& c, const DbfValue& v) {
  switch (v.kind) {
    case DbfValue::Kind::Float:
      return v.real;
    case DbfValue::Kind::Integer:
      return static_cast<double>(v.integer);
    default:
      BadValue(c);
  }
}

// Date and Integer kinds are day numbers that must fit an int, excluding its minimum. A DateTime
// is bounded first and then reduced to its day by DayOf.
int ValueAsDay(const DbfColumn& c, const DbfValue& v) {
  switch (v.kind) {
    case DbfValue::Kind::Date:
    case DbfValue::Kind::Integer:
      if (v.integer < -2147483647LL || v.integer > 2147483647LL) throw ERangeError();
      return static_cast<int>(v.integer);
    case DbfValue::Kind::DateTime:
      if (!std::isfinite(v.real) || std::fabs(v.real) > 1e9) throw ERangeError();
      return DayOf(v.real);
    default:
      BadValue(c);
  }
}

// A Date's day number becomes a moment with no time fraction.
TDateTime ValueAsMoment(const DbfColumn& c, const DbfValue& v) {
  switch (v.kind) {
    case DbfValue::Kind::DateTime:
      return v.real;
    case DbfValue::Kind::Date:
      return static_cast<double>(v.integer);
    default:
      BadValue(c);
  }
}

// Any nonzero Integer or Boolean value counts as true.
bool ValueAsBool(const DbfColumn& c, const DbfValue& v) {
  switch (v.kind) {
    case DbfValue::Kind::Boolean:
    case DbfValue::Kind::Integer:
      return v.integer != 0;
    default:
      BadValue(c);
  }
}

// "w.d" of an N column's Origin: each part is taken only when it is a whole
// number 0..255.
bool ParseOriginPart(std::string_view s, unsigned& out) {
  // "10" gives 10. "300", "-1" or non-numeric text are refused, and in that case `out` is not
  // touched.
  long long v = 0;
  if (!ParseInt64(s, v) || v < 0 || v > 255) return false;
  out = static_cast<unsigned>(v);
  return true;
}

}  // namespace

// ---- Little-endian integers ----------------------------------------------------

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Least significant byte first: the bytes 01 02 03 04 give 0x04030201.
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The loop runs from byte 7 down, so byte 7 ends up most significant; the cast to signed reads the
// result as two's complement.
std::int64_t GetI64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Shifting goes through the unsigned value so that negative inputs are split into bytes without
// signed shifts.
void PutI64(std::uint8_t* p, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// ---- Header and descriptors ---------------------------------------------------

DbfHeader DecodeHeader(ConstBytes b) {
  // Bytes 12–13, 15–28 and 30–31 are kept verbatim in the reserved arrays, so EncodeHeader can
  // write them back unchanged.
  if (b.size() < kHeaderSize) throw EReadError();
  DbfHeader h;
  h.signature = b[kHdrSignature];
  h.year = b[kHdrYear];
  h.month = b[kHdrMonth];
  h.day = b[kHdrDay];
  h.recordCount = GetU32(&b[kHdrRecordCount]);
  h.headerLength = GetU16(&b[kHdrHeaderLength]);
  h.recordLength = GetU16(&b[kHdrRecordLength]);
  std::copy_n(&b[12], 2, h.reserved12.begin());
  h.version = b[kHdrVersion];
  std::copy_n(&b[15], 14, h.reserved15.begin());
  h.codePage = b[kHdrCodePage];
  std::copy_n(&b[30], 2, h.reserved30.begin());
  return h;
}

// A short output buffer is a range error here, whereas a short input to DecodeHeader is a read
// error.
void EncodeHeader(const DbfHeader& h, Bytes b) {
  if (b.size() < kHeaderSize) throw ERangeError();
  b[kHdrSignature] = h.signature;
  b[kHdrYear] = h.year;
  b[kHdrMonth] = h.month;
  b[kHdrDay] = h.day;
  PutU32(&b[kHdrRecordCount], h.recordCount);
  PutU16(&b[kHdrHeaderLength], h.headerLength);
  PutU16(&b[kHdrRecordLength], h.recordLength);
  std::copy(h.reserved12.begin(), h.reserved12.end(), &b[12]);
  b[kHdrVersion] = h.version;
  std::copy(h.reserved15.begin(), h.reserved15.end(), &b[15]);
  b[kHdrCodePage] = h.codePage;
  std::copy(h.reserved30.begin(), h.reserved30.end(), &b[30]);
}

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const DbfHeader& h) {
  std::array<std::uint8_t, kHeaderSize> out{};
  EncodeHeader(h, Bytes(out));
  return out;
}

// The array starts zeroed, so the name area past the truncated name, and every byte not set below,
// stays 0; DecodeDescriptor stops the name at the first 0.
std::array<std::uint8_t, kDescriptorSize> EncodeDescriptor(const DbfFieldDescriptor& d) {
  std::array<std::uint8_t, kDescriptorSize> out{};
  std::size_t n = std::min(d.name.size(), kMaxNameChars);
  std::memcpy(out.data() + kDescName, d.name.data(), n);
  out[kDescType] = static_cast<std::uint8_t>(d.type);
  PutU32(&out[kDescDisplacement], d.displacement);
  out[kDescWidth] = d.width;
  out[kDescDecimals] = d.decimals;
  return out;
}

// The name runs to the first NUL or to kNameBytes; a name that fills every byte has no terminator.
DbfFieldDescriptor DecodeDescriptor(ConstBytes b) {
  if (b.size() < kDescriptorSize) throw EReadError();
  DbfFieldDescriptor d;
  std::size_t n = 0;
  while (n < kNameBytes && b[kDescName + n] != 0) ++n;
  d.name.assign(reinterpret_cast<const char*>(&b[kDescName]), n);
  d.type = static_cast<char>(b[kDescType]);
  d.displacement = GetU32(&b[kDescDisplacement]);
  d.width = b[kDescWidth];
  d.decimals = b[kDescDecimals];
  return d;
}

// ---- Layout ---------------------------------------------------------------------

int DbfLayout::FindColumn(std::string_view name) const {
  // Returns the index of the first column whose name matches by SameText, or -1.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

DbfLayout ReadLayout(ConstBytes head, std::uint64_t fileSize, bool checkRecordArea) {
  DbfLayout L;
  L.header = DecodeHeader(head);
  const std::uint32_t headerLength = L.header.headerLength;
  // A header length larger than the file is refused before any descriptor is read.
  if (headerLength > fileSize)
    throw EDBFError(Format("Повреждён заголовок таблицы: длина заголовка (%u) больше размера файла (%llu)",
                           headerLength, static_cast<unsigned long long>(fileSize)));

  // The number of whole descriptors that fit between the fixed header and the header length. With
  // a header length of kHeaderSize plus 3 descriptors plus 1, the integer division gives 3 and
  // drops the terminator byte.
  const std::size_t maxBlocks =
      headerLength >= kHeaderSize ? (headerLength - kHeaderSize) / kDescriptorSize : 0;
  std::size_t pos = kHeaderSize;
  // Byte 0 of each record belongs to no column. Columns of widths 10 and 8 get offsets 1 and 11,
  // and the record size is 19.
  std::uint32_t offset = 1;
  bool terminated = false;
  for (std::size_t i = 0; i < maxBlocks; ++i, pos += kDescriptorSize) {
    // Stops when a descriptor would run past the bytes that were read; `terminated` stays false
    // and the check below decides.
    if (pos + kDescriptorSize > head.size()) break;
    std::uint8_t first = head[pos];
    if (first == 0x00 || first == kTerminator) {
      terminated = true;
      break;
    }
    DbfFieldDescriptor d = DecodeDescriptor(head.subspan(pos, kDescriptorSize));
    DbfColumn c;
    // Column names are always converted from Cp866, whatever the table's code page.
    c.name = ToUtf8(d.name, CodePage::Cp866);
    c.type = d.type;
    c.width = d.width;
    c.decimals = d.decimals;
    c.offset = offset;
    if (c.width == 0)
      throw EDBFError(Format("Повреждён заголовок таблицы: ширина поля \"%s\" равна нулю", c.name.c_str()));
    offset += d.width;  // at most 2046 columns of 255: no overflow
    L.columns.push_back(std::move(c));
  }
  if (L.columns.empty()) throw EDBFError("Повреждён заголовок таблицы: в файле нет описаний полей");
  // The descriptors end with their terminator inside the header; a header
  // length that cuts them off would put the first record among them.
  if (!terminated &&
      !(pos < head.size() && pos < headerLength && (head[pos] == kTerminator || head[pos] == 0x00)))
    throw EDBFError(
        Format("Повреждён заголовок таблицы: длина заголовка (%u) меньше, чем занимают описания полей",
               headerLength));
  if (offset > kMaxRecordSize)
    throw EDBFError(
        Format("Повреждён заголовок таблицы: длина записи (%u) больше %u байт", offset, kMaxRecordSize));
  // Records are cut by the length in the header; one that disagrees with the
  // columns would shift every record.
  if (L.header.recordLength != offset)
    throw EDBFError(
        Format("Повреждён заголовок таблицы: длина записи в заголовке (%u) не совпадает с описаниями "
               "полей (%u)",
               unsigned(L.header.recordLength), unsigned(offset)));

  // recordSize equals the header's record length here, since a mismatch has already thrown.
  L.recordSize = offset;
  L.firstRecordOffset = headerLength;
  // After either way out of the loop, `pos` points at the terminator, so pos + 1 is the first
  // extra byte. extraOffset is set only when at least one byte lies between it and the header
  // length.
  if (pos + 1 < headerLength) L.extraOffset = static_cast<std::uint32_t>(pos + 1);

  if (checkRecordArea) {
    // The product is taken in 64 bits so that a large count times the record size cannot wrap. A
    // 97-byte header with 3 records of 19 needs 154 bytes; bytes past that are allowed.
    std::uint64_t need = headerLength + static_cast<std::uint64_t>(L.header.recordCount) * L.recordSize;
    if (need > fileSize) throw EReadError();
  }
  return L;
}

// ---- Declared field -> column ---------------------------------------------------

std::vector<DbfFieldDescriptor> ColumnsForFields(const FieldDecls& fields, std::string_view componentName) {
  std::vector<DbfFieldDescriptor> out;
  const std::string comp(componentName);
  // Starts at 1, matching the offsets ReadLayout computes.
  std::uint32_t displacement = 1;
  for (const FieldDecl& f : fields) {
    // Only fkData fields become columns; other kinds are skipped.
    if (f.kind != TFieldKind::fkData) continue;
    // Each type gets a default letter and width below; a type not listed refuses the whole table.
    char letter = 'C';
    unsigned width = 1, decimals = 0;
    switch (f.type) {
      case TFieldType::ftString:
      case TFieldType::ftFixedChar:
      case TFieldType::ftWideString:
      case TFieldType::ftFixedWideChar:
        letter = 'C';
        width = 20;
        break;  // a text field without a size has size 20
      case TFieldType::ftBytes:
        letter = 'C';
        width = 1;
        break;
      case TFieldType::ftBoolean:
        letter = 'L';
        width = 1;
        break;
      case TFieldType::ftDate:
      case TFieldType::ftDateTime:
      case TFieldType::ftTimeStamp:
        letter = 'D';
        width = 8;
        break;
      case TFieldType::ftWord:
        letter = 'N';
        width = 5;
        break;
      case TFieldType::ftSmallint:
        letter = 'N';
        width = 6;
        break;
      case TFieldType::ftInteger:
      case TFieldType::ftAutoInc:
        letter = 'N';
        width = 10;
        break;
      case TFieldType::ftLargeint:
        letter = 'N';
        width = 20;
        break;
      case TFieldType::ftFloat:
        letter = 'N';
        width = 20;
        decimals = 5;
        break;
      case TFieldType::ftCurrency:
        letter = 'N';
        width = 20;
        decimals = 2;
        break;
      default:
        throw EDBFError(Format("%s.CreateTable: bad field type: %s", comp.c_str(), FieldTypeName(f.type)));
    }
    // A declared size above kMaxWidth is a range error. A positive size replaces the default
    // width, so ftString with size 40 gives C 40.
    if (f.size > static_cast<int>(kMaxWidth)) throw ERangeError();
    if (f.size > 0) width = static_cast<unsigned>(f.size);
    // For N columns, an Origin "w.d" overrides the width and decimals: "12.3" gives width 12 with
    // 3 decimals. A bad width part changes nothing, and a bad decimals part keeps the width but
    // leaves the decimals at their default. substr(dot + 1, 10) passes at most 10 characters to
    // the parser.
    if (letter == 'N' && !f.origin.empty()) {
      std::string_view o = f.origin;
      std::size_t dot = o.find('.');
      unsigned w = 0, d = 0;
      if (dot != std::string_view::npos && ParseOriginPart(o.substr(0, dot), w)) {
        width = w;
        if (ParseOriginPart(o.substr(dot + 1, 10), d)) decimals = d;
      }
    }
    DbfFieldDescriptor desc;
    // The name is converted to Cp866 and cut to kMaxNameChars bytes, the same code page ReadLayout
    // decodes with.
    desc.name = FromUtf8(f.name, CodePage::Cp866).substr(0, kMaxNameChars);
    desc.type = letter;
    desc.displacement = displacement;
    desc.width = static_cast<std::uint8_t>(width);
    desc.decimals = static_cast<std::uint8_t>(decimals);
    displacement += width;
    out.push_back(std::move(desc));
  }
  // A table of calculated fields only would give a file no one can open.
  if (out.empty()) throw EDBFError(Format("%s.CreateTable: no fields", comp.c_str()));
  return out;
}

std::vector<std::uint8_t> BuildEmptyTable(const std::vector<DbfFieldDescriptor>& columns, std::uint8_t vers,
                                          std::uint8_t codePage, std::string_view extraBytes, int today) {
  // The fixed header, one descriptor per column, 1 terminator byte and the extra bytes. It is
  // computed in 64 bits and checked against kMaxHeaderLength before being narrowed to 16 bits
  // below.
  const std::uint64_t headerLength =
      kHeaderSize + kDescriptorSize * static_cast<std::uint64_t>(columns.size()) + 1 + extraBytes.size();
  // Starts at 1 for the record's leading byte, as in ReadLayout.
  std::uint64_t recordLength = 1;
  for (const auto& c : columns) recordLength += c.width;
  if (headerLength > kMaxHeaderLength || recordLength > kMaxRecordSize) throw ERangeError();

  DbfHeader h;
  Ymd ymd = DecodeDate(today);
  // The year is stored as an offset from 1900 and clamped, so years before 1900 store 0 and years
  // after 2155 store 255.
  h.year = static_cast<std::uint8_t>(std::clamp(ymd.year - 1900, 0, 255));
  h.month = static_cast<std::uint8_t>(ymd.month);
  h.day = static_cast<std::uint8_t>(ymd.day);
  h.headerLength = static_cast<std::uint16_t>(headerLength);
  h.recordLength = static_cast<std::uint16_t>(recordLength);
  h.version = vers;
  h.codePage = codePage;

  // Only the header area is built; no record bytes follow the extra bytes.
  std::vector<std::uint8_t> out;
  out.reserve(headerLength);
  auto hb = EncodeHeader(h);
  out.insert(out.end(), hb.begin(), hb.end());
  for (const auto& c : columns) {
    auto db = EncodeDescriptor(c);
    out.insert(out.end(), db.begin(), db.end());
  }
  out.push_back(kTerminator);
  out.insert(out.end(), extraBytes.begin(), extraBytes.end());
  return out;
}

// ---- Column -> field type -------------------------------------------------------

ColumnFieldType FieldTypeForColumn(const DbfColumn& c, const FieldTypeOptions& o) {
  const int width = static_cast<int>(c.width);
  // A forced column is checked first, either by a name listed in forceStringFields or by the
  // callback. It opens as a string of the column's width, with the third member true.
  bool forced = std::any_of(o.forceStringFields.begin(), o.forceStringFields.end(),
                            [&](const std::string& n) { return SameText(n, c.name); });
  if (!forced && o.onFieldAsString) forced = o.onFieldAsString(c.name);
  if (forced) return {TFieldType::ftString, width, true};

  switch (c.type) {
    case 'C':
      return {TFieldType::ftString, width, false};
    case 'N':
    case 'F': {
      // Any N/F column with decimals is ftFloat, whatever its width. Widths above 20 open as
      // strings. Otherwise a width up to 4 gives ftSmallint, 5–9 gives ftInteger and 10–20 gives
      // ftLargeint, so N 6 maps to ftInteger and N 10 to ftLargeint.
      if (c.decimals > 0) return {TFieldType::ftFloat, 0, false};
      if (width > 20) return {TFieldType::ftString, width, false};
      TFieldType t = width <= 4   ? TFieldType::ftSmallint
                     : width <= 9 ? TFieldType::ftInteger
                                  : TFieldType::ftLargeint;
      // The default widths of CreateTable (N 6, N 10) open again as the
      // declared integer types.
      if (o.declared) {
        // Only the first declared field with the same name decides, and the loop stops there even
        // if that field is not one of the three integer types; a declared ftWord (N 5) therefore
        // opens as ftInteger.
        for (const FieldDecl& f : *o.declared) {
          if (!SameText(f.name, c.name)) continue;
          if (f.type == TFieldType::ftSmallint || f.type == TFieldType::ftInteger ||
              f.type == TFieldType::ftLargeint)
            t = f.type;
          break;
        }
      }
      return {t, 0, false};
    }
    case 'D':
      return {TFieldType::ftDate, 0, false};
    case 'L':
      return {TFieldType::ftBoolean, 0, false};
    case 'I':
      return {TFieldType::ftInteger, 0, false};
    case 'B':
      return {TFieldType::ftFloat, 0, false};
    case 'Y':
      return {TFieldType::ftCurrency, 0, false};
    case 'T':
      // Whether a T column opens as a date or as a date-time depends on dateTimeAsDate.
      return {o.dateTimeAsDate ? TFieldType::ftDate : TFieldType::ftDateTime, 0, false};
    default:
      // Unknown column letters are reported as ftUnknown rather than refused.
      return {TFieldType::ftUnknown, 0, false};
  }
}

// ---- Values ---------------------------------------------------------------------

ConstBytes ColumnBytes(const DbfColumn& c, ConstBytes record) {
  // The sum is taken as size_t; a column reaching past the record is a range error instead of an
  // out-of-bounds view.
  if (static_cast<std::size_t>(c.offset) + c.width > record.size()) throw ERangeError();
  return record.subspan(c.offset, c.width);
}

Bytes ColumnBytes(const DbfColumn& c, Bytes record) {
  if (static_cast<std::size_t>(c.offset) + c.width > record.size()) throw ERangeError();
  return record.subspan(c.offset, c.width);
}

void WriteText(Bytes col, std::string_view s) { PutLeft(col, s, ' '); }

// Cut at the first NUL, then passed to TrimRight: "AB\0  " and "AB   " both give "AB".
std::string_view TextBytes(ConstBytes col) {
  std::string_view s = AsText(col);
  // Field data is zero-terminated: a never-assigned column (all NUL) is empty.
  std::size_t nul = s.find('\0');
  if (nul != std::string_view::npos) s = s.substr(0, nul);
  return TrimRight(s);
}

std::string ReadText(ConstBytes col) { return std::string(TextBytes(col)); }

CodePage TextCodePage(bool ansiTable) { return ansiTable ? CodePage::Cp1251 : CodePage::Cp866; }

std::string TextToFile(std::string_view utf8, bool ansiTable) {
  return FromUtf8(utf8, TextCodePage(ansiTable));
}

std::string TextFromFile(std::string_view bytes, bool ansiTable) {
  return ToUtf8(bytes, TextCodePage(ansiTable));
}

// Decimal text, right-justified; a number wider than the column keeps its leftmost digits, as
// PutRight does.
void WriteNumber(Bytes col, long long v) { PutRight(col, std::to_string(v)); }

// Unparsable text reads as 0. For types other than ftLargeint, a value outside the 32-bit range
// also reads as 0 ("5000000000" as ftInteger). Inside that range, ftSmallint and ftWord limits
// still throw: "70000" as ftSmallint is a range error.
long long ReadNumber(ConstBytes col, TFieldType type) {
  long long v = 0;
  if (!ParseInt64(Trim(AsText(col)), v)) return 0;
  if (type != TFieldType::ftLargeint && (v < -2147483648LL || v > 2147483647LL)) return 0;
  CheckIntegerRange(type, v);
  return v;
}

// Non-finite values are refused; the text has exactly the column's number of decimals.
void WriteReal(Bytes col, double v, unsigned decimals) {
  if (!std::isfinite(v)) throw ERangeError();
  PutRight(col, FormatFixed(v, static_cast<int>(decimals)));
}

// Unparsable or non-finite text reads as 0.
double ReadReal(ConstBytes col) {
  double v = 0;
  if (!ParseDouble(Trim(AsText(col)), v) || !std::isfinite(v)) return 0;
  return v;
}

void WriteDate(Bytes col, int day) {
  // Only day 0 is the null date; an earlier day is still a calendar date
  // that a file may hold, and re-saving it must not blank it.
  if (day == 0) {
    std::fill(col.begin(), col.end(), kNullDateByte);
    return;
  }
  // Only years 1..9999 are written; the compact text is left-justified and space-padded.
  Ymd ymd = DecodeDate(day);
  if (ymd.year < 1 || ymd.year > 9999) throw ERangeError();
  PutLeft(col, FormatYMDCompact(day), ' ');
}

// Returns whatever ParseYMDCompact gives for the trimmed text, so an unparsable column yields no
// value.
std::optional<int> ReadDate(ConstBytes col) { return ParseYMDCompact(Trim(AsText(col))); }

void WriteLogical(Bytes col, bool v) {
  // A zero-width column is left alone.
  if (col.empty()) return;
  PutLeft(col, v ? "T" : "F", ' ');
}

std::optional<bool> ReadLogical(ConstBytes col) {
  if (col.empty()) return std::nullopt;
  // Only the first byte counts: 'S', 'T' and 'Y' mean true, 'F' and 'N' mean false, and anything
  // else, including a space, means no value.
  switch (col[0]) {
    case 'S':
    case 'T':
    case 'Y':
      return true;
    case 'F':
    case 'N':
      return false;
    default:
      return std::nullopt;
  }
}

void WriteInt32(Bytes col, long long v) {
  // The value must fit 32 bits and is stored as little-endian two's complement.
  if (col.size() < 4 || v < -2147483648LL || v > 2147483647LL) throw ERangeError();
  PutU32(col.data(), static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

long long ReadInt32(ConstBytes col) {
  // A column shorter than 4 bytes reads as 0 instead of throwing.
  if (col.size() < 4) return 0;
  return static_cast<std::int32_t>(GetU32(col.data()));
}

void WriteDouble(Bytes col, double v) {
  if (col.size() < 8) throw ERangeError();
  // The double's bit pattern is stored little-endian.
  PutI64(col.data(), std::bit_cast<std::int64_t>(v));
}

double ReadDouble(ConstBytes col) {
  if (col.size() < 8) return 0;
  return std::bit_cast<double>(GetI64(col.data()));
}

void WriteCurrency(Bytes col, double v) {
  if (col.size() < 8 || !std::isfinite(v)) throw ERangeError();
  // Stored as an int64 count of ten-thousandths, bounded to stay inside int64.
  double scaled = v * 10000.0;
  if (std::fabs(scaled) >= 9.2e18) throw ERangeError();
  // Truncation toward zero drops digits past the fourth decimal; a product
  // that misses a whole number only by binary rounding is that number.
  double nearest = std::round(scaled);
  // 1.23456 scales to 12345.6 and is truncated to 12345, which reads back as 1.2345. A product of
  // 699.9999999999999 lies within 1e-6 of 700 and is stored as 700.
  double units = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
  PutI64(col.data(), static_cast<std::int64_t>(units));
}

double ReadCurrency(ConstBytes col) {
  if (col.size() < 8) return 0;
  return static_cast<double>(GetI64(col.data())) / 10000.0;
}

namespace {

// The first half holds the Julian day as int32. The second holds the milliseconds minus 1 when
// positive, else 0: 1000 ms are stored as 999.
void PutStamp(Bytes col, long long jdn, long long ms) {
  if (col.size() < 8) throw ERangeError();
  if (jdn < -2147483648LL || jdn > 2147483647LL) throw ERangeError();
  PutU32(col.data(), static_cast<std::uint32_t>(static_cast<std::int32_t>(jdn)));
  PutU32(col.data() + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(ms > 0 ? ms - 1 : 0)));
}

// Days from 1 January of year 1 (day 1) and milliseconds of a stored stamp.
void GetStamp(ConstBytes col, long long& tsDate, long long& ms, bool& zero) {
  // A day above 2415020 is taken as a Julian day and shifted by 1721425; a smaller one is used as
  // it is. GetStamp adds 1 back to positive milliseconds, and `zero` is set only when both halves
  // are 0.
  long long d = static_cast<std::int32_t>(GetU32(col.data()));
  long long t = static_cast<std::int32_t>(GetU32(col.data() + 4));
  zero = d == 0 && t == 0;
  tsDate = d > 2415020 ? d - 1721425 : d;
  ms = t > 0 ? t + 1 : t;
}

}  // namespace

void WriteTimeStamp(Bytes col, TDateTime v) {
  if (!std::isfinite(v) || std::fabs(v) > 1e8) throw ERangeError();
  long long total = std::llround(v * static_cast<double>(kMsPerDay));
  // The division truncates toward zero, so a negative remainder moves one day back. A total of
  // minus a quarter day gives day -1 and three quarters of kMsPerDay.
  long long day = total / kMsPerDay, ms = total % kMsPerDay;
  if (ms < 0) {
    ms += kMsPerDay;
    --day;
  }
  // An empty date-time is written as two zero halves, which read back empty;
  // a Julian day of day 0 would read back as a date in the 67th century.
  if (day < 1) {
    PutStamp(col, 0, 0);
    return;
  }
  PutStamp(col, DayNumberToJulian(static_cast<int>(day)), ms);
}

std::optional<TDateTime> ReadTimeStamp(ConstBytes col) {
  if (col.size() < 8) return std::nullopt;
  long long tsDate = 0, ms = 0;
  bool zero = false;
  GetStamp(col, tsDate, ms, zero);
  // A non-positive day or negative milliseconds, as well as the two zero halves, read as no value.
  if (tsDate <= 0 || ms < 0) return std::nullopt;
  return static_cast<double>(tsDate - kTimeStampDateDelta) +
         static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

void WriteTimeStampDate(Bytes col, int day) {
  // An empty date writes the two zero halves; any other date gets a Julian day with 0 ms.
  if (IsEmptyDate(day)) {
    PutStamp(col, 0, 0);
    return;
  }
  PutStamp(col, DayNumberToJulian(day), 0);
}

std::optional<int> ReadTimeStampDate(ConstBytes col) {
  if (col.size() < 8) return std::nullopt;
  long long tsDate = 0, ms = 0;
  bool zero = false;
  GetStamp(col, tsDate, ms, zero);
  // Only the all-zero stamp is no value here; otherwise the day is kept whenever it fits an int.
  if (zero) return std::nullopt;
  long long day = tsDate - kTimeStampDateDelta;
  if (day < -2147483647LL || day > 2147483647LL) return std::nullopt;
  return static_cast<int>(day);
}

DbfValue DecodeField(const DbfColumn& c, TFieldType type, ConstBytes record) {
  ConstBytes b = ColumnBytes(c, record);
  // Text and byte types read any column letter as text before the letter is looked at.
  if (IsTextOrBytesType(type)) return DbfValue::Str(ReadText(b));
  switch (c.type) {
    case 'N':
    case 'F':
      // N/F columns hold decimal text for both integer and float types.
      if (IsIntegerType(type)) return DbfValue::Int(ReadNumber(b, type));
      if (IsFloatType(type)) return DbfValue::Real(ReadReal(b));
      break;
    case 'D':
      if (IsDateType(type)) {
        auto d = ReadDate(b);
        return d ? DbfValue::Day(*d) : DbfValue::Null();
      }
      break;
    case 'L':
      if (type == TFieldType::ftBoolean) {
        auto v = ReadLogical(b);
        return v ? DbfValue::Bool(*v) : DbfValue::Null();
      }
      break;
    case 'I':
      if (IsIntegerType(type)) {
        long long v = ReadInt32(b);
        CheckIntegerRange(type, v);
        return DbfValue::Int(v);
      }
      break;
    case 'B':
      if (IsFloatType(type)) return DbfValue::Real(ReadDouble(b));
      break;
    case 'Y':
      if (IsFloatType(type)) return DbfValue::Real(ReadCurrency(b));
      break;
    case 'T':
      // ftDate takes only the day of a T column; the other date types read the whole moment.
      if (type == TFieldType::ftDate) {
        auto d = ReadTimeStampDate(b);
        return d ? DbfValue::Day(*d) : DbfValue::Null();
      }
      if (IsDateType(type)) {
        auto v = ReadTimeStamp(b);
        return v ? DbfValue::Moment(*v) : DbfValue::Null();
      }
      break;
    default:
      break;
  }
  Mismatch(c, type);
}

void EncodeField(const DbfColumn& c, TFieldType type, const DbfValue& v, Bytes record) {
  // No column check is made for a null value, and the field's bytes are not touched.
  if (v.IsNull()) return;  // clearing a field leaves its bytes as they are
  Bytes b = ColumnBytes(c, record);
  if (IsTextOrBytesType(type)) {
    // Text and byte types accept only a Text value, whatever the column letter.
    if (v.kind != DbfValue::Kind::Text) BadValue(c);
    WriteText(b, v.text);
    return;
  }
  switch (c.type) {
    case 'N':
    case 'F':
      if (IsIntegerType(type)) return WriteNumber(b, ValueAsInt(c, v));
      if (IsFloatType(type)) return WriteReal(b, ValueAsReal(c, v), c.decimals);
      break;
    case 'D':
      if (IsDateType(type)) return WriteDate(b, ValueAsDay(c, v));
      break;
    case 'L':
      if (type == TFieldType::ftBoolean) return WriteLogical(b, ValueAsBool(c, v));
      break;
    case 'I':
      if (IsIntegerType(type)) return WriteInt32(b, ValueAsInt(c, v));
      break;
    case 'B':
      if (IsFloatType(type)) return WriteDouble(b, ValueAsReal(c, v));
      break;
    case 'Y':
      if (IsFloatType(type)) return WriteCurrency(b, ValueAsReal(c, v));
      break;
    case 'T':
      // ftDate writes only the day with zero milliseconds; the other date types need a moment,
      // which a Date value also supplies.
      if (type == TFieldType::ftDate) return WriteTimeStampDate(b, ValueAsDay(c, v));
      if (IsDateType(type)) return WriteTimeStamp(b, ValueAsMoment(c, v));
      break;
    default:
      break;
  }
  Mismatch(c, type);
}

}  // namespace tilorm::dbf
