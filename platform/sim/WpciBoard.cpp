/*
 * Keeps the settable state of WPCI boards in the chassis description's "wpci" section, a JSON
 * object with one entry per slot. Reads go from the section text through sectionOf and fromEntry
 * to a WpciBoard, and store goes back through toEntry. A board equal to a default-constructed one
 * has its entry erased, so a missing entry reads as a fresh board. Whether a Paroli module is
 * fitted is kept apart from this, in the unit's list of parts. Bad contents or a slot without a
 * WPCI board end in a ChassisError.
 */
#include "sim/WpciBoard.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/Chassis.h"
#include "sim/ChassisError.h"

namespace sim {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kSection = "wpci";

struct LinkName {
  WpciBoard::Link link;
  const char* name;
};
// Serves both directions, parsing in fromEntry and writing in linkName, so a state added to Link
// needs a row here or it is written as "up".
constexpr LinkName kLinkNames[] = {{WpciBoard::Link::up, "up"},
                                   {WpciBoard::Link::down, "down"},
                                   {WpciBoard::Link::unreadable, "unreadable"}};

json sectionOf(const Chassis& chassis) {
  const std::string text = chassis.section(kSection);
  // An absent section becomes an empty object, not a JSON null, so callers can find, erase and
  // insert without a special case.
  if (text.empty()) return json::object();
  // With exceptions off, malformed text gives a discarded value, which is no object either, so the
  // next test catches both.
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) throw ChassisError("section \"wpci\" is not an object");
  return doc;
}

void requireWpci(const Chassis& chassis, const std::string& slot) {
  if (!WpciBoard::isWpci(chassis, slot))
    throw ChassisError(slot +
                       " holds no WPCI board (only a WPCI board in slot 1 has Paroli state)");
}

bool readFlag(const json& entry, const char* key, const std::string& slot) {
  if (!entry.is_boolean())
    throw ChassisError("WPCI board " + slot + ": \"" + key + "\" is not true/false");
  return entry.get<bool>();
}

// Starts from a fresh board and overwrites just what the entry names; keys left out keep their
// defaults, and unknown keys are refused.
WpciBoard fromEntry(const std::string& slot, const json& entry) {
  if (!entry.is_object()) throw ChassisError("WPCI board " + slot + " is not an object");
  WpciBoard board;
  for (const auto& [key, value] : entry.items()) {
    if (key == "qlcReset") {
      board.qlcReset = readFlag(value, "qlcReset", slot);
    } else if (key == "links") {
      // The length is checked first because indexing a const JSON array past its end is undefined.
      if (!value.is_array() || value.size() != WpciBoard::kLinks)
        throw ChassisError("WPCI board " + slot + ": \"links\" is not a list of 3 states");
      for (unsigned k = 0; k < WpciBoard::kLinks; ++k) {
        const LinkName* found = nullptr;
        for (const LinkName& l : kLinkNames)
          if (value[k].is_string() && value[k].get<std::string>() == l.name) found = &l;
        if (!found)
          throw ChassisError("WPCI board " + slot + ": link " + std::to_string(k) +
                             " is neither up, down nor unreadable");
        board.links[k] = found->link;
      }
    } else if (key == "temperatureReadable") {
      if (!value.is_array() || value.size() != WpciBoard::kModules)
        throw ChassisError("WPCI board " + slot +
                           ": \"temperatureReadable\" is not a list of 2 true/false");
      for (unsigned m = 0; m < WpciBoard::kModules; ++m)
        board.temperatureReadable[m] = readFlag(value[m], "temperatureReadable", slot);
    } else {
      throw ChassisError("WPCI board " + slot + ": unknown key \"" + key + "\"");
    }
  }
  return board;
}

// Writes only what differs from a fresh board, but a list goes out whole: one changed link still
// stores three names, as fromEntry demands.
json toEntry(const WpciBoard& board) {
  json entry = json::object();
  if (board.qlcReset) entry["qlcReset"] = true;
  const WpciBoard fresh;
  if (!std::equal(board.links, board.links + WpciBoard::kLinks, fresh.links)) {
    json links = json::array();
    for (WpciBoard::Link link : board.links) links.push_back(WpciBoard::linkName(link));
    entry["links"] = links;
  }
  if (!std::equal(board.temperatureReadable, board.temperatureReadable + WpciBoard::kModules,
                  fresh.temperatureReadable))
    entry["temperatureReadable"] = {board.temperatureReadable[0], board.temperatureReadable[1]};
  return entry;
}

}  // namespace

// store relies on this to recognise a fresh board, so a field left out here would be lost when it
// alone had changed.
bool WpciBoard::operator==(const WpciBoard& other) const {
  return qlcReset == other.qlcReset && std::equal(links, links + kLinks, other.links) &&
         std::equal(temperatureReadable, temperatureReadable + kModules, other.temperatureReadable);
}

const char* WpciBoard::linkName(Link link) {
  for (const LinkName& l : kLinkNames)
    if (l.link == link) return l.name;
  return "up";
}

bool WpciBoard::isWpci(const Chassis& chassis, const std::string& slot) {
  return slot.compare(0, 2, "IO") == 0 && chassis.boardType(slot) == "WPCI";
}

WpciBoard WpciBoard::of(const Chassis& chassis, const std::string& slot) {
  requireWpci(chassis, slot);
  const json section = sectionOf(chassis);
  const auto it = section.find(slot);
  return it == section.end() ? WpciBoard() : fromEntry(slot, *it);
}

void WpciBoard::store(Chassis& chassis, const std::string& slot, const WpciBoard& board) {
  requireWpci(chassis, slot);
  json section = sectionOf(chassis);
  if (board == WpciBoard())
    section.erase(slot);
  else
    section[slot] = toEntry(board);
  // Skips the write when there was no section and there is still nothing to keep; removing the
  // last entry does write, as "{}".
  if (!section.empty() || !chassis.section(kSection).empty())
    chassis.setSection(kSection, section.dump());
}

bool WpciBoard::fitted(const Chassis& chassis, const std::string& slot, unsigned module) {
  requireWpci(chassis, slot);
  const std::vector<std::string>& parts = chassis.unit(slot)->parts;
  return std::find(parts.begin(), parts.end(), moduleToken(module)) != parts.end();
}

void WpciBoard::setFitted(Chassis& chassis, const std::string& slot, unsigned module, bool fitted) {
  requireWpci(chassis, slot);
  // A module number must be below kModules, so 0 or 1.
  if (module >= kModules) throw ChassisError("no Paroli module " + std::to_string(module));
  chassis.setPart(slot, moduleToken(module), fitted);
}

// Does not ask for a WPCI board, so it also works once the board has left the slot; without an
// entry nothing is written.
void WpciBoard::forget(Chassis& chassis, const std::string& slot) {
  json section = sectionOf(chassis);
  if (section.erase(slot) != 0) chassis.setSection(kSection, section.dump());
}

// Decodes each entry just for the errors it may throw. An entry left behind for a slot that no
// longer holds a WPCI board fails too, hence forget.
void WpciBoard::check(const Chassis& chassis) {
  const json section = sectionOf(chassis);
  for (const auto& [slot, entry] : section.items()) {
    requireWpci(chassis, slot);
    fromEntry(slot, entry);
  }
}

}  // namespace sim
