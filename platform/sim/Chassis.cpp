#include "sim/Chassis.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>

#include "framework/Log.h"
#include "sim/BoardParts.h"
#include "sim/ChangeCounter.h"
#include "sim/ChassisError.h"
#include "sim/Crc32.h"
#include "sim/DomainState.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"
#include "sim/WpciBoard.h"
#include "tarn/Clock.h"
#include "tarn/Root.h"

namespace sim {

namespace {

using json = nlohmann::ordered_json;

// The kinds of position: name prefix and how many (0: a single unnumbered position).
struct PositionKind {
  std::string_view prefix;
  int count;
};
constexpr PositionKind kPositionKinds[] = {{"CP", 0},    {"CS", 2},  {"SC", 2},
                                           {"SCPER", 2}, {"EX", 18}, {"SB", 18},
                                           {"IO", 18},   {"FT", 8},  {"PS", 6}};
constexpr bool numbersFitPresentSet() {
  for (const PositionKind& kind : kPositionKinds)
    if (kind.count > 32) return false;
  return true;
}
static_assert(numbersFitPresentSet(), "presentNumbers holds a bit per position");
constexpr int kFormat = 1;
constexpr char kCompactHeader[] = "chassis-cache 2 ";
constexpr const char* kReservedKeys[] = {"format", "platformType", "units"};

// The letters before a unit's number ("SB" of "SB3"), within the text given.
std::string_view prefixOf(std::string_view unit) {
  size_t end = 0;
  while (end < unit.size() && !(unit[end] >= '0' && unit[end] <= '9')) ++end;
  return unit.substr(0, end);
}

// The number of a numbered position from the digits after its letters ("3" of "SB3"), or -1
// when they are not a number below the kind's count written plainly (no leading zero).
int positionNumber(std::string_view digits, int count) {
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return -1;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number < count ? number : -1;
}

int numberOf(const std::string& unit) {
  const std::string digits = unit.substr(prefixOf(unit).size());
  return digits.empty() ? 0 : std::stoi(digits);
}

// The unit a board, an SC or an SCPER needs beside it.
std::string carrierOf(std::string_view unit) {
  const std::string_view prefix = prefixOf(unit);
  const std::string_view number = unit.substr(prefix.size());
  if (prefix == "SB" || prefix == "IO") return std::string("EX").append(number);
  if (prefix == "SC" || prefix == "SCPER") return std::string("CS").append(number);
  return "";
}

int slotOf(std::string_view unit) {
  const std::string_view prefix = prefixOf(unit);
  return prefix == "SB" ? 0 : prefix == "IO" ? 1 : -1;
}

// The board type whose sub-FRUs a unit carries ("EXB" for an expander), or empty.
std::string partsTypeOf(std::string_view name, const Unit& unit) {
  if (slotOf(name) >= 0) return unit.boardType;
  return prefixOf(name) == "EX" ? "EXB" : "";
}

bool isReserved(const std::string& key) {
  for (const char* reserved : kReservedKeys)
    if (key == reserved) return true;
  return false;
}

// What only platsim needs (making, changing and writing out a description) is marked cold, so
// that the compiler keeps it away from the readers' code. Parsing stays as it is: a stale compact
// copy and the benchmarks need it fast.
[[gnu::cold]] Unit poweredUnit(const std::string& boardType = "") {
  Unit unit;
  unit.boardType = boardType;
  unit.parts = defaultParts(boardType.empty() ? std::string() : boardType);
  return unit;
}

[[gnu::cold]] void addExpander(std::map<std::string, Unit>& units, int n, const std::string& slot0,
                               const std::string& slot1) {
  const std::string number = std::to_string(n);
  Unit expander;
  expander.parts = defaultParts("EXB");
  units["EX" + number] = expander;
  units["SB" + number] = poweredUnit(slot0);
  units["IO" + number] = poweredUnit(slot1);
}

// The JSON library writes nested values out recursively: a description nested deeper than any
// stand-in's section needs is refused before it can exhaust the stack. Discarded, null.
constexpr int kDeepestNesting = 64;

json parseBounded(const std::string& text, bool& tooDeep) {
  tooDeep = false;
  const json::parser_callback_t bound = [&tooDeep](int depth, json::parse_event_t, json&) {
    if (depth > kDeepestNesting) tooDeep = true;
    return !tooDeep;
  };
  json doc = json::parse(text, bound, false);
  return tooDeep ? json(json::value_t::discarded) : doc;
}

bool readBool(const json& object, const char* key, bool fallback, const std::string& unit) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_boolean()) throw ChassisError("unit " + unit + ": \"" + key + "\" is not true/false");
  return it->get<bool>();
}

}  // namespace

