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

// Whose message asks for the internal code that follows it.
constexpr int kInternal = 8;

class CommandError : public std::runtime_error {
 public:
  // internalCode is shown after the message of status kInternal.
  CommandError(int status, const std::string& detail, int internalCode = 0)
      : std::runtime_error(detail), status_(status), internalCode_(internalCode) {}
  int status() const { return status_; }
  int internalCode() const { return internalCode_; }

 private:
  int status_;
  int internalCode_;
};

}  // namespace tarnstat
