#pragma once
// Texts read from SEEPROMs and files are shown as data: whatever a terminal would act on
// (C0 and C1 controls, DEL) and bytes that are not UTF-8 are written as escapes, so a stored
// reason can neither move the cursor nor break a line of the output.

#include <string>

namespace tarnstat {

// Control characters become \xNN (C0, DEL) or \u00NN (C1); a byte outside a valid UTF-8
// sequence becomes \xNN. Everything else, backslashes included, stays as it is.
std::string escapeText(const std::string& text);

}  // namespace tarnstat
