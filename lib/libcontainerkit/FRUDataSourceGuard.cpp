/*
 * Tracks whether one open FRU data source is held and how it must be closed, as chosen in adopt().
 * A guard that holds nothing closes nothing.
 */
#include "tarn/FRUDataSourceGuard.h"

#include "framework/Log.h"
#include "keel/libkeel.h"
#include "tarn/genFRUIDCommon.h"

namespace tarn {

FRUDataSourceGuard FRUDataSourceGuard::adopt(Closing closing) {
  FRUDataSourceGuard guard;
  guard.holds_ = true;
  guard.closing_ = closing;
  return guard;
}

FRUDataSourceGuard& FRUDataSourceGuard::operator=(FRUDataSourceGuard&& other) noexcept {
  if (this != &other) {
    // What this guard still holds is closed before it takes over the other's.
    reset();
    holds_ = other.holds_;
    closing_ = other.closing_;
    other.holds_ = false;
  }
  return *this;
}

void FRUDataSourceGuard::reset() {
  if (!holds_) return;
  // Cleared first, so a repeated reset() closes nothing twice.
  holds_ = false;
  if (closing_ == Closing::retried) {
    closePLIX();
    return;
  }
  if (const fru_errno_t result = fru_close_data_source())
    TARN_LOG(3, "Closing the FRU data source failed with error %d.", static_cast<int>(result));
}

}  // namespace tarn
