#pragma once
// Location ID texts of the health status code: their grammar, and their writing from the
// location numbers, where a text is a short list of pieces, each a literal followed by one of
// the numbers (or by none).

#include <cstddef>

#include "tarn/ComponentHealthStatus.h"

namespace tarn::chs {

enum class Number { none, zero, board, slot, port, bank, dimm, logicalDimm };

// none reads as 255, the TARNComponent mark of an index that is not given.
unsigned numberOf(Number number, const ComponentHealthStatus::LocationNumbers& numbers);

struct Piece {
  const char* text = nullptr;  // null ends the list
  Number number = Number::none;
};
constexpr size_t kMaxPieces = 5;
using Form = Piece[kMaxPieces];

// Writes the form into out, cut to size - 1 characters and terminated.
void writeLocation(char* out, size_t size, const Form& form,
                   const ComponentHealthStatus::LocationNumbers& numbers);

// The highest number of a unit the chassis holds `count` of.
constexpr unsigned lastOf(unsigned count) { return count - 1; }

// Parses a location ID in any case, within CHS_LOCATION_SIZE bytes. 0, with the text left in
// lower case (nothing past its terminator touched), or 5 with *errorMessage set to the reason; -1
// when there is no text or nowhere to put the reason.
int parseLocationId(char* locationId, ComponentHealthStatus::LocationNumbers& numbers,
                    ChsComponentType_t& type, char** errorMessage);

// A decimal number without a leading zero, at most `maximum`; *end (when given) is left after
// it. Results as parseLocationId's; value reads 0x7FFFFFFF when it is not set.
int parseNumber(char* text, unsigned maximum, unsigned& value, char** end, char** errorMessage);

}  // namespace tarn::chs
