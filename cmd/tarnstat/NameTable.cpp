/*
 * Maps between numbers and their names over a fixed table of entries, each with a value and an
 * enumerator. Display text comes from a separate function, text_, and prefix_ is what enumerators
 * may drop to give a short name. Lookups are linear and the first matching entry wins.
 */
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
  // Requiring a leading digit rejects the spaces and signs that strtoull would accept.
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex && !isxdigit(static_cast<unsigned char>(text[2]))) return false;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  // Base 10 is explicit, so "010" is ten, not octal eight.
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

// Takes a number only if the table has it; otherwise compares display text, full enumerator and
// short name, ignoring case. On failure value is left untouched.
bool NameTable::parse(const std::string& name, unsigned& value) const {
  unsigned number = 0;
  if (parseNumber(name, number)) {
    if (find(number) == nullptr) return false;
    value = number;
    return true;
  }
  const size_t prefixLength = strlen(prefix_);
  for (size_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    const std::string text = this->text(e.value);
    const char* shortName =
        strncmp(e.enumerator, prefix_, prefixLength) == 0 ? e.enumerator + prefixLength : nullptr;
    // An entry without display text must not match an empty name through it.
    if ((!text.empty() && sameIgnoringCase(name, text.c_str())) ||
        sameIgnoringCase(name, e.enumerator) || sameIgnoringCase(name, shortName)) {
      value = e.value;
      return true;
    }
  }
  return false;
}

// A null keep lists every entry. Each appears under its short name, or its full enumerator when
// that lacks the prefix.
std::string NameTable::names(bool (*keep)(unsigned value)) const {
  const size_t prefixLength = strlen(prefix_);
  std::string list;
  for (size_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    if (keep != nullptr && !keep(e.value)) continue;
    if (!list.empty()) list += ", ";
    list += strncmp(e.enumerator, prefix_, prefixLength) == 0 ? e.enumerator + prefixLength
                                                              : e.enumerator;
  }
  return list;
}

std::string NameTable::text(unsigned value) const {
  const char* text = text_(value);
  // A std::string must not be built from a null pointer, so a value without text gives "".
  return text != nullptr ? text : "";
}

}  // namespace tarnstat
