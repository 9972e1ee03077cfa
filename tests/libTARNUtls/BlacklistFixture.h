#pragma once
// A fresh root with a fully populated simulated chassis and a blacklist path in it, for the
// blacklist tests. IO slots carry HPCI (IO0, IO4, ...), MCPU, WPCI and HPCI+ boards (IO3, IO7,
// ...) in turn.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "post/xcpBlacklist.h"
#include "sim/Chassis.h"
#include "tarn/BlacklistUtls.h"
#include "tarn/TARNComponent.h"

namespace tarntest {

class BlacklistFixture : public ::testing::Test {
 protected:
  BlacklistFixture() : path_(root_.path("/var/opt/VLMRTARN/blacklist")) {
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeFull().store();
    previousMask_ = ::umask(022);
  }
  ~BlacklistFixture() override { ::umask(previousMask_); }

  void setBoard(const std::string& slot, const std::string& type) {
    sim::Chassis::modify([&](sim::Chassis& c) { c.setBoardType(slot, type); });
  }
  void writeBlacklist(const std::string& contents) {
    root_.writeFile("/var/opt/VLMRTARN/blacklist", contents);
  }
  std::string readBlacklist() const { return root_.readFile("/var/opt/VLMRTARN/blacklist"); }

  static TARNComponent component(const char* name) {
    TARNComponent comp;
    EXPECT_EQ(comp.initComponent(name), 0) << name;
    return comp;
  }
  // The entry parsed from one line.
  static xcp_parse_blacklist_t entry(std::string line) {
    xcp_parse_blacklist_t e{};
    e.line = &line[0];
    EXPECT_EQ(xcp_parse_blacklist_line(&e), 0) << line;
    e.line = nullptr;
    return e;
  }

  TempRoot root_;
  FakeClock clock_;
  std::string path_;

 private:
  mode_t previousMask_;
};

}  // namespace tarntest
