#pragma once
// Sends a standard descriptor (1 or 2) to a temporary file while it lives, so that a test can
// read back what the code under test wrote there.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tarntest {

class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd) {
    char name[] = "/tmp/tarncapture.XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
    fflush(nullptr);
    saved_ = dup(fd_);
    if (saved_ < 0 || dup2(file_, fd_) < 0) throw std::runtime_error("dup failed");
  }
  ~CaptureFd() {
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    close(file_);
  }
  CaptureFd(const CaptureFd&) = delete;
  CaptureFd& operator=(const CaptureFd&) = delete;

  // Everything written so far.
  std::string text() const {
    fflush(nullptr);
    std::string out;
    char buf[4096];
    off_t offset = 0;
    ssize_t n;
    while ((n = pread(file_, buf, sizeof buf, offset)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      offset += n;
    }
    return out;
  }

 private:
  int fd_;
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace tarntest
