#pragma once
// A SEEPROM image file that is rewritten in place, as SEEPROMs and flash stores survive power
// loss: a header block, then two slots of one size, each able to hold a whole image with a
// sequence number and a checksum over both. A write goes into the slot that does not hold the
// newest whole image and is flushed once; a reader takes the newest slot whose checksum holds.
// So a write cut short at any byte leaves the image as it was, and the file, its size and its
// blocks never change after it was made, which is what lets one fdatasync make a write
// durable. The slots start on block boundaries, so a torn write of one cannot reach the other.
//
// Layout (integers big-endian):
//   header  "TKSS", u16 format 1, u16 0, u32 slot size (a multiple of the block),
//           u32 CRC-32 of the first 12 bytes; zeros to the end of its block
//   slot    "TKSL", u64 sequence, u32 image length, u32 CRC-32 of the sequence, the length and
//           the image; the image (SeepromImage.h); whatever an earlier image left after it
// An image file in the plain layout of SeepromImage.h is read as it is and made a slot file
// by its next write.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

class SlotFile {
 public:
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kSlotHead = 20;

  // Where the newest whole image lies in a slot file's bytes.
  struct Layout {
    uint32_t slotSize = 0;
    int slot = -1;
    uint64_t sequence = 0;
    size_t imageAt = 0;
    size_t imageLength = 0;
    bool bothWhole = false;  // the other slot holds a whole (older) image too
    std::string heads;       // the two slots' heads as read
  };

  static bool isSlotFile(std::string_view bytes);
  // False, with the reason, when the header is damaged or no slot holds a whole image.
  static bool read(std::string_view bytes, Layout& layout, std::string& why);
  // Whether the same file, open at fd and now of fileSize bytes, still holds what layout was
  // read from: true only when both slots were whole and their heads have not changed since.
  // A slot's image is rewritten only together with its head, and only the older slot is
  // rewritten, so only the two heads are read.
  static bool unchanged(int fd, size_t fileSize, const Layout& layout);

  // A new file with the image in its first slot, with slots of room for images twice as
  // large, so that it rarely has to be made again.
  static std::string make(const std::string& image, uint64_t sequence);
  static bool fits(const Layout& layout, size_t imageLength) {
    return kSlotHead + imageLength <= layout.slotSize;
  }
  // The bytes of a slot as write takes them: room for the head, which write fills in, and
  // then the image, appended by the caller, so that it is not copied once more.
  static void beginSlot(std::string& bytes) { bytes.assign(kSlotHead, '\0'); }
  // Writes the slot's bytes (beginSlot) into the slot after the newest with the next sequence
  // number, flushes it with fdatasync and announces the change (ChangeCounter.h), returning the
  // counter's value the announcement left; layout then describes the file as it is. Throws
  // ChassisError (with the error number); the old image stands then.
  static uint64_t write(int fd, Layout& layout, std::string& bytes);

  // The primitive that writes a slot's bytes: pwrite, or a test's stand-in that stops part
  // way as a writer killed during the write would (nullptr restores pwrite).
  using Writer = ssize_t (*)(int fd, const void* data, size_t size, off_t offset);
  static void setWriter(Writer writer);
};

}  // namespace sim
