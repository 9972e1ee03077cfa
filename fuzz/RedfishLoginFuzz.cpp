// Fuzzes the Redfish service's reading of a session request's body: the input is the body.
// What it accepts, written back as a body of its own, must read as the same account and
// password.

#include <stdlib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "Credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnredfish::LoginBody;
  const std::string body(reinterpret_cast<const char*>(data), size);
  tarnredfish::Credentials read;
  if (tarnredfish::parseLogin(body, read) != LoginBody::kValid) return 0;
  const std::string again =
      nlohmann::json{{"UserName", read.user}, {"Password", read.password}}.dump();
  tarnredfish::Credentials reread;
  if (tarnredfish::parseLogin(again, reread) != LoginBody::kValid) abort();
  if (reread.user != read.user || reread.password != read.password) abort();
  return 0;
}
