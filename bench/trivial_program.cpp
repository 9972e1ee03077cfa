// The yardstick of bench/whole_process.sh: links the same libraries as platprop, touches one
// object of each of the system's libraries so that they are loaded and initialised, and
// prints one line.

#include <stdio.h>

#include "tarn/TARNComponent.h"
#include "tarn/genFRUIDCommon.h"

int main() {
  printf("%s %s\n", TARNComponent::defaultPlatformTypeString.c_str(),
         fruPropsPrivate2Record.name.c_str());
  return 0;
}
