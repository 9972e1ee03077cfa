// DomainID by letter and by tag (the tag held by the last domain, so all 18 are asked), and
// isParoliPresent on a WPCI board, over a simulated chassis in a temporary root.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/Log.h"
#include "sim/Controller.h"
#include "sim/DomainState.h"
#include "tarn/DomainTag.h"
#include "tarn/ParoliUtls.h"

namespace {

// A fresh system controller under a temporary root, for the whole run.
class BenchRoot {
 public:
  BenchRoot() {
    char pattern[] = "/tmp/domainbench.XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("TARN_ROOT", dir_.c_str(), 1);
    fw::setLogThreshold(5);
    sim::createController(sim::Chassis::makeFull(), false);
    sim::changeChassis([](sim::Chassis& c) {
      sim::DomainState::store(c, 17, {"last", sim::DomainState::Service::answers});
    });
  }
  ~BenchRoot() { std::filesystem::remove_all(dir_); }

 private:
  std::string dir_;
};

BenchRoot& root() {
  static BenchRoot r;
  return r;
}

void BM_DomainIDLetter(benchmark::State& state) {
  root();
  int id = 0;
  for (auto _ : state) benchmark::DoNotOptimize(DomainID("q", &id));
}
BENCHMARK(BM_DomainIDLetter);

void BM_DomainIDTagOfTheLastDomain(benchmark::State& state) {
  root();
  int id = 0;
  for (auto _ : state) benchmark::DoNotOptimize(DomainID("last", &id));
}
BENCHMARK(BM_DomainIDTagOfTheLastDomain);

void BM_IsParoliPresent(benchmark::State& state) {
  root();
  ParoliUtls paroli;
  for (auto _ : state) {
    TARNComponent comp;
    comp.location = tarn::LOC_IO;
    comp.number = 2;
    comp.index1 = 0;
    bool present = false;
    benchmark::DoNotOptimize(paroli.isParoliPresent(comp, present));
  }
}
BENCHMARK(BM_IsParoliPresent);

}  // namespace

BENCHMARK_MAIN();
