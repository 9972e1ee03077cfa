/*
 * Looks texts up with dgettext, leaving the program's own current text domain alone; call_once
 * keeps concurrent first callers from racing to bind.
 */
#include "LibText.h"

#include <libintl.h>

#include <mutex>
#include <string>

#include "tarn/Root.h"

namespace tarn::detail {

const char* libText(const char* text) {
  static std::once_flag bound;
  std::call_once(bound, [] {
    static const std::string dir = tarn::rootPath("/opt/VLMRTARN/lib/locale");
    bindtextdomain("VLMR_ESTARN_LIB", dir.c_str());
  });
  return dgettext("VLMR_ESTARN_LIB", text);
}

}  // namespace tarn::detail
