#include "BoardSlots.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/MessageIds.h"
#include "framework/Root.h"

namespace hwad::detail {

namespace {

// One line per occupied slot: "SB3 CPU", or "IO5 HPCI+ silent" for a board that does not
// answer. Slots without a line are empty.
std::string boardsFile() { return fw::rootPath("/var/opt/VLMRTARN/sim/boards"); }

}  // namespace

bool chassisExists() {
  std::error_code ec;
  return std::filesystem::is_directory(fw::rootPath("/var/opt/VLMRTARN/sim"), ec);
}

int readSlot(unsigned expander, unsigned slot, SlotState& state) {
  if (!chassisExists()) return GEN_PROXY_CALL_FAILED;
  state = SlotState{XCL1BT_NONE, true};
  std::ifstream in(boardsFile());
  if (!in) return 0;
  const std::string wanted = (slot == 0 ? "SB" : "IO") + std::to_string(expander);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string position, type, answer;
    fields >> position >> type >> answer;
    if (position != wanted) continue;
    if (!xcl1btFromName(type.c_str(), state.type)) return GEN_PROXY_CALL_FAILED;
    state.answers = answer != "silent";
    return 0;
  }
  return 0;
}

}  // namespace hwad::detail
