#pragma once
// Location ID texts of the health status code, written from the location numbers: a text is a
// short list of pieces, each a literal followed by one of the numbers (or by none).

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

}  // namespace tarn::chs
