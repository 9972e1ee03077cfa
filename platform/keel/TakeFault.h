#pragma once
// The check every operation of the library makes first.

#include "keel/libkeel.h"

namespace keel::detail {

// The error number an injected fault gives this call of the operation, or FRU_SUCCESS.
fru_errno_t takeFault(const char* operation);

}  // namespace keel::detail
