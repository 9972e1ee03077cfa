/*
 * Prints a start message and then a repeating row of marks on stdout from a background thread. The
 * first start() creates that thread; stop() only idles it on the condition, and a later start()
 * wakes the same one. The destructor alone asks it to end, then joins it. Settings and state flags
 * are shared under one mutex and read afresh for each mark, so a setter takes effect in the middle
 * of a run.
 */
#include "tarn/StatusBar.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "BlockedSignals.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/TARNTimer.h"

const std::string StatusBar::DEFAULT_MARK = ".";
const std::string StatusBar::DEFAULT_MSG = "";

namespace {

// Flushed before and after, so that the text shows at once between the owner's own output.
void show(const std::string& text) {
  fflush(stdout);
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

// A backspace only moves the cursor, so width 3 gives three backspaces, three spaces to blank the
// marks, and three backspaces to return.
std::string eraser(unsigned width) {
  return std::string(width, '\b') + std::string(width, ' ') + std::string(width, '\b');
}

void* threadResult(intptr_t value) { return reinterpret_cast<void*>(value); }

// The terminal columns a mark takes in the program's locale: a mark of one character written in
// three bytes takes one column. A mark that is not printable text there counts by its bytes.
unsigned columns(const std::string& mark) {
  const size_t characters = mbstowcs(nullptr, mark.c_str(), 0);
  if (characters == static_cast<size_t>(-1)) return static_cast<unsigned>(mark.size());
  // No room for a terminator is needed: the count given to mbstowcs stops it at the last
  // character.
  std::wstring wide(characters, L'\0');
  mbstowcs(&wide[0], mark.c_str(), characters);
  const int width = wcswidth(wide.c_str(), characters);
  return width < 0 ? static_cast<unsigned>(mark.size()) : static_cast<unsigned>(width);
}

}  // namespace

StatusBar::StatusBar() : startMsg_(DEFAULT_MSG), mark_(DEFAULT_MARK) {
  int failed = 0;
  int rc = pthread_attr_init(&attributes_);
  if (rc != 0) {
    TARN_LOG_ID(4, PTHREAD_ATTR_INIT_FAILED, rc);
    failed = PTHREAD_ATTR_INIT_FAILED;
  } else if ((rc = pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_JOINABLE)) != 0) {
    // A constructor that throws gets no destructor call, so the attributes are released here.
    pthread_attr_destroy(&attributes_);
    TARN_LOG_ID(4, PTHREAD_ATTR_SETDETACHSTATE_FAILED, rc);
    failed = PTHREAD_ATTR_SETDETACHSTATE_FAILED;
  }
  if (failed != 0) throw failed;
}

StatusBar::~StatusBar() {
  tarn::MutexGuard lock(mutex_);
  if (threadStarted_) {
    // The thread sees this only at the top of its loop, so the join can last as long as a pause in
    // progress. It must end before the members it uses are destroyed.
    stopRequested_ = true;
    lock.unlock();
    condition_.signal();
    const int rc = pthread_join(thread_, nullptr);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_JOIN_FAILED, rc);
  } else {
    lock.unlock();
  }
  pthread_attr_destroy(&attributes_);
}

// Runs access with the mutex held. If locking fails access is skipped, so a getter's output keeps
// what it held before the call to locked.
template <class Access>
int StatusBar::locked(Access access) {
  tarn::MutexGuard lock(mutex_);
  if (lock.error() != 0) return lock.error();
  access();
  return lock.unlock();
}

int StatusBar::setLength(unsigned length) {
  return locked([&] { length_ = length; });
}
int StatusBar::getLength(unsigned& length) {
  return locked([&] { length = length_; });
}
int StatusBar::setMark(std::string mark) {
  return locked([&] { mark_.swap(mark); });
}
int StatusBar::getMark(std::string& mark) {
  mark.clear();
  return locked([&] { mark = mark_; });
}
int StatusBar::setPause(unsigned seconds) {
  return locked([&] { markPause_ = timespec{static_cast<time_t>(seconds), 0}; });
}
int StatusBar::getPause(unsigned& seconds) {
  return locked([&] { seconds = static_cast<unsigned>(markPause_.tv_sec); });
}
int StatusBar::setStartPause(unsigned seconds) {
  return locked([&] { startPause_ = timespec{static_cast<time_t>(seconds), 0}; });
}
int StatusBar::getStartPause(unsigned& seconds) {
  return locked([&] { seconds = static_cast<unsigned>(startPause_.tv_sec); });
}
int StatusBar::setStartMsg(std::string message) {
  return locked([&] { startMsg_.swap(message); });
}
int StatusBar::getStartMsg(std::string& message) {
  message.clear();
  return locked([&] { message = startMsg_; });
}
int StatusBar::isRunning(bool& running) {
  return locked([&] { running = running_; });
}
int StatusBar::barDisplayed(bool& displayed) {
  displayed = false;
  return locked([&] { displayed = displayed_; });
}

