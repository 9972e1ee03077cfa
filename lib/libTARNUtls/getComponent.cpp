#include "tarn/getComponent.h"

#include <ctype.h>
#include <string.h>

#include <string>

#include "DecimalNumber.h"
#include "framework/MessageIds.h"
#include "tarn/AsciiCase.h"
#include "tarn/ChassisShape.h"
#include "tarn/TARNComponent.h"

namespace {

constexpr const tarn::ChassisShape& kShape = tarn::kChassisShape;

// The legacy words; "" is a system board given by expander and slot alone.
struct LegacyWord {
  const char* word;
  bool systemBoard;  // a board of an expander slot, named by its word
};
constexpr LegacyWord kWords[] = {{"", false},   {"sc", false},  {"csb", false}, {"exb", false},
                                 {"cpu", true}, {"iobd", true}, {"dcpu", true}, {"hpci", true},
                                 {"wib", true}, {"ps", false},  {"ft", false}};

// The legacy word equal to text[0, length) in lower case, or null.
const LegacyWord* findWord(const char* text, size_t length) {
  for (const LegacyWord& legacy : kWords) {
    if (strlen(legacy.word) != length) continue;
    size_t i = 0;
    while (i < length && tarn::asciiLower(text[i]) == legacy.word[i]) ++i;
    if (i == length) return &legacy;
  }
  return nullptr;
}

bool isSystemBoardWord(const char* word) {
  const LegacyWord* legacy = findWord(word, strlen(word));
  return legacy != nullptr && legacy->systemBoard && strcmp(legacy->word, word) == 0;
}

bool is(const char* word, const char* legacy) { return strcmp(word, legacy) == 0; }

// The range rules of the legacy words; absent sub values of the board words get their slot.
int checkRanges(const char* word, int* number, int* subValue) {
  const unsigned n = static_cast<unsigned>(*number);
  const unsigned sub = static_cast<unsigned>(*subValue);
  if (is(word, "")) {
    if (n >= kShape.boards) return INVALID_SYS_BOARD_NUMBER;
    if (sub >= kShape.slots) return INVALID_SYS_BOARD_SLOT;
    return 0;
  }
  if (isSystemBoardWord(word)) {
    if (n >= kShape.boards) return INVALID_SYS_BOARD_NUMBER;
    if (is(word, "cpu")) {
      if (*subValue == -1) *subValue = 0;
      return *subValue == 0 ? 0 : INVALID_S0_SYS_BOARD_SLOT;
    }
    if (is(word, "wib")) return sub > 1 ? INVALID_WIB_NUMBER : 0;
    if (*subValue == -1) *subValue = 1;
    return *subValue == 1 ? 0 : INVALID_S1_SYS_BOARD_SLOT;
  }
  if (is(word, "sc"))
    return n >= kShape.systemControllers || *subValue != -1 ? INVALID_SC_NUMBER : 0;
  if (is(word, "csb")) return n >= kShape.supportBoards || *subValue != -1 ? INVALID_CSB_NUMBER : 0;
  if (is(word, "exb")) return n >= kShape.boards || *subValue != -1 ? INVALID_EXB_NUMBER : 0;
  if (is(word, "ft")) return n >= kShape.fanTrays || *subValue != -1 ? INVALID_FAN_TRAY : 0;
  // "ps": the sub value first, then the number.
  if (sub > 2) return INVALID_POWER_SUPPLY;
  return n > 1 ? INVALID_POWER_SUPPLY : 0;
}

}  // namespace

int getComponent(const char* text, char* name, int* number, int* subValue) {
  int ignoredNumber, ignoredSub;
  if (number == nullptr) number = &ignoredNumber;
  if (subValue == nullptr) subValue = &ignoredSub;
  *number = -1;
  *subValue = -1;
  if (text == nullptr) return INVALID_ARG_RECEIVED;
  if (name != nullptr) name[0] = '\0';

  const char* comma = strchr(text, ',');
  const char* rest = text;
  const char* word = "";
  if (comma != nullptr) {
    if (comma == text) return INVALID_COMP_TYPE;
    const LegacyWord* legacy = findWord(text, static_cast<size_t>(comma - text));
    if (legacy == nullptr) return INVALID_COMP_TYPE;
    word = legacy->word;
    rest = comma + 1;
  }
  // Only a known word is copied: it is at most four characters, whatever the text holds.
  if (name != nullptr) strcpy(name, word);

  if (!isdigit(static_cast<unsigned char>(*rest))) return INVALID_COMP_ID;
  rest += tarn::detail::readDecimal(rest, *number);
  if (*rest == '.') {
    ++rest;
    if (!isdigit(static_cast<unsigned char>(*rest))) return INVALID_COMP_ID;
    rest += tarn::detail::readDecimal(rest, *subValue);
  }
  if (*rest != '\0') return INVALID_COMP_ID;
  return checkRanges(word, number, subValue);
}

int checkSystemComponent(const char* word) {
  return word != nullptr && isSystemBoardWord(word) ? 0 : -1;
}
