#pragma once
// What the simulated chassis throws when its files are missing or damaged, or when a change
// names a position, a board type or a value that the chassis cannot take. The text is one line
// that names what is wrong.

#include <stdexcept>

namespace sim {

class ChassisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sim
