// inventory: the manufacturing record of each FRU, what a replacement is ordered by.

#include <libintl.h>
#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ChassisFrus.h"
#include "ChsNames.h"
#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "Location.h"
#include "ManRecord.h"
#include "Message.h"
#include "StatusReader.h"
#include "TimeText.h"
#include "keel/libkeel.h"

namespace tarnstat {

namespace {

// What is known of one FRU: unreadable with a reason in state, readable without a record, or
// readable with one. The fields of record mean something only when recorded is true.
struct Row {
  ComponentState state;
  bool recorded = false;  // whether the FRU has a manufacturing record
  ManRecord record;
};

// Results that say the FRU was never given a record: no SD segment, or no ManR in it.
constexpr int kNoRecord[] = {FRU_INVALID_SEGMENT, FRU_DATA_NOT_FOUND, FRU_ELEMENT_NOT_TAGGED};
// Results that say a record or its segment is there but damaged; the row is then shown as corrupt.
constexpr int kDamaged[] = {FRU_SEGMENT_CORRUPT, FRU_DATA_CORRUPT};

// N is deduced from the array, so code lists of different lengths share this one search.
template <size_t N>
bool isOneOf(int result, const int (&codes)[N]) {
  return std::find(codes, codes + N, result) != codes + N;
}

// False when the chassis lacks the FRU.
bool readRow(StatusReader& reader, const ComponentHealthStatus& fru, Row& row) {
  if (!reader.reachable(fru, row.state, 0)) return false;
  // An unreadable FRU still returns true, so it keeps its row and is counted, with the reason in
  // row.state.
  if (!row.state.readable()) return true;
  // The result is sorted four ways: 0 fills the record, damage marks the row corrupt, a record
  // never written leaves recorded false without an error, and anything else goes to takeFailure,
  // whose answer decides whether the row is kept.
  const int result = readManRecord(fru, row.record);
  if (result == 0)
    row.recorded = true;
  else if (isOneOf(result, kDamaged))
    row.state.unreadable = Unreadable::Corrupt;
  else if (!isOneOf(result, kNoRecord))
    return StatusReader::takeFailure(fru, result, "manufacturing record", row.state);
  return true;
}

// Pads to at least four hex digits: 62 gives 0x003E. The longest 32-bit value takes ten characters
// and the null, which fits in 16.
std::string vendorText(unsigned vendor) {
  char text[16];
  snprintf(text, sizeof text, "0x%04X", vendor);
  return text;
}

std::string orDash(const char* text) { return *text != '\0' ? text : "-"; }

nlohmann::json rowJson(const Row& row) {
  const ManRecord& r = row.record;
  nlohmann::json j;
  j["location"] = row.state.locationId;
  j["type"] = componentTypeName(row.state.type);
  j["readable"] = row.state.readable();
  // The "error" key exists only on unreadable rows, unlike the record's keys, which are present
  // even when null.
  if (!row.state.readable()) j["error"] = unreadableReason(row.state, false);
  j["recorded"] = row.recorded;
  // Null means there is no record; an empty string means the record exists but that field is
  // blank.
  const auto text = [&](const char* value) {
    return row.recorded ? nlohmann::json(value) : nlohmann::json(nullptr);
  };
  j["description"] = text(r.description);
  j["manufacture_location"] = text(r.location);
  j["part_number"] = text(r.partNumber);
  j["serial_number"] = text(r.serialNumber);
  j["vendor"] = row.recorded ? nlohmann::json(r.vendor) : nlohmann::json(nullptr);
  j["dash_level"] = text(r.dashLevel);
  j["rev_level"] = text(r.revLevel);
  j["short_name"] = text(r.shortName);
  setTime(j, "time", row.recorded ? r.time : 0);
  return j;
}

std::vector<std::string> rowCells(const Row& row) {
  const ManRecord& r = row.record;
  // Tested before recorded, which is false for an unreadable row too and would wrongly report a
  // missing record. Both early returns give two cells instead of ten.
  if (!row.state.readable()) return {row.state.locationId, unreadableReason(row.state, true)};
  if (!row.recorded) return {row.state.locationId, gettext("no manufacturing record")};
  return {row.state.locationId,   orDash(r.description), orDash(r.partNumber),
          orDash(r.serialNumber), orDash(r.dashLevel),   orDash(r.revLevel),
          vendorText(r.vendor),   orDash(r.shortName),   r.time == 0 ? "-" : iso8601(r.time),
          orDash(r.location)};
}

}  // namespace

void runInventory(const Invocation& inv) {
  // A part names the FRU that holds it, a group each member's; each FRU is read once, and a
  // group shows the FRUs of the members this chassis has.
  struct Asked {
    ComponentHealthStatus fru;
    size_t arg;  // in inv.args, when named
  };
  std::vector<Asked> asked;
  if (inv.args.empty()) {
    // Without arguments the index 0 is only a placeholder, as there is no name to credit.
    for (const ComponentHealthStatus& fru : platformFrus()) asked.push_back({fru, 0});
  } else {
    std::set<std::string> seen;
    for (size_t i = 0; i < inv.args.size(); ++i)
      for (const ComponentHealthStatus& member : resolveLocations(inv.args[i])) {
        const ComponentHealthStatus fru = holderOf(member);
        // insert reports true only the first time a location ID is seen, so a FRU reached through
        // several parts or names is asked once and credited to the first argument that led to it.
        if (seen.insert(locationIdOf(fru)).second) asked.push_back({fru, i});
      }
  }
  StatusReader reader;
  std::vector<Row> rows;
  std::vector<bool> found(inv.args.size(), false);
  size_t unreadable = 0;
  for (const Asked& a : asked) {
    Row row;
    if (!readRow(reader, a.fru, row)) continue;
    // One FRU present is enough for its argument. Without arguments found is empty, so it must not
    // be indexed. For the same name given twice, the second has no entry in asked, so the check
    // below does not reject it.
    if (!inv.args.empty()) found[a.arg] = true;
    if (!row.state.readable()) ++unreadable;
    rows.push_back(row);
  }
  // A name whose FRUs were all named before it stands for them.
  for (size_t i = 0; i < inv.args.size(); ++i)
    if (!found[i] &&
        std::any_of(asked.begin(), asked.end(), [&](const Asked& a) { return a.arg == i; }))
      throw CommandError(
          tarn::CLI_ITEM_DOES_NOT_EXIST,
          format(gettext("%s: no such component on this chassis"), inv.args[i].c_str()));

  if (inv.json) {
    // Made an array explicitly, because a default json value is null and an empty result would not
    // print as [].
    nlohmann::json list = nlohmann::json::array();
    for (const Row& row : rows) list.push_back(rowJson(row));
    printJson({{"frus", list}, {"unreadable", unreadable}});
  } else {
    Columns columns;
    if (!rows.empty())
      columns.addRow({gettext("LOCATION"), gettext("DESCRIPTION"), gettext("PART NO"),
                      gettext("SERIAL NO"), gettext("DASH"), gettext("REV"), gettext("VENDOR"),
                      gettext("SHORT NAME"), gettext("MADE"), gettext("MADE AT")});
    for (const Row& row : rows) columns.addRow(rowCells(row));
    printf("%s%s\n", columns.render().c_str(),
           format(ngettext("%zu FRU", "%zu FRUs", rows.size()), rows.size()).c_str());
    if (unreadable != 0) printf("%s\n", unreadableFrusLine(unreadable).c_str());
  }
  // Thrown only after the output is written, so the user gets every row that could be built and
  // the command still ends in an error.
  if (unreadable != 0) throw CommandError(kShownInPart, unreadableFrusLine(unreadable));
}

}  // namespace tarnstat
