#pragma once
// Times as this command shows them: ISO 8601 in UTC, the same on every controller of a fleet.

#include <time.h>

#include <string>

namespace tarnstat {

// "2024-05-01T12:00:00Z"; empty for a time the calendar cannot hold.
std::string iso8601(time_t seconds);

// A time as a person gives it: as iso8601 writes it, or UNIX seconds (digits alone). False for
// anything else, a date the calendar lacks (2024-02-30) among it.
bool parseTime(const std::string& text, time_t& seconds);

}  // namespace tarnstat
