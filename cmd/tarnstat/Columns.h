#pragma once
// Lines of cells written in aligned columns: every column but the last is padded to its widest
// cell (display width in the current locale) and followed by two blanks. Cells are escaped
// (Escape.h) as they are added, so data from SEEPROMs and files cannot break the layout.

#include <string>
#include <vector>

namespace tarnstat {

class Columns {
 public:
  void addRow(const std::vector<std::string>& cells);
  bool empty() const { return rows_.empty(); }
  // The rows, one line each, with no blanks at the ends of the lines.
  std::string render() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tarnstat
