#pragma once
// One history entry as history and the chassis's timeline show it: the cells of its line and
// its JSON object, from one place.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

// The column titles of an entry's cells.
std::vector<std::string> historyTitles();
std::vector<std::string> historyCells(const StatusEventData_t& entry);
nlohmann::json historyJson(const StatusEventData_t& entry);

}  // namespace tarnstat