std::string Chassis::directory() { return tarn::rootPath("/var/opt/VLMRTARN/sim"); }
std::string Chassis::descriptionPath() { return directory() + "/chassis.json"; }
std::string Chassis::seepromDirectory() { return directory() + "/seeprom"; }
std::string Chassis::faultPath() { return directory() + "/faults"; }
std::string Chassis::compactPath() { return directory() + "/chassis.cache"; }

std::string Chassis::serviceDirectory(const std::string& service) {
  if (service.empty() || service.find('/') != std::string::npos || service[0] == '.')
    throw ChassisError("bad service name \"" + service + "\"");
  const std::string path = directory() + "/" + service;
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    throw ChassisError("cannot create " + path + ": " + strerror(errno));
  return path;
}

int Chassis::positionCount(std::string_view prefix) {
  for (const PositionKind& kind : kPositionKinds)
    if (prefix == kind.prefix) return kind.count;
  return 0;
}

const std::vector<std::string>& Chassis::positions() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> names;
    names.push_back("CP");
    for (const char* prefix : {"CS", "SC", "SCPER"})
      for (int i = 0; i < positionCount(prefix); ++i) names.push_back(prefix + std::to_string(i));
    for (int i = 0; i < positionCount("EX"); ++i)
      for (const char* prefix : {"EX", "SB", "IO"}) names.push_back(prefix + std::to_string(i));
    for (const char* prefix : {"FT", "PS"})
      for (int i = 0; i < positionCount(prefix); ++i) names.push_back(prefix + std::to_string(i));
    return names;
  }();
  return all;
}

std::string Chassis::canonicalUnit(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string_view prefix = prefixOf(upper);
  const std::string_view digits = std::string_view(upper).substr(prefix.size());
  for (const PositionKind& kind : kPositionKinds) {
    if (prefix != kind.prefix) continue;
    if (kind.count == 0) return digits.empty() ? upper : "";
    return positionNumber(digits, kind.count) >= 0 ? upper : "";
  }
  return "";
}

std::string Chassis::unitAt(int location, int number) {
  // Indexed by component location number; empty where nothing is simulated.
  constexpr std::string_view kPrefixes[] = {"SB", "IO", "EX", "CS", "CP",    "SC",
                                            "FT", "PS", "",   "",   "SCPER", ""};
  constexpr int kLocations = static_cast<int>(sizeof kPrefixes / sizeof kPrefixes[0]);
  if (location < 0 || location >= kLocations || kPrefixes[location].empty() || number < 0)
    return "";
  const std::string_view prefix = kPrefixes[location];
  if (prefix == "CP") return number == 0 ? std::string(prefix) : "";
  return number < positionCount(prefix) ? std::string(prefix) + std::to_string(number) : "";
}

[[gnu::cold]] Chassis Chassis::makeDefault() {
  Chassis chassis;
  for (const char* name : {"CP", "CS0", "CS1", "SC0", "SC1", "FT0", "FT1", "PS0", "PS1"})
    chassis.units_[name] = Unit();
  // A few expanders, between them every kind of slot-1 board.
  constexpr const char* kSlot1[] = {"HPCI", "MCPU", "WPCI", "HPCI+"};
  for (int n = 0; n < 4; ++n) addExpander(chassis.units_, n, "CPU", kSlot1[n]);
  return chassis;
}

[[gnu::cold]] Chassis Chassis::makeFull() {
  Chassis chassis;
  for (const std::string& name : positions()) {
    const std::string_view prefix = prefixOf(name);
    if (prefix == "EX") {
      const int n = numberOf(name);
      constexpr const char* kSlot1[] = {"HPCI", "MCPU", "WPCI", "HPCI+"};
      addExpander(chassis.units_, n, n % 2 ? "V3CPU" : "CPU", kSlot1[n % 4]);
    } else if (prefix != "SB" && prefix != "IO") {
      chassis.units_[name] = Unit();
    }
  }
  return chassis;
}

