/*
 * Implements a work area that needs no preparation: createWorkArea() just returns 0.
 */
#include "platpropWorkArea.h"

platpropWorkArea::platpropWorkArea(const char* name) : WorkArea(name) {}
platpropWorkArea::~platpropWorkArea() = default;
int platpropWorkArea::createWorkArea() { return 0; }