int StatusBar::start() {
  tarn::MutexGuard lock(mutex_);
  if (lock.error() != 0) return lock.error();
  if (!threadStarted_) {
    // The display thread takes none of the process's signals.
    tarn::detail::BlockedSignals blocked;
    if (blocked.error() != 0) return blocked.error();
    // The new thread first takes the mutex held here, so it acts on these flags only after the
    // unlock below.
    running_ = true;
    displayed_ = false;
    const int rc = pthread_create(&thread_, &attributes_, statusThread, this);
    if (rc != 0) {
      TARN_LOG_ID(4, PTHREAD_CREATE_FAILED, rc);
      running_ = false;
      return rc;
    }
    threadStarted_ = true;
  } else if (!running_) {
    // Clearing this makes a restarted bar show its start message again; a bar already running is
    // left undisturbed.
    displayed_ = false;
    running_ = true;
  }
  const int rc = lock.unlock();
  if (rc != 0) return rc;
  return condition_.signal();
}

int StatusBar::stop() {
  tarn::MutexGuard lock(mutex_);
  if (lock.error() != 0) return lock.error();
  // The thread writes only under this mutex and checks the flag after retaking it, so no mark
  // follows once this returns, unless the bar is started again. Text already shown stays.
  if (threadStarted_ && running_) running_ = false;
  const int rc = lock.unlock();
  if (rc != 0) return rc;
  return condition_.signal();
}

void* StatusBar::statusThread(void* bar) {
  if (bar == nullptr) {
    TARN_LOG_ID(4, INVALID_ARG_RECEIVED, "StatusBar::statusThread", "void*");
    return threadResult(EINVAL);
  }
  return static_cast<StatusBar*>(bar)->display();
}

// The display thread. It holds the mutex while it writes (and through the start pause) and
// releases it for the mark pause.
void* StatusBar::display() {
  unsigned marks = 0;  // marks written in this cycle
  unsigned width = 0;  // their width in characters
  tarn::MutexGuard lock(mutex_);
  if (lock.error() != 0) {
    running_ = false;
    return threadResult(PTHREAD_MUTEX_LOCK_FAILED);
  }
  for (;;) {
    if (stopRequested_) return threadResult(0);
    if (!running_) {
      if (lock.wait(condition_) != 0) {
        // A wait that fails once fails every time: end rather than spin.
        running_ = false;
        return threadResult(PTHREAD_COND_WAIT_FAILED);
      }
      // A restart counts from zero, so a later erase cannot back over output written before it.
      // Looping back also rechecks both flags after a spurious wakeup.
      marks = 0;
      width = 0;
      continue;
    }
    if (!displayed_ && !startMsg_.empty()) {
      if (startPause_.tv_sec > 0) TARNTimer::sleep(startPause_.tv_sec, startPause_.tv_nsec);
      show(startMsg_);
    }
    displayed_ = true;
    if (length_ == INFINITE_LENGTH) {
      show(mark_);
    } else if (marks < length_) {
      ++marks;
      show(mark_);
      // Summed mark by mark, because setMark can change the mark's width within a cycle.
      width += columns(mark_);
    } else {
      // This pass writes no mark: with length 3, three passes add marks and the fourth blanks
      // them, leaving the start message.
      show(eraser(width));
      width = 0;
      marks = 0;
    }
    // Copied while locked, since setPause may change it during the sleep.
    const timespec pause = markPause_;
    if (lock.unlock() != 0) {
      running_ = false;
      return threadResult(PTHREAD_MUTEX_UNLOCK_FAILED);
    }
    TARNTimer::sleep(pause.tv_sec, pause.tv_nsec);
    if (lock.relock() != 0) {
      running_ = false;
      return threadResult(PTHREAD_MUTEX_LOCK_FAILED);
    }
  }
}