bool Chassis::seepromsAnswer(const std::string& name) const {
  const Unit* u = unit(name);
  return u && u->powered && u->ready;
}

bool Chassis::centerplaneReachable() const {
  return seepromsAnswer("CP") && (seepromsAnswer("CS0") || seepromsAnswer("CS1"));
}

std::string Chassis::boardType(const std::string& slot) const {
  const Unit* u = unit(slot);
  return u ? u->boardType : std::string();
}

Unit& Chassis::present(const std::string& name) {
  own();
  const std::string canonical = canonicalUnit(name);
  if (canonical.empty()) throw ChassisError("unknown unit \"" + name + "\"");
  const auto it = units_.find(canonical);
  if (it == units_.end()) throw ChassisError("unit " + canonical + " is not present");
  return it->second;
}

void Chassis::setPlatformType(const std::string& type) {
  if (type.empty() || type.size() > 64)
    throw ChassisError("a platform type is 1 to 64 characters long");
  for (unsigned char c : type)
    if (c < 0x20 || c >= 0x7f)
      throw ChassisError("the platform type holds a character other than printable ASCII");
  platformAnswers_ = true;
  platformType_ = type;
}

void Chassis::setPlatformUnanswered() {
  platformAnswers_ = false;
  platformType_.clear();
}

void Chassis::setPowered(const std::string& name, bool on) { present(name).powered = on; }
void Chassis::setReady(const std::string& name, bool ready) { present(name).ready = ready; }

void Chassis::setBoardType(const std::string& slot, const std::string& type) {
  const std::string canonical = canonicalUnit(slot);
  const int s = slotOf(canonical);
  if (s < 0) throw ChassisError("\"" + slot + "\" is not an SB or IO slot");
  own();
  if (type == "none") {
    units_.erase(canonical);
    WpciBoard::forget(*this, canonical);
    return;
  }
  if (!isSlotBoardType(s, type))
    throw ChassisError("board type \"" + type + "\" does not fit " + canonical + " (one of " +
                       slotBoardTypes(s) + ")");
  if (!isPresent(carrierOf(canonical)))
    throw ChassisError(canonical + " needs expander " + carrierOf(canonical));
  const auto it = units_.find(canonical);
  Unit board = poweredUnit(type);
  if (it != units_.end()) {  // a new board goes into the slot in the old one's power state
    board.powered = it->second.powered;
    board.ready = it->second.ready;
  }
  units_[canonical] = board;
  WpciBoard::forget(*this, canonical);
}

void Chassis::insertUnit(const std::string& name) {
  const std::string canonical = canonicalUnit(name);
  if (canonical.empty()) throw ChassisError("unknown unit \"" + name + "\"");
  if (slotOf(canonical) >= 0) throw ChassisError("a board goes into " + canonical + " with board");
  own();
  if (isPresent(canonical)) throw ChassisError("unit " + canonical + " is present already");
  const std::string carrier = carrierOf(canonical);
  if (!carrier.empty() && !isPresent(carrier)) throw ChassisError(canonical + " needs " + carrier);
  Unit unit;
  if (prefixOf(canonical) == "EX") unit.parts = defaultParts("EXB");
  units_[canonical] = unit;
}

void Chassis::removeUnit(const std::string& name) {
  const std::string canonical = canonicalUnit(name);
  present(canonical);
  for (const auto& entry : units_)
    if (carrierOf(entry.first) == canonical)
      throw ChassisError("unit " + entry.first + " sits on " + canonical + "; remove it first");
  units_.erase(canonical);
  WpciBoard::forget(*this, canonical);
}

