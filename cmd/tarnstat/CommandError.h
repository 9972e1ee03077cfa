#pragma once
// A subcommand that cannot go on: the exit status (the platform's common numbering) and one
// sentence saying what went wrong. The application prints it with the status's message.

#include <stdexcept>
#include <string>

#include "tarn/TARNCLIErrMsg.h"

namespace tarnstat {

// tarnstat's one status past the common numbering, which has no message for it: everything was
// shown, but some components could not be read.
inline constexpr auto kShownInPart = static_cast<tarn::TARNCLIErrCode_t>(20);

class CommandError : public std::runtime_error {
 public:
  CommandError(tarn::TARNCLIErrCode_t status, const std::string& detail)
      : std::runtime_error(detail), status_(status) {}
  tarn::TARNCLIErrCode_t status() const { return status_; }

 private:
  tarn::TARNCLIErrCode_t status_;
};

}  // namespace tarnstat
