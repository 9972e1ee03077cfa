#pragma once
// Hardware access proxy of one domain's configuration data, kept by the platform: the tag an
// administrator gave the domain.

#include <string>
#include <vector>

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

  // What the proxies of this process did since the last reset, for those who count how many
  // domains a lookup asked. Creations that threw are not in `created`.
  struct Activity {
    std::vector<unsigned> created;  // domain numbers, in order
    std::vector<unsigned> asked;    // domains whose tag was asked, in order
    unsigned alive = 0;             // proxies created and not yet destroyed
  };
  static Activity activity();
  static void resetActivity();

 private:
  unsigned domain_;
};
