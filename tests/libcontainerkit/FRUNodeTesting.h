#pragma once
// The fixture of the container node tests: a fresh simulated chassis under a fresh root, no
// injected faults, and the message log captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "keel/KeelFaults.h"
#include "sim/Controller.h"

namespace tarntest {

constexpr int64_t kSecond = 1000000000;

class FruNodeTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::createController(sim::Chassis::makeDefault(), false);
    keel::clearInjectedFaults();
  }
  void TearDown() override { keel::clearInjectedFaults(); }

  // Whether the SEEPROMs of a unit answer.
  static void setReady(const std::string& unit, bool ready) {
    sim::changeChassis([&](sim::Chassis& c) { c.setReady(unit, ready); });
  }
  // Damages a segment of a container's stored image, or only one record of it.
  static void corrupt(const std::string& container, const std::string& segment,
                      const std::string& record = "") {
    ASSERT_EQ(sim::damageImage(container, segment, record), sim::Damage::done)
        << container << " " << segment << " " << record;
  }

  TempRoot root_;
  LogCapture log_;
};

}  // namespace tarntest
