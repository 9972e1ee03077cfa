/*
 * Keeps per-domain settings in the "domains" section of a chassis description, a JSON object keyed
 * by domain letter. Reads and checks send the section text through one parser and then each wanted
 * entry through one validator, so both refuse the same mistakes with a ChassisError. Storing edits
 * only the Chassis object it is given; writing that to disk is left to the caller.
 */
#include "sim/DomainState.h"

#include <nlohmann/json.hpp>

#include "sim/Chassis.h"
#include "sim/ChassisError.h"

namespace sim {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kSection = "domains";
constexpr size_t kLongestTag = 64;

struct ServiceName {
  DomainState::Service service;
  const char* name;
};
constexpr ServiceName kServiceNames[] = {{DomainState::Service::answers, "answers"},
                                         {DomainState::Service::silent, "silent"},
                                         {DomainState::Service::unreachable, "unreachable"}};

void checkTag(const std::string& tag, char letter) {
  const std::string where = std::string("domain ") + letter + ": ";
  if (tag.size() > kLongestTag)
    throw ChassisError(where + "a tag is at most " + std::to_string(kLongestTag) + " characters");
  for (unsigned char c : tag)
    if (c < 0x20 || c >= 0x7f)
      throw ChassisError(where + "the tag holds a character other than printable ASCII");
}

// A description without the section counts as one with no entries. Parsing runs with exceptions
// off, so malformed JSON yields a discarded value, which is no object and ends in the same error
// as a list or a number.
json sectionOf(const Chassis& chassis) {
  const std::string text = chassis.section(kSection);
  if (text.empty()) return json::object();
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) throw ChassisError("section \"domains\" is not an object");
  return doc;
}

// One entry of the section, checked.
DomainState fromEntry(const std::string& key, const json& entry) {
  // Only capitals are keys here, although numberOf also takes small letters; otherwise "a" and "A"
  // could both describe one domain.
  if (key.size() != 1 || key[0] < 'A' || key[0] > 'R')
    throw ChassisError("section \"domains\": \"" + key + "\" is not a domain letter A to R");
  if (!entry.is_object()) throw ChassisError("domain " + key + " is not an object");
  DomainState state;
  for (const auto& [name, value] : entry.items()) {
    if (name == "tag") {
      // An empty tag is refused because store() expresses "no tag" by leaving the key out.
      if (!value.is_string() || value.get<std::string>().empty())
        throw ChassisError("domain " + key + ": \"tag\" is not a text");
      state.tag = value.get<std::string>();
      checkTag(state.tag, key[0]);
    } else if (name == "service") {
      bool known = false;
      for (const ServiceName& s : kServiceNames) {
        if (value.is_string() && value.get<std::string>() == s.name) {
          state.service = s.service;
          known = true;
        }
      }
      if (!known) throw ChassisError("domain " + key + ": unknown \"service\"");
    } else {
      throw ChassisError("domain " + key + ": unknown key \"" + name + "\"");
    }
  }
  return state;
}

}  // namespace

// Turns a letter of either case into a zero-based number: "C" and "c" both give 2, while "S", ""
// and "AB" give -1.
int DomainState::numberOf(const std::string& letter) {
  if (letter.size() != 1) return -1;
  const char c = letter[0];
  if (c >= 'A' && c <= 'R') return c - 'A';
  if (c >= 'a' && c <= 'r') return c - 'a';
  return -1;
}

const char* DomainState::serviceName(Service service) {
  for (const ServiceName& s : kServiceNames)
    if (s.service == service) return s.name;
  return "answers";
}

DomainState DomainState::of(const Chassis& chassis, unsigned domain) {
  if (domain >= kDomains) throw ChassisError("no domain " + std::to_string(domain));
  const json section = sectionOf(chassis);
  const auto it = section.find(std::string(1, letterOf(domain)));
  return it == section.end() ? DomainState() : fromEntry(it.key(), *it);
}

// The domain number and the tag are checked before the section is touched, so a refused state
// leaves the chassis as it was. The new entry replaces the old one whole instead of merging with
// it.
void DomainState::store(Chassis& chassis, unsigned domain, const DomainState& state) {
  if (domain >= kDomains) throw ChassisError("no domain " + std::to_string(domain));
  checkTag(state.tag, letterOf(domain));
  json section = sectionOf(chassis);
  const std::string key(1, letterOf(domain));
  // A default state is stored as no entry at all, which of() reads back as a default DomainState.
  if (state == DomainState()) {
    section.erase(key);
  } else {
    json entry = json::object();
    if (!state.tag.empty()) entry["tag"] = state.tag;
    if (state.service != Service::answers) entry["service"] = serviceName(state.service);
    section[key] = entry;
  }
  // A platform whose domains were never changed keeps a description without the section.
  if (!section.empty() || !chassis.section(kSection).empty())
    chassis.setSection(kSection, section.dump());
}

// Parses each entry only for the exceptions it may throw; the first bad one ends the check.
void DomainState::check(const Chassis& chassis) {
  const json section = sectionOf(chassis);
  for (const auto& [key, entry] : section.items()) fromEntry(key, entry);
}

}  // namespace sim
