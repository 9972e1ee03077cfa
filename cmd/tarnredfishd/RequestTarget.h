#pragma once
// A request's target as the service reads it: the path, without a trailing slash, and the
// numbers of the query ($skip, $top). Nothing else of the query is looked at.

#include <cstddef>
#include <string>

namespace tarnredfish {

struct RequestTarget {
  std::string path;   // /redfish/v1/ is /redfish/v1
  std::string query;  // the text after the first '?'

  static RequestTarget parse(const std::string& target);

  // The value of the query's first "name=digits" item, or otherwise when there is none; a
  // value of ten digits or more counts as none. An item is read percent-decoded, as clients
  // send "$skip" as "%24skip"; an item with a broken escape is no item.
  size_t number(const std::string& name, size_t otherwise) const;

  // text with its %XX escapes decoded; false, with out unspecified, for a '%' not followed by
  // two hexadecimal digits.
  static bool percentDecode(const std::string& text, std::string& out);
};

}  // namespace tarnredfish
