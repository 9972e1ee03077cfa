/*
 * Unlocks a mutex passed as a void pointer, the form pthread cleanup handlers take; null and
 * failed unlocks are only logged.
 */
#include "tarn/ThreadCleanup.h"

#include <pthread.h>

#include "framework/Log.h"
#include "framework/MessageIds.h"

void ThreadCleanup::releaseMutex(void* mutexPtr) {
  if (mutexPtr == nullptr) {
    TARN_LOG_ID(4, INVALID_ARG_RECEIVED, "ThreadCleanup::releaseMutex", "mutexPtr");
    return;
  }
  int rc = pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutexPtr));
  if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_UNLOCK_FAILED, rc);
}
