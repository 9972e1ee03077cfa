/*
 * Checks the two steps from status bytes to fleet health: healthOf grades one status, and
 * healthRollup gives each component the worst grade among itself and what it carries. Both tests
 * run over tables of cases. The roll-up is computed on the whole list at once, because a
 * component's result depends on the other entries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ComponentState.h"
#include "Health.h"

namespace {

using tarnstat::Health;

TEST(HealthTests, EveryStatusHasItsFleetHealth) {
  struct Case {
    unsigned status;
    Health health;
  };
  // In these cases zero is OK, a value with the top bit clear is Warning and one with it set is
  // Critical: 0x7F is still a Warning, 0x81 already Critical.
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

// A component carries those whose location IDs begin with its own and a slash; what cannot be
// read does not count, and what carries nothing readable has no roll-up.
TEST(HealthTests, RollUpIsTheWorstOfWhatAComponentCarries) {
  using tarnstat::ComponentState;
  using tarnstat::Unreadable;
  // The empty optional is the expected result where neither the component nor anything below it
  // can be read; it is distinct from OK.
  const std::optional<Health> none;
  struct Case {
    const char* location;
    unsigned status;
    Unreadable unreadable;
    std::optional<Health> rollup;
  };
  // SB1 is OK itself but Critical through SB1/P0/B0/D2 at 0xC0. EX2 is powered off, yet Warning
  // through EX2/ABUS0 at 0x40. The 0xFF of SB1/P1/B0/D0 is marked corrupt, so it counts neither
  // there nor in SB1/P1.
  const Case cases[] = {
      {"SB1", 0x00, Unreadable::None, Health::Critical},
      {"SB1/P0", 0x20, Unreadable::None, Health::Critical},
      {"SB1/P0/E0", 0x00, Unreadable::None, Health::OK},
      {"SB1/P0/B0/D2", 0xC0, Unreadable::None, Health::Critical},
      {"SB1/P0/B0/D2/L1", 0x00, Unreadable::None, Health::OK},
      {"SB1/P1", 0x00, Unreadable::NotReady, none},
      {"SB1/P1/B0/D0", 0xFF, Unreadable::Corrupt, none},
      {"SB10", 0x00, Unreadable::None, Health::Warning},  // not carried by SB1
      {"SB10/P0", 0x08, Unreadable::None, Health::Warning},
      {"EX2", 0x00, Unreadable::PoweredOff, Health::Warning},
      {"EX2/ABUS0", 0x40, Unreadable::None, Health::Warning},
      {"EX2/CDCDIMM0", 0x00, Unreadable::None, Health::OK},
  };
  std::vector<ComponentState> states;
  for (const Case& c : cases) {
    ComponentState s;
    s.locationId = c.location;
    // Every entry gets the same type, so the expected results rest on the location IDs, not on the
    // kind of component.
    s.type = CHS_BOARD;
    s.status = c.status;
    s.unreadable = c.unreadable;
    states.push_back(s);
  }
  // Carriers need not come first.
  std::swap(states[0], states[3]);
  // The result runs parallel to the input: rollup[i] belongs to states[i].
  const std::vector<std::optional<Health>> rollup = tarnstat::healthRollup(states);
  ASSERT_EQ(rollup.size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(states[i].locationId);
    // The swap broke the match between the indexes of states and cases, so the expected row is
    // looked up by location.
    const Case* expected = nullptr;
    for (const Case& c : cases)
      if (states[i].locationId == c.location) expected = &c;
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(rollup[i], expected->rollup);
  }
}

}  // namespace
