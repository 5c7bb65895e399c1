// The register digest over a 160 MB file, beside md5sum on the same file. Run by hand:
//   bench_md5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The file is written once to $TILORM_BENCH_MD5 (default /tmp) and kept.
#include "printing/md5.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace tilorm;

namespace {

constexpr std::int64_t kSize = 160ll << 20;

const std::string& DataFile() {
  static const std::string path = [] {
    const char* e = std::getenv("TILORM_BENCH_MD5");
    std::string p = e ? e : "/tmp/tilorm_bench_160m.bin";
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || st.st_size != kSize) {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      std::vector<std::uint32_t> block(1 << 18);
      std::uint32_t x = 2463534242u;
      for (std::int64_t done = 0; done < kSize; done += block.size() * 4) {
        for (auto& w : block) {  // xorshift: incompressible, reproducible
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          w = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()), block.size() * 4);
      }
    }
    return p;
  }();
  return path;
}

void BM_FileDigest(benchmark::State& state) {
  const std::string& path = DataFile();
  for (auto _ : state) benchmark::DoNotOptimize(FileDigest(path));
  state.SetBytesProcessed(state.iterations() * kSize);
  state.SetLabel(DigestToHex(FileDigest(path)));
}
BENCHMARK(BM_FileDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Md5sum(benchmark::State& state) {
  const std::string cmd = "md5sum '" + DataFile() + "' >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Memory speed of the transform alone, without the file.
void BM_Md5Update(benchmark::State& state) {
  std::vector<char> data(1 << 20, 'x');
  MD5Context ctx;
  MD5Init(ctx);
  for (auto _ : state) MD5Update(ctx, data.data(), data.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Md5Update);

}  // namespace

BENCHMARK_MAIN();
