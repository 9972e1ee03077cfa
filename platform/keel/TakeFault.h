#pragma once
// The check every operation of the library makes first.

#include <cstdint>

#include "keel/libkeel.h"

namespace keel::detail {

// The error number an injected fault gives this call of the operation, or FRU_SUCCESS. count:
// the change counter (sim/ChangeCounter.h) as the call read it first.
fru_errno_t takeFault(const char* operation, uint64_t count);

}  // namespace keel::detail
