#pragma once
// A thread clean-up handler that releases a mutex the thread holds when it is cancelled:
// pthread_cleanup_push(ThreadCleanup::releaseMutex, &mutex).

class ThreadCleanup {
 public:
  ThreadCleanup() = default;
  ~ThreadCleanup() = default;
  static void releaseMutex(void* mutexPtr);
};
