#pragma once
// Writing the controller's files so that a crash, a full disk or a hostile link never leaves them
// half changed or turns a write against another file. Every writer of the system uses these, so
// that all follow one policy:
//
// - A short write goes on with the rest; a write(2) that takes none of the bytes still to write
//   counts as ENOSPC, the error of a full device (a file-size limit gives EFBIG on its own).
// - A file is opened for writing only as itself: no symbolic link followed, no FIFO or device
//   waited on, no file with a second name (which a hard link planted at its path would be).
// - What is written is flushed to the disk before it counts as done, and so is the directory
//   entry of a file that is new.
//
// Every operation returns 0 or the error number of the step that failed; none logs or throws, so
// each caller keeps its own policy for telling of a failure.

#include <sys/types.h>

#include <string>

#include "tarn/UniqueFd.h"

namespace tarn {

// ---- Writing ----

// Writes all size bytes at the descriptor's offset, going on after a partial or interrupted
// write. 0, ENOSPC when a write takes nothing, or the error number of the write that failed.
int writeAll(int fd, const void* data, size_t size);
int writeAll(int fd, const std::string& bytes);

// Flushes a directory's entries (a rename or a new name in it) to the disk. 0, or the error number.
int syncDirectory(const std::string& directory);
// The directory a path names a file in: "." for a bare name, "/" for a file at the top.
std::string directoryOf(const std::string& path);

// ---- Opening ----

// Opens the plain file at path with flags (an access mode, with O_APPEND, O_CREAT and O_TRUNC as
// open(2) takes them; mode for a file O_CREAT makes). Refused with ELOOP when path is a symbolic
// link, EISDIR when it is a directory, EINVAL when it is anything else but a plain file (found
// without waiting on a FIFO), and,
// opened for writing, EMLINK when the file has another name as well. 0 with the file in fd, or
// the error number with fd empty.
int openPlainFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd);

// ---- Appending ----

// Appends line (given without its newline) and a newline to the open plain file fd, whole or not
// at all: the line is flushed to the disk before 0 is returned, and on any failure the file is cut
// back to its size before. A last line that lacks its newline (edited by hand) gets one first,
// when fd is open for reading too. The file is flushed with its directory when it was empty, since
// it may just have been made; path names it for that.
//
// Appenders of one file must take turns under a lock of their callers' (the blacklist's lock, the
// centerplane's section for the action log), so that the cut-back of one never takes another's
// line. The file itself is not locked: anyone who may read it could hold such a lock for ever.
int appendLine(int fd, const std::string& path, const std::string& line);

// ---- Replacing ----

// What a replacement came to.
struct Replacement {
  // 0, or the error number of the step that failed.
  int error = 0;
  // Whether the temporary could be made; a failure before it (a directory that may not be
  // written, a target that is no plain file) has written nothing.
  bool madeTemporary = false;
  // Whether the new contents stand at the path. A replacement that fails before the rename leaves
  // the old file as it was and no temporary; one whose directory flush fails after it is
  // replaced with error set: every reader sees the new file, only its survival of a power loss is
  // in doubt.
  bool replaced = false;
  // 0, or the error number of keeping the old file's owner (then only the group, if it could be);
  // the new file is the writer's then. Nothing else depends on it.
  int ownershipError = 0;
  // The new file, open for reading and writing, once replaced.
  UniqueFd file;
};

// Replaces the file at path as a whole with size bytes of data: they go to a temporary in the
// same directory, path + ".new", which is flushed, given the old file's owner, group and
// permission bits (0644 for a file that was not there) and renamed over path; then the directory
// is flushed. A reader sees the old file or the new one, never a part.
//
// A symbolic link at path is replaced, not followed; a directory there (or a path without a file
// name) is refused with EISDIR, anything else but a plain file with EINVAL. Writers of one path
// need no lock of their own: each holds an exclusive flock on the temporary it made until the
// rename, and a temporary nobody holds is what a writer killed part way left, which the next writer
// removes. A temporary held past FileLock::kWaitBoundSeconds (by whoever may read it) fails the
// replacement with EWOULDBLOCK before anything is written.
Replacement replaceFile(const std::string& path, const void* data, size_t size);
Replacement replaceFile(const std::string& path, const std::string& contents);

}  // namespace tarn
