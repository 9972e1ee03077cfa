#pragma once
// How many of each unit the chassis holds. The component checks, the health status limits, its
// scan and its cache, and the domain code all read these counts; a unit is numbered from 0 to
// its count less one.

namespace tarn {

struct ChassisShape {
  unsigned boards = 18;  // per side: system boards (slot 0), I/O boards (slot 1), expanders
  unsigned slots = 2;    // the two sides of a board position
  unsigned portsPerBoard = 4;
  unsigned banksPerPort = 2;  // memory banks; also the E-caches and the I/O buses of a port
  unsigned dimmsPerBank = 4;
  unsigned logicalDimmsPerDimm = 2;
  unsigned busesPerExpander = 2;  // of each kind: address, data, response
  unsigned supportBoards = 2;     // centerplane support boards
  unsigned centerplanes = 2;
  unsigned centerplaneBuses = 2;   // of each kind: address, data, response
  unsigned systemControllers = 2;  // and as many peripherals
  unsigned fanTrays = 8;
  unsigned powerSupplies = 6;
  unsigned fanBackplanes = 4;
  unsigned powerModules = 2;
  unsigned domains = 18;
};

inline constexpr ChassisShape kChassisShape{};

}  // namespace tarn
