/*
 * Keeps a SEEPROM image in a file with room for two copies, so that a write cut short leaves the
 * previous image readable. After a header block come two slots of equal size, each with a head
 * holding a sequence number, the image length and a checksum. read() picks the whole slot with the
 * highest sequence, and write() fills the other one. The Layout that read() returns is carried
 * from call to call: unchanged() compares its heads with the file, and write() brings it up to
 * date.
 */
#include "sim/SlotFile.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "sim/ChangeCounter.h"
#include "sim/ChassisError.h"
#include "sim/Crc32.h"

namespace sim {

namespace {

constexpr char kFileMagic[4] = {'T', 'K', 'S', 'S'};
constexpr char kSlotMagic[4] = {'T', 'K', 'S', 'L'};
constexpr uint16_t kFormat = 1;
// Magic 4, format 2, two zero bytes and slot size 4; the header's checksum follows at 12.
constexpr size_t kHeaderCovered = 12;

// Null stands for pwrite. Atomic, as it may be replaced while another thread writes.
std::atomic<SlotFile::Writer> writer{nullptr};

void put(std::string& out, uint64_t v, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}
void putAt(char* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>(v >> ((bytes - 1 - i) * 8));
}
uint64_t get(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
  return v;
}

// Slot 0 starts right after the header block, slot 1 a slot size later.
size_t slotAt(uint32_t slotSize, int slot) {
  return SlotFile::kBlock + static_cast<size_t>(slot) * slotSize;
}

// Fills in the head of a slot's bytes (SlotFile::beginSlot) for the image after it.
void seal(std::string& slot, uint64_t sequence) {
  // The string must already begin with kSlotHead bytes of room; the rest is the image.
  const size_t image = slot.size() - SlotFile::kSlotHead;
  char* head = &slot[0];
  std::memcpy(head, kSlotMagic, 4);
  putAt(head + 4, sequence, 8);
  putAt(head + 12, image, 4);
  // Covers the sequence and length set just above as well as the image, so it has to be computed
  // last.
  putAt(head + 16, crc32(head + SlotFile::kSlotHead, image, crc32(head + 4, 12)), 4);
}

// Whether the slot holds a whole image; its sequence number and image place if so.
bool wholeSlot(std::string_view bytes, uint32_t slotSize, int slot, uint64_t& sequence,
               size_t& imageAt, size_t& imageLength) {
  const size_t at = slotAt(slotSize, slot);
  if (std::memcmp(bytes.data() + at, kSlotMagic, 4) != 0) return false;
  sequence = get(bytes, at + 4, 8);
  imageLength = get(bytes, at + 12, 4);
  // Checked before the length is used, as a damaged one could lead the checksum past the slot.
  if (imageLength > slotSize - SlotFile::kSlotHead) return false;
  const uint32_t head = crc32(bytes.data() + at + 4, 12);
  if (crc32(bytes.data() + at + SlotFile::kSlotHead, imageLength, head) != get(bytes, at + 16, 4))
    return false;
  imageAt = at + SlotFile::kSlotHead;
  return true;
}

// Slot 0's head, then slot 1's: the same order in which unchanged() reads them from the file.
std::string headsOf(std::string_view bytes, uint32_t slotSize) {
  std::string heads(bytes.substr(slotAt(slotSize, 0), SlotFile::kSlotHead));
  return heads.append(bytes.substr(slotAt(slotSize, 1), SlotFile::kSlotHead));
}

}  // namespace

bool SlotFile::isSlotFile(std::string_view bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kFileMagic, 4) == 0;
}

bool SlotFile::read(std::string_view bytes, Layout& layout, std::string& why) {
  if (bytes.size() < kBlock || !isSlotFile(bytes) || get(bytes, 4, 2) != kFormat ||
      crc32(bytes.data(), kHeaderCovered) != get(bytes, kHeaderCovered, 4)) {
    why = "slot file header damaged";
    return false;
  }
  // Held in 64 bits so that doubling it below cannot overflow.
  const uint64_t slotSize = get(bytes, 8, 4);
  if (slotSize == 0 || slotSize % kBlock != 0 || bytes.size() != kBlock + 2 * slotSize) {
    why = "slot file of " + std::to_string(bytes.size()) + " bytes for slots of " +
          std::to_string(slotSize);
    return false;
  }
  Layout found;
  found.slotSize = static_cast<uint32_t>(slotSize);
  int whole = 0;
  for (int slot = 0; slot < 2; ++slot) {
    uint64_t sequence = 0;
    size_t at = 0, length = 0;
    if (!wholeSlot(bytes, found.slotSize, slot, sequence, at, length)) continue;
    ++whole;
    // The higher sequence wins: with 7 and 8 both whole, the slot with 8 is taken. If that one was
    // cut short, it was skipped above and 7 stands.
    if (found.slot >= 0 && sequence <= found.sequence) continue;
    found.slot = slot;
    found.sequence = sequence;
    found.imageAt = at;
    found.imageLength = length;
  }
  if (found.slot < 0) {
    why = "no slot holds a whole image";
    return false;
  }
  found.bothWhole = whole == 2;
  found.heads = headsOf(bytes, found.slotSize);
  layout = std::move(found);
  return true;
}

