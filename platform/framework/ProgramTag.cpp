/*
 * Keeps the process's log name in one fixed buffer, cut to 63 characters; a null name changes
 * nothing.
 */
#include "framework/ProgramTag.h"

#include <string.h>

namespace {
char tag[64] = "unknown";
}

void setProgramTag(const char* name) {
  if (name == nullptr) return;
  strncpy(tag, name, sizeof tag - 1);
  tag[sizeof tag - 1] = '\0';
}

namespace fw {
const char* programTag() { return tag; }
}  // namespace fw
