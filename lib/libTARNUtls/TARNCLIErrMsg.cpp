#include "tarn/TARNCLIErrMsg.h"

#include <iterator>

#include "LibText.h"

namespace {

struct ErrorCode {
  int errorNumber;
  int exitCode;
};
// Error numbers with an exit code of their own; every other number gives 8.
constexpr ErrorCode kErrorCodes[] = {
    {0, 0},  {12, 1}, {1, 4},  {17, 5}, {2, 6},  {61, 6}, {-1, 7}, {4, 7},  {7, 7},  {11, 7},
    {14, 7}, {16, 7}, {22, 7}, {24, 7}, {45, 7}, {79, 7}, {82, 7}, {88, 7}, {9, 12},
};
constexpr int kOtherError = 8;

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
constexpr const char* kUnknownCode = "Unknown error code";

}  // namespace

int getTARNCLIErrCode(int errorNumber) {
  for (const ErrorCode& e : kErrorCodes)
    if (e.errorNumber == errorNumber) return e.exitCode;
  return kOtherError;
}

const char* getTARNCLIErrMsg(int exitCode) {
  if (exitCode < 0 || exitCode >= static_cast<int>(std::size(kMessages)))
    return tarn::detail::libText(kUnknownCode);
  return tarn::detail::libText(kMessages[exitCode]);
}
