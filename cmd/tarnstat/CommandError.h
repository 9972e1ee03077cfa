#pragma once
// A subcommand that cannot go on: the exit status (the platform's common numbering) and one
// line saying what went wrong. The application prints it with the status's message.

#include <stdexcept>
#include <string>

namespace tarnstat {

// The exit statuses tarnstat uses, from the numbering of getTARNCLIErrMsg.
constexpr int kUsage = 2;
constexpr int kPermission = 4;
constexpr int kNotFound = 6;
constexpr int kUnexpected = 7;
// Not of the common numbering: shown, but some components could not be read.
constexpr int kPartial = 20;

class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& detail)
      : std::runtime_error(detail), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace tarnstat
