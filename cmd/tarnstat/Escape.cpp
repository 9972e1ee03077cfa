/*
 * Copies a text while replacing what a terminal could act on. escapeText handles ASCII itself and
 * has sequenceLength decode the rest; the length and code point it gets back decide between
 * copying and escaping.
 */
#include "Escape.h"

#include <stdio.h>

namespace tarnstat {

namespace {

// Length of the valid UTF-8 sequence starting at text[at], or 0 if there is none there.
size_t sequenceLength(const std::string& text, size_t at, unsigned& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  size_t length = 0;
  unsigned lowest = 0;
  // C0 and C1 could only begin overlong forms, and leads above F4 exceed 0x10FFFF. The masks keep
  // the lead's payload bits.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C2 9B gives 0x02 << 6 | 0x1B = 0x9B.
    codePoint = codePoint << 6 | (byte(at + i) & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong.
  if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

void appendByte(std::string& out, unsigned byte) {
  char cell[8];
  snprintf(cell, sizeof cell, "\\x%02x", byte);
  out += cell;
}

void appendC1(std::string& out, unsigned codePoint) {
  char cell[8];
  snprintf(cell, sizeof cell, "\\u%04x", codePoint);
  out += cell;
}

}  // namespace

std::string escapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F)
        appendByte(out, byte);
      else
        out += text[at];
      ++at;
      continue;
    }
    unsigned codePoint = 0;
    const size_t length = sequenceLength(text, at, codePoint);
    if (length == 0) {
      appendByte(out, byte);
      // Steps over one byte only, so a valid sequence right after a stray byte is still
      // recognized.
      ++at;
    } else if (codePoint <= 0x9F) {
      // A valid sequence decodes to 0x80 or more, so this branch sees only C1 controls.
      appendC1(out, codePoint);
      at += length;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace tarnstat
