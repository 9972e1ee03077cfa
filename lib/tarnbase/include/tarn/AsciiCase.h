#pragma once
// Case folding of the system's own texts (component names, location IDs). They are ASCII, so
// folding must not follow the locale: under a Turkish one, tolower('I') is not 'i'.

namespace tarn {

inline char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace tarn
