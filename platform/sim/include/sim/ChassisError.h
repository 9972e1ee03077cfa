#pragma once
// What the simulated chassis throws when its files are missing or damaged, or when a change
// names a position, a board type or a value that the chassis cannot take. The text is one line
// that names what is wrong. A failure of the chassis's own storage also keeps the system's
// error number, so that callers can tell a full or read-only disk from damaged contents.

#include <stdexcept>
#include <string>

namespace sim {

class ChassisError : public std::runtime_error {
 public:
  explicit ChassisError(const std::string& what, int error = 0)
      : std::runtime_error(what), error_(error) {}

  // The error number of the file operation that failed, or 0.
  int error() const { return error_; }

 private:
  int error_;
};

}  // namespace sim
