#pragma once
// A counter in the chassis directory that every stored change of a chassis file (the
// description, a SEEPROM image, the injected faults) advances, so that the stand-ins learn of a
// change without asking the file system on every call. It lives in a small shared mapping of the
// file "changes".
//
// Changes made behind the counter's back (a file edited by hand) are noticed by the readers'
// own checks, made at least once a second.

#include <cstdint>

namespace sim {

// The counter's value; it differs whenever the root (TARN_ROOT) changes too. When the counter
// cannot be kept, every call gives a new value, so that callers check everything every time.
uint64_t changeCount();
// Called after a change has been stored.
void announceChange();
// Called instead after a SEEPROM image was rewritten in place: what else the chassis holds
// stayed as it was. Returns the counter's value it left, as changeCount would give it then.
uint64_t announceImageChange();
// Whether the counter went from one value to the other by this process's in-place image
// writes alone, so that what a process read of the description or the faults still stands.
bool onlyOwnImageChanges(uint64_t from, uint64_t to);

}  // namespace sim
