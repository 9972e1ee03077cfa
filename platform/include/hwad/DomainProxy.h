#pragma once
// Hardware access proxy of one domain's configuration data, kept by the platform: the tag an
// administrator gave the domain.

#include <string>

class DomainProxy {
 public:
  // A client for domain 0 to 17. Throws the int INVALID_ARG_RECEIVED for a number past 17, and
  // GEN_PROXY_CALL_FAILED when there is no chassis or no client can be made for the domain.
  explicit DomainProxy(unsigned domain);
  virtual ~DomainProxy();
  DomainProxy(const DomainProxy&) = delete;
  DomainProxy& operator=(const DomainProxy&) = delete;

  // 0 with the domain's tag (empty when it has none); GEN_PROXY_CALL_FAILED when the domain's
  // service does not answer.
  int getTag(std::string& tag);

 private:
  unsigned domain_;
};
