// show, history, set, erase and metrics: the health status library's records of components.

#include <errno.h>
#include <libintl.h>
#include <stdio.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChassisScan.h"
#include "ChsNames.h"
#include "Columns.h"
#include "CommandError.h"
#include "Commands.h"
#include "Health.h"
#include "JsonOutput.h"
#include "Location.h"
#include "Message.h"
#include "PrometheusText.h"
#include "StatusReader.h"
#include "TimeText.h"
#include "framework/Log.h"
#include "keel/libkeel.h"
#include "tarn/Clock.h"
#include "tarn/DurableFile.h"

namespace tarnstat {

namespace {

// What a history entry keeps of a reason, its terminator left out.
constexpr size_t kReasonLimit = CHS_REASON_SIZE - 1;

// Unknown status bytes are shown by their code alone.
std::string statusText(unsigned status) { return kStatusNames.text(status); }

// At least two hex digits are printed, so 5 gives "0x05". The mask keeps the value within one
// byte, and the four characters with their terminator fit the array.
std::string statusCode(unsigned status) {
  char code[8];
  snprintf(code, sizeof code, "0x%02X", status & 0xFFu);
  return code;
}

// The exit status of a metrics file that could not be written; the rest are unexpected.
struct WriteFailure {
  int error;
  tarn::TARNCLIErrCode_t status;
};
constexpr WriteFailure kWriteFailures[] = {
    {EACCES, tarn::CLI_PERMISSION_DENIED},   {EPERM, tarn::CLI_PERMISSION_DENIED},
    {ENOENT, tarn::CLI_ITEM_DOES_NOT_EXIST}, {ENOTDIR, tarn::CLI_ITEM_DOES_NOT_EXIST},
    {EISDIR, tarn::CLI_USAGE_ERROR},         {EINVAL, tarn::CLI_USAGE_ERROR},
};

// The first row with the same errno decides. An errno that has no row, such as ENOSPC, falls
// through to the unexpected error.
tarn::TARNCLIErrCode_t writeFailureStatus(int error) {
  for (const WriteFailure& f : kWriteFailures)
    if (f.error == error) return f.status;
  return tarn::CLI_UNEXPECTED_ERROR;
}

// A time of 0 means that no change is recorded; formatted as a date it would read as 1970.
std::string timeText(long seconds) { return seconds == 0 ? "-" : iso8601(seconds); }

std::string countLine(size_t notOk) {
  return format(ngettext("%zu component not OK", "%zu components not OK", notOk), notOk);
}

// Whether a part whose status is a nibble of its parent's map reads the status back as set.
bool keptByAProxy(unsigned status) {
  // The library's own encoding is asked by a round trip through a scratch map, so no list of the
  // statuses that fit is kept here. A nibble has sixteen values, so not every status byte can come
  // back equal.
  unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {};
  ComponentHealthStatus::setProxyNibble(map, 0, 0, static_cast<ChsStatus_t>(status));
  return ComponentHealthStatus::getProxyNibble(map, 0, 0) == status;
}

// The parts, on this chassis, whose status and history the component's records keep.
std::vector<std::string> partsKeptBy(const ComponentHealthStatus& holder, StatusReader& reader) {
  // The scan's callback captures nothing: it reaches the holder's name and the list it fills
  // through the pointer to this struct, which has to outlive the scan call.
  struct Scan {
    std::string holder;
    std::vector<ComponentHealthStatus> parts;
  } scan{locationIdOf(holder), {}};
  ComponentHealthStatus::scanForAllComponents(
      &scan, nullptr, nullptr, nullptr, [](char* locationId, void* a, void*, void*, void*) {
        // A part is taken when its status is kept by proxy, its parent can be named and that
        // parent is the holder. The last test keeps the holder itself off its own list.
        Scan& s = *static_cast<Scan*>(a);
        ComponentHealthStatus part(locationId);
        char parent[CHS_LOCATION_SIZE] = {};
        if (part.isAProxy() && part.getProxyParentLocationId(parent) == 0 && s.holder == parent &&
            locationIdOf(part) != s.holder)
          s.parts.push_back(part);
        return 0;
      });
  // One whose status cannot be read is in the records the erase takes all the same.
  std::vector<std::string> present;
  for (const ComponentHealthStatus& part : scan.parts) {
    ComponentState state;
    // read() answers false for a part this chassis lacks, which is left out. For an unreadable
    // part it answers true with the cause in the state, so that part is still listed.
    if (reader.read(part, state)) present.push_back(state.locationId);
  }
  return present;
}

[[noreturn]] void noSuchComponent(const std::string& locationId) {
  throw CommandError(tarn::CLI_ITEM_DOES_NOT_EXIST,
                     format(gettext("%s: no such component on this chassis"), locationId.c_str()));
}

// The state of a component named on the command line; not found when the chassis lacks it.
ComponentState readNamed(StatusReader& reader, const ComponentHealthStatus& component) {
  ComponentState state;
  // read() fills in the location before it can answer false, so the message can name the
  // component. A state returned from here may still be unreadable; callers have to check
  // readable() before they use its status.
  if (!reader.read(component, state)) noSuchComponent(state.locationId);
  return state;
}

// Before a change or a history read: not found when the chassis lacks the component, refused
// with the reason when its board or the records the operation needs cannot be read.
void requireReachable(const ComponentHealthStatus& component, unsigned records,
                      StatusReader::Refused operation) {
  StatusReader reader;
  ComponentState state;
  // The bits in records choose which records are probed for damage; with 0 only the component's
  // presence and its board are checked. A holder whose type cannot be determined passes this test,
  // and the operation that follows reports the failure itself.
  if (!reader.reachable(component, state, records)) noSuchComponent(state.locationId);
  if (!state.readable()) StatusReader::refuse(operation, state);
}

std::string unreadableLine(size_t unreadable) {
  return format(
      ngettext("%zu component could not be read", "%zu components could not be read", unreadable),
      unreadable);
}

// A row of show: the component, and the worst health of it and of what it carries.
struct Row {
  // Points into the vector of states that runShow owns, so that vector must not grow while rows
  // exist.
  const ComponentState* state;
  // Empty when there is no roll-up to give; shown as "-" in the table and as null in JSON.
  std::optional<Health> rollup;
};

nlohmann::json rowJson(const Row& row) {
  const ComponentState& s = *row.state;
  nlohmann::json c;
  c["location"] = s.locationId;
  c["type"] = componentTypeName(s.type);
  c["readable"] = s.readable();
  // The status fields of an unreadable component hold no reading, so they are written as null
  // rather than left at a default that could pass for a real status. The keys stay present either
  // way; "error" is the one that appears just for unreadable components.
  if (!s.readable()) c["error"] = unreadableReason(s, false);
  c["status"] = s.readable() ? nlohmann::json(statusText(s.status)) : nullptr;
  c["status_code"] = s.readable() ? nlohmann::json(s.status) : nullptr;
  c["health"] = s.readable() ? nlohmann::json(healthName(healthOf(s.status))) : nullptr;
  c["health_rollup"] = row.rollup ? nlohmann::json(healthName(*row.rollup)) : nullptr;
  setTime(c, "last_change", s.readable() ? s.timestamp : 0);
  return c;
}

// The two counts cover the components examined, not the rows passed in: a row left out because all
// is well was still looked at. With no rows the table has no heading either, and the count line
// stands alone.
void printRows(const std::vector<Row>& rows, size_t notOk, size_t unreadable, bool json) {
  if (json) {
    nlohmann::json components = nlohmann::json::array();
    for (const Row& row : rows) components.push_back(rowJson(row));
    printJson({{"components", components}, {"not_ok", notOk}, {"unreadable", unreadable}});
    return;
  }
  Columns columns;
  if (!rows.empty())
    columns.addRow({gettext("LOCATION"), gettext("STATUS"), gettext("CODE"), gettext("HEALTH"),
                    gettext("ROLLUP"), gettext("CHANGED")});
  for (const Row& row : rows) {
    const ComponentState& s = *row.state;
    const std::string rollup = row.rollup ? healthName(*row.rollup) : "-";
    if (s.readable())
      columns.addRow({s.locationId, statusText(s.status), statusCode(s.status),
                      healthName(healthOf(s.status)), rollup, timeText(s.timestamp)});
    else
      columns.addRow({s.locationId, unreadableReason(s, true), "-", "-", rollup, "-"});
  }
  printf("%s%s\n", columns.render().c_str(), countLine(notOk).c_str());
  if (unreadable != 0) printf("%s\n", unreadableLine(unreadable).c_str());
}

}  // namespace

// Without arguments the whole chassis is scanned and each state found is shown. With arguments,
// the named components fill the front of states, and what they carry is appended behind the index
// kept in shown. The roll-up is computed over the whole vector, while rows and counts use the
// front part alone.
void runShow(const Invocation& inv) {
  // The components shown come first; what they carry follows, for their roll-up alone.
  std::vector<ComponentState> states;
  size_t shown = 0;
  if (inv.args.empty()) {
    ChassisScan scan(!inv.json && ChassisScan::onTerminal());
    states = scan.run();
    shown = states.size();
  } else {
    // A group shows the members this chassis has; each component is shown once, where it
    // came first, however many of its names were given.
    std::vector<std::vector<ComponentHealthStatus>> named;
    // Each argument is resolved before the first component is read. One argument may stand for
    // several components.
    for (const std::string& arg : inv.args) named.push_back(resolveLocations(arg));
    StatusReader reader;
    std::set<std::string> seen;
    for (size_t i = 0; i < named.size(); ++i) {
      bool present = false;
      for (const ComponentHealthStatus& c : named[i]) {
        ComponentState state;
        // An argument that stands for one component must be present, and readNamed() throws when
        // it is not. Members of a group may be missing one by one; the argument fails when none of
        // them is there, and the message then repeats it as typed.
        if (named[i].size() == 1)
          state = readNamed(reader, c);
        else if (!reader.read(c, state))
          continue;
        // Set before the duplicate check: an argument whose components were all shown for an
        // earlier argument is still present, not an error.
        present = true;
        if (seen.insert(state.locationId).second) states.push_back(state);
      }
      if (!present) noSuchComponent(inv.args[i]);
    }
    shown = states.size();
    for (size_t i = 0; i < shown; ++i) {
      // The id is copied and the loop goes by index because push_back below may reallocate states,
      // which would leave a reference into it dangling. The bound is the fixed shown, so appended
      // components are not themselves expanded.
      const std::string id = states[i].locationId;
      ChassisScan carried(false, reader);
      // The set is shared with the named components, so one that is both named and carried, or
      // carried by two of those named, enters states once and keeps its first position.
      for (ComponentState& s : carried.runBelow(id))
        if (seen.insert(s.locationId).second) states.push_back(std::move(s));
    }
  }
  // The result runs parallel to states: rollup[i] belongs to states[i]. It needs the carried
  // components as well, so it is computed after they have been appended.
  const std::vector<std::optional<Health>> rollup = healthRollup(states);
  size_t notOk = 0, unreadable = 0;
  std::vector<Row> rows;
  for (size_t i = 0; i < shown; ++i) {
    const ComponentState& s = states[i];
    if (!s.readable())
      ++unreadable;
    else if (s.status != CHS_STATUS_OK)
      ++notOk;
    // A component that is OK itself but has a worse roll-up, or none, is not "all well": it gets a
    // row although notOk does not count it. Naming components or giving --all keeps the healthy
    // rows too.
    const bool allWell = s.readable() && s.status == CHS_STATUS_OK && rollup[i] == Health::OK;
    if (!allWell || inv.all || !inv.args.empty()) rows.push_back({&s, rollup[i]});
  }
  printRows(rows, notOk, unreadable, inv.json);
  // Thrown after the output is printed, so the caller still gets the rows that could be read,
  // along with an exit status that says the picture is incomplete.
  if (unreadable != 0) throw CommandError(kShownInPart, unreadableLine(unreadable));
}

void runHistory(const Invocation& inv) {
  ComponentHealthStatus component = resolveLocation(inv.args[0]);
  const std::string id = locationIdOf(component);
  // Has to come before the read: the library takes a damaged record for an empty one, so damage
  // would otherwise be shown as a component without any history.
  requireReachable(component, StatusReader::kHistoryRecords, StatusReader::kHistoryRefused);
  StatusEventData_t entries[CHS_HISTORY_SIZE];
  const int result = component.getComponentHistory(entries);
  if (StatusReader::meansAbsent(component, result)) noSuchComponent(id);
  // A FRU that never had a status change has no FD segment, or (after an erase) no history
  // record in it.
  const bool noHistory = result == FRU_INVALID_SEGMENT || result == FRU_DATA_NOT_FOUND;
  // The two results for a missing history are not failures: they lead to an empty list and a count
  // of 0 entries.
  if (result != 0 && !noHistory)
    StatusReader::fail(result, say("reading the history of %s failed: %s", id.c_str(),
                                   StatusReader::causeOf(result).c_str()));

  // The library packs the entries oldest first; the rest of the array is cleared.
  std::vector<const StatusEventData_t*> newestFirst;
  // Inserting at the front reverses the order: times 100, 200, 0 become 200, 100, with the unused
  // slot skipped. The pointers refer to the local array, which lives until the function returns.
  for (const StatusEventData_t& e : entries)
    if (e.timestamp != 0) newestFirst.insert(newestFirst.begin(), &e);

  if (inv.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const StatusEventData_t* e : newestFirst) {
      nlohmann::json j;
      setTime(j, "time", e->timestamp);
      // Each code goes beside its text because the text is empty for a value the library does not
      // know; the number then still tells which one it was.
      j["old_status"] = statusText(e->oldStatus);
      j["old_status_code"] = e->oldStatus;
      j["new_status"] = statusText(e->newStatus);
      j["new_status_code"] = e->newStatus;
      j["initiator"] = kInitiatorNames.text(e->initiator);
      j["initiator_code"] = e->initiator;
      j["event"] = kEventNames.text(e->majorEventCode);
      j["event_code"] = e->majorEventCode;
      j["detail1"] = e->detail1;
      j["detail2"] = e->detail2;
      j["message_type"] = e->messageType;
      // A message that fills its array may have no terminator, so the length is bounded by the
      // array's size.
      j["reason"] = std::string(e->message, strnlen(e->message, sizeof e->message));
      list.push_back(j);
    }
    printJson({{"location", id}, {"entries", list}});
    return;
  }
  Columns columns;
  if (!newestFirst.empty())
    columns.addRow({gettext("TIME"), gettext("CHANGE"), gettext("INITIATOR"), gettext("EVENT"),
                    gettext("DETAIL 1"), gettext("DETAIL 2"), gettext("MESSAGE TYPE"),
                    gettext("REASON")});
  for (const StatusEventData_t* e : newestFirst) {
    columns.addRow(
        {iso8601(e->timestamp), statusText(e->oldStatus) + " -> " + statusText(e->newStatus),
         kInitiatorNames.text(e->initiator), kEventNames.text(e->majorEventCode),
         std::to_string(e->detail1), std::to_string(e->detail2), std::to_string(e->messageType),
         std::string(e->message, strnlen(e->message, sizeof e->message))});
  }
  const std::string count =
      format(ngettext("%zu entry", "%zu entries", newestFirst.size()), newestFirst.size());
  printf("%s%s\n", columns.render().c_str(), count.c_str());
}

