// The bytes of a register file (dBASE III layout): header, column
// descriptors, records and the value encoding of every column type.
//
// Everything here is a pure function over bytes; nothing touches a file.
// The table engine reads the header area, calls ReadLayout, and then moves
// values between its record buffers and its fields with DecodeField /
// EncodeField (or the typed Read*/Write* functions they dispatch to).
//
// Text values cross this layer as bytes in the file's code page: CP866 when
// the table's AnsiTable is false, CP1251 when it is true. TextFromFile and
// TextToFile convert between those bytes and the program's UTF-8.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"
#include "storage/fieldtype.h"

namespace tilorm {

// The DBF engine's exception: a plain exception with a message. Also raised
// by the file-level work of this layer (a damaged header, packing).
class EDBFError : public Exception {
  using Exception::Exception;
};

namespace dbf {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

// ---- Layout constants ------------------------------------------------------

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kNameBytes = 11;  // column name, NUL padded; byte 10 always NUL
inline constexpr std::size_t kMaxNameChars = 10;
inline constexpr std::uint8_t kSignature = 0x03;
inline constexpr std::uint8_t kTerminator = 0x0D;   // after the last descriptor
inline constexpr std::uint8_t kEndOfFile = 0x1A;    // after the last record
inline constexpr std::uint8_t kLiveFlag = 0x20;     // deletion flag of a live record
inline constexpr std::uint8_t kDeletedFlag = 0x2A;  // "*"
inline constexpr std::uint8_t kNullDateByte = 0x14;
inline constexpr unsigned kMaxWidth = 255;
inline constexpr unsigned kMaxHeaderLength = 65535;
inline constexpr unsigned kMaxRecordSize = 65535;
// Days between 1 January of year 1 (day 1) and day 0 of the program's scale.
inline constexpr long long kTimeStampDateDelta = 693594;
inline constexpr long long kMsPerDay = 86400000;

// Header byte offsets.
inline constexpr std::size_t kHdrSignature = 0;
inline constexpr std::size_t kHdrYear = 1;  // year - 1900
inline constexpr std::size_t kHdrMonth = 2;
inline constexpr std::size_t kHdrDay = 3;
inline constexpr std::size_t kHdrRecordCount = 4;    // u32
inline constexpr std::size_t kHdrHeaderLength = 8;   // u16
inline constexpr std::size_t kHdrRecordLength = 10;  // u16
inline constexpr std::size_t kHdrVersion = 14;
inline constexpr std::size_t kHdrCodePage = 29;

// Descriptor byte offsets.
inline constexpr std::size_t kDescName = 0;
inline constexpr std::size_t kDescType = 11;
inline constexpr std::size_t kDescDisplacement = 12;  // u32
inline constexpr std::size_t kDescWidth = 16;
inline constexpr std::size_t kDescDecimals = 17;

// ---- Little-endian integers --------------------------------------------------

std::uint16_t GetU16(const std::uint8_t* p);
std::uint32_t GetU32(const std::uint8_t* p);
std::int64_t GetI64(const std::uint8_t* p);
void PutU16(std::uint8_t* p, std::uint16_t v);
void PutU32(std::uint8_t* p, std::uint32_t v);
void PutI64(std::uint8_t* p, std::int64_t v);

// ---- Header and descriptors --------------------------------------------------

struct DbfHeader {
  std::uint8_t signature = kSignature;
  std::uint8_t year = 0;  // year of creation - 1900
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t recordCount = 0;   // deleted records included
  std::uint16_t headerLength = 0;  // file offset of record 0
  std::uint16_t recordLength = 0;  // as written; the engine recomputes it from the columns
  std::uint8_t version = 0;        // FormatVersion
  std::uint8_t codePage = 0;       // CodePageMark
  // Bytes 12-13, 15-28 and 30-31 are zero in files written here. They are
  // kept as found so that rewriting a header changes only what it means to.
  std::array<std::uint8_t, 2> reserved12{};
  std::array<std::uint8_t, 14> reserved15{};
  std::array<std::uint8_t, 2> reserved30{};
};

// Throws EReadError when fewer than 32 bytes are given.
DbfHeader DecodeHeader(ConstBytes bytes);
std::array<std::uint8_t, kHeaderSize> EncodeHeader(const DbfHeader& h);
void EncodeHeader(const DbfHeader& h, Bytes out);  // out: at least 32 bytes

struct DbfFieldDescriptor {
  std::string name;  // bytes of the file's name field up to the first NUL (CP866)
  char type = 'C';
  std::uint32_t displacement = 0;
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
};

// The name is cut to 10 bytes; bytes 18-31 are written zero.
std::array<std::uint8_t, kDescriptorSize> EncodeDescriptor(const DbfFieldDescriptor& d);
// Throws EReadError when fewer than 32 bytes are given.
DbfFieldDescriptor DecodeDescriptor(ConstBytes bytes);

// ---- The layout of a file ------------------------------------------------------

struct DbfColumn {
  std::string name;  // UTF-8 (the file's bytes read as CP866)
  char type = 'C';   // type letter as read
  unsigned width = 0;
  unsigned decimals = 0;
  unsigned offset = 0;  // of the column's first byte within the record (the flag is byte 0)
};

struct DbfLayout {
  DbfHeader header;
  std::vector<DbfColumn> columns;
  std::uint32_t recordSize = 1;              // 1 + the sum of the widths
  std::uint32_t firstRecordOffset = 0;       // the header length
  std::optional<std::uint32_t> extraOffset;  // where ExtraHeaderBytes start, when there are any

