#include "tarn/ContainerJournal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "tarn/ContainerSection.h"
#include "tarn/DurableFile.h"
#include "tarn/UniqueFd.h"

namespace tarn {

namespace {

// The file: magic, state, body length, CRC-32 of state, length and body, all little-endian
// 32-bit words, then the body. A done journal has state 0 and no body.
constexpr uint32_t kMagic = 0x314E4A54;  // "TJN1"
constexpr uint32_t kPendingState = 1;
constexpr size_t kHeaderSize = 16;
// Far above what a change of one container holds; a larger length is damage.
constexpr uint32_t kMaxBody = 1u << 20;
// As the lock files: the role's group, which the lock directory gives what is made in it.
constexpr mode_t kJournalMode = 0660;

uint32_t crc32(const std::string& bytes, size_t from) {
  static const auto table = [] {
    struct Table {
      uint32_t entry[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entry[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    crc = table.entry[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void putWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void putText(std::string& out, const std::string& text) {
  putWord(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Reads what putWord and putText wrote; every read fails once one has run past the end.
class Cursor {
 public:
  Cursor(const std::string& bytes, size_t at) : bytes_(bytes), at_(at) {}
  bool word(uint32_t& value) {
    if (!ok_ || bytes_.size() - at_ < 4) return ok_ = false;
    value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool text(std::string& value) {
    uint32_t length = 0;
    if (!word(length) || bytes_.size() - at_ < length) return ok_ = false;
    value.assign(bytes_, at_, length);
    at_ += length;
    return true;
  }
  bool atEnd() const { return ok_ && at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_;
  bool ok_ = true;
};

std::string encode(const std::vector<ChangeStep>& steps) {
  std::string body;
  putWord(body, static_cast<uint32_t>(steps.size()));
  for (const ChangeStep& step : steps) {
    putWord(body, step.kind);
    putText(body, step.segment);
    putWord(body, step.segmentSize);
    putWord(body, step.descriptor);
    putText(body, step.record);
    putWord(body, static_cast<uint32_t>(step.fields.size()));
    for (const std::string& field : step.fields) putText(body, field);
    putWord(body, static_cast<uint32_t>(step.instances.size()));
    for (const std::vector<std::string>& instance : step.instances)
      for (size_t i = 0; i < step.fields.size(); ++i) putText(body, instance[i]);
    putWord(body, step.appended);
  }
  return body;
}

bool decode(Cursor& in, std::vector<ChangeStep>& steps) {
  uint32_t count = 0;
  if (!in.word(count) || count > kMaxBody) return false;
  steps.assign(count, ChangeStep{});
  for (ChangeStep& step : steps) {
    uint32_t kind = 0, fields = 0, instances = 0;
    if (!in.word(kind) || kind < ChangeStep::kFreshSegment || kind > ChangeStep::kIterated)
      return false;
    step.kind = static_cast<ChangeStep::Kind>(kind);
    if (!in.text(step.segment) || !in.word(step.segmentSize) || !in.word(step.descriptor) ||
        !in.text(step.record) || !in.word(fields) || fields > kMaxBody)
      return false;
    step.fields.resize(fields);
    for (std::string& field : step.fields)
      if (!in.text(field)) return false;
    if (!in.word(instances) || instances > kMaxBody) return false;
    step.instances.assign(instances, std::vector<std::string>(fields));
    for (std::vector<std::string>& instance : step.instances)
      for (std::string& value : instance)
        if (!in.text(value)) return false;
    if (!in.word(step.appended)) return false;
  }
  return in.atEnd();
}

std::string framed(uint32_t state, const std::string& body) {
  std::string bytes;
  putWord(bytes, kMagic);
  putWord(bytes, state);
  putWord(bytes, static_cast<uint32_t>(body.size()));
  putWord(bytes, 0);
  bytes += body;
  const uint32_t crc = crc32(bytes, 4);
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(crc >> (8 * i) & 0xFF);
  return bytes;
}

// Beside the container's lock file, which a holder of its section has named already.
std::string journalPathOf(const std::string& containerPath) {
  const ContainerSection* held = heldSection(containerPath);
  const std::string lockFile = held != nullptr && held->entered()
                                   ? held->lockFile()
                                   : ContainerSection::lockPath(containerPath);
  constexpr std::string_view kLockSuffix = ".lock";
  std::string_view stem = lockFile;
  if (stem.size() > kLockSuffix.size() &&
      stem.substr(stem.size() - kLockSuffix.size()) == kLockSuffix)
    stem.remove_suffix(kLockSuffix.size());
  return std::string(stem) + ".journal";
}

}  // namespace

ContainerJournal::ContainerJournal(const std::string& containerPath)
    : containerPath_(containerPath), path_(journalPathOf(containerPath)) {}

int ContainerJournal::begin(const std::vector<ChangeStep>& steps) {
  know(ContainerSection::Journal::kUnknown);
  const int error = store(framed(kPendingState, encode(steps)), true);
  if (error == 0) know(ContainerSection::Journal::kPending);
  return error;
}

// Not flushed: should the mark be lost with the power, the change is made again to the state it
// made, before any later change, whose beginning overwrites the journal flushed.
int ContainerJournal::end() {
  know(ContainerSection::Journal::kUnknown);
  const int error = store(framed(0, std::string()), false);
  if (error == 0) know(ContainerSection::Journal::kNothingPending);
  return error;
}

void ContainerJournal::know(ContainerSection::Journal state) const {
  if (ContainerSection* section = heldSection(containerPath_)) section->journal = state;
}

int ContainerJournal::store(const std::string& bytes, bool flush) {
  struct stat st {};
  const bool made = ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
  UniqueFd fd;
  if (const int e = openPlainFile(path_, O_WRONLY | O_CREAT, kJournalMode, fd)) return e;
  if (made) {
    // Every member of the role writes it, as its lock file: the creator's umask must not keep
    // the others out.
    if (::fchmod(fd.get(), kJournalMode) != 0) return errno;
    // A journal nobody had made yet: its name must be as durable as what it will hold.
    if (const int e = syncDirectory(directoryOf(path_))) return e;
  }
  // Written over the last change in place: a tear leaves a checksum that does not hold. What an
  // earlier, longer change left behind the frame goes.
  if (const int e = writeAll(fd.get(), bytes)) return e;
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return errno;
  if (flush && ::fdatasync(fd.get()) != 0) return errno;
  return fd.close();
}

bool ContainerJournal::knownClear(const std::string& containerPath) {
  const ContainerSection* held = heldSection(containerPath);
  return held != nullptr && held->journal == ContainerSection::Journal::kNothingPending;
}

bool ContainerJournal::pending(std::vector<ChangeStep>& steps) const {
  steps.clear();
  if (knownClear(containerPath_)) return false;
  const bool found = read(steps);
  know(found ? ContainerSection::Journal::kPending : ContainerSection::Journal::kNothingPending);
  return found;
}

bool ContainerJournal::read(std::vector<ChangeStep>& steps) const {
  UniqueFd fd;
  if (openPlainFile(path_, O_RDONLY, 0, fd) != 0) return false;
  std::string bytes(kHeaderSize, '\0');
  if (::pread(fd.get(), &bytes[0], kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize))
    return false;
  Cursor head(bytes, 0);
  uint32_t magic = 0, state = 0, length = 0, crc = 0;
  head.word(magic);
  head.word(state);
  head.word(length);
  head.word(crc);
  if (magic != kMagic || state != kPendingState || length > kMaxBody) return false;
  bytes.resize(kHeaderSize + length);
  if (::pread(fd.get(), &bytes[kHeaderSize], length, kHeaderSize) != static_cast<ssize_t>(length))
    return false;
  for (int i = 0; i < 4; ++i) bytes[12 + i] = 0;
  if (crc32(bytes, 4) != crc) return false;
  Cursor body(bytes, kHeaderSize);
  if (!decode(body, steps)) {
    steps.clear();
    return false;
  }
  return true;
}

}  // namespace tarn