// Checks run from cheap to costly: the arguments, then the permission, then the hardware, then the
// person's consent. Nothing is written until all have passed, and a status equal to the current
// one ends the run without a write.
void runSet(const Invocation& inv) {
  ComponentHealthStatus component = resolveLocation(inv.args[0]);
  unsigned status = 0;
  unsigned initiator = CHS_INITIATOR_FIELD_ENGINEER;
  unsigned event = CHS_EVENT_FE_STATUS;
  if (!kStatusNames.parse(inv.args[1], status))
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("unknown status \"%s\": the statuses are %s, or their "
                                      "texts or numbers"),
                              inv.args[1].c_str(), kStatusNames.names().c_str()));
  // The defaults set above stand when the option is not given, as parse() sets its output only for
  // a name it knows.
  if (inv.initiator && !kInitiatorNames.parse(*inv.initiator, initiator))
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("unknown initiator \"%s\": the initiators are %s, or "
                                      "their texts or numbers"),
                              inv.initiator->c_str(), kInitiatorNames.names().c_str()));
  if (inv.event && !kEventNames.parse(*inv.event, event))
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("unknown event \"%s\": the events are %s, or their texts "
                                      "or numbers"),
                              inv.event->c_str(), kEventNames.names().c_str()));
  // Refused here because a status that does not fit the nibble would read back as a different one.
  // The same predicate filters the names in the message, so the list offers exactly the statuses
  // that pass this test.
  if (component.isAProxy() && !keptByAProxy(status)) {
    char parent[CHS_LOCATION_SIZE] = {};
    component.getProxyParentLocationId(parent);
    throw CommandError(
        tarn::CLI_USAGE_ERROR,
        format(gettext("%1$s cannot keep the status %2$s: its status is four bits in the records "
                       "of %3$s, which hold %4$s"),
               locationIdOf(component).c_str(), kStatusNames.text(status).c_str(), parent,
               kStatusNames.names(keptByAProxy).c_str()));
  }
  // Dereferenced without a test: kOptions marks --reason as required, so its presence has to be
  // enforced before this function is called.
  const std::string& reason = *inv.reason;
  if (reason.empty()) throw CommandError(tarn::CLI_USAGE_ERROR, gettext("the reason is empty"));
  // The limit counts bytes, not characters: in UTF-8 an accented letter takes two or more. It
  // matches what a history entry can hold, so a reason that passes is not cut.
  if (reason.size() > kReasonLimit)
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("the reason is longer than %zu bytes"), kReasonLimit));

  inv.requireServicePermission("set");
  // Both kinds of record must be undamaged, since a change concerns the current status and the
  // history alike.
  requireReachable(component, StatusReader::kStatusRecords | StatusReader::kHistoryRecords,
                   StatusReader::kChangeRefused);
  StatusReader reader;
  const ComponentState before = readNamed(reader, component);
  // The component can still prove unreadable after the check above, for instance when another
  // process holds its records too long. Without a known old status there is nothing to compare or
  // to show in the question.
  if (!before.readable()) StatusReader::refuse(StatusReader::kChangeRefused, before);
  if (before.status == status) {
    inv.report(format(gettext("%s is already %s: nothing is written."), before.locationId.c_str(),
                      statusText(status).c_str()));
    return;
  }
  // Built once, so the question, the log and the final report name the same change.
  const std::string change = statusText(before.status) + " -> " + statusText(status);
  if (!inv.confirm(format(gettext("The health status of %s changes: %s."),
                          before.locationId.c_str(), change.c_str())))
    return;
  // The numbers cast here are either the defaults above or values that parse() found in its
  // tables.
  const int result = component.setComponentStatus(
      static_cast<ChsStatus_t>(status), 0, static_cast<ChsInitiator_t>(initiator),
      static_cast<ChsMajorEventCode_t>(event), 0, 0, ChsMessageType_t{}, reason.c_str());
  if (result != 0)
    StatusReader::fail(result,
                       say("setting the health status of %s failed: %s", before.locationId.c_str(),
                           StatusReader::causeOf(result).c_str()));
  TARN_LOG(2, "tarnstat: %s: %s (%s)", before.locationId.c_str(), change.c_str(), reason.c_str());
  inv.report(before.locationId + ": " + change);
}

