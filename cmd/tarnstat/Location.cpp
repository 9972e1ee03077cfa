#include "Location.h"

#include <libintl.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

#include "CommandError.h"
#include "Message.h"

namespace tarnstat {

namespace {

// Where a number of a location ID comes from in a component: one of its indices, none (always
// 0), or every value below the count.
enum class Source { Zero, Index1, Index2, Index3, All };
struct Field {
  Source source;
  unsigned count;  // the values of All
};
constexpr Field kZero{Source::Zero, 0};
constexpr Field kIndex1{Source::Index1, 0};
constexpr Field kIndex2{Source::Index2, 0};
constexpr Field kIndex3{Source::Index3, 0};
constexpr Field all(unsigned count) { return {Source::All, count}; }

// The health status components a TARNComponent names. A row whose fields take all values
// names a group; a holder row names the component that holds a part which has no component
// name of its own, and is read only in that direction.
struct ComponentForm {
  tarn::TARNComponentLocation_t location;
  tarn::TARNComponentType_t type;  // TYPE_NONE also stands for the unit's own FRU types
  ChsComponentType_t chsType;
  Field port, bank, dimm, logicalDimm;
  bool holder;
};
constexpr ComponentForm kForms[] = {
    {tarn::LOC_SB, tarn::TYPE_NONE, CHS_BOARD, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_IO, tarn::TYPE_NONE, CHS_BOARD, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_SB, tarn::TYPE_PROC, CHS_PROC, kIndex1, kZero, kZero, kZero, false},
    {tarn::LOC_IO, tarn::TYPE_PROC, CHS_PROC, kIndex1, kZero, kZero, kZero, false},
    {tarn::LOC_SB, tarn::TYPE_ECACHE, CHS_ECACHE, kIndex1, kIndex2, kZero, kZero, false},
    {tarn::LOC_IO, tarn::TYPE_ECACHE, CHS_ECACHE, kIndex1, kIndex2, kZero, kZero, false},
    {tarn::LOC_SB, tarn::TYPE_DIMM, CHS_DIMM, kIndex1, kIndex2, kIndex3, kZero, false},
    {tarn::LOC_SB, tarn::TYPE_DIMM_BANK, CHS_DIMM, kIndex1, kIndex2, all(4), kZero, false},
    {tarn::LOC_SB, tarn::TYPE_DIMM_BANKS, CHS_DIMM, kIndex1, all(2), all(4), kZero, false},
    {tarn::LOC_SB, tarn::TYPE_DIMMS, CHS_DIMM, all(4), all(2), all(4), kZero, false},
    // Logical bank l of a bank: logical DIMM l of each of its DIMMs.
    {tarn::LOC_SB, tarn::TYPE_DIMM_LOGICAL_BANK, CHS_LOGICAL_DIMM, kIndex1, kIndex2, all(4),
     kIndex3, false},
    // An I/O bus is a part of its port.
    {tarn::LOC_IO, tarn::TYPE_PROC, CHS_IO_BUS, kIndex1, all(2), kZero, kZero, true},
    {tarn::LOC_EX, tarn::TYPE_NONE, CHS_EXPANDER, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_EX, tarn::TYPE_CDCDIMM, CHS_EX_CDCDIMM, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_EX, tarn::TYPE_ABUS, CHS_EX_ABUS, kIndex1, kZero, kZero, kZero, false},
    {tarn::LOC_EX, tarn::TYPE_DBUS, CHS_EX_DBUS, kIndex1, kZero, kZero, kZero, false},
    {tarn::LOC_EX, tarn::TYPE_RBUS, CHS_EX_RBUS, kIndex1, kZero, kZero, kZero, false},
    {tarn::LOC_CS, tarn::TYPE_NONE, CHS_CSB, kZero, kZero, kZero, kZero, false},
    // A CS position carries the centerplane buses of its own number.
    {tarn::LOC_CS, tarn::TYPE_ABUS, CHS_CP_ABUS, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_CS, tarn::TYPE_DBUS, CHS_CP_DBUS, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_CS, tarn::TYPE_RBUS, CHS_CP_RBUS, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_CP, tarn::TYPE_NONE, CHS_CP, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_SC, tarn::TYPE_NONE, CHS_SC, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_SCPER, tarn::TYPE_NONE, CHS_SCPER, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_FT, tarn::TYPE_NONE, CHS_FAN_TRAY, kZero, kZero, kZero, kZero, false},
    {tarn::LOC_PS, tarn::TYPE_NONE, CHS_PS, kZero, kZero, kZero, kZero, false},
};

// The unit's own FRU: the unit without a part kind, or with its board or FRU type.
bool namesTheUnit(const TARNComponent& c) {
  switch (c.type) {
    case tarn::TYPE_NONE:
    case tarn::TYPE_EXB:
    case tarn::TYPE_CSB:
    case tarn::TYPE_CP:
    case tarn::TYPE_SC:
    case tarn::TYPE_SCPER:
    case tarn::TYPE_FANTRAY:
    case tarn::TYPE_PS:
    case tarn::TYPE_GPX:
      return true;
    default:
      return c.type <= tarn::TYPE_V3CPU;
  }
}

unsigned slotOf(tarn::TARNComponentLocation_t location) { return location == tarn::LOC_IO ? 1 : 0; }

// The values a field takes for a component; none for an index it does not give.
std::vector<unsigned> valuesOf(const Field& f, const TARNComponent& c) {
  uint8_t given = 0;
  switch (f.source) {
    case Source::Zero:
      return {0};
    case Source::Index1:
      given = c.index1;
      break;
    case Source::Index2:
      given = c.index2;
      break;
    case Source::Index3:
      given = c.index3;
      break;
    case Source::All:
      break;
  }
  if (f.source != Source::All)
    return given == 255 ? std::vector<unsigned>{} : std::vector<unsigned>{given};
  std::vector<unsigned> values;
  for (unsigned v = 0; v < f.count; ++v) values.push_back(v);
  return values;
}

// Throws std::out_of_range from the health status constructor for numbers beyond its limits.
std::vector<ComponentHealthStatus> fromComponentName(const std::string& text) {
  TARNComponent c;
  if (c.initComponent(text.c_str()) != 0) return {};
  const tarn::TARNComponentType_t type = namesTheUnit(c) ? tarn::TYPE_NONE : c.type;
  for (const ComponentForm& f : kForms) {
    if (f.holder || f.location != c.location || f.type != type) continue;
    std::vector<ComponentHealthStatus> members;
    for (unsigned port : valuesOf(f.port, c))
      for (unsigned bank : valuesOf(f.bank, c))
        for (unsigned dimm : valuesOf(f.dimm, c))
          for (unsigned logical : valuesOf(f.logicalDimm, c))
            members.emplace_back(static_cast<unsigned>(c.number), slotOf(c.location), port, bank,
                                 dimm, logical, f.chsType);
    return members;
  }
  return {};
}

// The parser of location IDs takes "SB3/P1/B0/D2/L1junk" for logical DIMM 1; a command that
// changes what it names must not guess.
bool endsInItsNumber(const std::string& text, const ComponentHealthStatus& component) {
  unsigned board, slot, port, bank, dimm, logicalDimm;
  ChsComponentType_t type;
  component.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, type);
  if (type != CHS_LOGICAL_DIMM) return true;
  const size_t last = text.find_last_of("lL");
  return last != std::string::npos && last + 1 < text.size() &&
         text.find_first_not_of("0123456789", last + 1) == std::string::npos;
}

// The component a location ID names; false with the parser's reason when it names none.
bool fromLocationId(const std::string& text, ComponentHealthStatus& out, std::string& reason) {
  std::vector<char> buffer(std::max<size_t>(text.size() + 1, CHS_LOCATION_SIZE), '\0');
  std::copy(text.begin(), text.end(), buffer.begin());
  try {
    ComponentHealthStatus component(buffer.data());
    if (endsInItsNumber(text, component)) {
      out = component;
      return true;
    }
    reason = gettext("characters after the logical DIMM number");
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return false;
}

// When one number of the text is beyond its range, that range, found by asking the parsers
// with other values in its place: "the number after SB is 0 to 17". Empty otherwise.
std::string rangeOfTheWrongNumber(const std::string& text,
                                  const std::function<bool(const std::string&)>& names) {
  const auto withNumber = [&](size_t at, size_t length, unsigned value) {
    return text.substr(0, at) + std::to_string(value) + text.substr(at + length);
  };
  for (size_t at = 0; at < text.size();) {
    if (!isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t length = 0;
    while (at + length < text.size() && isdigit(static_cast<unsigned char>(text[at + length])))
      ++length;
    if (names(withNumber(at, length, 0))) {
      unsigned largest = 0;
      while (largest < 99 && names(withNumber(at, length, largest + 1))) ++largest;
      size_t letters = at;
      while (letters > 0 && isalpha(static_cast<unsigned char>(text[letters - 1]))) --letters;
      std::string before = text.substr(letters, at - letters);
      std::transform(before.begin(), before.end(), before.begin(),
                     [](unsigned char ch) { return static_cast<char>(toupper(ch)); });
      return format(gettext("the number after %s is 0 to %u"), before.c_str(), largest);
    }
    at += length;
  }
  return "";
}

[[noreturn]] void notALocation(const std::string& text, const std::string& reason,
                               const std::function<bool(const std::string&)>& names) {
  const std::string range = rangeOfTheWrongNumber(text, names);
  throw CommandError(tarn::CLI_USAGE_ERROR,
                     format(gettext("\"%s\" is not a location: %s"), text.c_str(),
                            (range.empty() ? reason : range).c_str()));
}

// The components the text names, and why none when it names none.
std::vector<ComponentHealthStatus> componentsOf(const std::string& text, std::string& reason) {
  ComponentHealthStatus component;
  if (fromLocationId(text, component, reason)) return {component};
  try {
    return fromComponentName(text);
  } catch (const std::out_of_range& e) {
    reason = e.what();
  }
  return {};
}

bool namesComponents(const std::string& text) {
  std::string reason;
  return !componentsOf(text, reason).empty();
}

// The component a health status component is, or the finest that holds it (holds set then);
// false for none.
bool toBlacklistComponent(const ComponentHealthStatus& chs, TARNComponent& out, bool& holds) {
  unsigned board, slot, port, bank, dimm, logicalDimm;
  ChsComponentType_t type;
  chs.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, type);
  const unsigned numbers[] = {port, bank, dimm, logicalDimm};
  for (const ComponentForm& f : kForms) {
    if (f.chsType != type) continue;
    if ((f.location == tarn::LOC_SB || f.location == tarn::LOC_IO) && slotOf(f.location) != slot)
      continue;
    TARNComponent c;
    c.location = f.location;
    c.type = f.type;
    c.number = static_cast<int>(board);
    const Field fields[] = {f.port, f.bank, f.dimm, f.logicalDimm};
    holds = false;
    for (size_t i = 0; i < 4; ++i) {
      holds = holds || fields[i].source == Source::All;
      const uint8_t value = static_cast<uint8_t>(numbers[i]);
      if (fields[i].source == Source::Index1) c.index1 = value;
      if (fields[i].source == Source::Index2) c.index2 = value;
      if (fields[i].source == Source::Index3) c.index3 = value;
    }
    out = c;
    return true;
  }
  return false;
}

bool blacklistTarget(const std::string& text, BlacklistTarget& target, std::string& reason) {
  TARNComponent named;
  if (named.initComponent(text.c_str()) == 0) {
    target.named = componentName(named);
    target.component = named;
    target.holds = false;
    return true;
  }
  ComponentHealthStatus chs;
  if (!fromLocationId(text, chs, reason)) return false;
  if (!toBlacklistComponent(chs, target.component, target.holds)) return false;
  target.named = locationIdOf(chs);
  return true;
}

bool namesABlacklistTarget(const std::string& text) {
  BlacklistTarget target;
  std::string reason;
  return blacklistTarget(text, target, reason);
}

}  // namespace

std::vector<ComponentHealthStatus> resolveLocations(const std::string& text) {
  std::string reason;
  std::vector<ComponentHealthStatus> components = componentsOf(text, reason);
  if (components.empty()) notALocation(text, reason, namesComponents);
  return components;
}

ComponentHealthStatus resolveLocation(const std::string& text) {
  const std::vector<ComponentHealthStatus> components = resolveLocations(text);
  if (components.size() > 1)
    throw CommandError(
        tarn::CLI_USAGE_ERROR,
        format(gettext("\"%s\" stands for %zu components, %s to %s: name one"), text.c_str(),
               components.size(), locationIdOf(components.front()).c_str(),
               locationIdOf(components.back()).c_str()));
  return components.front();
}

std::string locationIdOf(const ComponentHealthStatus& component) {
  char id[CHS_LOCATION_SIZE] = {};
  component.getComponentLocationId(id);
  return id;
}

BlacklistTarget resolveBlacklistTarget(const std::string& text) {
  BlacklistTarget target;
  std::string reason = gettext("Invalid component identifier");
  if (!blacklistTarget(text, target, reason)) notALocation(text, reason, namesABlacklistTarget);
  return target;
}

std::string componentName(TARNComponent& component) {
  std::string name = component.slotID();
  const bool bus = component.type == tarn::TYPE_ABUS || component.type == tarn::TYPE_DBUS ||
                   component.type == tarn::TYPE_RBUS;
  if (bus && component.index1 == 255 && name.size() >= 2 &&
      name.compare(name.size() - 2, 2, "-1") == 0)
    name.erase(name.size() - 2);
  return name;
}

}  // namespace tarnstat
