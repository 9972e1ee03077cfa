/*
 * Splits a request target at its first '?' and reads numbers out of the query text on demand.
 * parse leaves the query encoded; number cuts it at '&' first and decodes each item after, so an
 * encoded %26 does not split an item.
 */
#include "RequestTarget.h"

#include <algorithm>

namespace tarnredfish {

RequestTarget RequestTarget::parse(const std::string& target) {
  RequestTarget t;
  const size_t mark = target.find('?');
  t.path = target.substr(0, mark);
  if (mark != std::string::npos) t.query = target.substr(mark + 1);
  while (t.path.size() > 1 && t.path.back() == '/') t.path.pop_back();
  return t;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool RequestTarget::percentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    // A '%' too near the end gets -1 for the absent digit and fails here, as "%4" does.
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

size_t RequestTarget::number(const std::string& name, size_t otherwise) const {
  size_t from = 0;
  std::string item;
  while (from <= query.size()) {
    const size_t end = std::min(query.find('&', from), query.size());
    if (percentDecode(query.substr(from, end - from), item) &&
        item.compare(0, name.size() + 1, name + "=") == 0) {
      const std::string value = item.substr(name.size() + 1);
      // At most nine digits, so stoul cannot overflow. An item whose value fails this test is
      // passed over, and a later one of the same name may still count.
      if (!value.empty() && value.size() < 10 &&
          value.find_first_not_of("0123456789") == std::string::npos)
        return std::stoul(value);
    }
    from = end + 1;
  }
  return otherwise;
}

}  // namespace tarnredfish