  // Column index by name without regard to case, or -1.
  int FindColumn(std::string_view name) const;
  std::uint64_t RecordOffset(std::uint32_t recNo) const {
    return firstRecordOffset + static_cast<std::uint64_t>(recNo) * recordSize;
  }
};

// Reads the header and the column list from the first bytes of a file.
// `head` holds the file's first min(header length, file size) bytes (at
// least the 32 header bytes); `fileSize` is the size of the whole file.
// Descriptors are read from offset 32 until a block starting with 0x00 or
// 0x0D, a block that does not lie whole in `head`, or (header length - 32)/32
// blocks. Damaged headers are refused before anything is allocated from them:
// a header length beyond the file, no columns, or a record longer than 65535
// bytes throw EDBFError; with `checkRecordArea` a record count that needs more
// bytes than the file has throws EReadError (the same error a read of the
// missing record gives). PackTable reads damaged files without that check.
DbfLayout ReadLayout(ConstBytes head, std::uint64_t fileSize, bool checkRecordArea = true);

// ---- Declared field -> column (CreateTable) ----------------------------------

// One descriptor per stored field, in declared order; Displacement follows
// the final widths. `componentName` names the table in the messages
// "%s.CreateTable: no fields" / "%s.CreateTable: bad field type: %s". A size
// over 255 throws ERangeError.
std::vector<DbfFieldDescriptor> ColumnsForFields(const FieldDecls& fields, std::string_view componentName);

// The bytes of a new empty file: header (signature 3, the creation date from
// `today`, no records, byte 14 = vers, byte 29 = codePage), descriptors,
// 0x0D, the extra bytes. A header or a record past 65535 bytes throws
// ERangeError.
std::vector<std::uint8_t> BuildEmptyTable(const std::vector<DbfFieldDescriptor>& columns, std::uint8_t vers,
                                          std::uint8_t codePage, std::string_view extraBytes, int today);

// ---- Column -> field type (opening) ---------------------------------------------

struct FieldTypeOptions {
  std::vector<std::string> forceStringFields;                      // compared without regard to case
  std::function<bool(const std::string& column)> onFieldAsString;  // asked for the others
  bool dateTimeAsDate = false;
  const FieldDecls* declared = nullptr;  // the table's declared fields, if any
};

struct ColumnFieldType {
  TFieldType type = TFieldType::ftUnknown;
  int size = 0;
  bool asString = false;  // forced to text: the value is the column's raw text
};

ColumnFieldType FieldTypeForColumn(const DbfColumn& column, const FieldTypeOptions& options);

// ---- Values ------------------------------------------------------------------

// A decoded column value.
struct DbfValue {
  enum class Kind { Null, Integer, Float, Text, Date, DateTime, Boolean };
  Kind kind = Kind::Null;
  long long integer = 0;  // Integer; Date: the day number; Boolean: 0 or 1
  double real = 0;        // Float (money included); DateTime
  std::string text;       // Text: bytes in the file's code page

