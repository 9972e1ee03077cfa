#pragma once
// The retry rule of every FRU library call: a call that fails with an I/O error or a general
// failure is repeated after a 2-second sleep, at most 25 times (26 attempts in all). Container
// nodes add a condition: once their SEEPROMs stop answering, the last result stands at once.

#include <utility>

#include "tarn/TARNTimer.h"

namespace tarn {

constexpr int FRU_RETRY_ATTEMPTS = 26;
constexpr long FRU_RETRY_SLEEP_SECONDS = 2;

// Whether a FRU library result starts the retry rule (2 I/O error, 21 general failure).
bool isRetriedFruResult(int result);

// Runs call at once and again under the retry rule; returns the last result. stillAvailable is
// asked after each retried failure; false makes that failure final. A template over the call:
// every FRU library call runs through it, and a wrapper of each would cost on every one.
template <class Call, class Available>
int retryFruCall(Call&& call, Available&& stillAvailable) {
  int result = call();
  for (int attempt = 1; attempt < FRU_RETRY_ATTEMPTS && isRetriedFruResult(result); ++attempt) {
    if (!stillAvailable()) break;
    TARNTimer::sleep(FRU_RETRY_SLEEP_SECONDS, 0);
    result = call();
  }
  return result;
}

template <class Call>
int retryFruCall(Call&& call) {
  return retryFruCall(std::forward<Call>(call), [] { return true; });
}

}  // namespace tarn