void Chassis::setPart(const std::string& name, const std::string& token, bool fitted) {
  const std::string canonical = canonicalUnit(name);
  Unit& u = present(canonical);
  const std::string partsType = partsTypeOf(canonical, u);
  if (partsType.empty() || !isPartOf(partsType, token))
    throw ChassisError("unit " + canonical + " carries no part \"" + token + "\"");
  // The parts stay in tree order, so that a board put back as it was reads as the default.
  std::vector<std::string> parts;
  for (const std::string& part : defaultParts(partsType)) {
    const bool there = std::find(u.parts.begin(), u.parts.end(), part) != u.parts.end();
    if (part == token ? fitted : there) parts.push_back(part);
  }
  for (const std::string& part : u.parts)
    if (part != token && std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(part);
  if (fitted && std::find(parts.begin(), parts.end(), token) == parts.end()) parts.push_back(token);
  u.parts = std::move(parts);
}

std::string Chassis::section(const std::string& name) const {
  const auto it = sections_.find(name);
  return it == sections_.end() ? std::string() : it->second;
}

void Chassis::setSection(const std::string& name, const std::string& text) {
  const bool plain =
      !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
      });
  if (!plain || isReserved(name))
    throw ChassisError("\"" + name + "\" is not a section of a stand-in");
  bool tooDeep = false;
  const json value = parseBounded(text, tooDeep);
  if (tooDeep)
    throw ChassisError("section \"" + name + "\" nests deeper than " +
                       std::to_string(kDeepestNesting) + " levels");
  if (value.is_discarded()) throw ChassisError("section \"" + name + "\" is not valid JSON");
  sections_[name] = value.dump();
}

void Chassis::validate() const {
  DomainState::check(*this);
  WpciBoard::check(*this);
  for (const auto& [name, unit] : units()) {
    if (canonicalUnit(name) != name) throw ChassisError("unknown unit \"" + name + "\"");
    const std::string carrier = carrierOf(name);
    if (!carrier.empty() && !isPresent(carrier))
      throw ChassisError("unit " + name + " needs " + carrier);
    const int slot = slotOf(name);
    if (slot >= 0 && !isSlotBoardType(slot, unit.boardType))
      throw ChassisError("unit " + name + ": board type \"" + unit.boardType + "\" is not one of " +
                         slotBoardTypes(slot));
    if (slot < 0 && !unit.boardType.empty())
      throw ChassisError("unit " + name + " takes no board type");
    const std::string partsType = partsTypeOf(name, unit);
    if (!partsType.empty() && unit.parts == defaultParts(partsType)) continue;
    std::map<std::string, std::string> places;
    for (const std::string& part : unit.parts) {
      if (partsType.empty() || !isPartOf(partsType, part))
        throw ChassisError("unit " + name + ": no part \"" + part + "\" on it");
      const auto [taken, added] = places.emplace(partPlace(part), part);
      if (!added)
        throw ChassisError("unit " + name + ": parts " + taken->second + " and " + part +
                           " take one place");
    }
  }
}

Chassis Chassis::parse(const std::string& text) {
  bool tooDeep = false;
  json doc = parseBounded(text, tooDeep);
  if (tooDeep)
    throw ChassisError("nested deeper than " + std::to_string(kDeepestNesting) + " levels");
  if (doc.is_discarded() || !doc.is_object()) throw ChassisError("not a JSON object");
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || format->get<int64_t>() != kFormat)
    throw ChassisError("\"format\" is not " + std::to_string(kFormat));
  Chassis chassis;
  const auto type = doc.find("platformType");
  if (type == doc.end()) throw ChassisError("\"platformType\" is missing");
  if (type->is_null())
    chassis.setPlatformUnanswered();
  else if (type->is_string())
    chassis.setPlatformType(type->get<std::string>());
  else
    throw ChassisError("\"platformType\" is neither a text nor null");
  const auto units = doc.find("units");
  if (units == doc.end() || !units->is_object()) throw ChassisError("\"units\" is not an object");
  for (const auto& [name, value] : units->items()) {
    if (!value.is_object()) throw ChassisError("unit " + name + " is not an object");
    Unit unit;
    for (const auto& [key, ignored] : value.items())
      if (key != "powered" && key != "ready" && key != "boardType" && key != "parts")
        throw ChassisError("unit " + name + ": unknown key \"" + key + "\"");
    unit.powered = readBool(value, "powered", true, name);
    unit.ready = readBool(value, "ready", true, name);
    if (const auto board = value.find("boardType"); board != value.end()) {
      if (!board->is_string()) throw ChassisError("unit " + name + ": boardType is not a text");
      unit.boardType = board->get<std::string>();
    }
    if (const auto parts = value.find("parts"); parts != value.end()) {
      if (!parts->is_array()) throw ChassisError("unit " + name + ": parts is not a list");
      for (const auto& part : *parts) {
        if (!part.is_string()) throw ChassisError("unit " + name + ": a part is not a text");
        unit.parts.push_back(part.get<std::string>());
      }
    } else {
      unit.parts = defaultParts(partsTypeOf(name, unit));
    }
    chassis.units_[name] = std::move(unit);
  }
  for (const auto& [key, value] : doc.items())
    if (!isReserved(key)) chassis.setSection(key, value.dump());
  chassis.validate();
  return chassis;
}

