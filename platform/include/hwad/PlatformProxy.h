#pragma once
// Hardware access proxy for platform-wide facts.

#include <string>

class PlatformProxy {
 public:
  PlatformProxy();
  ~PlatformProxy();
  PlatformProxy(const PlatformProxy&) = delete;
  PlatformProxy& operator=(const PlatformProxy&) = delete;

  // 0 with the platform type the platform reports; nonzero when it cannot be asked.
  int getPlatformType(std::string& platformType);
};
