#pragma once
// What the DomainProxy objects of this process did since the last reset, for the tests that
// count how many domains a lookup asked.

#include <vector>

namespace hwad {

struct DomainProxyActivity {
  std::vector<unsigned> created;  // domain numbers, in order; creations that threw are not here
  std::vector<unsigned> asked;    // domains whose tag was asked, in order
  unsigned alive = 0;             // proxies created and not yet destroyed (never reset)
};

DomainProxyActivity domainProxyActivity();
void resetDomainProxyActivity();

}  // namespace hwad
