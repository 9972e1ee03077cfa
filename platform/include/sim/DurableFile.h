#pragma once
// Whole-file reads and durable replacement of the chassis's files. A replacement writes a new
// file beside the old one, flushes it, renames it over the old one and flushes the directory,
// so a crash at any instant leaves either the old contents or the new ones.

#include <string>
#include <vector>

namespace sim {

// The file's bytes; false (errno set) when it cannot be read.
bool readWholeFile(const std::string& path, std::string& contents);
// The rest of an open file's bytes; false (errno set) on a read error.
bool readDescriptor(int fd, std::string& contents);

// Replaces path durably with the given bytes, and announces the change (ChangeCounter.h). Returns
// the descriptor of the new file, still open (the caller may keep it to recognise the file later,
// or close it); throws ChassisError.
int replaceFileDurably(const std::string& path, const void* data, size_t size);
void replaceFileDurably(const std::string& path, const std::string& contents);

// Flushes a directory's entries to disk; throws ChassisError.
void syncDirectory(const std::string& directory);

}  // namespace sim
