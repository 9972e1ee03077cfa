#pragma once
// Shows a command-line user that a long operation is still going: once started, a display
// thread writes an optional start message and then a mark to standard output at a fixed pause;
// with a length set it erases the marks and starts again after that many. start and stop
// switch the display on and off; the thread ends only with the object.
//
// Every operation returning int gives 0, or the error number of the mutex or condition call
// that failed (logged).

#include <pthread.h>
#include <time.h>

#include <string>

#include "tarn/MutexGuard.h"

class StatusBar {
 public:
  static constexpr unsigned INFINITE_LENGTH = 0;  // the marks are never erased
  static constexpr unsigned DEFAULT_LENGTH = 0;
  static constexpr unsigned DEFAULT_START_PAUSE = 0;  // seconds
  static constexpr unsigned DEFAULT_MARK_PAUSE = 2;   // seconds
  static const std::string DEFAULT_MARK;
  static const std::string DEFAULT_MSG;

  // Throws the framework message code (an int) when a thread primitive cannot be made.
  StatusBar();
  // Ends the display thread, which may first finish the pause it is in.
  ~StatusBar();
  StatusBar(const StatusBar&) = delete;
  StatusBar& operator=(const StatusBar&) = delete;

  int setLength(unsigned length);
  int getLength(unsigned& length);
  int setMark(std::string mark);
  int getMark(std::string& mark);
  int setPause(unsigned seconds);
  int getPause(unsigned& seconds);
  int setStartPause(unsigned seconds);
  int getStartPause(unsigned& seconds);
  int setStartMsg(std::string message);
  int getStartMsg(std::string& message);
  int isRunning(bool& running);
  // Whether the display thread has done its first tick since the last start.
  int barDisplayed(bool& displayed);

  // Turns the display on; a start after a stop shows the start message again.
  int start();
  // Turns the display off; a tick under way still finishes.
  int stop();

  static void* statusThread(void* bar);

 private:
  void* display();
  template <class Access>
  int locked(Access access);

  bool threadStarted_ = false;
  bool running_ = false;
  bool displayed_ = false;
  unsigned length_ = DEFAULT_LENGTH;
  bool stopRequested_ = false;
  std::string startMsg_;
  std::string mark_;
  pthread_attr_t attributes_;
  pthread_t thread_{};
  tarn::Mutex mutex_;
  timespec markPause_{DEFAULT_MARK_PAUSE, 0};
  timespec startPause_{DEFAULT_START_PAUSE, 0};
  tarn::Condition condition_;
};
