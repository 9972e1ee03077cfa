/*
 * Replaces a file by way of a temporary neighbour. Each step runs only if the ones before it
 * succeeded, and the first error number is carried to the end, where the temporary file is
 * removed. After the rename, the directory is flushed too.
 */
#include "AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tarn/UniqueFd.h"

namespace tarnstat {

namespace {

int writeAll(int fd, const std::string& contents) {
  // A write may take only part of the text, so the loop goes on from where it stopped.
  for (size_t done = 0; done < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Flushes the directory so that the rename itself survives a crash.
int syncDirectory(const std::string& dir) {
  tarn::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace

int writeFileAtomically(const std::string& path, const std::string& contents) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return EISDIR;

  // For "out/a.prom" the pattern is "out/.a.prom.XXXXXX"; the same directory keeps the rename
  // within one file system.
  std::string pattern = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  tarn::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return errno;
  const std::string temporary = name.data();

  int result = writeAll(fd.get(), contents);
  // mkostemp creates the file with mode 0600, which other users couldn't read.
  if (result == 0 && ::fchmod(fd.get(), 0644) != 0) result = errno;
  if (result == 0 && ::fsync(fd.get()) != 0) result = errno;
  if (result == 0) result = fd.close();
  if (result == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) result = errno;
  if (result != 0) {
    ::unlink(temporary.c_str());
    return result;
  }
  return syncDirectory(dir);
}

}  // namespace tarnstat
