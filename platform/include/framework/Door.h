#pragma once
// The door through which clients reach the hardware access daemon. In the simulated platform
// every proxy reads the chassis under the root directly; the name only identifies the daemon.

extern const char* const HWAD_DOOR;
