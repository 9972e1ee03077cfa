/*
 * Swaps the calling thread's signal mask for a nearly full one and puts the saved mask back once,
 * through restore() or else the destructor.
 */
#include "BlockedSignals.h"

#include <pthread.h>

#include "framework/Log.h"
#include "framework/MessageIds.h"

namespace tarn::detail {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

int setMask(const sigset_t* mask, sigset_t* previous) {
  const int rc = pthread_sigmask(SIG_SETMASK, mask, previous);
  if (rc != 0) TARN_LOG_ID(4, PTHREAD_SIGMASK_FAILED, rc);
  return rc;
}

}  // namespace

BlockedSignals::BlockedSignals() {
  sigset_t mask;
  sigfillset(&mask);
  for (int signo : kFaultSignals) sigdelset(&mask, signo);
  error_ = setMask(&mask, &previous_);
  restored_ = error_ != 0;  // nothing was changed
}

BlockedSignals::~BlockedSignals() { restore(); }

int BlockedSignals::restore() {
  if (restored_) return 0;
  // Set before the call, so that a failed restore is not tried again by the destructor.
  restored_ = true;
  return setMask(&previous_, nullptr);
}

}  // namespace tarn::detail
