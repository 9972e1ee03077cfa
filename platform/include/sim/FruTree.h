#pragma once
// The platform information tree of a chassis: the root "frutree", its child "chassis", and
// under it the location and FRU nodes that the FRU paths of the components walk through. A
// node's name is the path step itself ("CP", "ex3?Label=ex3", "EXB", "sb3?Label=sb3", "CPU").
// Containers (nodes with a SEEPROM) know their image file and the unit whose SEEPROMs must
// answer for the container to be read.

#include <string>
#include <unordered_map>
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
    int parent;                 // -1 for the root
    std::vector<int> children;  // in tree order
    std::string path;           // "/frutree/chassis/CP/..."
    std::string image;          // containers: file name in the SEEPROM directory
    std::string unit;           // containers: the unit that must answer ("CP": a CS board)
  };

  explicit FruTree(const Chassis& chassis);

  const std::vector<Node>& nodes() const { return nodes_; }
  const Node& node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  // The node of a path; -1 when the chassis has none.
  int find(const std::string& path) const;
  // The containers, in tree order.
  std::vector<int> containers() const;

  // The image file name of a container path ("CP_ex3_EXB.img").
  static std::string imageName(const std::string& path);

 private:
  int add(int parent, const std::string& name, Kind kind, const std::string& unit = "");
  void addBoard(int slotNode, const std::string& unit, const Unit& board);

  std::vector<Node> nodes_;
  std::unordered_map<std::string, int> byPath_;
};

}  // namespace sim
