/*
 * Picks out the two FRU results that count as retried.
 */
#include "tarn/FRURetry.h"

#include "keel/libkeel.h"

namespace tarn {

bool isRetriedFruResult(int result) { return result == FRU_IO_ERROR || result == FRU_FAILURE; }

}  // namespace tarn
