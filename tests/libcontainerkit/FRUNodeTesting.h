#pragma once
// The fixture of the container node tests: a fresh simulated chassis under a fresh root, no
// injected faults, and the message log captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "keel/KeelFaults.h"

namespace tarntest {

constexpr int64_t kSecond = 1000000000;

class FruNodeTest : public testing::Test {
 protected:
  void SetUp() override {
    sim("init");
    keel::clearInjectedFaults();
  }
  void TearDown() override { keel::clearInjectedFaults(); }

  // Runs platsim on this root; the test fails when it does.
  static void sim(const std::string& args) {
    const RunResult r = run("'" + buildDir() + "/tools/platsim/platsim' " + args);
    ASSERT_EQ(r.status, 0) << "platsim " << args << ": " << r.err;
  }

  TempRoot root_;
  LogCapture log_;
};

}  // namespace tarntest
