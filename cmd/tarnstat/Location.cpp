#include "Location.h"

#include <libintl.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "CommandError.h"
#include "Message.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

enum class Slot { Location, Zero };  // the slot of the location, or always 0

// Health status types of the components a TARNComponent can name.
struct ComponentForm {
  tarn::TARNComponentLocation_t location;
  tarn::TARNComponentType_t type;  // TYPE_NONE also stands for the unit's own FRU types
  ChsComponentType_t chsType;
  Slot slot;
  unsigned indices;  // how many of index1, index2, index3 the location ID needs
};
constexpr ComponentForm kForms[] = {
    {tarn::LOC_SB, tarn::TYPE_NONE, CHS_BOARD, Slot::Location, 0},
    {tarn::LOC_IO, tarn::TYPE_NONE, CHS_BOARD, Slot::Location, 0},
    {tarn::LOC_SB, tarn::TYPE_PROC, CHS_PROC, Slot::Location, 1},
    {tarn::LOC_IO, tarn::TYPE_PROC, CHS_PROC, Slot::Location, 1},
    {tarn::LOC_SB, tarn::TYPE_ECACHE, CHS_ECACHE, Slot::Location, 2},
    {tarn::LOC_IO, tarn::TYPE_ECACHE, CHS_ECACHE, Slot::Location, 2},
    {tarn::LOC_SB, tarn::TYPE_DIMM, CHS_DIMM, Slot::Zero, 3},
    {tarn::LOC_EX, tarn::TYPE_NONE, CHS_EXPANDER, Slot::Zero, 0},
    {tarn::LOC_EX, tarn::TYPE_CDCDIMM, CHS_EX_CDCDIMM, Slot::Zero, 0},
    {tarn::LOC_EX, tarn::TYPE_ABUS, CHS_EX_ABUS, Slot::Zero, 1},
    {tarn::LOC_EX, tarn::TYPE_DBUS, CHS_EX_DBUS, Slot::Zero, 1},
    {tarn::LOC_EX, tarn::TYPE_RBUS, CHS_EX_RBUS, Slot::Zero, 1},
    {tarn::LOC_CS, tarn::TYPE_NONE, CHS_CSB, Slot::Zero, 0},
    {tarn::LOC_CP, tarn::TYPE_NONE, CHS_CP, Slot::Zero, 0},
    {tarn::LOC_SC, tarn::TYPE_NONE, CHS_SC, Slot::Zero, 0},
    {tarn::LOC_SCPER, tarn::TYPE_NONE, CHS_SCPER, Slot::Zero, 0},
    {tarn::LOC_FT, tarn::TYPE_NONE, CHS_FAN_TRAY, Slot::Zero, 0},
    {tarn::LOC_PS, tarn::TYPE_NONE, CHS_PS, Slot::Zero, 0},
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

bool fromComponentName(const std::string& text, ComponentHealthStatus& out) {
  TARNComponent c;
  if (c.initComponent(text.c_str()) != 0) return false;
  const tarn::TARNComponentType_t type = namesTheUnit(c) ? tarn::TYPE_NONE : c.type;
  for (const ComponentForm& f : kForms) {
    if (f.location != c.location || f.type != type) continue;
    // index1 is the processor or bus, index2 the E-cache or bank, index3 the DIMM; 255 is
    // one not given ("EX4/ABUS" names both buses, which have one status each).
    const uint8_t given[] = {c.index1, c.index2, c.index3};
    unsigned index[3] = {};
    for (unsigned i = 0; i < f.indices; ++i) {
      if (given[i] == 255) return false;
      index[i] = given[i];
    }
    const unsigned slot = f.slot == Slot::Location && c.location == tarn::LOC_IO ? 1 : 0;
    out = ComponentHealthStatus(static_cast<unsigned>(c.number), slot, index[0], index[1], index[2],
                                0, f.chsType);
    return true;
  }
  return false;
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

}  // namespace

ComponentHealthStatus resolveLocation(const std::string& text) {
  std::string reason;
  std::vector<char> buffer(std::max<size_t>(text.size() + 1, CHS_LOCATION_SIZE), '\0');
  std::copy(text.begin(), text.end(), buffer.begin());
  try {
    ComponentHealthStatus component(buffer.data());
    if (endsInItsNumber(text, component)) return component;
    reason = gettext("characters after the logical DIMM number");
  } catch (const std::exception& e) {
    reason = e.what();
  }
  try {
    ComponentHealthStatus component;
    if (fromComponentName(text, component)) return component;
  } catch (const std::out_of_range& e) {
    reason = e.what();
  }
  throw CommandError(tarn::CLI_USAGE_ERROR,
                     format(gettext("\"%s\" is not a location: %s"), text.c_str(), reason.c_str()));
}

std::string locationIdOf(const ComponentHealthStatus& component) {
  char id[CHS_LOCATION_SIZE] = {};
  component.getComponentLocationId(id);
  return id;
}

}  // namespace tarnstat
