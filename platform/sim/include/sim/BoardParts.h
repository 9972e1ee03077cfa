#pragma once
// The board types of the expander slots and the sub-FRUs each board type carries, as the FRU
// tree names them. A sub-FRU is written as a token ("P0/B1/D3", "P2/E0", "C3V1", "C3VX2",
// "C5V0", "MEZZ0", "MEZZX0", "PARS1", "WSBDIMM0", "CDCDIMM0"); the expander board's own type is
// "EXB".

#include <string>
#include <vector>

namespace sim {

// Slot 0 takes CPU, V3CPU and GPX; slot 1 takes HPCI, MCPU, WPCI, SPCI and HPCI+.
bool isSlotBoardType(int slot, const std::string& boardType);
// The board types of a slot, blank-separated, for messages.
std::string slotBoardTypes(int slot);

// The name of the board's container node under its slot ("CPU" for CPU and V3CPU boards).
std::string boardNodeName(const std::string& boardType);

// Every sub-FRU a fully populated board of this type carries, in tree order.
const std::vector<std::string>& defaultParts(const std::string& boardType);
// Whether the token names a sub-FRU that a board of this type can carry.
bool isPartOf(const std::string& boardType, const std::string& token);
// The place a sub-FRU occupies on its board: two tokens with one place cannot both be there
// (C3V1 and C3VX1 share an adapter slot).
std::string partPlace(const std::string& token);
// The tree steps below the board's node that lead to the sub-FRU's container, the container's
// own name last ("p0?Label=p0", "b1?Label=b1", "d3?Label=d3", "DIMM"). Empty for an unknown token.
std::vector<std::string> partSteps(const std::string& boardType, const std::string& token);

}  // namespace sim
