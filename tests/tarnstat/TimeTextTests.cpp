/*
 * Checks the UTC text form of UNIX times in both directions: iso8601 writes it, and parseTime
 * reads it back or takes plain UNIX seconds, with a table of near misses that must be refused.
 */
#include <gtest/gtest.h>

#include "TimeText.h"

namespace {

TEST(TimeTextTests, Iso8601InUtc) {
  EXPECT_EQ(tarnstat::iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(tarnstat::iso8601(1700000000), "2023-11-14T22:13:20Z");
  // This time lies past 2147483647, the largest signed 32-bit value.
  EXPECT_EQ(tarnstat::iso8601(4102444800), "2100-01-01T00:00:00Z");
}

TEST(TimeTextTests, TimesReadAsTheyAreWrittenOrInUnixSeconds) {
  struct Case {
    const char* text;
    bool valid;
    time_t seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2023-11-14T22:13:20Z", true, 1700000000},
      {"2024-02-29T23:59:59Z", true, 1709251199},
      {"1700000000", true, 1700000000},
      {"0", true, 0},
      {"2023-02-29T00:00:00Z", false, 0},
      {"2023-11-14T24:00:00Z", false, 0},
      {"2023-11-14T22:13:20", false, 0},
      {"2023-11-14T22:13:20Zx", false, 0},
      {"2023-11-14t22:13:20z", false, 0},
      {"2023-1-14T22:13:20Z", false, 0},
      {"+1700000000", false, 0},
      {"1700000000.5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 42 shows whether parseTime wrote to its output: a refused text must leave it as it was.
    time_t seconds = 42;
    EXPECT_EQ(tarnstat::parseTime(c.text, seconds), c.valid);
    EXPECT_EQ(seconds, c.valid ? c.seconds : 42);
  }
}

}  // namespace
