/*
 * Turns one status event into either eight text cells for a table line or a JSON object for
 * programs. Both forms draw names from the same tables and the reason from the same helper, so
 * they describe an event alike. The cells carry display text only, while the JSON adds the
 * identifiers and numbers behind it.
 */
#include "HistoryEntry.h"

#include <libintl.h>

#include <cstring>

#include "ChsNames.h"
#include "JsonOutput.h"
#include "TimeText.h"

namespace tarnstat {

namespace {

std::string reasonOf(const StatusEventData_t& e) {
  // strnlen stops at the array's end, so a message that fills it without a terminating null is not
  // read past it.
  return std::string(e.message, strnlen(e.message, sizeof e.message));
}

std::string change(const StatusEventData_t& e) {
  return kStatusNames.text(e.oldStatus) + " -> " + kStatusNames.text(e.newStatus);
}

// A value's text, its stable identifier (null for a value no enumerator names) and its number.
void setNamed(nlohmann::json& object, const std::string& name, const NameTable& names,
              unsigned value) {
  // One value becomes three keys: "event" yields "event", "event_id" and "event_code".
  object[name] = names.text(value);
  const char* id = names.id(value);
  object[name + "_id"] = id != nullptr ? nlohmann::json(id) : nlohmann::json(nullptr);
  object[name + "_code"] = value;
}

}  // namespace

std::vector<std::string> historyTitles() {
  return {gettext("TIME"),     gettext("CHANGE"),   gettext("INITIATOR"),    gettext("EVENT"),
          gettext("DETAIL 1"), gettext("DETAIL 2"), gettext("MESSAGE TYPE"), gettext("REASON")};
}

// The cells must keep the order of historyTitles, since only position ties a cell to its title.
std::vector<std::string> historyCells(const StatusEventData_t& e) {
  return {iso8601(e.timestamp),
          change(e),
          kInitiatorNames.text(e.initiator),
          kEventNames.text(e.majorEventCode),
          std::to_string(e.detail1),
          std::to_string(e.detail2),
          std::to_string(e.messageType),
          reasonOf(e)};
}

nlohmann::json historyJson(const StatusEventData_t& e) {
  nlohmann::json j;
  setTime(j, "time", e.timestamp);
  setNamed(j, "old_status", kStatusNames, e.oldStatus);
  setNamed(j, "new_status", kStatusNames, e.newStatus);
  setNamed(j, "initiator", kInitiatorNames, e.initiator);
  setNamed(j, "event", kEventNames, e.majorEventCode);
  j["detail1"] = e.detail1;
  j["detail2"] = e.detail2;
  j["message_type"] = e.messageType;
  j["reason"] = reasonOf(e);
  return j;
}

}  // namespace tarnstat
