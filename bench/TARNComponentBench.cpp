// The component model over every location name of a full chassis: parse, validate, and the
// two names the FRU container code asks for.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarn/TARNComponent.h"

namespace {

// Builds 2372 distinct names: each of the 18 positions gives 130 (8 under EX, 94 under SB, 28
// under IO), making 2340, then the paired units add 12 and the rest 20. Nested names extend their
// parent's string, as SB3, SB3/P1, SB3/P1/B0/D2. Adding or dropping names changes the time of a
// whole pass.
std::vector<std::string> fullChassisNames() {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) { names.push_back(name); };
  for (int x = 0; x < 18; ++x) {
    const std::string ex = "EX" + std::to_string(x), sb = "SB" + std::to_string(x),
                      io = "IO" + std::to_string(x);
    add(ex);
    add(ex + "/CDCDIMM0");
    for (const char* bus : {"/ABUS", "/RBUS", "/DBUS"})
      for (int b = 0; b < 2; ++b) add(ex + bus + std::to_string(b));
    add(sb);
    add(sb + "/B");
    for (int pp = 0; pp < 2; ++pp) add(sb + "/PP" + std::to_string(pp));
    for (int f = 0; f < 2; ++f) add(sb + "/FP" + std::to_string(f));
    for (int p = 0; p < 4; ++p) {
      const std::string proc = sb + "/P" + std::to_string(p);
      add(proc);
      add(proc + "/B");
      for (int c = 0; c < 2; ++c) add(proc + "/C" + std::to_string(c));
      for (int e = 0; e < 4; ++e) add(proc + "/E" + std::to_string(e));
      for (int b = 0; b < 2; ++b) {
        const std::string bank = proc + "/B" + std::to_string(b);
        // Each bank adds 7 names: D without a number, D0 to D3, L0 and L1. With two banks, a P
        // under SB has 8 + 2 * 7 = 22.
        add(bank + "/D");
        for (int d = 0; d < 4; ++d) add(bank + "/D" + std::to_string(d));
        for (int l = 0; l < 2; ++l) add(bank + "/L" + std::to_string(l));
      }
    }
    add(io);
    add(io + "/PP0");
    add(io + "/FP0");
    add(io + "/MEZZ0");
    add(io + "/MEZZX0");
    for (int p = 0; p < 2; ++p) {
      const std::string proc = io + "/P" + std::to_string(p);
      add(proc);
      for (int c = 0; c < 2; ++c) add(proc + "/C" + std::to_string(c));
      for (int e = 0; e < 4; ++e) add(proc + "/E" + std::to_string(e));
    }
    for (int a = 0; a < 3; ++a) add(io + "/C3V" + std::to_string(a));
    for (int a = 0; a < 2; ++a) add(io + "/C5V" + std::to_string(a));
    for (int m = 0; m < 2; ++m) add(io + "/PAR" + std::to_string(m));
    for (int d = 0; d < 2; ++d) add(io + "/WCIDIMM" + std::to_string(d));
  }
  for (int n = 0; n < 2; ++n) {
    const std::string i = std::to_string(n);
    for (const char* unit : {"CS", "SC", "SCPER", "PM"}) add(unit + i);
    // The number is used twice, so only CS0/ABUS0 and CS1/ABUS1 arise, not the crossed pairs.
    add("CS" + i + "/ABUS" + i);
    add("SC" + i + "/FP0");
  }
  add("CP0");
  add("PCP0");
  for (int n = 0; n < 8; ++n) add("FT" + std::to_string(n));
  for (int n = 0; n < 6; ++n) add("PS" + std::to_string(n));
  for (int n = 0; n < 4; ++n) add("FBP" + std::to_string(n));
  return names;
}

void BM_ParseValidateNameAndPath(benchmark::State& state) {
  const std::vector<std::string> names = fullChassisNames();
  // One object takes every name in turn, so its construction stays outside the timed loop.
  TARNComponent comp;
  size_t failures = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      // validate() runs only after initComponent() returned 0; a name failing either step counts
      // once per pass.
      if (comp.initComponent(name.c_str()) != 0 || comp.validate() != 0) ++failures;
      benchmark::DoNotOptimize(comp.slotID());
      benchmark::DoNotOptimize(comp.plixFruPath());
    }
  }
  // Checked after the loop, so even one failure in one pass marks the run as an error.
  if (failures != 0) state.SkipWithError("a chassis name did not parse");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
  state.counters["names"] = static_cast<double>(names.size());
  // Scaled by the iterations, divided by the time and inverted, this gives seconds per name: 2372
  // names in 2.372 ms read as 1 microsecond.
  state.counters["per_name"] = benchmark::Counter(
      static_cast<double>(names.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseValidateNameAndPath);

}  // namespace

BENCHMARK_MAIN();
