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
#include "Message.h"
#include "StatusReader.h"
#include "TimeText.h"
#include "keel/libkeel.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

// The texts of the record, each buffer one byte longer than its field.
struct ManRecord {
  long time = 0;
  unsigned vendor = 0;
  char description[81] = {};
  char location[65] = {};
  char partNumber[8] = {};
  char serialNumber[7] = {};
  char dashLevel[3] = {};
  char revLevel[3] = {};
  char shortName[17] = {};
};

struct Row {
  ComponentState state;
  bool recorded = false;  // whether the FRU has a manufacturing record
  ManRecord record;
};

// Results that say the FRU was never given a record: no SD segment, or no ManR in it.
constexpr int kNoRecord[] = {FRU_INVALID_SEGMENT, FRU_DATA_NOT_FOUND, FRU_ELEMENT_NOT_TAGGED};
constexpr int kDamaged[] = {FRU_SEGMENT_CORRUPT, FRU_DATA_CORRUPT};

template <size_t N>
bool isOneOf(int result, const int (&codes)[N]) {
  return std::find(codes, codes + N, result) != codes + N;
}

int readRecord(const ComponentHealthStatus& fru, ManRecord& r) {
  TARNComponent component;
  if (fru.toTARNComponent(component) != 0) return FRU_INVALID_PATH;
  // The board or FRU type, which the FRU's path needs, comes from the hardware, as the health
  // status library's own opening asks it.
  if (const int rc = component.initTARNComponentType()) return rc;
  FRUContainerNode node;
  if (const int rc = node.initFruNode(component, false)) return rc;
  return node.readManRecord(r.time, r.description, r.location, r.partNumber, r.serialNumber,
                            r.vendor, r.dashLevel, r.revLevel, r.shortName);
}

// False when the chassis lacks the FRU.
bool readRow(StatusReader& reader, const ComponentHealthStatus& fru, Row& row) {
  if (!reader.reachable(fru, row.state, 0)) return false;
  unsigned board, slot, port, bank, dimm, logicalDimm;
  fru.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, row.state.type);
  if (!row.state.readable()) return true;
  const int result = readRecord(fru, row.record);
  if (result == 0)
    row.recorded = true;
  else if (isOneOf(result, kDamaged))
    row.state.unreadable = Unreadable::Corrupt;
  else if (!isOneOf(result, kNoRecord))
    return StatusReader::takeFailure(fru, result, "manufacturing record", row.state);
  return true;
}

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
  if (!row.state.readable()) j["error"] = unreadableReason(row.state, false);
  j["recorded"] = row.recorded;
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
  if (!row.state.readable()) return {row.state.locationId, unreadableReason(row.state, true)};
  if (!row.recorded) return {row.state.locationId, gettext("no manufacturing record")};
  return {row.state.locationId,   orDash(r.description), orDash(r.partNumber),
          orDash(r.serialNumber), orDash(r.dashLevel),   orDash(r.revLevel),
          vendorText(r.vendor),   orDash(r.shortName),   r.time == 0 ? "-" : iso8601(r.time),
          orDash(r.location)};
}

}  // namespace

void runInventory(const Invocation& inv) {
  std::vector<ComponentHealthStatus> frus;
  std::vector<std::string> named;  // as given, for a FRU the chassis lacks
  if (inv.args.empty()) {
    frus = platformFrus();
  } else {
    // A part names the FRU that holds it; each FRU once.
    std::set<std::string> seen;
    for (const std::string& arg : inv.args) {
      const ComponentHealthStatus fru = holderOf(resolveLocation(arg));
      if (!seen.insert(locationIdOf(fru)).second) continue;
      frus.push_back(fru);
      named.push_back(arg);
    }
  }
  StatusReader reader;
  std::vector<Row> rows;
  size_t unreadable = 0;
  for (size_t i = 0; i < frus.size(); ++i) {
    Row row;
    if (!readRow(reader, frus[i], row)) {
      if (named.empty()) continue;
      throw CommandError(
          tarn::CLI_ITEM_DOES_NOT_EXIST,
          format(gettext("%s: no such component on this chassis"), named[i].c_str()));
    }
    if (!row.state.readable()) ++unreadable;
    rows.push_back(row);
  }

  if (inv.json) {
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
  if (unreadable != 0) throw CommandError(kShownInPart, unreadableFrusLine(unreadable));
}

}  // namespace tarnstat
