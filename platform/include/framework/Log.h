#pragma once
// The framework's message log.
//
// Callers never call logMsg directly: they use TARN_LOG for a plain message (identifier 0,
// a printf format the compiler checks) and TARN_LOG_ID for a framework message identifier,
// whose values are formatted by their C++ type into the identifier's own text. Both log only
// when logThisLevel(level) is true and record the calling file and line. Text that comes from
// outside (SEEPROMs, files, the command line) is always passed as a value, never as a format.
//
// Levels: 0 trace, 1 and 2 progress, 3 warning, 4 error. The threshold comes from the
// environment variable TARN_LOG_LEVEL (default 3); the log is the file
// <root>/var/opt/VLMRTARN/adm/messages.

#include <pthread.h>
#include <time.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// The call site of the message being logged; filled under msgPartsMutex.
struct MsgParts {
  const char* file = nullptr;
  int line = 0;
  int level = 0;
  timespec time{};
  int msgAction = 0;
};

extern MsgParts msgParts;
extern pthread_mutex_t msgPartsMutex;

// Nonzero when messages of this level are recorded.
int logThisLevel(int level);
// Records a message with the call site in msgParts and releases msgPartsMutex, which the
// caller holds. id 0 is a plain message; otherwise the framework identifier of the text.
void logMsg(int id, const std::string& text);

namespace fw {

struct LogRecord {
  int level;
  std::string file;  // base name of the source file
  int line;
  int id;            // 0 for a plain message
  std::string text;  // the message as recorded
};

// A sink replaces the log file for this process (tests read back what was logged).
using LogSink = std::function<void(const LogRecord&)>;
void setLogSink(LogSink sink);
// Overrides the threshold read from the environment; -1 goes back to the environment's.
void setLogThreshold(int level);
// The log file, under the root of this process.
std::string messageLogPath();

namespace detail {

void logPlain(const char* file, int line, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logIdValues(const char* file, int line, int level, int id,
                 const std::vector<std::string>& values);

template <class T>
std::string toText(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
inline std::string toText(const char* value) { return value ? value : "(null)"; }
inline std::string toText(char* value) { return toText(static_cast<const char*>(value)); }

template <class... Values>
void logId(const char* file, int line, int level, int id, const Values&... values) {
  logIdValues(file, line, level, id, std::vector<std::string>{toText(values)...});
}

}  // namespace detail
}  // namespace fw

#define TARN_LOG(level, ...)                                                                   \
  do {                                                                                         \
    if (logThisLevel(level)) ::fw::detail::logPlain(__FILE__, __LINE__, (level), __VA_ARGS__); \
  } while (0)

#define TARN_LOG_ID(level, ...)                                                             \
  do {                                                                                      \
    if (logThisLevel(level)) ::fw::detail::logId(__FILE__, __LINE__, (level), __VA_ARGS__); \
  } while (0)
