#pragma once
// The values of one enumeration of the health status interface, as a person may name them on
// the command line: by the library's display text, by the enumerator's name with or without
// its common prefix (both without regard to case), or by number (decimal or 0x hex). The
// display texts are the library's own, asked for through its string function.

#include <cstddef>
#include <string>

namespace tarnstat {

class NameTable {
 public:
  struct Entry {
    unsigned value;
    const char* enumerator;  // "CHS_STATUS_FAULTY"
  };
  using TextOf = const char* (*)(unsigned value);

  template <size_t N>
  constexpr NameTable(const Entry (&entries)[N], const char* prefix, TextOf text)
      : entries_(entries), count_(N), prefix_(prefix), text_(text) {}

  // Whether the name stands for a value of the table; the value is set only then.
  bool parse(const std::string& name, unsigned& value) const;
  // The library's text for the value (empty for a value it does not know).
  std::string text(unsigned value) const;
  // The short names ("FAULTY") of the values the predicate keeps, in table order, joined by
  // ", " for a message that lists what may be given.
  std::string names(bool (*keep)(unsigned value) = nullptr) const;

 private:
  const Entry* find(unsigned value) const;

  const Entry* entries_;
  size_t count_;
  const char* prefix_;  // common to every enumerator: "CHS_STATUS_"
  TextOf text_;
};

}  // namespace tarnstat
