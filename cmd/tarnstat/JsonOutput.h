#pragma once
// The JSON documents of the reading subcommands: one document on standard output, its texts
// in ASCII (other characters as \u escapes, bytes that are not UTF-8 as U+FFFD), so a
// terminal shows it as data and every JSON reader takes it.

#include <time.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tarnstat {

// Sets name to the time in ISO 8601 and name + "_unix" to its UNIX seconds; both null for 0,
// a time never recorded.
void setTime(nlohmann::json& object, const std::string& name, time_t seconds);

// The format of the documents, which share/tarn/tarnstat.schema.json describes: a field is
// added, renamed or given another meaning only with a new version.
constexpr int kJsonFormatVersion = 1;

// Writes the document with its format_version.
void printJson(const nlohmann::json& document);

}  // namespace tarnstat
