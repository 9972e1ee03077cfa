#pragma once
// Exit codes shared by the platform's management commands, and their messages.

namespace tarn {

// The exit codes, each named after its message.
enum TARNCLIErrCode_t : int {
  CLI_NO_ERROR = 0,
  CLI_NOT_ENOUGH_SWAP = 1,
  CLI_USAGE_ERROR = 2,
  CLI_INVALID_ARGUMENT = 3,
  CLI_PERMISSION_DENIED = 4,
  CLI_ITEM_EXISTS = 5,
  CLI_ITEM_DOES_NOT_EXIST = 6,
  CLI_UNEXPECTED_ERROR = 7,
  CLI_INTERNAL_ERROR = 8,  // its message is followed by the internal code
  CLI_ROLE_NOT_MAIN = 9,
  CLI_FAILOVER_DISABLED = 10,
  CLI_CHECKPOINTING_DISABLED = 11,
  CLI_ROLE_UNKNOWN = 12,
  CLI_NOT_STARTED = 13,
};

}  // namespace tarn

// The exit code for an operating-system error number.
int getTARNCLIErrCode(int errorNumber);

// The message of an exit code, translated through the text domain "VLMR_ESTARN_LIB". The text
// belongs to the catalogue; the caller does not free it. The message of code 8 ends in a blank
// after which the caller appends its internal code.
const char* getTARNCLIErrMsg(int exitCode);
