/*
 * Turns a normalised path into a Redfish JSON document. get compares the path with fixed names and
 * prefixes, takes one reading from the chassis reader where the resource needs it, and hands it to
 * the method that builds the answer. The builders walk reading.states, whose index also serves
 * reading.rollup, and wrap their JSON with ok; an unmatched path or ID ends in a 404 error
 * document. Links and path matching share the constants at the top, so a change to one of those
 * changes both.
 */
#include "Resources.h"

#include <stdio.h>

#include <algorithm>

#include "ChsNames.h"
#include "CommandError.h"
#include "RequestTarget.h"
#include "TimeText.h"

namespace tarnredfish {

namespace {

using nlohmann::json;
using tarnstat::ComponentState;
using tarnstat::Health;

constexpr const char* kRoot = "/redfish/v1";
constexpr const char* kChassis = "/redfish/v1/Chassis";
// The enclosure that holds every board; the boards and modules are named by their location IDs.
constexpr const char* kEnclosureId = "chassis";
constexpr const char* kLogService = "/redfish/v1/Chassis/chassis/LogServices/History";
constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions";
constexpr const char* kSystems = "/redfish/v1/Systems";

struct ChassisKind {
  ChsComponentType_t type;
  const char* chassisType;
  const char* name;  // of the resource, before its location ID
};
// chassis answers 404 for a type without a row here, while chassisCollection lists whatever
// isChassisType accepts. A type added to one needs the other too, or its link leads nowhere.
constexpr ChassisKind kChassisKinds[] = {
    {CHS_BOARD, "Blade", "Board"},
    {CHS_EXPANDER, "Module", "Expander"},
    {CHS_CSB, "Module", "Centerplane support board"},
    {CHS_CP, "Module", "Centerplane"},
    {CHS_SC, "Module", "System controller"},
    {CHS_FAN_TRAY, "Module", "Fan tray"},
    {CHS_PS, "Module", "Power supply"},
};

const ChassisKind* kindOf(ChsComponentType_t type) {
  for (const ChassisKind& k : kChassisKinds)
    if (k.type == type) return &k;
  return nullptr;
}

json link(const std::string& path) { return {{"@odata.id", path}}; }

json healthJson(std::optional<Health> health) {
  return health ? json(tarnstat::healthName(*health)) : json(nullptr);
}

// PoweredOff is told apart from the other causes of an unreadable component, which all fall to
// UnavailableOffline, as would a value added to the enum later.
const char* stateOf(const ComponentState& s) {
  switch (s.unreadable) {
    case tarnstat::Unreadable::None:
      return "Enabled";
    case tarnstat::Unreadable::PoweredOff:
      return "StandbyOffline";
    default:
      return "UnavailableOffline";
  }
}

// Health is the component's own status, null when it could not be read; the rollup comes from the
// caller and is shown even then.
json statusJson(const ComponentState& s, std::optional<Health> rollup) {
  return {{"State", stateOf(s)},
          {"Health", s.readable() ? healthJson(tarnstat::healthOf(s.status)) : json(nullptr)},
          {"HealthRollup", healthJson(rollup)}};
}

// Redfish severities of the health vocabulary.
const char* severityOf(unsigned status) {
  switch (tarnstat::healthOf(status)) {
    case Health::OK:
      return "OK";
    case Health::Warning:
      return "Warning";
    default:
      return "Critical";
  }
}

// A log entry's Id: its time, the component and its turn, stable while the entry is kept.
std::string entryId(const HistoryEntry& e) {
  // Time 1700000000, component B/P0 and turn 0 give 1700000000-B-P0-0. A "/" left in would add a
  // step to the entry's path.
  std::string id = std::to_string(e.timestamp) + "-" + e.locationId + "-" + std::to_string(e.turn);
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

// The Chassis member a component belongs to: itself, or the board or module that carries it.
std::string memberOf(const Reading& reading, const std::string& locationId) {
  // Cuts one step off the end per turn: for a DIMM at B/P0/B0/D2 it goes on to B/P0/B0, B/P0 and
  // then B. The ID gets shorter each time, so the loop ends, at the enclosure when no ancestor is
  // a Chassis member. An ID absent from the reading is climbed in the same way.
  for (std::string id = locationId;;) {
    const ComponentState* s = reading.find(id);
    if (s && isChassisType(s->type)) return id;
    const size_t slash = id.rfind('/');
    if (slash == std::string::npos) return kEnclosureId;
    id.erase(slash);
  }
}

// A part's Id within its system: its location ID below the board, "/" read as "-" (P0-B0-D2).
std::string partId(const std::string& locationId) {
  // Without a "/" find gives npos, and npos + 1 wraps to 0, so the ID is kept whole.
  std::string id = locationId.substr(locationId.find('/') + 1);
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

// The system boards: those that carry processors, in scan order.
std::vector<std::string> systemBoards(const Reading& reading) {
  std::vector<std::string> boards;
  for (const ComponentState& s : reading.states) {
    if (s.type != CHS_PROC) continue;
    const std::string board = s.locationId.substr(0, s.locationId.find('/'));
    // Compares with the last board only, and so relies on the scan keeping a board's processors
    // together.
    if (boards.empty() || boards.back() != board) boards.push_back(board);
  }
  return boards;
}

json collection(const std::string& path, const char* type, const std::string& name, json members) {
  // Counted before the move below takes the members away. Callers pass a JSON array even when it
  // is empty, so that Members shows as [] and not as null.
  const size_t count = members.size();
  return {{"@odata.id", path},
          {"@odata.type", type},
          {"Name", name},
          {"Members", std::move(members)},
          {"Members@odata.count", count}};
}

Answer notFound(const std::string& path) {
  return errorAnswer(404, "ResourceMissingAtURI", "The resource at " + path + " was not found.");
}

Answer ok(json body) {
  Answer a;
  a.body = std::move(body);
  return a;
}

}  // namespace

// The message ID and text appear twice, in the error itself and in its one ExtendedInfo entry.
// Headers such as Allow or WWW-Authenticate are left to the caller.
Answer errorAnswer(unsigned status, const std::string& messageId, const std::string& message) {
  Answer a;
  a.status = status;
  a.body = {{"error",
             {{"code", "Base.1.19." + messageId},
              {"message", message},
              {"@Message.ExtendedInfo", json::array({{{"@odata.type", "#Message.v1_3_0.Message"},
                                                      {"MessageId", "Base.1.19." + messageId},
                                                      {"Message", message},
                                                      {"Severity", "Critical"}}})}}}};
  return a;
}

// Carries no token: Service::createSession sends that in a header, so a later GET of the session,
// which uses this same document, does not show it.
json sessionJson(const Session& session) {
  return {{"@odata.id", std::string(kSessions) + "/" + session.id},
          {"@odata.type", "#Session.v1_8_0.Session"},
          {"Id", session.id},
          {"Name", "Session " + session.id},
          {"UserName", session.user},
          {"SessionType", "Redfish"}};
}

Resources::Resources(ChassisReader& chassis, SessionStore& sessions, std::string uuid)
    : chassis_(chassis), sessions_(sessions), uuid_(std::move(uuid)) {}

// Compares whole paths, so nothing below the root is open. RequestTarget::parse has already
// removed a trailing slash, which makes /redfish/v1/ match too.
bool Resources::open(const std::string& path) { return path == "/redfish" || path == kRoot; }

// Service::handle searches this text for DELETE besides sending it as the Allow header, so it also
// decides which deletions are attempted. It judges the form of the path, not whether the session
// exists.
std::string Resources::allowed(const std::string& path) {
  if (path == kSessions) return "GET, HEAD, POST";
  if (path.compare(0, std::string(kSessions).size() + 1, std::string(kSessions) + "/") == 0)
    return "GET, HEAD, DELETE";
  return "GET, HEAD";
}

// The root and the session resources are answered without a reading, so they do not depend on the
// chassis being readable. Paths that are neither a system nor below Chassis are turned away before
// the reading as well.
Answer Resources::get(const RequestTarget& target) {
  const std::string& path = target.path;
  if (path == "/redfish") return ok({{"v1", "/redfish/v1/"}});
  if (path == kRoot) return serviceRoot();
  if (path == "/redfish/v1/SessionService")
    return ok({{"@odata.id", "/redfish/v1/SessionService"},
               {"@odata.type", "#SessionService.v1_2_0.SessionService"},
               {"Id", "SessionService"},
               {"Name", "Session Service"},
               {"ServiceEnabled", true},
               {"SessionTimeout", sessions_.idle().count()},
               {"Sessions", link(kSessions)}});
  if (path == kSessions) return sessionCollection();
  // The pointer that current returns lives until the call is over, so the reference handed to
  // systems stays valid.
  if (path == kSystems ||
      path.compare(0, std::string(kSystems).size() + 1, std::string(kSystems) + "/") == 0)
    return systems(path, *chassis_.current(false));
  const std::string sessionPrefix = std::string(kSessions) + "/";
  if (path.compare(0, sessionPrefix.size(), sessionPrefix) == 0)
    return session(path.substr(sessionPrefix.size()));

  const std::string chassisPrefix = std::string(kChassis) + "/";
  if (path != kChassis && path.compare(0, chassisPrefix.size(), chassisPrefix) != 0)
    return errorAnswer(404, "ResourceMissingAtURI", "The resource at " + path + " was not found.");
  const std::string logPrefix = std::string(kLogService) + "/Entries/";
  // The history is asked for on log paths only, as logEntries and logEntry are the methods that
  // use reading.history.
  const bool history = path.compare(0, std::string(kLogService).size(), kLogService) == 0;
  const std::shared_ptr<const Reading> reading = chassis_.current(history);
  if (path == kChassis) return chassisCollection(*reading);
  if (path == std::string(kChassis) + "/" + kEnclosureId) return enclosure(*reading);
  if (path == std::string(kChassis) + "/" + kEnclosureId + "/LogServices")
    return ok(collection(path, "#LogServiceCollection.LogServiceCollection",
                         "Log services of the chassis", json::array({link(kLogService)})));
  if (path == kLogService)
    return ok({{"@odata.id", path},
               {"@odata.type", "#LogService.v1_9_0.LogService"},
               {"Id", "History"},
               {"Name", "Health history"},
               {"Description", "Every change of a component's health status, newest first"},
               {"ServiceEnabled", true},
               {"OverWritePolicy", "WrapsWhenFull"},
               {"LogEntryType", "Event"},
               {"DateTime", tarnstat::iso8601(time(nullptr))},
               {"Entries", link(std::string(kLogService) + "/Entries")}});
  if (path == std::string(kLogService) + "/Entries") return logEntries(*reading, target);
  if (path.compare(0, logPrefix.size(), logPrefix) == 0)
    return logEntry(*reading, path.substr(logPrefix.size()));
  const std::string id = path.substr(chassisPrefix.size());
  if (id.find('/') == std::string::npos) return chassis(*reading, id);
  return errorAnswer(404, "ResourceMissingAtURI", "The resource at " + path + " was not found.");
}

// Resources::open lets this path through, so everything put here, uuid_ included, is shown without
// credentials.
Answer Resources::serviceRoot() const {
  return ok({{"@odata.id", kRoot},
             {"@odata.type", "#ServiceRoot.v1_20_0.ServiceRoot"},
             {"Id", "RootService"},
             {"Name", "Root Service"},
             {"RedfishVersion", "1.21.0"},
             {"UUID", uuid_},
             {"Chassis", link(kChassis)},
             {"Systems", link(kSystems)},
             {"SessionService", link("/redfish/v1/SessionService")},
             {"Links", {{"Sessions", link(kSessions)}}}});
}

// The enclosure comes first whatever the reading holds, so an empty reading still gives one
// member. The list is not paged.
Answer Resources::chassisCollection(const Reading& reading) const {
  json members = json::array({link(std::string(kChassis) + "/" + kEnclosureId)});
  for (const ComponentState& s : reading.states)
    if (isChassisType(s.type)) members.push_back(link(std::string(kChassis) + "/" + s.locationId));
  return ok(collection(kChassis, "#ChassisCollection.ChassisCollection", "Chassis Collection",
                       std::move(members)));
}

Answer Resources::enclosure(const Reading& reading) const {
  json contains = json::array();
  std::optional<Health> worst;
  for (size_t i = 0; i < reading.states.size(); ++i) {
    const ComponentState& s = reading.states[i];
    if (isChassisType(s.type)) contains.push_back(link(std::string(kChassis) + "/" + s.locationId));
    // Keeps the greatest rollup, which needs Health to be ordered from best to worst. Rollups of
    // OK, none, Warning and OK give Warning; when no component has one, worst stays empty and
    // HealthRollup is null.
    if (reading.rollup[i] && (!worst || *worst < *reading.rollup[i])) worst = reading.rollup[i];
  }
  return ok(
      {{"@odata.id", std::string(kChassis) + "/" + kEnclosureId},
       {"@odata.type", "#Chassis.v1_28_0.Chassis"},
       {"Id", kEnclosureId},
       {"Name", "Chassis"},
       {"ChassisType", "Enclosure"},
       {"Status", {{"State", "Enabled"}, {"Health", "OK"}, {"HealthRollup", healthJson(worst)}}},
       {"LogServices", link(std::string(kChassis) + "/" + kEnclosureId + "/LogServices")},
       {"Links", {{"Contains", std::move(contains)}}}});
}

Answer Resources::chassis(const Reading& reading, const std::string& id) const {
  const auto found = reading.byLocation.find(id);
  const ComponentState* s =
      found == reading.byLocation.end() ? nullptr : &reading.states[found->second];
  // An unknown location and a known one whose type has no row, a DIMM for example, both leave kind
  // null and give the same 404. Past that check s and found are valid, and found->second indexes
  // the rollup too.
  const ChassisKind* kind = s ? kindOf(s->type) : nullptr;
  if (!kind)
    return errorAnswer(404, "ResourceMissingAtURI",
                       "The resource at " + std::string(kChassis) + "/" + id + " was not found.");
  json doc = {{"@odata.id", std::string(kChassis) + "/" + id},
              {"@odata.type", "#Chassis.v1_28_0.Chassis"},
              {"Id", id},
              {"Name", std::string(kind->name) + " " + id},
              {"ChassisType", kind->chassisType},
              {"Location", {{"PartLocation", {{"ServiceLabel", id}}}}},
              {"Status", statusJson(*s, reading.rollup[found->second])},
              {"Links", {{"ContainedBy", link(std::string(kChassis) + "/" + kEnclosureId)}}}};
  // A component without a record lacks these properties altogether; they are not set to null.
  const auto record = reading.records.find(id);
  if (record != reading.records.end()) {
    const tarnstat::ManRecord& r = record->second;
    char vendor[16];
    snprintf(vendor, sizeof vendor, "0x%04X", r.vendor);
    doc["Manufacturer"] = vendor;
    doc["PartNumber"] = std::string(r.partNumber);
    doc["SerialNumber"] = std::string(r.serialNumber);
    doc["Model"] = std::string(r.shortName);
    doc["Description"] = std::string(r.description);
    doc["Version"] = std::string(r.dashLevel) + r.revLevel;
  }
  return ok(std::move(doc));
}

Answer Resources::logEntries(const Reading& reading, const RequestTarget& target) const {
  const std::string path = std::string(kLogService) + "/Entries";
  // Missing or malformed numbers fall back to 0 and a full page, and a larger page is cut to
  // kPageSize. number reads at most 999999999 from a query, so skip + top cannot overflow below.
  const size_t skip = target.number("$skip", 0);
  const size_t top = std::min(target.number("$top", kPageSize), kPageSize);
  json members = json::array();
  const size_t total = reading.history.size();
  // With 120 entries, $skip=100 and $top=50 list the entries 100 to 119, and no next link follows
  // because 150 is past the end. A skip beyond the end gives an empty page, not an error.
  for (size_t i = std::min(skip, total); i < total && i < skip + top; ++i)
    members.push_back(link(path + "/" + entryId(reading.history[i])));
  // Written out rather than made by collection, which would count the members of this page: the
  // count here is that of the whole history.
  json doc = {{"@odata.id", path},
              {"@odata.type", "#LogEntryCollection.LogEntryCollection"},
              {"Name", "Health history entries"},
              {"Members", std::move(members)},
              {"Members@odata.count", total}};
  // The next page is as long as this one was asked to be.
  if (skip + top < total)
    doc["Members@odata.nextLink"] =
        path + "?$skip=" + std::to_string(skip + top) + "&$top=" + std::to_string(top);
  return ok(std::move(doc));
}

Answer Resources::logEntry(const Reading& reading, const std::string& id) const {
  const std::string path = std::string(kLogService) + "/Entries/" + id;
  for (const HistoryEntry& e : reading.history) {
    // The ID is rebuilt for each entry and compared, not parsed, since entryId's "-" stands for a
    // "/" as well as for its own separators. The search is linear and the first match wins.
    if (entryId(e) != id) continue;
    const std::string change = tarnstat::kStatusNames.text(e.oldStatus) + " -> " +
                               tarnstat::kStatusNames.text(e.newStatus);
    // Severity follows the new status, so a recovery to a healthy status is logged as OK. The
    // origin link goes to the member that memberOf finds, because the component itself may be a
    // part without a Chassis resource.
    return ok({{"@odata.id", path},
               {"@odata.type", "#LogEntry.v1_21_0.LogEntry"},
               {"Id", id},
               {"Name", "Health status change of " + e.locationId},
               {"EntryType", "Event"},
               {"Created", tarnstat::iso8601(e.timestamp)},
               {"Severity", severityOf(e.newStatus)},
               {"Message", e.reason},
               {"MessageArgs",
                json::array({e.locationId, change, tarnstat::kInitiatorNames.text(e.initiator),
                             tarnstat::kEventNames.text(e.event)})},
               {"Description", e.locationId + ": " + change + ", by " +
                                   tarnstat::kInitiatorNames.text(e.initiator) + ", event " +
                                   tarnstat::kEventNames.text(e.event)},
               {"Links",
                {{"OriginOfCondition",
                  link(std::string(kChassis) + "/" + memberOf(reading, e.locationId))}}}});
  }
  return errorAnswer(404, "ResourceMissingAtURI", "The resource at " + path + " was not found.");
}

// Only boards with processors count as systems; the ID of another board gets a 404 here even where
// it has a Chassis resource.
Answer Resources::systems(const std::string& path, const Reading& reading) const {
  const std::vector<std::string> boards = systemBoards(reading);
  if (path == kSystems) {
    json members = json::array();
    for (const std::string& b : boards) members.push_back(link(std::string(kSystems) + "/" + b));
    return ok(collection(path, "#ComputerSystemCollection.ComputerSystemCollection",
                         "Computer System Collection", std::move(members)));
  }
  // /redfish/v1/Systems/<board>[/Processors|/Memory[/<part>]]
  std::vector<std::string> steps;
  // For /redfish/v1/Systems/B/Memory/P0-B0-D2 the steps are B, Memory and P0-B0-D2. At the last
  // step find gives npos, min turns that into the path's length, and end + 1 then ends the loop.
  for (size_t from = std::string(kSystems).size() + 1; from <= path.size();) {
    const size_t end = std::min(path.find('/', from), path.size());
    steps.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  if (steps.empty() || std::find(boards.begin(), boards.end(), steps[0]) == boards.end() ||
      steps.size() > 3)
    return notFound(path);
  const std::string& board = steps[0];
  const std::string system = std::string(kSystems) + "/" + board;
  // Relies on the reading to list the board itself and not just its processors; otherwise at
  // throws, which Service::handle answers with 500.
  const size_t boardIndex = reading.byLocation.at(board);
  const ComponentState& boardState = reading.states[boardIndex];
  if (steps.size() == 1)
    return ok({{"@odata.id", system},
               {"@odata.type", "#ComputerSystem.v1_27_0.ComputerSystem"},
               {"Id", board},
               {"Name", "Board " + board + ", its processors and memory"},
               {"SystemType", "Physical"},
               {"Status", statusJson(boardState, reading.rollup[boardIndex])},
               {"Processors", link(system + "/Processors")},
               {"Memory", link(system + "/Memory")},
               {"Links", {{"Chassis", json::array({link(std::string(kChassis) + "/" + board)})}}}});
  const bool processors = steps[1] == "Processors";
  if (!processors && steps[1] != "Memory") return notFound(path);
  const ChsComponentType_t type = processors ? CHS_PROC : CHS_DIMM;
  // The slash keeps a board B1 from taking the parts of a board B10.
  const std::string prefix = board + "/";
  if (steps.size() == 2) {
    json members = json::array();
    for (const ComponentState& s : reading.states)
      if (s.type == type && s.locationId.compare(0, prefix.size(), prefix) == 0)
        members.push_back(link(path + "/" + partId(s.locationId)));
    return ok(processors ? collection(path, "#ProcessorCollection.ProcessorCollection",
                                      "Processors of " + board, std::move(members))
                         : collection(path, "#MemoryCollection.MemoryCollection",
                                      "Memory of " + board, std::move(members)));
  }
  // Each part's ID is made with partId and compared with the one asked for, the same way the
  // collection above made its links. The index is kept because the rollup needs it.
  for (size_t i = 0; i < reading.states.size(); ++i) {
    const ComponentState& s = reading.states[i];
    if (s.type != type || s.locationId.compare(0, prefix.size(), prefix) != 0 ||
        partId(s.locationId) != steps[2])
      continue;
    json doc = {{"@odata.id", path},
                {"Id", steps[2]},
                {"Location", {{"PartLocation", {{"ServiceLabel", s.locationId}}}}},
                {"Status", statusJson(s, reading.rollup[i])}};
    if (processors) {
      doc["@odata.type"] = "#Processor.v1_22_0.Processor";
      doc["Name"] = "Processor " + s.locationId;
      doc["ProcessorType"] = "CPU";
      doc["Links"] = {{"Chassis", link(std::string(kChassis) + "/" + board)}};
    } else {
      doc["@odata.type"] = "#Memory.v1_23_0.Memory";
      doc["Name"] = "DIMM " + s.locationId;
      doc["MemoryType"] = "DRAM";
      doc["Links"] = {{"Chassis", link(std::string(kChassis) + "/" + board)}};
    }
    return ok(std::move(doc));
  }
  return notFound(path);
}

Answer Resources::sessionCollection() const {
  json members = json::array();
  for (const Session& s : sessions_.list())
    members.push_back(link(std::string(kSessions) + "/" + s.id));
  return ok(collection(kSessions, "#SessionCollection.SessionCollection", "Session Collection",
                       std::move(members)));
}

// Looks the session up by the ID in the path; the token, which authenticates a request, plays no
// part here.
Answer Resources::session(const std::string& id) const {
  if (const auto s = sessions_.find(id)) return ok(sessionJson(*s));
  return errorAnswer(404, "ResourceMissingAtURI",
                     "The resource at " + std::string(kSessions) + "/" + id + " was not found.");
}

}  // namespace tarnredfish
