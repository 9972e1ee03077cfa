#pragma once
// The name under which a program's messages appear in the log.

namespace fw {
const char* programTag();
}

void setProgramTag(const char* name);
