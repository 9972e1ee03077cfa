#pragma once
// Whole-file reads and durable replacement of the chassis's files. A replacement is the system's
// own (tarn/DurableFile.h): a crash at any instant leaves either the old contents or the new
// ones.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/UniqueFd.h"

namespace sim {

// What tells one stored version of a file from another: a replaced file has a new inode, a
// file rewritten in place (by hand) a new size or new times.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t type = 0;  // the S_IFMT bits
  off_t size = -1;
  timespec modified{};
  timespec changed{};

  // Asking a file for its times makes the file system stamp its next write finely, which
  // dirties the inode and makes every flush of a file rewritten in place cost a metadata
  // write. So files whose versions are told apart otherwise (slot files, SlotFile.h) are looked
  // at without them; the times then stay zero.
  enum class Times { left, taken };

  static FileIdentity of(const struct stat& st) {
    return FileIdentity{st.st_dev,  st.st_ino,  st.st_mode & S_IFMT,
                        st.st_size, st.st_mtim, st.st_ctim};
  }
  // The identity of the file at path (followed if a link) or of an open file; 0, or the
  // error number.
  static int ofPath(const std::string& path, Times times, FileIdentity& out);
  static int ofOpen(int fd, Times times, FileIdentity& out);

  bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileIdentity& o) const {
    return sameFile(o) && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// Bytes read from a file into room of their own that only the reads fill, so that a large
// file (a SEEPROM image) is neither cleared nor copied on its way in.
class FileBytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }

  void clear() { size_ = 0; }
  // Where bytes after those held go, with room for at least `more` of them; those held stay.
  char* room(size_t more);
  size_t roomLeft() const { return capacity_ - size_; }
  // The first bytes of the room now hold what was read.
  void grew(size_t bytes) { size_ += bytes; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The file's bytes; false (errno set) when it cannot be read, is not a plain file or is larger
// than any file of the chassis can be (16 MiB).
bool readWholeFile(const std::string& path, std::string& contents);
// The rest of an open file's bytes; false (errno set) on a read error or as above. Open it
// with O_NONBLOCK, so that a pipe in a file's place cannot hold up the opening. The file's
// identity as read, without its times, goes to identity when given.
bool readDescriptor(int fd, FileBytes& contents, FileIdentity* identity = nullptr);
bool readDescriptor(int fd, std::string& contents, FileIdentity* identity = nullptr);

// The first size bytes of an open file, from its start whatever its offset; false (errno
// set) on a read error or when the file is shorter.
bool readFrom(int fd, size_t size, FileBytes& contents);

// Replaces path durably with the given bytes, and announces the change (ChangeCounter.h). Returns
// the new file, still open for reading and writing (the caller may keep it to recognise the
// file later); throws
// ChassisError (with the error number) when the old file still stands, and leaves no temporary
// behind then. Once the new file has replaced the old one the change counts as made: a
// directory that cannot be flushed afterwards is only logged.
tarn::UniqueFd replaceFileDurably(const std::string& path, const void* data, size_t size);
void replaceFileDurably(const std::string& path, const std::string& contents);

}  // namespace sim
