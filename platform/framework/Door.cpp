/*
 * Defines one absolute path, written without the root that rootPath adds.
 */
#include "framework/Door.h"

const char* const HWAD_DOOR = "/var/opt/VLMRTARN/run/hwad_door";
