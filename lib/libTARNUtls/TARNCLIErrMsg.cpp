/*
 * Turns an error number into an exit code, and an exit code into message text. The first step
 * searches a table of pairs, while the second uses the exit code as an array index, so the order
 * of the messages has to follow the order of the exit codes. Texts go through libText before they
 * are returned.
 */
#include "tarn/TARNCLIErrMsg.h"

#include <iterator>

#include "LibText.h"

using namespace tarn;

namespace {

struct ErrorCode {
  int errorNumber;
  TARNCLIErrCode_t exitCode;
};
// Error numbers with an exit code of their own; every other number gives the internal error.
constexpr ErrorCode kErrorCodes[] = {
    {0, CLI_NO_ERROR},          {12, CLI_NOT_ENOUGH_SWAP},    {1, CLI_PERMISSION_DENIED},
    {17, CLI_ITEM_EXISTS},      {2, CLI_ITEM_DOES_NOT_EXIST}, {61, CLI_ITEM_DOES_NOT_EXIST},
    {-1, CLI_UNEXPECTED_ERROR}, {4, CLI_UNEXPECTED_ERROR},    {7, CLI_UNEXPECTED_ERROR},
    {11, CLI_UNEXPECTED_ERROR}, {14, CLI_UNEXPECTED_ERROR},   {16, CLI_UNEXPECTED_ERROR},
    {22, CLI_UNEXPECTED_ERROR}, {24, CLI_UNEXPECTED_ERROR},   {45, CLI_UNEXPECTED_ERROR},
    {79, CLI_UNEXPECTED_ERROR}, {82, CLI_UNEXPECTED_ERROR},   {88, CLI_UNEXPECTED_ERROR},
    {9, CLI_ROLE_UNKNOWN},
};

// Indexed by exit code.
constexpr const char* kMessages[] = {
    "No error was found",
    "Not enough swap",
    "Command usage error",
    "Invalid argument",
    "Permission denied",
    "Item already exists",
    "Item does not exist",
    "Unexpected error - check the platform message log",
    "Internal error - refer to the platform message log using the following code: ",
    "Role is not MAIN",
    "Failover is in the DISABLED state",
    "Checkpointing has been disabled",
    "Cannot determine SC's role - TARN software may not be running",
    "Required TARN Software components have not started properly",
};
// This compares counts only: two messages in swapped places still compile and give the wrong text.
static_assert(std::size(kMessages) == CLI_NOT_STARTED + 1, "one message for every exit code");
constexpr const char* kUnknownCode = "Unknown error code";

}  // namespace

// Numbers 2 and 61 share one exit code, while 5 has no row and gives CLI_INTERNAL_ERROR.
int getTARNCLIErrCode(int errorNumber) {
  for (const ErrorCode& e : kErrorCodes)
    if (e.errorNumber == errorNumber) return e.exitCode;
  return CLI_INTERNAL_ERROR;
}

const char* getTARNCLIErrMsg(int exitCode) {
  // Both bounds are tested before indexing, since callers may pass any int.
  if (exitCode < 0 || exitCode >= static_cast<int>(std::size(kMessages)))
    return tarn::detail::libText(kUnknownCode);
  return tarn::detail::libText(kMessages[exitCode]);
}
