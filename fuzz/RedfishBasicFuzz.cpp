// Fuzzes the Redfish service's reading of Basic credentials. The input is tried twice: as the
// header's base64, where whatever is accepted must be the canonical base64 of "user:password";
// and as the "user:password" text itself, which, encoded, must read back as the same two parts.

#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "Credentials.h"

namespace {

std::string base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    tarnredfish::Credentials read;
    if (tarnredfish::parseBasic("Basic " + text, read)) {
      if (read.user.find(':') != std::string::npos) abort();
      if (base64(read.user + ":" + read.password) != text) abort();
    }
  }
  const std::string encoded = base64(text);
  tarnredfish::Credentials read;
  const bool accepted = tarnredfish::parseBasic("Basic " + encoded, read);
  const size_t colon = text.find(':');
  if (accepted != (colon != std::string::npos && encoded.size() <= 1024)) abort();
  if (accepted && (read.user != text.substr(0, colon) || read.password != text.substr(colon + 1)))
    abort();
  return 0;
}
