#pragma once
// What the register access of the POST support library noticed, for the tests.

#include <cstdint>

namespace post {

// How many register reads of this process found another one in progress.
uint64_t overlappingReads();

}  // namespace post