  bool IsNull() const { return kind == Kind::Null; }
  static DbfValue Null() { return {}; }
  static DbfValue Int(long long v) {
    DbfValue r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
  }
  static DbfValue Real(double v) {
    DbfValue r;
    r.kind = Kind::Float;
    r.real = v;
    return r;
  }
  static DbfValue Str(std::string v) {
    DbfValue r;
    r.kind = Kind::Text;
    r.text = std::move(v);
    return r;
  }
  static DbfValue Day(int v) {
    DbfValue r;
    r.kind = Kind::Date;
    r.integer = v;
    return r;
  }
  static DbfValue Moment(TDateTime v) {
    DbfValue r;
    r.kind = Kind::DateTime;
    r.real = v;
    return r;
  }
  static DbfValue Bool(bool v) {
    DbfValue r;
    r.kind = Kind::Boolean;
    r.integer = v ? 1 : 0;
    return r;
  }
};

// The column's bytes within a record (throws ERangeError when the record is
// too short for the column).
ConstBytes ColumnBytes(const DbfColumn& c, ConstBytes record);
Bytes ColumnBytes(const DbfColumn& c, Bytes record);

// Decodes the column for a field of data type `type` (the field's type, as
// bound: text types read any column as its raw text). Integer fields give
// Integer, float and money fields Float, ftDate Date, ftDateTime/ftTimeStamp
// Date on D columns and DateTime on T columns, ftBoolean Boolean.
DbfValue DecodeField(const DbfColumn& c, TFieldType type, ConstBytes record);
// Encodes a value into the column. Null leaves the bytes as they are. A value
// of the wrong kind for the field throws EDBFError.
void EncodeField(const DbfColumn& c, TFieldType type, const DbfValue& v, Bytes record);

// The typed encodings, over the column's own bytes.
// C: cut to the width, padded with spaces / up to the first NUL, right-trimmed.
void WriteText(Bytes col, std::string_view fileBytes);
std::string ReadText(ConstBytes col);
// What ReadText gives, as a view of the column's bytes.
std::string_view TextBytes(ConstBytes col);
CodePage TextCodePage(bool ansiTable);
std::string TextToFile(std::string_view utf8, bool ansiTable);
std::string TextFromFile(std::string_view fileBytes, bool ansiTable);

// N/F whole numbers: right-justified, leftmost `width` characters kept.
// Reading: the trimmed text; empty, unparsable or outside 32 bits (64 for
// ftLargeint) gives 0; ftSmallint outside -32768..32767 (ftWord outside
// 0..65535) throws ERangeError.
void WriteNumber(Bytes col, long long v);
long long ReadNumber(ConstBytes col, TFieldType type);
// N/F real numbers: fixed-point with `decimals` digits and ".", right-justified,
// leftmost `width` characters kept. Reading accepts an exponent; bad text is 0.
// Writing a NaN or an infinity throws ERangeError.
void WriteReal(Bytes col, double v, unsigned decimals);
double ReadReal(ConstBytes col);
// D: "yyyymmdd"; the null date (day number 0) is eight 0x14 bytes.
// Reading: empty, "00000000" or not a calendar date gives nothing.
void WriteDate(Bytes col, int dayNumber);
std::optional<int> ReadDate(ConstBytes col);
// L: "T" / "F"; reads S, T, Y as true, F, N as false, anything else as nothing.
void WriteLogical(Bytes col, bool v);
std::optional<bool> ReadLogical(ConstBytes col);
// I: signed 32 bits (outside throws ERangeError). B: IEEE double. Y: the
// value x 10000 as a signed 64-bit integer, truncated toward zero. A column
// narrower than its binary value reads 0 and refuses writes (ERangeError).
void WriteInt32(Bytes col, long long v);
long long ReadInt32(ConstBytes col);
void WriteDouble(Bytes col, double v);
double ReadDouble(ConstBytes col);
void WriteCurrency(Bytes col, double v);
double ReadCurrency(ConstBytes col);
// T: bytes 0-3 the Julian day number, bytes 4-7 the milliseconds since
// midnight minus 1 (0 stays 0). Reading gives nothing for an invalid stamp.
void WriteTimeStamp(Bytes col, TDateTime v);
std::optional<TDateTime> ReadTimeStamp(ConstBytes col);
// T read and written as a date (DateTimeAsDate): the time half is 0; only a
// stamp of two zero halves reads as nothing.
void WriteTimeStampDate(Bytes col, int dayNumber);
std::optional<int> ReadTimeStampDate(ConstBytes col);

}  // namespace dbf
}  // namespace tilorm
