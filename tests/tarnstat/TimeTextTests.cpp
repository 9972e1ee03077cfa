#include <gtest/gtest.h>

#include "TimeText.h"

namespace {

TEST(TimeTextTests, Iso8601InUtc) {
  EXPECT_EQ(tarnstat::iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(tarnstat::iso8601(1700000000), "2023-11-14T22:13:20Z");
  EXPECT_EQ(tarnstat::iso8601(4102444800), "2100-01-01T00:00:00Z");
}

}  // namespace
