// history --all: the chassis's timeline, every component's history entries merged.

#include <libintl.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChassisFrus.h"
#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "HistoryEntry.h"
#include "JsonOutput.h"
#include "Message.h"
#include "StatusReader.h"
#include "TimeText.h"
#include "keel/libkeel.h"

namespace tarnstat {

namespace {

struct TimelineEntry {
  std::string locationId;
  StatusEventData_t entry;
  size_t fru;       // in the order of the FRUs read
  unsigned char n;  // in its FRU's history, oldest first
};

// Newest first. Entries of one second keep their FRU's order, the later one first; between
// FRUs the order of the scan decides.
bool newerFirst(const TimelineEntry& a, const TimelineEntry& b) {
  if (a.entry.timestamp != b.entry.timestamp) return a.entry.timestamp > b.entry.timestamp;
  if (a.fru != b.fru) return a.fru < b.fru;
  return a.n > b.n;
}

struct Timeline {
  std::vector<TimelineEntry> entries;
  std::vector<ComponentState> unreadable;
};

Timeline readTimeline(time_t since) {
  Timeline timeline;
  StatusReader reader;
  const std::vector<ComponentHealthStatus> frus = platformFrus();
  for (size_t f = 0; f < frus.size(); ++f) {
    ComponentHealthStatus fru = frus[f];
    ComponentState state;
    if (!reader.reachable(fru, state, StatusReader::kHistoryRecords)) continue;
    if (!state.readable()) {
      timeline.unreadable.push_back(state);
      continue;
    }
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    unsigned char count = 0;
    const int result = fru.getFruHistory(entries, count);
    // A FRU that never had a status change has no FD segment, or (after an erase) no history
    // record in it.
    // The entries read before a failure are shown too.
    if (result != 0 && result != FRU_INVALID_SEGMENT && result != FRU_DATA_NOT_FOUND &&
        StatusReader::takeFailure(fru, result, "history", state))
      timeline.unreadable.push_back(state);
    for (unsigned char i = 0; i < count; ++i)
      if (entries[i].timestamp >= since)
        timeline.entries.push_back(
            {fru.subComponentString(entries[i].component), entries[i], f, i});
  }
  std::sort(timeline.entries.begin(), timeline.entries.end(), newerFirst);
  return timeline;
}

}  // namespace

void runTimeline(const Invocation& inv) {
  time_t since = 0;
  if (inv.since && !parseTime(*inv.since, since))
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("\"%s\" is not a time: give it as 2024-05-01T12:00:00Z or "
                                      "in UNIX seconds"),
                              inv.since->c_str()));
  const Timeline timeline = readTimeline(since);

  if (inv.json) {
    nlohmann::json entries = nlohmann::json::array();
    for (const TimelineEntry& t : timeline.entries) {
      nlohmann::json j = historyJson(t.entry);
      j["location"] = t.locationId;
      entries.push_back(j);
    }
    nlohmann::json unreadable = nlohmann::json::array();
    for (const ComponentState& s : timeline.unreadable)
      unreadable.push_back({{"location", s.locationId}, {"error", unreadableReason(s, false)}});
    nlohmann::json document{{"entries", entries}, {"unreadable_frus", unreadable}};
    setTime(document, "since", since);
    printJson(document);
  } else {
    Columns columns;
    std::vector<std::string> titles = historyTitles();
    titles.insert(titles.begin() + 1, gettext("LOCATION"));
    if (!timeline.entries.empty() || !timeline.unreadable.empty()) columns.addRow(titles);
    for (const TimelineEntry& t : timeline.entries) {
      std::vector<std::string> cells = historyCells(t.entry);
      cells.insert(cells.begin() + 1, t.locationId);
      columns.addRow(cells);
    }
    // A FRU whose history cannot be read has no time to be placed by.
    for (const ComponentState& s : timeline.unreadable)
      columns.addRow({"-", s.locationId, unreadableReason(s, true)});
    const size_t n = timeline.entries.size();
    printf("%s%s\n", columns.render().c_str(),
           format(ngettext("%zu entry", "%zu entries", n), n).c_str());
    if (!timeline.unreadable.empty())
      printf("%s\n", unreadableFrusLine(timeline.unreadable.size()).c_str());
  }
  if (!timeline.unreadable.empty())
    throw CommandError(kShownInPart, unreadableFrusLine(timeline.unreadable.size()));
}

}  // namespace tarnstat
