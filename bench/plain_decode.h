// The floor for the full scans, shared by the benchmarks that compare with
// it: without the table, the file read into one buffer, every column of
// every live record decoded to the value the table yields (right-trimmed
// text from CP866 to UTF-8, whole numbers, day numbers of dates), and the
// certificate key and the full name built from them as the calculated
// fields are.
#pragma once
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "storage/dbfformat.h"

namespace tilorm::bench {

struct PlainTotals {
  std::size_t bytes = 0;
  long long sum = 0;
};

// `file` is the buffer the register is read into (made once by the caller,
// as the table keeps its read-ahead buffer); it holds the whole file.
inline PlainTotals PlainDecode(const std::string& path, std::vector<std::uint8_t>& file) {
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (in.gcount() != static_cast<std::streamsize>(file.size())) throw std::runtime_error("short read");
  const dbf::DbfLayout l = dbf::ReadLayout(dbf::ConstBytes(file.data(), file.size()), file.size());
  const auto col = [&](const char* n) { return static_cast<std::size_t>(l.FindColumn(n)); };
  const std::size_t cs = col("SCERTIF"), cn = col("NCERTIF"), cl = col("LNAME"), cf = col("FNAME"),
                    cm = col("MNAME"), cc = col("CHK"), cq = col("CQNT");
  std::vector<std::string> text(l.columns.size());
  std::vector<long long> num(l.columns.size());
  PlainTotals t;
  for (std::uint32_t r = 0; r < l.header.recordCount; ++r) {
    const std::uint8_t* rec = file.data() + l.RecordOffset(r);
    if (rec[0] != dbf::kLiveFlag) continue;
    for (std::size_t i = 0; i < l.columns.size(); ++i) {
      const dbf::DbfColumn& c = l.columns[i];
      std::string_view b(reinterpret_cast<const char*>(rec) + c.offset, c.width);
      if (c.type == 'C') {
        b = TrimRight(b.substr(0, b.find('\0')));
        text[i] = Cp866ToUtf8(b);
        t.bytes += text[i].size();
      } else if (c.type == 'N') {
        b = Trim(b);
        long long v = 0;
        std::from_chars(b.data(), b.data() + b.size(), v);
        num[i] = v;
        t.sum += v;
      } else if (c.type == 'D') {
        num[i] = ParseYMDCompact(b).value_or(0);
        t.sum += num[i];
      }
    }
    const std::string key = CertificateKey(text[cs], num[cn]);
    const std::string fio = CutChars(text[cl] + " " + text[cf] + " " + text[cm], 120);
    t.bytes += key.size() + fio.size();
    t.sum += static_cast<long long>(static_cast<double>(num[cc] * num[cq]) * 1000.0);
  }
  return t;
}

// The benchmark of the floor: the buffer is made once, as the table keeps
// its read-ahead buffer, and each run reads the file into it again.
inline void RunPlainDecode(benchmark::State& state, const std::string& path) {
  std::vector<std::uint8_t> file(std::filesystem::file_size(path));
  PlainTotals t;
  for (auto _ : state) t = PlainDecode(path, file);
  benchmark::DoNotOptimize(t.bytes);
  benchmark::DoNotOptimize(t.sum);
}

}  // namespace tilorm::bench
