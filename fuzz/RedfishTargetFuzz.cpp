// Fuzzes the Redfish service's reading of a request target: the input is the target as the
// request line has it. The path and the query must give the target back (less the path's
// trailing slashes), a number of the query must be its default or one of nine digits, and an
// item that gives a number must read "name=" once percent-decoded.

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "RequestTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tarnredfish::RequestTarget target = tarnredfish::RequestTarget::parse(text);
  if (target.path.find('?') != std::string::npos) abort();
  if (target.path.size() > 1 && target.path.back() == '/') abort();
  const size_t mark = text.find('?');
  std::string path = text.substr(0, mark);
  if (path.compare(0, target.path.size(), target.path) != 0 ||
      path.find_first_not_of('/', target.path.size()) != std::string::npos)
    abort();
  if (target.query != (mark == std::string::npos ? "" : text.substr(mark + 1))) abort();
  constexpr size_t kNone = SIZE_MAX;
  for (const char* name : {"$skip", "$top"}) {
    const size_t n = target.number(name, kNone);
    if (n != kNone && n > 999999999) abort();
    if (n == kNone) continue;
    std::string decoded;
    bool named = false;
    size_t from = 0;
    while (!named && from <= target.query.size()) {
      const size_t end = std::min(target.query.find('&', from), target.query.size());
      named = tarnredfish::RequestTarget::percentDecode(target.query.substr(from, end - from),
                                                        decoded) &&
              decoded.compare(0, strlen(name) + 1, std::string(name) + "=") == 0;
      from = end + 1;
    }
    if (!named) abort();
  }
  return 0;
}
