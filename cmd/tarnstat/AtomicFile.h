#pragma once
// Replacing a file as a whole, the way the node exporter's textfile collector expects it: the
// text goes to a temporary file in the same directory (its name starts with "." and does not
// end in ".prom", so the collector skips it), is flushed to the disk, made readable to all and
// renamed over the target. A reader sees the old file or the new one, never a part.

#include <string>

namespace tarnstat {

// 0, or the error number of the step that failed; the target is then as it was and the
// temporary file is gone.
int writeFileAtomically(const std::string& path, const std::string& contents);

}  // namespace tarnstat
