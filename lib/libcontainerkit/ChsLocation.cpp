#include "ChsLocation.h"

#include <stdio.h>

namespace tarn::chs {

unsigned numberOf(Number number, const ComponentHealthStatus::LocationNumbers& numbers) {
  switch (number) {
    case Number::none:
      return 255;
    case Number::zero:
      return 0;
    case Number::board:
      return numbers.board;
    case Number::slot:
      return numbers.slot;
    case Number::port:
      return numbers.port;
    case Number::bank:
      return numbers.bank;
    case Number::dimm:
      return numbers.dimm;
    case Number::logicalDimm:
      return numbers.logicalDimm;
  }
  return 255;
}

void writeLocation(char* out, size_t size, const Form& form,
                   const ComponentHealthStatus::LocationNumbers& numbers) {
  size_t used = 0;
  out[0] = '\0';
  for (const Piece& piece : form) {
    if (piece.text == nullptr || used + 1 >= size) break;
    const int n = piece.number == Number::none
                      ? snprintf(out + used, size - used, "%s", piece.text)
                      : snprintf(out + used, size - used, "%s%u", piece.text,
                                 numberOf(piece.number, numbers));
    if (n < 0) break;
    used += static_cast<size_t>(n);
  }
}

}  // namespace tarn::chs
