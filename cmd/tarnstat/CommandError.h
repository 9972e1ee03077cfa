#pragma once
// A subcommand that cannot go on: the exit status (the platform's common numbering) and one
// sentence saying what went wrong. The application prints it with the status's message.

#include <stdexcept>
#include <string>

#include "tarn/TARNCLIErrMsg.h"

namespace tarnstat {

class CommandError : public std::runtime_error {
 public:
  CommandError(tarn::TARNCLIErrCode_t status, const std::string& detail)
      : std::runtime_error(detail), status_(status) {}
  tarn::TARNCLIErrCode_t status() const { return status_; }

 private:
  tarn::TARNCLIErrCode_t status_;
};

}  // namespace tarnstat
