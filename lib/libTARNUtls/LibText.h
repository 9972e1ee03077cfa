#pragma once
// Texts of libTARNUtls for the terminal come from the text domain "VLMR_ESTARN_LIB", bound to
// <root>/opt/VLMRTARN/lib/locale on first use.

namespace tarn::detail {
const char* libText(const char* text);
}
