#include "NameTable.h"

#include <errno.h>
#include <stdlib.h>
#include <strings.h>

#include <cctype>
#include <cstring>

namespace tarnstat {

namespace {

bool sameIgnoringCase(const std::string& a, const char* b) {
  return b != nullptr && strcasecmp(a.c_str(), b) == 0;
}

// A whole decimal or 0x hexadecimal number below 2^32, nothing before or after it.
bool parseNumber(const std::string& text, unsigned& value) {
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex && !isxdigit(static_cast<unsigned char>(text[2]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<unsigned>(parsed);
  return true;
}

}  // namespace

const NameTable::Entry* NameTable::find(unsigned value) const {
  for (size_t i = 0; i < count_; ++i)
    if (entries_[i].value == value) return &entries_[i];
  return nullptr;
}

bool NameTable::parse(const std::string& name, unsigned& value) const {
  unsigned number = 0;
  if (parseNumber(name, number)) {
    if (find(number) == nullptr) return false;
    value = number;
    return true;
  }
  for (size_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    const std::string text = this->text(e.value);
    if ((!text.empty() && sameIgnoringCase(name, text.c_str())) ||
        sameIgnoringCase(name, e.enumerator) || sameIgnoringCase(name, shortName(e))) {
      value = e.value;
      return true;
    }
  }
  return false;
}

const char* NameTable::shortName(const Entry& e) const {
  const size_t prefixLength = strlen(prefix_);
  return strncmp(e.enumerator, prefix_, prefixLength) == 0 ? e.enumerator + prefixLength
                                                           : e.enumerator;
}

const char* NameTable::id(unsigned value) const {
  const Entry* e = find(value);
  return e != nullptr ? shortName(*e) : nullptr;
}

std::string NameTable::names(bool (*keep)(unsigned value)) const {
  std::string list;
  for (size_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    if (keep != nullptr && !keep(e.value)) continue;
    if (!list.empty()) list += ", ";
    list += shortName(e);
  }
  return list;
}

std::string NameTable::text(unsigned value) const {
  const char* text = text_(value);
  return text != nullptr ? text : "";
}

}  // namespace tarnstat
