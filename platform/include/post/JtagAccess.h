#pragma once
// Register access of the POST support library: the registers of a board's chips, reached over
// the scan chain. Access is opened once per user and closed again; register reads must not
// overlap, within a process or across its threads, so callers serialise them.

// Results other than 0.
enum {
  XCP_E_NOT_OPEN = 1001,     // access was not opened, or was closed as often as opened
  XCP_E_NO_HARDWARE = 1002,  // there is no chassis to reach
  XCP_E_INVALID = 1003,      // a value outside what the call takes
  XCP_E_NO_RESPONSE = 1004,  // the board or the register did not answer
  XCP_E_BUSY = 1005,         // another register read was in progress
};

// Opens access for one user: 0, or XCP_E_NO_HARDWARE. Every successful open needs its close.
int xcp_jt_open();
// Closes one opening: 0, or XCP_E_NOT_OPEN when none is left.
int xcp_jt_close();

// Reads one 32-bit register of the WCI (the interconnect chip) of an expander's slot-1 board
// into `word`: expander 0 to 17, location XCBRD_SLOT1 (1), one register, a link status register
// offset (0x70400, 0x70420 or 0x70440), flags 0. Bit 22 of a link status register is set while
// the link is down. 0, or XCP_E_NOT_OPEN, XCP_E_INVALID, XCP_E_NO_RESPONSE (no powered WPCI
// board, or the register does not answer) or XCP_E_BUSY (a read overlapped another).
int xcp_wci_read(int expander, int location, int registers, int offset, void* word, int flags);
