#pragma once
// What a command-line program does about its standard streams at its start and end, so that
// output that never arrived is not taken for success.

namespace tarn {

// Opens a standard stream that started closed on /dev/null the wrong way round, so that what
// the program writes there fails (and is reported) instead of landing in the first file the
// program opens next, which would take the free descriptor: a SEEPROM image, a lock, the log.
void keepStandardStreamsOpen();

// Flushes and closes standard output: 0, or the error number of the output that was lost (a
// full disk, a closed stream).
int closeStandardOutput();

}  // namespace tarn
