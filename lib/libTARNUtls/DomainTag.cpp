/*
 * Turns a text into a domain number: a single character is a letter counted from A, longer text a
 * tag looked up among the domains. DomainID handles letters itself and passes tags to
 * getIDWithTag. Failures are logged and return -1, and through DomainID they leave a non-null id
 * at kDomains.
 */
#include "tarn/DomainTag.h"

#include <memory>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/DomainProxy.h"
#include "tarn/ChassisShape.h"

namespace {
// Also the "no domain" number.
constexpr int kDomains = static_cast<int>(tarn::kChassisShape.domains);
}  // namespace

extern "C" int DomainID(const char* text, int* id) {
  if (id == nullptr) {
    TARN_LOG_ID(4, DOMAINTAG_NULL_POINTER, "in DomainID");
    return -1;
  }
  *id = kDomains;
  if (text == nullptr) {
    TARN_LOG_ID(4, DOMAINTAG_NULL_POINTER, "for the text in DomainID");
    return -1;
  }
  if (text[0] == '\0') {
    TARN_LOG_ID(4, DOMAINTAG_DOMAINID_EMPTY, "No DomainID provided.");
    return -1;
  }
  if (text[1] != '\0') {
    std::string tag = text;
    return getIDWithTag(tag, id);
  }
  char letter = text[0];
  // With at least two domains, 'b' becomes 'B' here and gives 1 below.
  if (letter >= 'a' && letter < 'a' + kDomains) letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter < 'A' + kDomains) {
    *id = letter - 'A';
    return 0;
  }
  TARN_LOG_ID(4, DOMAINTAG_INVALID_DOMAINID, std::string("domainID out of range: ") + text);
  return -1;
}

int getIDWithTag(std::string& tag, int* id) {
  std::unique_ptr<DomainProxy> domains[kDomains];
  for (int n = 0; n < kDomains; ++n) {
    try {
      domains[n] = std::make_unique<DomainProxy>(static_cast<unsigned>(n));
    } catch (...) {
      // The proxies made so far go with the array.
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "getIDWithTag::domain[" + std::to_string(n) + "]");
      return -1;
    }
  }
  // The lowest number wins when several domains hold the same tag.
  for (int n = 0; n < kDomains; ++n) {
    std::string held;
    // One failed read ends the search, even though a later domain may hold the tag.
    if (domains[n]->getTag(held) != 0) {
      TARN_LOG_ID(4, DOMAINTAG_PCD_NOT_RESPONDING, "getTag()");
      return -1;
    }
    // A domain without a tag holds no tag, not the empty one.
    if (!held.empty() && held == tag) {
      *id = n;
      return 0;
    }
  }
  TARN_LOG_ID(4, DOMAINTAG_INVALID_DOMAINID, tag);
  return -1;
}
