/*
 * Drives tarn::retryFruCall with scripted result codes under a fake clock, so the long cases need
 * no real waiting. A Script hands out the results and counts the calls, while the clock counts the
 * sleeps between them. The last two tests add an availability callback, which is asked after a
 * retryable failure and can end the retries early.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "tarn/FRURetry.h"

namespace {

constexpr int64_t kTwoSeconds = 2000000000;

// Plays back results, repeating the last one once they run out.
struct Script {
  std::vector<int> results;
  int calls = 0;
  int operator()() {
    // The index stops at the last entry, so {2} answers 2 on all 26 calls. The list must not be
    // empty, or size() - 1 would wrap.
    int r = results[std::min<size_t>(static_cast<size_t>(calls), results.size() - 1)];
    ++calls;
    return r;
  }
};

TEST(FRURetryTests, RetriesIoErrorAndGeneralFailureOnly) {
  struct Case {
    const char* name;
    std::vector<int> results;
    int expected;
    int calls;
  };
  const Case kCases[] = {
      {"success at once", {0}, 0, 1},
      {"not found is final", {13}, 13, 1},
      {"invalid segment is final", {6}, 6, 1},
      {"io error then success", {2, 2, 0}, 0, 3},
      {"general failure then other", {21, 4}, 4, 2},
      {"io error on every attempt", {2}, 2, 26},
      {"general failure on every attempt", {21}, 21, 26},
      {"success on the last attempt",
       {2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 21, 2, 0},
       0,
       26},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tarntest::FakeClock clock;
    Script script{c.results};
    EXPECT_EQ(tarn::retryFruCall(std::ref(script)), c.expected);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(clock.sleeps(), c.calls - 1);
    // No sleep follows the final attempt: 26 calls give 25 sleeps, 50 seconds of fake time.
    EXPECT_EQ(clock.sleptNanos(), (c.calls - 1) * kTwoSeconds);
  }
}

TEST(FRURetryTests, UnavailableContainerEndsTheRetries) {
  tarntest::FakeClock clock;
  Script script{{2}};
  int asked = 0;
  auto available = [&asked] { return ++asked < 3; };
  EXPECT_EQ(tarn::retryFruCall(std::ref(script), available), 2);
  EXPECT_EQ(script.calls, 3);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(clock.sleeps(), 2);
}

TEST(FRURetryTests, AvailabilityIsNotAskedAfterSuccess) {
  tarntest::FakeClock clock;
  Script script{{0}};
  bool asked = false;
  EXPECT_EQ(tarn::retryFruCall(std::ref(script), [&asked] { return asked = true; }), 0);
  EXPECT_FALSE(asked);
}

}  // namespace
