#pragma once
// A fresh root holding a whole simulated system controller, for the tests of the stand-ins.

#include <functional>

#include "TestSupport.h"
#include "sim/Chassis.h"
#include "sim/Controller.h"

namespace tarntest {

class SimChassis {
 public:
  explicit SimChassis(const sim::Chassis& chassis = sim::Chassis::makeDefault()) {
    sim::createController(chassis, false);
  }
  void change(const std::function<void(sim::Chassis&)>& edit) { sim::changeChassis(edit); }
  const TempRoot& root() const { return root_; }

 private:
  TempRoot root_;
};

}  // namespace tarntest
