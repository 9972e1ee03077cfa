/*
 * Builds a tree of a chassis's locations and parts, and turns nodes into paths and image file
 * names. Nodes lie in one vector, nodes_, and refer to one another by index. Below the root, nodes
 * are made by expand(), which children() runs at most once per node and which picks by the node's
 * role what to put there. find(), findUnit() and containers() walk through children(), so they
 * grow the tree as they go, while path() only reads it.
 */
#include "sim/FruTree.h"

#include "sim/BoardParts.h"

namespace sim {

namespace {

// What a node's children are made from.
enum Role {
  kRootRole,
  kChassisRole,
  kCenterplane,
  kCsLocation,
  kCsb,
  kScLocation,
  kScperLocation,
  kExLocation,
  kExpander,
  kSlotLocation,
  kBoard,
  kFtLocation,
  kPsLocation,
  kLeaf,  // no children, or children made with the node's parent
};

// "sc3" becomes "sc3?Label=sc3".
std::string labelled(const std::string& step) { return step + "?Label=" + step; }

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Skips to the first digit: "SCPER3" gives "3", and a unit without digits, such as "CP", gives an
// empty string.
std::string numberOf(const std::string& unit) {
  size_t at = 0;
  while (at < unit.size() && !(unit[at] >= '0' && unit[at] <= '9')) ++at;
  return unit.substr(at);
}

}  // namespace

FruTree::FruTree(std::shared_ptr<const Chassis> chassis) : chassis_(std::move(chassis)) {
  nodes_.reserve(64);
  add(-1, "frutree", location, kRootRole, "");
}

// The tree works on its own copy, so the caller's chassis need not outlive it.
FruTree::FruTree(const Chassis& chassis) : FruTree(std::make_shared<const Chassis>(chassis)) {}

std::string FruTree::imageName(const std::string& path) {
  // The steps below "chassis", each without its "?Label=" part: unique, and safe as a name.
  static const std::string kTop = "/frutree/chassis/";
  const std::string rest =
      path.compare(0, kTop.size(), kTop) == 0 ? path.substr(kTop.size()) : path;
  std::string name;
  size_t at = 0;
  // For "/frutree/chassis/CP/cs0?Label=cs0/CSB" the steps are CP, cs0 and CSB, which gives
  // "CP_cs0_CSB.img". After the last step, at is one past the end and the loop stops.
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    // This may find the '?' of a later step, or none; it counts only if it lies before this step's
    // end.
    const size_t cut = rest.find('?', at);
    if (!name.empty()) name += '_';
    name.append(rest, at, (cut < end ? cut : end) - at);
    at = end + 1;
  }
  return name + ".img";
}

std::string FruTree::imagePath(const std::string& path) {
  return Chassis::seepromDirectory() + "/" + imageName(path);
}

// Returns the index of the parent's child of that name, making it if need be. A child already
// there keeps the kind, role and unit it was first made with.
int FruTree::add(int parent, const std::string& name, Kind kind, int role,
                 const std::string& unit) {
  if (parent >= 0)  // parts of one processor share their location nodes
    for (int child : nodes_[static_cast<size_t>(parent)].children)
      if (nodes_[static_cast<size_t>(child)].name == name) return child;
  const int index = static_cast<int>(nodes_.size());
  // A leaf starts out as expanded, so children() does not run expand() on it. The push may move
  // all nodes, so the parent is looked up by index again below.
  nodes_.push_back(Node{name, kind, parent, unit, role, role == kLeaf, {}});
  if (parent >= 0) nodes_[static_cast<size_t>(parent)].children.push_back(index);
  return index;
}

void FruTree::addParts(int parent, const std::string& boardType,
                       const std::vector<std::string>& parts, const std::string& unit) {
  // Each step but the last becomes a location and the last the container, so partSteps must give
  // at least one step. The nodes are leaves by role, yet get their children here directly.
  for (const std::string& part : parts) {
    const std::vector<std::string> steps = partSteps(boardType, part);
    int at = parent;
    for (size_t i = 0; i + 1 < steps.size(); ++i) at = add(at, steps[i], location, kLeaf, unit);
    add(at, steps.back(), container, kLeaf, unit);
  }
}

void FruTree::addLocations(int parent, const std::string& prefix, int role) {
  // Asked of the chassis in one pass rather than position by position.
  const std::bitset<32> present = chassis_->presentNumbers(prefix);
  // Numbers run from 0 to 31, in ascending order. Prefix "EX" with number 2 makes node
  // "ex2?Label=ex2" for unit "EX2".
  for (size_t n = 0; n < present.size(); ++n) {
    if (!present.test(n)) continue;
    const std::string number = std::to_string(n);
    add(parent, labelled(lower(prefix) + number), location, role, prefix + number);
  }
}

