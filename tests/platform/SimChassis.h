#pragma once
// A fresh root holding a stored chassis, for the tests of the stand-ins. Images are not
// written: a container without an image file reads as a blank SEEPROM.

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "sim/Chassis.h"

namespace tarntest {

class SimChassis {
 public:
  explicit SimChassis(const sim::Chassis& chassis = sim::Chassis::makeDefault()) {
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    chassis.store();
  }
  void change(const std::function<void(sim::Chassis&)>& edit) { sim::Chassis::modify(edit); }
  const TempRoot& root() const { return root_; }

 private:
  TempRoot root_;
};

}  // namespace tarntest
