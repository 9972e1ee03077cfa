#include "sim/FruTree.h"

#include "sim/BoardParts.h"

namespace sim {

namespace {

std::string labelled(const std::string& step) { return step + "?Label=" + step; }

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string FruTree::imageName(const std::string& path) {
  // The steps below "chassis", each without its "?Label=" part: unique, and safe as a name.
  static const std::string kTop = "/frutree/chassis/";
  std::string rest = path.compare(0, kTop.size(), kTop) == 0 ? path.substr(kTop.size()) : path;
  std::string name;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    std::string step = rest.substr(at, end - at);
    step = step.substr(0, step.find('?'));
    if (!name.empty()) name += '_';
    name += step;
    at = end + 1;
  }
  return name + ".img";
}

int FruTree::add(int parent, const std::string& name, Kind kind, const std::string& unit) {
  const std::string path = (parent < 0 ? std::string() : nodes_[parent].path) + "/" + name;
  const auto found = byPath_.find(path);
  if (found != byPath_.end()) return found->second;
  const int index = static_cast<int>(nodes_.size());
  Node node{name, kind, parent, {}, path, "", ""};
  if (kind == container) {
    node.image = imageName(path);
    node.unit = unit;
  }
  nodes_.push_back(std::move(node));
  byPath_.emplace(path, index);
  if (parent >= 0) nodes_[parent].children.push_back(index);
  return index;
}

void FruTree::addBoard(int slotNode, const std::string& unit, const Unit& board) {
  const int boardNode = add(slotNode, boardNodeName(board.boardType), container, unit);
  for (const std::string& part : board.parts) {
    const std::vector<std::string> steps = partSteps(board.boardType, part);
    int at = boardNode;
    for (size_t i = 0; i + 1 < steps.size(); ++i) at = add(at, steps[i], location);
    add(at, steps.back(), container, unit);
  }
}

FruTree::FruTree(const Chassis& chassis) {
  nodes_.reserve(256);
  const int root = add(-1, "frutree", location);
  const int top = add(root, "chassis", fru);
  const auto& units = chassis.units();
  auto has = [&](const std::string& name) { return units.count(name) != 0; };
  if (has("CP")) {
    const int cp = add(top, "CP", container, "CP");
    for (int n = 0; n < 2; ++n) {
      const std::string number = std::to_string(n);
      if (!has("CS" + number)) continue;
      const int csb =
          add(add(cp, labelled("cs" + number), location), "CSB", container, "CS" + number);
      for (const char* kind : {"SC", "SCPER"}) {
        const std::string unit = kind + number;
        if (has(unit))
          add(add(csb, labelled(lower(kind) + number), location), kind, container, unit);
      }
    }
    for (int n = 0; n < 18; ++n) {
      const std::string number = std::to_string(n);
      const auto expander = units.find("EX" + number);
      if (expander == units.end()) continue;
      const int exb =
          add(add(cp, labelled("ex" + number), location), "EXB", container, "EX" + number);
      for (const char* slot : {"SB", "IO"}) {
        const auto board = units.find(slot + number);
        if (board != units.end())
          addBoard(add(exb, labelled(lower(slot) + number), location), board->first, board->second);
      }
      for (const std::string& part : expander->second.parts) {
        const std::vector<std::string> steps = partSteps("EXB", part);
        add(add(exb, steps[0], location), steps[1], container, "EX" + number);
      }
    }
  }
  for (const char* kind : {"FT", "PS"}) {
    const std::string leaf = std::string(kind) == "FT" ? "FANTRAY" : "PS";
    for (int n = 0; n < 8; ++n) {
      const std::string unit = kind + std::to_string(n);
      if (has(unit))
        add(add(top, labelled(lower(kind) + std::to_string(n)), location), leaf, container, unit);
    }
  }
}

int FruTree::find(const std::string& path) const {
  const auto it = byPath_.find(path);
  return it == byPath_.end() ? -1 : it->second;
}

std::vector<int> FruTree::containers() const {
  std::vector<int> list;
  // Depth-first, so that the listing follows the tree's order.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    if (nodes_[at].kind == container) list.push_back(at);
    for (auto it = nodes_[at].children.rbegin(); it != nodes_[at].children.rend(); ++it)
      stack.push_back(*it);
  }
  return list;
}

}  // namespace sim
