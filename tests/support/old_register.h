// Registers as earlier releases wrote them, built byte by byte: a dBASE III
// header with the given version byte, the column descriptors, and records
// whose column texts are given already in their file form (CP866 text,
// right-justified numbers, yyyymmdd dates).
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "support/bytes.h"

namespace old_register {

struct Col {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

struct Row {
  std::vector<std::string> values;  // in column order; UTF-8 text is stored as CP866
  bool deleted = false;
};

inline std::string Build(std::uint8_t version, const std::vector<Col>& cols, const std::vector<Row>& rows) {
  const unsigned headerLen = 32 * (static_cast<unsigned>(cols.size()) + 1) + 1;
  unsigned recLen = 1;
  for (const Col& c : cols) recLen += static_cast<unsigned>(c.width);
  std::string out(32, '\0');
  out[0] = 0x03;
  out[1] = static_cast<char>(105);  // 2005
  out[2] = 3;
  out[3] = 1;
  const auto n = static_cast<std::uint32_t>(rows.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  tilorm::test::PutU16(out, 8, headerLen);
  tilorm::test::PutU16(out, 10, recLen);
  out[14] = static_cast<char>(version);
  out[29] = 0x65;  // a code page mark of the time; rewritten on conversion
  unsigned disp = 1;
  for (const Col& c : cols) {
    std::string d(32, '\0');
    for (std::size_t i = 0; i < c.name.size() && i < 10; ++i) d[i] = c.name[i];
    d[11] = c.type;
    for (int i = 0; i < 4; ++i) d[12 + i] = static_cast<char>((disp >> (8 * i)) & 0xFF);
    d[16] = static_cast<char>(c.width);
    d[17] = static_cast<char>(c.decimals);
    out += d;
    disp += static_cast<unsigned>(c.width);
  }
  out += '\x0D';
  for (const Row& r : rows) {
    std::string rec(1, r.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const Col& c = cols[i];
      std::string v = i < r.values.size() ? r.values[i] : std::string();
      if (c.type == 'C') v = tilorm::Utf8ToCp866(v);
      const auto w = static_cast<std::size_t>(c.width);
      if (v.size() > w) v.resize(w);
      if (c.type == 'N')
        v = std::string(w - v.size(), ' ') + v;
      else
        v += std::string(w - v.size(), ' ');
      rec += v;
    }
    out += rec;
  }
  out += '\x1A';
  return out;
}

// The names in a directory, sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A coupon 2 register of a version-3 release: the sick-leave number still
// numeric, a narrower first name, a notes column since dropped, and no BQNT,
// SNILS or TDOC yet.
inline std::vector<Col> Coupon2Columns() {
  return {{"SCERTIF", 'C', 1}, {"NCERTIF", 'N', 7},    {"DCERTIF", 'D', 8}, {"LNAME", 'C', 40},
          {"FNAME", 'C', 30},  {"NLEAF", 'N', 12},     {"DLEAF", 'D', 8},   {"DCARD", 'D', 8},
          {"CQNT", 'N', 1},    {"WEIGHT1", 'N', 5, 3}, {"PRIM", 'C', 20}};
}

}  // namespace old_register
