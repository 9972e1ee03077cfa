#include "tarn/FRURetry.h"

#include "keel/libkeel.h"
#include "tarn/TARNTimer.h"

namespace tarn {

bool isRetriedFruResult(int result) { return result == FRU_IO_ERROR || result == FRU_FAILURE; }

int retryFruCall(const std::function<int()>& call, const std::function<bool()>& stillAvailable) {
  int result = call();
  for (int attempt = 1; attempt < FRU_RETRY_ATTEMPTS && isRetriedFruResult(result); ++attempt) {
    if (stillAvailable && !stillAvailable()) break;
    TARNTimer::sleep(FRU_RETRY_SLEEP_SECONDS, 0);
    result = call();
  }
  return result;
}

}  // namespace tarn
