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

size_t RequestTarget::number(const std::string& name, size_t otherwise) const {
  size_t from = 0;
  while (from <= query.size()) {
    const size_t end = std::min(query.find('&', from), query.size());
    const std::string item = query.substr(from, end - from);
    if (item.compare(0, name.size() + 1, name + "=") == 0) {
      const std::string value = item.substr(name.size() + 1);
      if (!value.empty() && value.size() < 10 &&
          value.find_first_not_of("0123456789") == std::string::npos)
        return std::stoul(value);
    }
    from = end + 1;
  }
  return otherwise;
}

}  // namespace tarnredfish
