#pragma once
// Watches other processes by process ID and calls back when one of them ends. Derive from it,
// implement the two callbacks and call startListener for each process of interest; every
// watched process gets a detached listener thread of its own.
//
// The callbacks run in the listener thread, without the object's lock, and must not throw.
// listenerEnded is called exactly once per started listener, as the last use of its argument,
// whether its process ended or the watching was stopped. A derived class whose callbacks use
// its own members calls stopAllListeners() in its destructor: once the base destructor runs,
// the derived part is gone, so listeners it stops end without any callback.
//
// The wake-up signal SIGRTMIN gets a do-nothing handler for the whole process. Listener threads
// take no other signal sent to the process: those stay for the application's own threads.

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "tarn/MutexGuard.h"

class ExitListener {
 public:
  struct ThreadIDProccessIDCombo {
    long pid;
    pthread_t threadId;
  };

  // Called by the listener thread when its process has ended.
  virtual void processExited(void* arg) = 0;
  // Called by the listener thread whenever it ends, after processExited if that was called.
  virtual void listenerEnded(void* arg) = 0;

  // Throws the framework message code (an int) when the mutex or condition cannot be made.
  ExitListener();
  // Stops the remaining listeners and returns once every listener thread has finished.
  // Must not be called from a callback.
  virtual ~ExitListener();
  ExitListener(const ExitListener&) = delete;
  ExitListener& operator=(const ExitListener&) = delete;

  // 0; EALREADY when this object already watches pid; ESRCH when there is no such process;
  // ENOMEM; or a framework message code (PTHREAD_ATTR_INIT_FAILED,
  // PTHREAD_ATTR_SETDETACHSTATE_FAILED, SPRINTF_FAILED, FILE_OPEN_FAILED, SEM_INIT_FAILED,
  // PTHREAD_CREATE_FAILED). Returns once the listener is running and pid is in the list.
  int startListener(long pid, void* arg);
  // Stops watching pid: 0 once its listener has left the list and finished (listenerEnded has
  // been called), ESRCH when pid is not watched.
  int stopListener(long pid);
  // 0 when pid is watched, ESRCH otherwise.
  int checkListener(long pid);
  // Makes every listener check at once whether its process still exists.
  void forceListenerRecheck();
  // Stops every listener and returns once all listener threads have finished. Must not be
  // called from a callback.
  void stopAllListeners();

 private:
  struct MonitorInfo;
  struct LiveListener {
    pthread_t thread;
    long pid;
    std::uint64_t serial;  // never reused, unlike thread IDs
    int stopFd;            // the listener's stop request descriptor, owned by the listener
  };

  static void* exitListener(void* monitorInfo);
  static void listenerClientListCleanUp(void* monitorInfo);
  static void listenerResourceCleanUp(void* monitorInfo);
  static void handlerRTMIN(int);

  // Asks the listener thread to end; its serial, or 0 when it is not live.
  std::uint64_t requestStop(pthread_t thread);
  bool callbacksAllowed();
  void listenerFinished(std::uint64_t serial);
  bool hasEntry(long pid) const;
  bool listenersLive(long pid, std::uint64_t upToSerial) const;

  tarn::Condition condition;
  tarn::Mutex mutex;
  std::vector<ThreadIDProccessIDCombo> threadPIDList;
  // Listener threads that have not yet finished their clean-up, which uses this object.
  std::vector<LiveListener> liveListeners;
  std::uint64_t lastSerial = 0;
  bool destroying = false;
};
