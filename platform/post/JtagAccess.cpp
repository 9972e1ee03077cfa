/*
 * Answers reads of link status registers from the state of the simulated chassis. xcp_jt_open and
 * xcp_jt_close keep a count of openings, and xcp_wci_read works only while it is above zero. One
 * read runs at a time: a caller that meets another in progress gets XCP_E_BUSY instead of waiting,
 * and is counted for overlappingReads.
 */
#include "post/JtagAccess.h"

#include <sched.h>
#include <string.h>

#include <atomic>
#include <string>

#include "framework/Log.h"
#include "post/JtagOverlaps.h"
#include "post/xcBoardTypes.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/WpciBoard.h"

namespace {

constexpr int kExpanders = 18;
constexpr int kFirstLinkOffset = 0x70400;
constexpr int kLinkOffsetStep = 0x20;
constexpr uint32_t kLinkDown = 0x400000;

std::atomic<int> openings{0};
std::atomic<int> readsInProgress{0};
std::atomic<uint64_t> overlaps{0};

// The link whose status register is at the offset; -1 for any other offset.
int linkAt(int offset) {
  // With a step of 0x20, link 1 is at 0x70420; 0x70410 falls between two links and gives -1.
  for (unsigned link = 0; link < sim::WpciBoard::kLinks; ++link)
    if (offset == kFirstLinkOffset + static_cast<int>(link) * kLinkOffsetStep)
      return static_cast<int>(link);
  return -1;
}

int readLink(int expander, unsigned link, uint32_t& value) {
  const std::string slot = "IO" + std::to_string(expander);
  try {
    const auto chassis = sim::Chassis::current();
    const sim::Unit* board = chassis->unit(slot);
    // An empty slot, a board without power and a board of another type look alike to the caller.
    if (board == nullptr || !board->powered || !sim::WpciBoard::isWpci(*chassis, slot))
      return XCP_E_NO_RESPONSE;
    const sim::WpciBoard state = sim::WpciBoard::of(*chassis, slot);
    if (state.links[link] == sim::WpciBoard::Link::unreadable) return XCP_E_NO_RESPONSE;
    // A link without its module never comes up.
    const bool up = state.links[link] == sim::WpciBoard::Link::up &&
                    sim::WpciBoard::fitted(*chassis, slot, sim::WpciBoard::moduleOf(link));
    value = up ? 0 : kLinkDown;
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "WCI of %s unreachable: %s", slot.c_str(), e.what());
    return XCP_E_NO_RESPONSE;
  }
}

}  // namespace

int xcp_jt_open() {
  try {
    sim::Chassis::current();
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "register access not opened: %s", e.what());
    return XCP_E_NO_HARDWARE;
  }
  // Counted only once the chassis was found, so a failed open needs no close.
  openings.fetch_add(1);
  return 0;
}

int xcp_jt_close() {
  int now = openings.load();
  // A failed exchange reloads now and the check runs again, so concurrent closes cannot take the
  // count below zero.
  do {
    if (now <= 0) return XCP_E_NOT_OPEN;
  } while (!openings.compare_exchange_weak(now, now - 1));
  return 0;
}

int xcp_wci_read(int expander, int location, int registers, int offset, void* word, int flags) {
  if (openings.load() <= 0) return XCP_E_NOT_OPEN;
  const int link = linkAt(offset);
  if (expander < 0 || expander >= kExpanders || location != XCBRD_SLOT1 || registers != 1 ||
      link < 0 || word == nullptr || flags != 0)
    return XCP_E_INVALID;
  // fetch_add gives the count before this read, so only a reader that found zero goes on. The
  // loser takes its own increment back, or every later read would be busy.
  if (readsInProgress.fetch_add(1) != 0) {
    readsInProgress.fetch_sub(1);
    overlaps.fetch_add(1);
    return XCP_E_BUSY;
  }
  // The scan chain takes a while; another reader gets every chance to run into this one.
  sched_yield();
  uint32_t value = 0;
  const int rc = readLink(expander, static_cast<unsigned>(link), value);
  readsInProgress.fetch_sub(1);
  if (rc == 0) memcpy(word, &value, sizeof value);
  return rc;
}

namespace post {

uint64_t overlappingReads() { return overlaps.load(); }

}  // namespace post
