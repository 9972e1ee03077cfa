/*
 * Fills closed standard descriptors from /dev/null, and closes standard output so that lost output
 * is reported.
 */
#include "tarn/StandardStreams.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tarn {

void keepStandardStreamsOpen() {
  constexpr int kStreams[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (const int fd : kStreams) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened against its use, so reading this stdin or writing this stdout fails with EBADF.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int closeStandardOutput() {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  int error = flushed ? 0 : errno;
  // An earlier write failed and its errno is gone, so EIO is told.
  if (ferror(stdout) && error == 0) error = EIO;
  if (error == 0 && close(STDOUT_FILENO) != 0 && errno != EBADF) error = errno;
  return error;
}

}  // namespace tarn