void runErase(const Invocation& inv) {
  ComponentHealthStatus component = resolveLocation(inv.args[0]);
  const std::string id = locationIdOf(component);
  // A part kept by proxy has just a nibble in its parent's record, so there is nothing to erase
  // for it alone. The message names the parent, whose erase would take this status with it.
  if (component.isAProxy()) {
    char parent[CHS_LOCATION_SIZE] = {};
    component.getProxyParentLocationId(parent);
    throw CommandError(tarn::CLI_USAGE_ERROR,
                       format(gettext("%s has no records of its own: its status is kept by %s"),
                              id.c_str(), parent));
  }
  inv.requireServicePermission("erase");
  // Damaged records are what an erase clears: only the board must answer.
  requireReachable(component, 0, StatusReader::kEraseRefused);
  StatusReader reader;
  // Erasing a holder also clears the statuses of the parts in its map, so they are looked up first
  // and named in the question. Parts that this chassis lacks are not mentioned.
  const std::vector<std::string> parts = partsKeptBy(component, reader);
  std::string partList;
  for (const std::string& part : parts) partList += (partList.empty() ? "" : ", ") + part;
  const std::string question =
      parts.empty()
          ? format(gettext("The health status and history of %s will be erased."), id.c_str())
          : format(gettext("The health status and history of %s will be erased, and with them "
                           "those of the parts it keeps: %s."),
                   id.c_str(), partList.c_str());
  // Declining is an ordinary return, not an error, and leaves the records untouched.
  if (!inv.confirm(question)) return;
  const int result = component.eraseStatusRecords();
  if (result != 0)
    StatusReader::fail(result, say("erasing the status records of %s failed: %s", id.c_str(),
                                   StatusReader::causeOf(result).c_str()));
  TARN_LOG(2, "tarnstat: %s: status records erased", id.c_str());
  inv.report(format(gettext("%s: status records erased"), id.c_str()));
}

