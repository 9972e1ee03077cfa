#pragma once
// Holds back the calling thread's signals while it lives, so that a thread it creates starts
// with none of the process's signals let in: those belong to the application's own threads,
// which may hold them blocked for a while, or wait for them. The signals a fault raises stay
// open, so that a crash still reaches the process's handlers.

#include <signal.h>

namespace tarn::detail {

class BlockedSignals {
 public:
  // A failure to change the mask is logged (PTHREAD_SIGMASK_FAILED) and kept in error().
  BlockedSignals();
  // Restores the mask found, unless restore() has.
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  int error() const { return error_; }
  // Restores the mask found now; 0, or the logged error number.
  int restore();

 private:
  sigset_t previous_;
  int error_;
  bool restored_ = false;
};

}  // namespace tarn::detail
