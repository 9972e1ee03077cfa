/*
 * A work area that allocates nothing: createWorkArea just reports 0.
 */
#include "tarnstatWorkArea.h"

tarnstatWorkArea::tarnstatWorkArea(const char* name) : WorkArea(name) {}
tarnstatWorkArea::~tarnstatWorkArea() = default;
int tarnstatWorkArea::createWorkArea() { return 0; }