namespace {

// The metrics of one scan; without states, of a scan that could not run or was cut short.
std::string metricsText(const std::vector<ComponentState>* states, double seconds, time_t started) {
  // The text has two layers: families with a sample per component, written when there are states,
  // and the tarn_scan_ families that describe the scan itself. Apart from the count of unreadable
  // components, the latter are written even after a failure, so a reader can tell a failed scan
  // from a missing one.
  PrometheusText text;
  const auto labels = [](const ComponentState& s) -> PrometheusText::Labels {
    return {{"location", s.locationId}, {"type", componentTypeName(s.type)}};
  };
  // A component whose status cannot be read has no sample in the families of its status.
  const auto family = [&](const char* name, const char* help, auto value) {
    text.gauge(name, help);
    // The braces pick the int64_t overload of sample(), since a plain int would be ambiguous
    // between it and double, and they reject a narrowing type at compile time.
    for (const ComponentState& s : *states)
      if (s.readable()) text.sample(labels(s), int64_t{value(s)});
  };
  size_t unreadable = 0;
  if (states) {
    family("tarn_component_healthy", "Whether the component's health status is OK (1) or not (0).",
           [](const ComponentState& s) { return s.status == CHS_STATUS_OK ? 1 : 0; });
    family("tarn_component_status_code", "The component's health status byte.",
           [](const ComponentState& s) { return s.status; });
    family("tarn_component_last_change_timestamp_seconds",
           "When the component's health status last changed, in UNIX seconds; 0 if never.",
           [](const ComponentState& s) { return s.timestamp; });
    text.gauge("tarn_component_readable",
               "Whether the component's health status could be read (1) or not (0).");
    // Every component has a sample here, unlike in the families above, so an unreadable one stays
    // visible with the value 0. The same pass counts them for the total further down.
    for (const ComponentState& s : *states) {
      text.sample(labels(s), int64_t{s.readable() ? 1 : 0});
      if (!s.readable()) ++unreadable;
    }
  }
  text.gauge("tarn_scan_success",
             "Whether the scan visited every location (1), or could not run or was cut short (0).");
  // Empty labels leave out the braces, so the line reads "tarn_scan_success 1".
  text.sample({}, int64_t{states ? 1 : 0});
  // A failed scan has no count to give; a 0 here would claim that every component was read.
  if (states) {
    text.gauge("tarn_scan_unreadable_components",
               "How many components on the chassis the scan could not read.");
    text.sample({}, static_cast<int64_t>(unreadable));
  }
  text.gauge("tarn_scan_duration_seconds", "How long reading every component's status took.");
  text.sample({}, seconds);
  text.gauge("tarn_scan_timestamp_seconds", "When the scan began, in UNIX seconds.");
  text.sample({}, int64_t{started});
  return text.text();
}

// Before the scan: an empty name names no file, not the directory it would be taken for.
void requireOutputName(const Invocation& inv) {
  // An absent option is fine and means standard output; just the empty string is refused.
  if (inv.output && inv.output->empty())
    throw CommandError(tarn::CLI_USAGE_ERROR, gettext("the --output file name is empty"));
}

void writeMetrics(const Invocation& inv, const std::string& text) {
  if (!inv.output) {
    fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  // The textfile collector reads only names ending in ".prom": the temporary is not one.
  const int error = tarn::replaceFile(*inv.output, text).error;
  if (error != 0) {
    TARN_LOG(4, "tarnstat: cannot write %s: %s", inv.output->c_str(), strerror(error));
    // The message gets its own copy because strerror's buffer may be reused by a later call.
    // EINVAL gets words of its own, as the system's text would not point to the kind of file as
    // the cause.
    const std::string cause = error == EINVAL ? gettext("not a plain file") : strerror(error);
    throw CommandError(writeFailureStatus(error),
                       format(gettext("cannot write %s: %s"), inv.output->c_str(), cause.c_str()));
  }
}

}  // namespace

// A CommandError from the scan is held back until the metrics are written, then thrown again, so
// the output records the failure and the exit status reports it too. If the writing fails as well,
// that error is the one thrown.
void runMetrics(const Invocation& inv) {
  requireOutputName(inv);
  // Two clocks are read: the wall clock gives the published start time, and the monotonic one the
  // duration, which a clock adjustment during the scan therefore cannot distort.
  const timespec started = tarn::clock::realtimeNow();
  const int64_t startedNanos = tarn::clock::monotonicNanos();
  std::vector<ComponentState> states;
  std::optional<CommandError> failure;
  try {
    ChassisScan scan(false);
    // The states are assigned when run() returns, so a scan that throws leaves the vector empty
    // and no partial result is published.
    states = scan.run();
  } catch (const CommandError& e) {
    failure = e;
  }
  // Nanoseconds to seconds: a difference of 2500000000 gives 2.5.
  const double seconds = static_cast<double>(tarn::clock::monotonicNanos() - startedNanos) / 1e9;
  // A failed scan still replaces the file: the last good one would go on being served.
  writeMetrics(inv, metricsText(failure ? nullptr : &states, seconds, started.tv_sec));
  if (failure) throw *failure;
}

// Writes the metrics of a scan that was not attempted: success 0, duration 0 and the current time
// as its start, without component families. The output name is checked as in runMetrics, and the
// text goes to standard output when no file is named.
void writeUnrunMetrics(const Invocation& inv) {
  requireOutputName(inv);
  writeMetrics(inv, metricsText(nullptr, 0, tarn::clock::realtimeNow().tv_sec));
}

}  // namespace tarnstat
