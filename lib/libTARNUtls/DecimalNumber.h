#pragma once
// The library's reader of decimal numbers in component texts.

#include <ctype.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace tarn::detail {

// Reads the decimal digits at text into value (left alone when there are none); a value beyond
// int saturates at INT_MAX, which every range of the component texts refuses. The number of
// digits read.
inline size_t readDecimal(const char* text, int& value) {
  size_t n = 0;
  int64_t v = 0;
  for (; isdigit(static_cast<unsigned char>(text[n])); ++n)
    if (v <= INT_MAX) v = v * 10 + (text[n] - '0');
  if (n > 0) value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
  return n;
}

}  // namespace tarn::detail
