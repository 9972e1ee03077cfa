// Component names from outside: TARNComponent::initComponent (in the style the library loaded
// with: TARN_FUZZ_LEGACY builds run with USE_OLD_NAMES set), the names of what it accepted,
// and the legacy splitter getComponent.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "tarn/TARNComponent.h"
#include "tarn/getComponent.h"

#ifdef TARN_FUZZ_LEGACY
constexpr bool kLegacy = true;
#else
constexpr bool kLegacy = false;
#endif

namespace {

void check(bool ok, const char* what, const std::string& text) {
  if (ok) return;
  fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (TARNComponent::USE_OLD_NAMES != kLegacy) {
    fprintf(stderr, "this target runs with USE_OLD_NAMES %s\n", kLegacy ? "set" : "unset");
    abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);

  TARNComponent comp;
  int rc = comp.initComponent(text.c_str());
  if (rc == 0) {
    std::string id = comp.slotID();
    std::string path = comp.plixFruPath();
    check(comp.fruID() != nullptr && comp.msgString() != nullptr && comp.position() != nullptr,
          "name missing", text);
    check(path == "UNKNOWN" || path.rfind("/frutree/chassis/", 0) == 0, "bad path", text);
    if (!kLegacy) {
      // What parsed and validated reads back from its own name.
      check(comp.validate() == 0, "accepted but invalid", text);
      TARNComponent back;
      bool allBuses =
          comp.index1 == 255 && (comp.type == tarn::TYPE_ABUS || comp.type == tarn::TYPE_RBUS ||
                                 comp.type == tarn::TYPE_DBUS);
      check(allBuses || back.initComponent(id.c_str()) == 0, "name does not read back", text);
    }
  }
  tarn::SystemBoard_t board{0, 0};
  comp.getComponent(board);

  char name[16];
  int number = 0, subValue = 0;
  rc = getComponent(text.c_str(), name, &number, &subValue);
  check(strlen(name) < 5, "word too long", text);
  if (rc == 0) check(number >= 0 && number <= 17, "number out of range", text);
  return 0;
}
