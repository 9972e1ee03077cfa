#pragma once
// Presence of the Paroli optical link modules of a WPCI board in slot 1 of an expander. An
// object brackets the use of the POST support library's register access: make one before
// asking, destroy it afterwards.

#include <pthread.h>

#include "tarn/TARNComponent.h"

class ParoliUtls {
 public:
  // Opens the register access; a failure is thrown as the library's int error code.
  ParoliUtls();
  // Closes it; a failure is logged, never thrown.
  ~ParoliUtls();
  ParoliUtls(const ParoliUtls&) = delete;
  ParoliUtls& operator=(const ParoliUtls&) = delete;

  // Whether the module comp names (IOn/PAR0 or IOn/PAR1) is fitted: 0 with `present` set, or an
  // error code. While the board's boot-bus controller reports a reset, the module's temperature
  // sensor decides and comp.type stays; otherwise comp.type becomes TYPE_PARS, or TYPE_PARD
  // when two of the module's links are up.
  int isParoliPresent(TARNComponent& comp, bool& present);

  // Serialises the register reads of every thread of the process.
  static pthread_mutex_t xcpMutex;
};
