#include <gtest/gtest.h>

#include "Health.h"

namespace {

using tarnstat::Health;

TEST(HealthTests, EveryStatusHasItsFleetHealth) {
  struct Case {
    unsigned status;
    Health health;
  };
  const Case cases[] = {
      {0x00, Health::OK},
      {0x08, Health::Warning},
      {0x10, Health::Warning},
      {0x20, Health::Warning},
      {0x30, Health::Warning},
      {0x40, Health::Warning},
      {0x50, Health::Warning},
      {0x80, Health::Critical},
      {0xC0, Health::Critical},
      {0xFF, Health::Critical},
      // bytes no status names still count as something wrong
      {0x01, Health::Warning},
      {0x7F, Health::Warning},
      {0x81, Health::Critical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(tarnstat::healthOf(c.status), c.health);
  }
  EXPECT_STREQ(tarnstat::healthName(Health::OK), "OK");
  EXPECT_STREQ(tarnstat::healthName(Health::Warning), "Warning");
  EXPECT_STREQ(tarnstat::healthName(Health::Critical), "Critical");
}

}  // namespace