// Tells whether the file still holds what layout was read from, without reading both images. False
// means only that it must be read again, as after a failed read.
bool SlotFile::unchanged(int fd, size_t fileSize, const Layout& layout) {
  // The head of a slot that is not whole cannot show whether its image has been completed since. A
  // file fresh from make() has one whole slot, so it gets false here.
  if (!layout.bothWhole || fileSize != kBlock + 2 * static_cast<size_t>(layout.slotSize))
    return false;
  auto readAt = [fd](char* into, size_t size, size_t at) {
    ssize_t got;
    do got = ::pread(fd, into, size, static_cast<off_t>(at));
    while (got < 0 && errno == EINTR);
    // A short read counts as a failure.
    return got == static_cast<ssize_t>(size);
  };
  // Small slots lie close enough for one read to take both heads and the first slot's image
  // between them; a read costs more than copying a few blocks.
  constexpr size_t kOneReadUpTo = 2 * kBlock;
  char heads[2 * kSlotHead];
  if (layout.slotSize <= kOneReadUpTo) {
    char span[kOneReadUpTo + kSlotHead];
    // Starts at slot 0 and ends right after slot 1's head, which therefore lies at slotSize in
    // span.
    if (!readAt(span, layout.slotSize + kSlotHead, slotAt(layout.slotSize, 0))) return false;
    std::memcpy(heads, span, kSlotHead);
    std::memcpy(heads + kSlotHead, span + layout.slotSize, kSlotHead);
  } else {
    for (int slot = 0; slot < 2; ++slot)
      if (!readAt(heads + static_cast<size_t>(slot) * kSlotHead, kSlotHead,
                  slotAt(layout.slotSize, slot)))
        return false;
  }
  return layout.heads.compare(0, std::string::npos, heads, sizeof heads) == 0;
}

std::string SlotFile::make(const std::string& image, uint64_t sequence) {
  // Room for twice the present head and image, rounded up to whole blocks, lets the image grow
  // before a larger file is needed.
  const size_t wanted = 2 * (kSlotHead + image.size());
  const uint32_t slotSize = static_cast<uint32_t>((wanted + kBlock - 1) / kBlock * kBlock);
  std::string header(kFileMagic, 4);
  put(header, kFormat, 2);
  put(header, 0, 2);
  put(header, slotSize, 4);
  put(header, crc32(header.data(), header.size()), 4);
  // Slot 1 stays all zeros. It lacks the slot magic, so read() passes over it until the first
  // write() fills it.
  std::string file(kBlock + 2 * static_cast<size_t>(slotSize), '\0');
  file.replace(0, header.size(), header);
  std::string first;
  beginSlot(first);
  first += image;
  seal(first, sequence);
  file.replace(kBlock, first.size(), first);
  return file;
}

// Takes bytes begun with beginSlot() and followed by the image. They must fit in layout.slotSize,
// and layout must describe the file as it is now. On failure it throws with layout unchanged,
// still naming the previous image.
uint64_t SlotFile::write(int fd, Layout& layout, std::string& bytes) {
  // The slot not in use: 0 gives 1, and 1 gives 0.
  const int slot = 1 - layout.slot;
  const uint64_t sequence = layout.sequence + 1;
  seal(bytes, sequence);
  const auto at = static_cast<off_t>(slotAt(layout.slotSize, slot));
  // Loaded once, so a writer replaced meanwhile takes effect with the next call.
  const Writer put = writer.load();
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the next round goes on behind them.
    const ssize_t n = put ? put(fd, bytes.data() + done, bytes.size() - done, at + done)
                          : ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing is a full device, as for every writer (tarn/DurableFile.h).
      const int error = n < 0 ? errno : ENOSPC;
      throw ChassisError(std::string("cannot write SEEPROM image slot: ") + strerror(error), error);
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before layout moves on, so layout does not name an image that is not yet on the
  // device.
  if (::fdatasync(fd) != 0) {
    const int error = errno;
    throw ChassisError(std::string("cannot flush SEEPROM image slot: ") + strerror(error), error);
  }
  // With the new head noted, unchanged() does not mistake this write for someone else's.
  layout.heads.replace(static_cast<size_t>(slot) * kSlotHead, kSlotHead, bytes, 0, kSlotHead);
  layout.slot = slot;
  layout.sequence = sequence;
  layout.imageAt = static_cast<size_t>(at) + kSlotHead;
  layout.imageLength = bytes.size() - kSlotHead;
  // The other slot holds the image layout named until now, and this one has just been written in
  // full.
  layout.bothWhole = true;
  // Announced only after the flush, when the new image can be read from the file.
  return announceImageChange();
}

// A null replacement brings back pwrite.
void SlotFile::setWriter(Writer replacement) { writer.store(replacement); }

}  // namespace sim
