/*
 * Stores escaped rows and lays them out only in render, which measures every row before writing
 * any, since a late wide cell widens its column for all.
 */
#include "Columns.h"

#include <algorithm>

#include "Escape.h"
#include "tarn/TARNI18NUtils.h"

namespace tarnstat {

namespace {

constexpr size_t kGap = 2;

// Columns on the terminal; a text the locale cannot measure counts one column per byte.
size_t displayWidth(const std::string& text) {
  int width = 0;
  if (text.empty()) return 0;
  if (getWideWidth(text, width) != 0 || width < 0) return text.size();
  return static_cast<size_t>(width);
}

}  // namespace

void Columns::addRow(const std::vector<std::string>& cells) {
  std::vector<std::string> escaped;
  escaped.reserve(cells.size());
  for (const std::string& cell : cells) escaped.push_back(escapeText(cell));
  rows_.push_back(std::move(escaped));
}

std::string Columns::render() const {
  std::vector<size_t> widths;
  for (const auto& row : rows_) {
    // Rows may differ in length; the widths grow to the longest.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows_) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // With a width of 9, a cell of 4 gets 9 - 4 + 2 = 7 blanks. The width is the maximum over
      // these same cells, so the subtraction cannot wrap.
      if (i + 1 < row.size()) line.append(widths[i] - displayWidth(row[i]) + kGap, ' ');
    }
    // For a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

}  // namespace tarnstat
