#pragma once
// The names people write for the POST support library's level-1 board types.

#include <string.h>

#include "post/xcBoardTypes.h"

// The names of the level-1 board types, as people write them ("HPCI+"); null past the last.
inline const char* xcl1btName(xcl1bt_t type) {
  static const char* const kNames[] = {"CPU",  "WIB",  "HPCI",  "CPCI",  "MCPU",
                                       "WPCI", "SPCI", "HPCI+", "V3CPU", "GPX"};
  return type >= 0 && type < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[type]
                                                                                : nullptr;
}

// The board type of a name (exact, case-sensitive); false for an unknown name.
inline bool xcl1btFromName(const char* name, xcl1bt_t& type) {
  for (int t = XCL1BT_CPU; t < XCL1BT_NONE; ++t) {
    if (name != nullptr && strcmp(name, xcl1btName(static_cast<xcl1bt_t>(t))) == 0) {
      type = static_cast<xcl1bt_t>(t);
      return true;
    }
  }
  return false;
}