[[gnu::cold]] std::string Chassis::serialize() const {
  json doc = json::object();
  doc["format"] = kFormat;
  doc["platformType"] = platformAnswers_ ? json(platformType_) : json(nullptr);
  json units = json::object();
  for (const std::string& name : positions()) {
    const Unit* u = unit(name);
    if (!u) continue;
    json entry = {{"powered", u->powered}, {"ready", u->ready}};
    if (!u->boardType.empty()) entry["boardType"] = u->boardType;
    if (u->parts != defaultParts(partsTypeOf(name, *u))) entry["parts"] = u->parts;
    units[name] = entry;
  }
  doc["units"] = units;
  for (const auto& [key, value] : sections_) doc[key] = json::parse(value);
  return doc.dump(2) + "\n";
}

Chassis Chassis::load() {
  std::string text;
  const std::string path = descriptionPath();
  if (!readWholeFile(path, text))
    throw ChassisError("cannot read chassis description " + path + ": " + strerror(errno));
  try {
    return parse(text);
  } catch (const ChassisError& e) {
    throw ChassisError("damaged chassis description " + path + ": " + e.what());
  }
}

std::shared_ptr<const Chassis> Chassis::current() {
  return current(changeCount());  // also moves when the root changes
}

std::shared_ptr<const Chassis> Chassis::current(uint64_t count) {
  // The cached model keeps the file it was read from open, so the file's inode cannot be
  // reused while cached: an equal identity means the very same version of the file.
  // The file system is asked only when the change counter moved, or after a second.
  constexpr int64_t kRecheckNanos = 1000000000;
  struct Cache {
    std::mutex mutex;
    std::string path;
    tarn::UniqueFd fd;
    FileIdentity identity;
    uint64_t count = 0;
    int64_t checkedAt = 0;
    std::shared_ptr<const Chassis> chassis;
  };
  // Never destroyed: a thread may still look while the process exits, which takes it all back.
  static Cache& cache = *new Cache;
  const int64_t now = tarn::clock::monotonicNanos();
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (cache.chassis && (count == cache.count || onlyOwnImageChanges(cache.count, count)) &&
      now - cache.checkedAt < kRecheckNanos) {
    cache.count = count;
    return cache.chassis;
  }
  const std::string path = descriptionPath();
  // A first reading learns the file's identity from the descriptor it opens anyway.
  if (cache.chassis && path == cache.path) {
    FileIdentity stored;
    if (const int error = FileIdentity::ofPath(path, FileIdentity::Times::taken, stored))
      throw ChassisError("cannot read chassis description " + path + ": " + strerror(error));
    if (stored == cache.identity) {
      cache.count = count;
      cache.checkedAt = now;
      return cache.chassis;
    }
  }
  tarn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat held {};
  auto unreadable = [&path] {
    const std::string why = strerror(errno);
    return ChassisError("cannot read chassis description " + path + ": " + why);
  };
  if (!fd || ::fstat(fd.get(), &held) != 0) throw unreadable();
  // The compact form written beside the description spares reading and parsing the
  // description, when it was made from this very file.
  std::string compact;
  Chassis quick;
  bool matched = false;
  try {
    matched = S_ISREG(held.st_mode) && readWholeFile(compactPath(), compact) &&
              fromCompact(std::move(compact), held, quick);
  } catch (const ChassisError&) {
    // A compact form that decodes to nonsense is passed over like a stale one.
  }
  std::shared_ptr<const Chassis> fresh;
  if (matched) {
    fresh = std::make_shared<const Chassis>(std::move(quick));
  } else {
    std::string text;
    if (!readDescriptor(fd.get(), text)) throw unreadable();
    try {
      fresh = std::make_shared<const Chassis>(parse(text));
    } catch (const ChassisError& e) {
      throw ChassisError("damaged chassis description " + path + ": " + e.what());
    }
  }
  cache.fd = std::move(fd);
  cache.identity = FileIdentity::of(held);
  cache.path = path;
  cache.count = count;
  cache.checkedAt = now;
  cache.chassis = fresh;
  return cache.chassis;
}

