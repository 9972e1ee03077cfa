#include "sim/BoardParts.h"

#include <cstring>
#include <mutex>

namespace sim {

namespace {

// One level of a sub-FRU's place: the token letters, the tree step's letters, the highest index.
struct Level {
  const char* token;
  const char* step;
  int highest;
};

// A kind of sub-FRU: the board types carrying it (blank-separated), its levels and its node.
struct PartKind {
  const char* boards;
  Level levels[3];
  int depth;
  const char* leaf;
};

constexpr PartKind kParts[] = {
    {"CPU V3CPU", {{"P", "p", 3}, {"B", "b", 1}, {"D", "d", 3}}, 3, "DIMM"},
    {"CPU V3CPU", {{"P", "p", 3}, {"E", "e", 3}}, 2, "ECACHE"},
    {"MCPU", {{"P", "p", 1}, {"E", "e", 3}}, 2, "ECACHE"},
    {"HPCI WPCI HPCI+", {{"C3V", "c3v", 2}}, 1, "C3V"},
    {"HPCI+", {{"C3VX", "c3v", 2}}, 1, "C3VX"},
    {"HPCI WPCI HPCI+", {{"C5V", "c5v", 1}}, 1, "C5V"},
    {"HPCI", {{"MEZZ", "mezz", 0}}, 1, "MEZZ"},
    {"HPCI+", {{"MEZZX", "mezz", 0}}, 1, "MEZZX"},
    {"WPCI", {{"PARS", "par", 1}}, 1, "PARS"},
    {"WPCI", {{"WSBDIMM", "wcidimm", 1}}, 1, "WSBDIMM"},
    {"EXB", {{"CDCDIMM", "cdcdimm", 0}}, 1, "CDCDIMM"},
};

// On an HPCI+ board the first adapter slot holds a C3V card and the others C3VX cards.
constexpr const char* kNotByDefault[] = {"C3V1", "C3V2", "C3VX0"};

constexpr const char* kSlotTypes[2] = {"CPU V3CPU GPX", "HPCI MCPU WPCI SPCI HPCI+"};

bool inList(const char* list, const std::string& word) {
  const size_t n = std::strlen(list);
  size_t start = 0;
  while (start <= n) {
    size_t end = start;
    while (end < n && list[end] != ' ') ++end;
    if (word.size() == end - start && word.compare(0, word.size(), list + start, end - start) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

std::string token(const PartKind& kind, const int* index) {
  std::string out;
  for (int i = 0; i < kind.depth; ++i) {
    if (i) out += '/';
    out += kind.levels[i].token + std::to_string(index[i]);
  }
  return out;
}

// The kind and indices a token names on a board type; false when it names nothing there.
bool parse(const std::string& boardType, const std::string& text, const PartKind*& kind,
           int* index) {
  for (const PartKind& candidate : kParts) {
    if (!inList(candidate.boards, boardType)) continue;
    size_t at = 0;
    bool ok = true;
    for (int i = 0; i < candidate.depth && ok; ++i) {
      const Level& level = candidate.levels[i];
      const size_t letters = std::strlen(level.token);
      if (i) ok = at < text.size() && text[at++] == '/';
      ok = ok && text.compare(at, letters, level.token) == 0;
      at += letters;
      ok = ok && at < text.size() && text[at] >= '0' && text[at] <= '9';
      if (!ok) break;
      index[i] = text[at++] - '0';
      ok = index[i] <= level.highest;
    }
    if (ok && at == text.size()) {
      kind = &candidate;
      return true;
    }
  }
  return false;
}

std::vector<std::string> makeDefaultParts(const std::string& boardType) {
  std::vector<std::string> parts;
  for (const PartKind& kind : kParts) {
    if (!inList(kind.boards, boardType)) continue;
    int index[3] = {0, 0, 0};
    for (;;) {
      std::string name = token(kind, index);
      bool skipped = false;
      if (boardType == "HPCI+")
        for (const char* no : kNotByDefault) skipped = skipped || name == no;
      if (!skipped) parts.push_back(std::move(name));
      int level = kind.depth - 1;  // count up like an odometer, the last level fastest
      while (level >= 0 && index[level] == kind.levels[level].highest) index[level--] = 0;
      if (level < 0) break;
      ++index[level];
    }
  }
  return parts;
}

}  // namespace

bool isSlotBoardType(int slot, const std::string& boardType) {
  return (slot == 0 || slot == 1) && inList(kSlotTypes[slot], boardType);
}

std::string slotBoardTypes(int slot) { return (slot == 0 || slot == 1) ? kSlotTypes[slot] : ""; }

std::string boardNodeName(const std::string& boardType) {
  return boardType == "V3CPU" ? "CPU" : boardType;
}

const std::vector<std::string>& defaultParts(const std::string& boardType) {
  // Each type's list is made the first time it is asked for, so that a process looking at a
  // few boards makes only their lists.
  static constexpr const char* kTypes[] = {"CPU",  "V3CPU", "GPX",   "HPCI", "MCPU",
                                           "WPCI", "SPCI",  "HPCI+", "EXB"};
  constexpr size_t kCount = sizeof kTypes / sizeof kTypes[0];
  static std::once_flag made[kCount];
  static std::vector<std::string> lists[kCount];
  static const std::vector<std::string> none;
  for (size_t i = 0; i < kCount; ++i) {
    if (boardType != kTypes[i]) continue;
    std::call_once(made[i], [i] { lists[i] = makeDefaultParts(kTypes[i]); });
    return lists[i];
  }
  return none;
}

bool isPartOf(const std::string& boardType, const std::string& text) {
  const PartKind* kind = nullptr;
  int index[3];
  return parse(boardType, text, kind, index);
}

std::string partPlace(const std::string& token) {
  // Only the adapter slots of an HPCI+ board take two kinds of card.
  if (token.size() == 5 && token.compare(0, 4, "C3VX") == 0) return "C3V" + token.substr(4);
  return token;
}

std::vector<std::string> partSteps(const std::string& boardType, const std::string& text) {
  const PartKind* kind = nullptr;
  int index[3];
  if (!parse(boardType, text, kind, index)) return {};
  std::vector<std::string> steps;
  for (int i = 0; i < kind->depth; ++i) {
    const std::string step = kind->levels[i].step + std::to_string(index[i]);
    steps.push_back(step + "?Label=" + step);
  }
  steps.emplace_back(kind->leaf);
  return steps;
}

}  // namespace sim
