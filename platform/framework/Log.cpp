/*
 * Turns a logging call into a single line appended to the messages file, or into a record for a
 * sink when one is set. logPlain and logIdValues build the text, record locks msgPartsMutex and
 * fills the shared msgParts, and logMsg reads them, unlocks and delivers. The lock is thus taken
 * in one function and released in another. logThisLevel stands apart: nothing on the way from
 * logPlain or logIdValues to the file asks it.
 */
#include "framework/Log.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "framework/MessageIds.h"
#include "framework/ProgramTag.h"
#include "tarn/Clock.h"
#include "tarn/Root.h"
#include "tarn/UniqueFd.h"

MsgParts msgParts;
pthread_mutex_t msgPartsMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr int kDefaultThreshold = 3;
// Negative means no override, so the environment decides.
std::atomic<int> thresholdOverride{-1};

int thresholdFromEnvironment() {
  // Evaluated once per process; later changes of TARN_LOG_LEVEL have no effect. Text after the
  // number, as in "3x", or a level outside 0 to 5 gives the default.
  static const int threshold = [] {
    const char* value = getenv("TARN_LOG_LEVEL");
    if (value == nullptr || *value == '\0') return kDefaultThreshold;
    char* end = nullptr;
    long level = strtol(value, &end, 10);
    if (*end != '\0' || level < 0 || level > 5) return kDefaultThreshold;
    return static_cast<int>(level);
  }();
  return threshold;
}

// The sink is swapped rarely (tests) and read under msgPartsMutex.
fw::LogSink& sink() {
  // Never destroyed, so destructors of static objects can still log at exit.
  static fw::LogSink* s = new fw::LogSink;
  return *s;
}

const char* baseName(const char* path) {
  if (path == nullptr) return "";
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void appendToFile(const std::string& line) {
  const std::string path = fw::messageLogPath();
  // Opened for each entry, so a log file that was moved away is made anew. O_APPEND with a single
  // write puts the entry at the current end, even when other processes log too.
  const tarn::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return;  // no log directory: the message is dropped, as a full disk would drop it
  ssize_t ignored = write(fd.get(), line.data(), line.size());
  (void)ignored;
}

// Reads msgParts, so msgPartsMutex must be held.
std::string formatLine(int id, const std::string& text) {
  char when[64];
  struct tm tmv;
  time_t secs = msgParts.time.tv_sec;
  localtime_r(&secs, &tmv);
  size_t n = strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  // Nanoseconds are cut to six digits of microseconds: 1234567 becomes ".001234".
  snprintf(when + n, sizeof when - n, ".%06ld", msgParts.time.tv_nsec / 1000);
  std::string line = when;
  line += ' ';
  line += fw::programTag();
  line += '[' + std::to_string(getpid()) + "] L" + std::to_string(msgParts.level) + ' ';
  line += baseName(msgParts.file);
  line += ':' + std::to_string(msgParts.line) + ' ';
  if (id != 0) {
    const char* name = fw::messageName(id);
    line += '[';
    line += name ? name : std::to_string(id);
    line += "] ";
  }
  for (char c : text) line += (c == '\n') ? ' ' : c;  // one entry is one line
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  return line;
}

void record(const char* file, int line, int level, int id, const std::string& text) {
  // Stays locked on return from this block of assignments; logMsg unlocks it.
  pthread_mutex_lock(&msgPartsMutex);
  msgParts.file = file;
  msgParts.line = line;
  msgParts.level = level;
  msgParts.time = tarn::clock::realtimeNow();
  msgParts.msgAction = 0;
  logMsg(id, text);
}

}  // namespace

int logThisLevel(int level) {
  int override = thresholdOverride.load(std::memory_order_relaxed);
  int threshold = override >= 0 ? override : thresholdFromEnvironment();
  // With the default threshold of 3, levels 3 and above pass and 2 does not.
  return level >= threshold ? 1 : 0;
}

void logMsg(int id, const std::string& text) {
  // Called with msgPartsMutex held; it is released on every path.
  if (sink()) {
    fw::LogRecord r{msgParts.level, baseName(msgParts.file), msgParts.line, id, text};
    // The copy lets the sink run without the lock, so it may log or call setLogSink itself without
    // deadlocking, and a swap meanwhile does not destroy the function being run.
    fw::LogSink local = sink();
    pthread_mutex_unlock(&msgPartsMutex);
    local(r);
    return;
  }
  std::string line = formatLine(id, text);
  pthread_mutex_unlock(&msgPartsMutex);
  appendToFile(line);
}

namespace fw {

void setLogSink(LogSink s) {
  pthread_mutex_lock(&msgPartsMutex);
  sink() = std::move(s);
  pthread_mutex_unlock(&msgPartsMutex);
}

void setLogThreshold(int level) { thresholdOverride.store(level, std::memory_order_relaxed); }

std::string messageLogPath() { return tarn::rootPath("/var/opt/VLMRTARN/adm/messages"); }

namespace detail {

void logPlain(const char* file, int line, int level, const char* format, ...) {
  char stackBuffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  int n = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  std::string text;
  if (n < 0) {
    // Formatting failed; the raw format still tells something.
    text = format;
  } else if (static_cast<size_t>(n) < sizeof stackBuffer) {
    text.assign(stackBuffer, static_cast<size_t>(n));
  } else {
    // n leaves out the terminator: 511 characters still fit the stack buffer, 512 do not. The
    // extra byte makes room for it and is cut off afterwards.
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  record(file, line, level, 0, text);
}

// Fills each "{}" with the next value. FILE_OPEN_FAILED with "/a" and "2" gives "Could not open
// file /a (error 2)". A placeholder without a value vanishes, and surplus values are added at the
// end, each after a space. Inserted values are not searched for "{}" again.
void logIdValues(const char* file, int line, int level, int id,
                 const std::vector<std::string>& values) {
  std::string text;
  size_t next = 0;
  for (const char* p = messageText(id); *p != '\0'; ++p) {
    if (p[0] == '{' && p[1] == '}') {
      if (next < values.size()) text += values[next++];
      ++p;
    } else {
      text += *p;
    }
  }
  for (; next < values.size(); ++next) text += " " + values[next];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  record(file, line, level, id, text);
}

}  // namespace detail
}  // namespace fw
