#include "tarn/FRUDataSourceGuard.h"

#include "tarn/genFRUIDCommon.h"

namespace tarn {

FRUDataSourceGuard FRUDataSourceGuard::adopt() {
  FRUDataSourceGuard guard;
  guard.holds_ = true;
  return guard;
}

FRUDataSourceGuard& FRUDataSourceGuard::operator=(FRUDataSourceGuard&& other) noexcept {
  if (this != &other) {
    reset();
    holds_ = other.holds_;
    other.holds_ = false;
  }
  return *this;
}

void FRUDataSourceGuard::reset() {
  if (!holds_) return;
  holds_ = false;
  closePLIX();
}

}  // namespace tarn
