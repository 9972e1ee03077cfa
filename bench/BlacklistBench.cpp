// The blacklist on a 1,000-entry file: reading it (as entries and as components), asking
// whether a component is listed, and one removal against the raw durable rewrite of the same
// bytes (write a new file, flush it, rename it over the old one, flush the directory).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include "framework/Log.h"
#include "tarn/BlacklistUtls.h"

namespace {

constexpr int kEntries = 1000;

// One directory for the run, holding a file of 1,000 processor, core and bank entries.
struct Blacklist {
  std::string directory;
  std::string path;
  std::string bytes;

  Blacklist() {
    char pattern[] = "/tmp/blacklistbench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    directory = pattern;
    path = directory + "/blacklist";
    // The file's lock lives in the lock directory of the root: the run's own.
    setenv("TARN_ROOT", directory.c_str(), 1);
    fw::setLogSink([](const fw::LogRecord&) {});
    std::ofstream out(path);
    const char* const kKeywords[] = {"port    \t", "core\t\t", "pmbank  \t"};
    for (int i = 0; i < kEntries; ++i) {
      const std::string board = std::to_string(i % 18), part = std::to_string(i / 18 % 4);
      std::string line = kKeywords[i % 3] + board + (i % 3 == 2 ? ".1." : ".0.") + part;
      if (i % 3 != 0) line += i % 3 == 1 ? ".1" : ".0";
      line += "\t\t# failed " + std::to_string(i);
      out << line << '\n';
    }
    out.close();
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  ~Blacklist() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

Blacklist& blacklist() {
  static Blacklist b;
  return b;
}

void BM_GetBlacklistEntries(benchmark::State& state) {
  BlacklistUtls list(blacklist().path.c_str());
  for (auto _ : state) {
    std::list<xcp_parse_blacklist_t> entries;
    if (list.getBlacklist(entries) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(entries.size());
  }
}
BENCHMARK(BM_GetBlacklistEntries)->Unit(benchmark::kMicrosecond);

void BM_GetBlacklistComponents(benchmark::State& state) {
  BlacklistUtls list(blacklist().path.c_str());
  for (auto _ : state) {
    std::list<TARNComponent> comps;
    if (list.getBlacklist(comps) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(comps.size());
  }
}
BENCHMARK(BM_GetBlacklistComponents)->Unit(benchmark::kMicrosecond);

// A component the list does not hold: every entry is looked at.
void BM_IsInList(benchmark::State& state) {
  BlacklistUtls list(blacklist().path.c_str());
  std::list<TARNComponent> comps;
  list.getBlacklist(comps);
  TARNComponent absent;
  absent.initComponent("SB17/P3/C1");
  for (auto _ : state) benchmark::DoNotOptimize(list.isInList(comps, absent));
}
BENCHMARK(BM_IsInList);

// An entry the file does not hold: each removal reads, rewrites and replaces the same file.
void BM_RemoveBlacklist(benchmark::State& state) {
  BlacklistUtls list(blacklist().path.c_str());
  xcp_parse_blacklist_t absent{};
  std::string line = "slot 17.1";
  absent.line = &line[0];
  xcp_parse_blacklist_line(&absent);
  for (auto _ : state) {
    if (list.removeBlacklist(absent) != 0) state.SkipWithError("remove failed");
  }
  state.counters["bytes"] = static_cast<double>(blacklist().bytes.size());
}
BENCHMARK(BM_RemoveBlacklist)->Unit(benchmark::kMicrosecond);

void BM_RawDurableRewrite(benchmark::State& state) {
  const std::string& bytes = blacklist().bytes;
  const std::string target = blacklist().directory + "/raw";
  const std::string temporary = target + ".new";
  for (auto _ : state) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
    rename(temporary.c_str(), target.c_str());
    const int dir = open(blacklist().directory.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(dir);
    close(dir);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RawDurableRewrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
