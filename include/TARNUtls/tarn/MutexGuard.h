#pragma once
// The library's one way of making, taking and waiting on pthread mutexes and conditions. Every
// failed call is logged with its framework message code; the operations return the error number
// (0 when all went well) and leave the rest of the failure policy to the caller: one returns the
// number, another throws, another ends the process.

#include <pthread.h>

#include "framework/Log.h"
#include "framework/MessageIds.h"

namespace tarn {

// A mutex made with the object and destroyed with it. Throws the framework message code (an int)
// when it cannot be made.
class Mutex {
 public:
  Mutex() {
    const int rc = pthread_mutex_init(&mutex_, nullptr);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_MUTEX_INIT_FAILED, rc);
      throw static_cast<int>(PTHREAD_MUTEX_INIT_FAILED);
    }
  }
  ~Mutex() {
    const int rc = pthread_mutex_destroy(&mutex_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_DESTROY_FAILED, rc);
  }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  pthread_mutex_t& native() { return mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// A condition made with the object and destroyed with it, as Mutex.
class Condition {
 public:
  Condition() {
    const int rc = pthread_cond_init(&condition_, nullptr);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_COND_INIT_FAILED, rc);
      throw static_cast<int>(PTHREAD_COND_INIT_FAILED);
    }
  }
  ~Condition() {
    const int rc = pthread_cond_destroy(&condition_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_COND_DESTROY_FAILED, rc);
  }
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  int signal() {
    const int rc = pthread_cond_signal(&condition_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_COND_SIGNAL_FAILED, rc);
    return rc;
  }
  int broadcast() {
    const int rc = pthread_cond_broadcast(&condition_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_COND_BROADCAST_FAILED, rc);
    return rc;
  }
  pthread_cond_t& native() { return condition_; }

 private:
  pthread_cond_t condition_;
};

// Holds a mutex from construction until unlock() or the end of its scope. A failed lock leaves
// it not held, with the error number in error().
class MutexGuard {
 public:
  explicit MutexGuard(pthread_mutex_t& mutex) : mutex_(mutex) { relock(); }
  explicit MutexGuard(Mutex& mutex) : MutexGuard(mutex.native()) {}
  ~MutexGuard() { unlock(); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

  // The error number of the last lock, 0 when it is held.
  int error() const { return error_; }
  bool held() const { return held_; }

  // 0, or the error number of the unlock; nothing to do when not held.
  int unlock() {
    if (!held_) return 0;
    held_ = false;
    const int rc = pthread_mutex_unlock(&mutex_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_UNLOCK_FAILED, rc);
    return rc;
  }
  // Takes the mutex again after an unlock; 0 or the error number.
  int relock() {
    error_ = pthread_mutex_lock(&mutex_);
    if (error_ != 0) TARN_LOG_ID(4, PTHREAD_MUTEX_LOCK_FAILED, error_);
    held_ = error_ == 0;
    return error_;
  }
  // Waits on the condition with the mutex (which must be held); 0 or the error number.
  int wait(Condition& condition) {
    const int rc = pthread_cond_wait(&condition.native(), &mutex_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_COND_WAIT_FAILED, rc);
    return rc;
  }

 private:
  pthread_mutex_t& mutex_;
  int error_ = 0;
  bool held_ = false;
};

}  // namespace tarn