void FruTree::expand(int index) {
  nodes_[static_cast<size_t>(index)].expanded = true;
  const int role = nodes_[static_cast<size_t>(index)].role;
  // A copy, not a reference: add() can move the nodes while the cases below still use the unit.
  const std::string unit = nodes_[static_cast<size_t>(index)].unit;
  const std::string number = numberOf(unit);
  const Chassis& c = *chassis_;
  switch (role) {
    case kRootRole:
      add(index, "chassis", fru, kChassisRole, "");
      break;
    case kChassisRole:
      if (c.isPresent("CP")) add(index, "CP", container, kCenterplane, "CP");
      addLocations(index, "FT", kFtLocation);
      addLocations(index, "PS", kPsLocation);
      break;
    case kCenterplane:
      addLocations(index, "CS", kCsLocation);
      addLocations(index, "EX", kExLocation);
      break;
    case kCsLocation:
      add(index, "CSB", container, kCsb, unit);
      break;
    case kCsb:
      // The number carries over from the parent's unit: below "CS1" come SC1 and SCPER1, if
      // present.
      if (c.isPresent("SC" + number))
        add(index, labelled("sc" + number), location, kScLocation, "SC" + number);
      if (c.isPresent("SCPER" + number))
        add(index, labelled("scper" + number), location, kScperLocation, "SCPER" + number);
      break;
    case kScLocation:
      add(index, "SC", container, kLeaf, unit);
      break;
    case kScperLocation:
      add(index, "SCPER", container, kLeaf, unit);
      break;
    case kExLocation:
      add(index, "EXB", container, kExpander, unit);
      break;
    case kExpander:
      for (const char* slot : {"SB", "IO"})
        if (c.isPresent(slot + number))
          add(index, labelled(lower(slot) + number), location, kSlotLocation, slot + number);
      // A unit whose stored line does not decode reads as absent: it carries nothing.
      if (const Unit* expander = c.unit(unit)) addParts(index, "EXB", expander->parts, unit);
      break;
    case kSlotLocation:
      // Without a unit to read the board type from, the location stays in the tree with nothing
      // below it.
      if (const Unit* board = c.unit(unit))
        add(index, boardNodeName(board->boardType), container, kBoard, unit);
      break;
    case kBoard:
      // Not checked for null: a kBoard node is made only after c.unit() found this same unit, and
      // the tree does not change its chassis.
      addParts(index, c.boardType(unit), c.unit(unit)->parts, unit);
      break;
    case kFtLocation:
      add(index, "FANTRAY", container, kLeaf, unit);
      break;
    case kPsLocation:
      add(index, "PS", container, kLeaf, unit);
      break;
    default:
      break;
  }
}

// The reference lasts only until another node is expanded, since that can move the nodes; copy the
// list to keep it longer.
const std::vector<int>& FruTree::children(int index) {
  if (!nodes_[static_cast<size_t>(index)].expanded) expand(index);
  return nodes_[static_cast<size_t>(index)].children;
}

std::string FruTree::path(int index) const {
  const Node& n = nodes_[static_cast<size_t>(index)];
  // Recurses up to the root, whose parent is -1, so the steps come out from the top down.
  std::string out = n.parent < 0 ? std::string() : path(n.parent);
  out += '/';
  out += n.name;
  return out;
}

// Returns the node at a full path, or -1. It expands only the nodes along that path, and each step
// must match a node's whole name, "?Label=" part included.
int FruTree::find(const std::string& path) {
  static const std::string kRootPath = "/frutree";
  if (path.compare(0, kRootPath.size(), kRootPath) != 0) return -1;
  if (path.size() == kRootPath.size()) return kRoot;
  // Turns down a longer first step, such as "/frutree2".
  if (path[kRootPath.size()] != '/') return -1;
  int at = kRoot;
  size_t start = kRootPath.size() + 1;
  for (;;) {
    const size_t end = path.find('/', start);
    const size_t length = (end == std::string::npos ? path.size() : end) - start;
    int next = -1;
    for (int child : children(at)) {
      if (nodes_[static_cast<size_t>(child)].name.compare(0, std::string::npos, path, start,
                                                          length) == 0) {
        next = child;
        break;
      }
    }
    if (next < 0) return -1;
    at = next;
    if (end == std::string::npos) return at;
    start = end + 1;
  }
}

int FruTree::findUnit(const std::string& unit) {
  // Spares an absent unit the walk, which would expand the whole tree before giving up.
  if (!chassis_->isPresent(unit)) return -1;
  std::vector<int> stack{kRoot};
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    // Parents are visited before their children, so of several nodes with one unit the topmost is
    // returned: for "CS0" the location, not the CSB container inside it.
    if (nodes_[static_cast<size_t>(at)].unit == unit) return at;
    const std::vector<int> below = children(at);
    // Pushed in reverse so that the first child is popped first.
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(*it);
  }
  return -1;
}

// Lists the containers with parents before children and siblings in tree order. This expands every
// node of the tree.
std::vector<int> FruTree::containers() {
  std::vector<int> list;
  std::vector<int> stack{kRoot};
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    if (nodes_[static_cast<size_t>(at)].kind == container) list.push_back(at);
    const std::vector<int> below = children(at);
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(*it);
  }
  return list;
}

}  // namespace sim
