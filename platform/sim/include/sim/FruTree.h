#pragma once
// The platform information tree of a chassis: the root "frutree", its child "chassis", and
// under it the location and FRU nodes that the FRU paths of the components walk through. A
// node's name is the path step itself ("CP", "ex3?Label=ex3", "EXB", "sb3?Label=sb3", "CPU").
// Containers (nodes with a SEEPROM) know the unit whose SEEPROMs must answer for the container
// to be read.
//
// The tree grows as it is walked: a node's children are made the first time they are asked
// for, so that reaching the centerplane does not cost building every DIMM of the chassis.
// Node indices stay valid for the tree's lifetime.

#include <memory>
#include <string>
#include <vector>

#include "sim/Chassis.h"

namespace sim {

class FruTree {
 public:
  // The values match the FRU library's node types.
  enum Kind { location = 1, fru = 2, container = 3 };

  struct Node {
    std::string name;
    Kind kind;
    int parent;        // -1 for the root
    std::string unit;  // the unit it belongs to; for the centerplane "CP" (read through a CS)
    int role;          // what its children are made from
    bool expanded;
    std::vector<int> children;
  };

  explicit FruTree(std::shared_ptr<const Chassis> chassis);
  explicit FruTree(const Chassis& chassis);

  static constexpr int kRoot = 0;
  const Node& node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  // The children in tree order, made on first use.
  const std::vector<int>& children(int index);
  // "/frutree/chassis/CP/..."
  std::string path(int index) const;
  // The node of a path; -1 when the chassis has none.
  int find(const std::string& path);
  // Every container, in tree order (makes the whole tree).
  std::vector<int> containers();
  // The topmost node of a unit ("SB3" gives the location "sb3?Label=sb3"), below which all of
  // the unit's nodes lie; -1 when the chassis has no such unit.
  int findUnit(const std::string& unit);

  // The image file name of a container path ("CP_ex3_EXB.img").
  static std::string imageName(const std::string& path);
  // Where the image of a container path is stored, in the chassis's SEEPROM directory.
  static std::string imagePath(const std::string& path);

 private:
  int add(int parent, const std::string& name, Kind kind, int role, const std::string& unit);
  void addParts(int parent, const std::string& boardType, const std::vector<std::string>& parts,
                const std::string& unit);
  // The location nodes of the present units of a kind of position (prefix0, prefix1, ...).
  void addLocations(int parent, const std::string& prefix, int role);
  void expand(int index);

  std::shared_ptr<const Chassis> chassis_;
  std::vector<Node> nodes_;
};

}  // namespace sim
