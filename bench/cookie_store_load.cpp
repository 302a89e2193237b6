// Loading a cookie store of 300,000 lines (distinct cookies of one host, 10 MB): the store's
// load against reading the same file line by line with std::getline, in the same run.
// Goal: the load takes under 1 s.
//   build/release/bench/bench_cookie_store_load
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cookie_store.h"
#include "support/recording_host.h"

namespace {

using namespace velmorin;

constexpr int kLines = 300000;

// The store file, written once for the run.
const std::string& storeFile() {
  // Never deleted: the folder must outlive every benchmark, static destructors included.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): kept to the end of the process
  static testing::TempDir* home = new testing::TempDir();
  static const std::string file = [] {
    ::setenv("XDG_DATA_HOME", home->path().c_str(), 1);
    std::filesystem::create_directories(home->path() + "/velmorin");
    std::string path = CookieStore::filePath();
    std::ofstream out(path);
    out << "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < kLines; ++i)
      out << "127.0.0.1\tFALSE\t/\tFALSE\t0\tc" << i << "\tv" << i << "\n";
    return path;
  }();
  return file;
}

void BM_CookieStoreLoad(benchmark::State& state) {
  storeFile();
  CookieStore& store = CookieStore::instance();
  for (auto _ : state) store.reload();
  if (!store.fileProblem().empty() || store.cookies().size() != kMaxStoredCookies)
    state.SkipWithError("the store did not load");
}

// The baseline: every line of the file read into a string.
void BM_GetlineLoop(benchmark::State& state) {
  const std::string& file = storeFile();
  for (auto _ : state) {
    std::ifstream in(file);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) lines += !line.empty();
    if (lines != kLines + 1) state.SkipWithError("short read");
    benchmark::DoNotOptimize(lines);
  }
}

BENCHMARK(BM_GetlineLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookieStoreLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