[[gnu::cold]] void Chassis::modify(const std::function<void(Chassis&)>& change) {
  FileLock lock(directory() + "/chassis.lock");
  Chassis chassis = load();
  change(chassis);
  chassis.validate();
  chassis.write();
}

[[gnu::cold]] void Chassis::store() const {
  validate();
  FileLock lock(directory() + "/chassis.lock");
  write();
}

// The compact form: the description's identity, then one line per fact, then a checksum.
//   chassis-cache 2 <inode> <size> <mtime seconds> <mtime nanoseconds>
//   platform 0 | platform 1 <type>
//   section <name> <JSON on one line>
//   index <name>:<offset> ...     where each unit's line starts, counted from the next line
//   unit <name> <powered> <ready> <board type or -> * | unit ... - <part> <part> ...
//   crc <CRC-32 of the lines before>
// The units are in name order, so that the index is searched without a map being built.
namespace {

// The first line of the compact form, with the description's identity. Built in place: every
// first reading of a process compares it.
std::string headerLine(const struct stat& st) {
  char text[sizeof kCompactHeader + 4 * 22];
  char* at = std::copy_n(kCompactHeader, sizeof kCompactHeader - 1, text);
  char* const last = std::end(text) - 1;  // the newline's
  at = std::to_chars(at, last, st.st_ino).ptr;
  for (const long long number :
       {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long long>(st.st_mtim.tv_nsec)}) {
    *at++ = ' ';
    at = std::to_chars(at, last, number).ptr;
  }
  *at++ = '\n';
  return std::string(text, at);
}

// The last line of the compact form: "crc <CRC-32 of the lines before>".
std::string crcLine(std::string_view before) {
  char text[sizeof "crc 4294967295\n"] = "crc ";
  char* at = std::to_chars(text + 4, std::end(text) - 1, crc32(before.data(), before.size())).ptr;
  *at++ = '\n';
  return std::string(text, at);
}

// More words than a unit or index line of a chassis holds; a last one takes the rest.
constexpr size_t kMostWords = 1000;

// The words of a line, within it: at most `most`, the last taking the rest of the line.
std::vector<std::string_view> words(std::string_view line, size_t most) {
  std::vector<std::string_view> out;
  out.reserve(8);
  size_t at = 0;
  while (at < line.size() && out.size() + 1 < most) {
    const size_t end = line.find(' ', at);
    out.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
  if (at <= line.size() && out.size() + 1 == most) out.push_back(line.substr(at));
  return out;
}

// Whether the line of a unit starts at: "unit <name> ".
bool isUnitLine(std::string_view text, size_t at, std::string_view name) {
  const std::string_view rest = text.substr(at);
  return rest.size() > 5 + name.size() && rest.substr(0, 5) == "unit " &&
         rest.substr(5, name.size()) == name && rest[5 + name.size()] == ' ';
}

bool parseOffset(std::string_view text, size_t& out) {
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

// The units of a compact form, each decoded the first time it is asked for. Decoding happens
// under a mutex; a decoded unit is published with its state, so lookups take no lock.
class Chassis::LazyUnits {
 public:
  // Reads the index line, which starts at indexAt and ends before the unit lines: each entry
  // must name a unit line that starts before the checksum line at crcAt (which follows a
  // newline), in name order. The units' names stay views into the text, which the units own.
  static std::shared_ptr<const LazyUnits> fromIndex(std::string text, size_t indexAt, size_t crcAt);

  bool has(std::string_view name) const { return entry(name) != nullptr; }

  template <class See>
  void forEachName(See see) const {
    for (size_t i = 0; i < count_; ++i) see(entries_[i].name);
  }

  const Unit* find(std::string_view name) const {
    const Entry* e = entry(name);
    if (!e) return nullptr;
    int state = e->state.load(std::memory_order_acquire);
    if (state == kUndecoded) {
      std::lock_guard<std::mutex> hold(mutex_);
      state = decode(*e);
    }
    return state == kDecoded ? &e->unit : nullptr;
  }

  const std::map<std::string, Unit>& all() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!all_) {
      auto every = std::make_unique<std::map<std::string, Unit>>();
      for (size_t i = 0; i < count_; ++i)
        if (decode(entries_[i]) == kDecoded) every->emplace(entries_[i].name, entries_[i].unit);
      all_ = std::move(every);
    }
    return *all_;
  }

 private:
  enum State { kUndecoded, kDecoded, kBroken };
  struct Entry {
    std::string_view name;
    size_t at = 0;
    mutable Unit unit;
    mutable std::atomic<int> state{kUndecoded};
  };

  const Entry* entry(std::string_view name) const {
    size_t low = 0, high = count_;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const int order = std::string_view(entries_[middle].name).compare(name);
      if (order == 0) return &entries_[middle];
      if (order < 0)
        low = middle + 1;
      else
        high = middle;
    }
    return nullptr;
  }

