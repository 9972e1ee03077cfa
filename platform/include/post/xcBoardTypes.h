#pragma once
// Board numbering of the POST support library: the kind of a board position and the level-1
// type of the board found in slot 0 or slot 1 of an expander.

// Board position kinds.
typedef enum {
  XCBRD_SLOT0 = 0,  // slot 0 of an expander
  XCBRD_SLOT1 = 1,  // slot 1 of an expander
  XCBRD_EXB = 2,    // the expander board itself
  XCBRD_CSB = 3,
  XCBRD_CP = 4,
  XCBRD_SC = 5,
  XCBRD_UNKNOWN = 6,
} xcbrdtype_t;

// Level-1 board types.
typedef enum {
  XCL1BT_CPU = 0,
  XCL1BT_WIB = 1,
  XCL1BT_HPCI = 2,
  XCL1BT_CPCI = 3,
  XCL1BT_MCPU = 4,
  XCL1BT_WPCI = 5,
  XCL1BT_SPCI = 6,
  XCL1BT_HPCI_PLUS = 7,
  XCL1BT_V3CPU = 8,
  XCL1BT_GPX = 9,    // the component model has no name of its own for this number
  XCL1BT_NONE = 10,  // no board in the slot
} xcl1bt_t;
