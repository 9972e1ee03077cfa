#include "sim/FieldMeaning.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace sim {

namespace {

uint64_t storedValue(const std::string& stored) {
  uint64_t v = 0;
  for (char c : stored) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

// The system reads a time stamp back as its low 32 bits.
std::string utcTime(const std::string& stored) {
  const uint64_t seconds = storedValue(stored) & 0xFFFFFFFFu;
  if (seconds == 0) return "";
  const time_t when = static_cast<time_t>(seconds);
  struct tm utc {};
  char text[40];
  if (!gmtime_r(&when, &utc) || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0)
    return "";
  return text;
}

std::string eventCode(const std::string& stored) {
  const uint64_t code = storedValue(stored);
  char text[96];
  snprintf(text, sizeof text, "major 0x%02x, details 0x%02x 0x%02x, message type 0x%02x",
           static_cast<unsigned>(code >> 24 & 0xFF), static_cast<unsigned>(code >> 16 & 0xFF),
           static_cast<unsigned>(code >> 8 & 0xFF), static_cast<unsigned>(code & 0xFF));
  return text;
}

// Two statuses a byte, the high nibble first; sub-component 2 x byte + nibble + 1 keeps the
// high four bits of its status. Only those that are not OK are named.
std::string statusMap(const std::string& stored) {
  std::string out;
  char cell[40];
  for (size_t i = 0; i < stored.size() * 2; ++i) {
    const auto byte = static_cast<unsigned char>(stored[i / 2]);
    const unsigned status = i % 2 == 0 ? (byte & 0xF0u) : (byte & 0x0Fu) << 4;
    if (status == 0) continue;
    snprintf(cell, sizeof cell, "%s%zu:0x%02x", out.empty() ? "" : " ", i + 1, status);
    out += cell;
  }
  return "sub-component statuses " +
         (out.empty() ? std::string("all 0x00") : out + ", others 0x00");
}

struct Meaning {
  const char* field;
  std::string (*of)(const std::string& stored);
};

constexpr Meaning kMeanings[] = {
    {"UNIX_Timestamp32", utcTime},
    {"Event_Code", eventCode},
    {"StatusMap31", statusMap},
    {"StatusMap127", statusMap},
};

}  // namespace

std::string fieldMeaning(const FieldDef& field, const std::string& stored) {
  for (const Meaning& m : kMeanings)
    if (strcmp(field.name, m.field) == 0) return m.of(stored);
  return "";
}

}  // namespace sim
