// Location IDs from outside: the parser, the constructor over what it accepts, and the
// canonical text written back, which must parse to the same component.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace {

void check(bool ok, const char* what, const std::string& text) {
  if (ok) return;
  fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  abort();
}

struct Parsed {
  unsigned board, slot, port, bank, dimm, logicalDimm;
  ChsComponentType_t type;
};

int parse(char* id, Parsed& p, char** error) {
  return ComponentHealthStatus::validateAndParseLocationId(id, p.board, p.slot, p.port, p.bank,
                                                           p.dimm, p.logicalDimm, p.type, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The caller's buffer is a location ID long and no longer, on the heap so that a read or a
  // write past it shows; an input that fills it leaves it without a terminator.
  const std::unique_ptr<char[]> owned(new char[CHS_LOCATION_SIZE]());
  char* const buffer = owned.get();
  memcpy(buffer, data, size < CHS_LOCATION_SIZE ? size : CHS_LOCATION_SIZE);
  const std::string text(buffer, strnlen(buffer, CHS_LOCATION_SIZE));

  Parsed parsed{};
  char* error = nullptr;
  const int rc = parse(buffer, parsed, &error);
  check(rc == 0 || rc == 5, "result", text);
  check(rc == 0 || error != nullptr, "no reason", text);
  if (rc != 0) return 0;
  check(text.size() < CHS_LOCATION_SIZE, "too long accepted", text);
  for (const char* c = buffer; *c; ++c) check(*c < 'A' || *c > 'Z', "not lower case", text);

  try {
    ComponentHealthStatus chs(parsed.board, parsed.slot, parsed.port, parsed.bank, parsed.dimm,
                              parsed.logicalDimm, parsed.type);
    char canonical[CHS_LOCATION_SIZE];
    check(chs.getComponentLocationId(canonical) == 0, "no location ID", text);
    char reparsed[CHS_LOCATION_SIZE];
    memcpy(reparsed, canonical, sizeof reparsed);
    Parsed again{};
    check(parse(reparsed, again, &error) == 0, "canonical text does not parse", text);
    ComponentHealthStatus reread(again.board, again.slot, again.port, again.bank, again.dimm,
                                 again.logicalDimm, again.type);
    char second[CHS_LOCATION_SIZE];
    reread.getComponentLocationId(second);
    check(strcmp(second, canonical) == 0, "canonical text changes", text);
    for (unsigned index : {0u, 1u, 5u, 12u, 0x40u})
      check(strlen(chs.subComponentString(static_cast<unsigned char>(index))) < CHS_LOCATION_SIZE,
            "sub-component name", text);
    ChsStatus_t status = CHS_STATUS_OK;
    chs.cacheComponent(status, false);
  } catch (const std::out_of_range&) {
    // Numbers the grammar reads but the platform does not have (a logical DIMM 2, ...).
  }
  return 0;
}
