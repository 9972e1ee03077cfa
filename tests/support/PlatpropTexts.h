/*
 * Keeps the warning as a string of its own and builds the usage from it, so that a test can expect
 * either one.
 */
#pragma once
// Texts platprop prints, as the tests of the command expect them.

#include <string>

namespace tarntest {

inline const std::string kPlatpropWarning =
    "WARNING!  This program is for internal use by Velmar and Velmar-contracted\n"
    "personnel only.  Misuse of this command can cause\n"
    "damage to your system.\n";

// Copies the warning when it is initialized, so the warning must stay defined above it.
inline const std::string kPlatpropUsage =
    kPlatpropWarning +
    "\nusage:\n"
    "   platprop -h\n"
    "\n"
    "   platprop -V\n"
    "\n"
    "   platprop [-f] [-q] [-n] [-y] [<property> [<value>]]\n"
    "      <property>={carrierplate_1200mhz_capable|platformtype}\n"
    "         carrierplate_1200mhz_capable: <value>={yes|no}\n"
    "         platformtype: <value>={ORYX|OrmondOryx|LYNX|OrmondLynx|"
    "IBEX|OrmondIbex|ZEBU|OrmondZebu}\n";

}  // namespace tarntest