  // The mutex is held.
  int decode(const Entry& e) const {
    int state = e.state.load(std::memory_order_relaxed);
    if (state != kUndecoded) return state;
    const size_t end = text_.find('\n', e.at);
    state = decodeLine(e.name, std::string_view(text_).substr(e.at, end - e.at), e.unit) ? kDecoded
                                                                                         : kBroken;
    if (state == kBroken)
      TARN_LOG(4, "compact chassis copy: unit %.*s does not decode; taken as absent",
               static_cast<int>(e.name.size()), e.name.data());
    e.state.store(state, std::memory_order_release);
    return state;
  }

  // What validate() checks of one unit, from its line alone and the index.
  bool decodeLine(std::string_view name, std::string_view line, Unit& out) const;

  // Room for most units; fromIndex fills in how many there are.
  LazyUnits(std::string text, size_t most) : text_(std::move(text)), entries_(new Entry[most]) {}

  const std::string text_;
  size_t count_ = 0;
  const std::unique_ptr<Entry[]> entries_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<std::map<std::string, Unit>> all_;
};

// Out of the class body, so that it lies with the readers' other code rather than among the
// JSON library's.
bool Chassis::LazyUnits::decodeLine(std::string_view name, std::string_view line, Unit& out) const {
  const auto w = words(line, kMostWords);
  if (w.size() < 5 || w[0] != "unit" || w[1] != name || canonicalUnit(name) != name) return false;
  if ((w[2] != "0" && w[2] != "1") || (w[3] != "0" && w[3] != "1")) return false;
  Unit u;
  u.powered = w[2] == "1";
  u.ready = w[3] == "1";
  if (w[4] != "-") u.boardType = w[4];
  const std::string carrier = carrierOf(name);
  if (!carrier.empty() && !has(carrier)) return false;
  const int slot = slotOf(name);
  if (slot >= 0 ? !isSlotBoardType(slot, u.boardType) : !u.boardType.empty()) return false;
  const std::string partsType = partsTypeOf(name, u);
  if (w.size() == 6 && w[5] == "*") {
    if (!partsType.empty()) u.parts = defaultParts(partsType);
  } else {
    std::map<std::string, std::string> places;
    for (size_t i = 5; i < w.size(); ++i) {
      const std::string part(w[i]);
      if (partsType.empty() || !isPartOf(partsType, part) ||
          !places.emplace(partPlace(part), part).second)
        return false;
      u.parts.push_back(part);
    }
  }
  out = std::move(u);
  return true;
}

const Unit* Chassis::unit(const std::string& name) const {
  if (lazy_) return lazy_->find(name);
  const auto it = units_.find(name);
  return it == units_.end() ? nullptr : &it->second;
}

bool Chassis::isPresent(const std::string& name) const {
  return lazy_ ? lazy_->has(name) : units_.count(name) != 0;
}

std::bitset<32> Chassis::presentNumbers(std::string_view prefix) const {
  std::bitset<32> present;
  const int count = positionCount(prefix);
  // Only the canonical name of a position counts, as isPresent(prefix + number) would have it.
  const auto see = [&](std::string_view name) {
    if (prefixOf(name) != prefix) return;
    const int number = positionNumber(name.substr(prefix.size()), count);
    if (number >= 0) present.set(static_cast<size_t>(number));
  };
  if (lazy_) {
    lazy_->forEachName(see);
  } else {
    for (const auto& entry : units_) see(entry.first);
  }
  return present;
}

const std::map<std::string, Unit>& Chassis::units() const { return lazy_ ? lazy_->all() : units_; }

void Chassis::own() {
  if (!lazy_) return;
  units_ = lazy_->all();
  lazy_.reset();
}

