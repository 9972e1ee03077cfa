#include "sim/FileLock.h"

#include <string.h>

#include "sim/ChassisError.h"

namespace sim {

FileLock::FileLock(const std::string& path) {
  if (const int error = lock_.lock(path))
    throw ChassisError("cannot lock " + path + ": " + strerror(error), error);
}

}  // namespace sim