[[gnu::cold]] std::string Chassis::compactForm(const struct stat& description) const {
  std::string out = headerLine(description);
  out += platformAnswers_ ? "platform 1 " + platformType_ + "\n" : "platform 0\n";
  for (const auto& [name, text] : sections_) out += "section " + name + " " + text + "\n";
  std::string index = "index";
  std::string lines;
  for (const auto& [name, u] : units()) {
    index += " " + name + ":" + std::to_string(lines.size());
    lines += "unit " + name + (u.powered ? " 1" : " 0") + (u.ready ? " 1 " : " 0 ") +
             (u.boardType.empty() ? "-" : u.boardType);
    if (u.parts == defaultParts(partsTypeOf(name, u))) {
      lines += " *";
    } else {
      for (const std::string& part : u.parts) lines += " " + part;
    }
    lines += "\n";
  }
  out += index + "\n" + lines;
  return out + crcLine(out);
}

std::shared_ptr<const Chassis::LazyUnits> Chassis::LazyUnits::fromIndex(std::string text,
                                                                        size_t indexAt,
                                                                        size_t crcAt) {
  const size_t unitsAt = text.find('\n', indexAt) + 1;
  const size_t indexLength = unitsAt - 1 - indexAt;
  const std::string_view given = std::string_view(text).substr(indexAt, indexLength);
  const auto most = static_cast<size_t>(std::count(given.begin(), given.end(), ' '));
  std::shared_ptr<LazyUnits> units(new LazyUnits(std::move(text), most));
  const std::string_view all = units->text_;
  const std::string_view index = all.substr(indexAt, indexLength);
  size_t count = 0;
  for (size_t at = index.find(' '); at != std::string_view::npos; ++count) {
    const size_t end = index.find(' ', at + 1);
    const std::string_view word = index.substr(at + 1, end - at - 1);
    at = end;
    const size_t colon = word.find(':');
    size_t offset = 0;
    if (colon == std::string_view::npos || !parseOffset(word.substr(colon + 1), offset) ||
        offset >= crcAt - unitsAt)
      return nullptr;
    Entry& e = units->entries_[count];
    e.name = word.substr(0, colon);
    e.at = unitsAt + offset;
    // Its line ends before the checksum: the line before the checksum's ends right there.
    if ((count > 0 && !(units->entries_[count - 1].name < e.name)) ||
        !isUnitLine(all, e.at, e.name))
      return nullptr;
  }
  units->count_ = count;
  return units;
}

bool Chassis::fromCompact(std::string text, const struct stat& description, Chassis& out) {
  const std::string_view all = text;
  const size_t crcAt = all.rfind("crc ");
  if (crcAt == std::string_view::npos || (crcAt > 0 && all[crcAt - 1] != '\n') ||
      all.substr(crcAt) != crcLine(all.substr(0, crcAt)))
    return false;
  const std::string header = headerLine(description);
  if (all.substr(0, header.size()) != header || header.size() > crcAt) return false;
  Chassis chassis;
  size_t at = header.size();
  bool platform = false;
  for (;;) {
    if (at >= crcAt) return false;
    const size_t end = all.find('\n', at);
    const std::string_view line = all.substr(at, end - at);
    at = end + 1;
    const std::string_view kind = line.substr(0, line.find(' '));
    if (kind == "platform" && !platform) {
      const auto w = words(line, 3);
      if (w.size() == 2 && w[1] == "0")
        chassis.setPlatformUnanswered();
      else if (w.size() == 3 && w[1] == "1")
        chassis.setPlatformType(std::string(w[2]));
      else
        return false;
      platform = true;
    } else if (kind == "section") {
      const auto w = words(line, 3);
      if (w.size() != 3) return false;
      chassis.setSection(std::string(w[1]), std::string(w[2]));
    } else if (kind == "index" && platform) {
      const size_t indexAt = at - line.size() - 1;
      chassis.lazy_ = LazyUnits::fromIndex(std::move(text), indexAt, crcAt);
      if (!chassis.lazy_) return false;
      out = std::move(chassis);
      return true;
    } else {
      return false;
    }
  }
}

[[gnu::cold]] void Chassis::write() const {
  const std::string text = serialize();
  struct stat st {};
  const bool known =
      ::fstat(replaceFileDurably(descriptionPath(), text.data(), text.size()).get(), &st) == 0;
  // Without the compact form readers fall back on the description; nothing is lost.
  if (known) replaceFileDurably(compactPath(), compactForm(st));
}

}  // namespace sim
