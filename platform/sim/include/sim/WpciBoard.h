#pragma once
// What a WPCI board in slot 1 of an expander answers beyond its SEEPROMs: the reset bit of its
// boot-bus controller (QLC), the status registers of its three optical links, and whether the
// temperature sensors of its two Paroli modules can be read. Module 0 serves links 0 and 1,
// module 1 serves link 2. Whether a module is fitted is the board's sub-FRU "PARS0" or "PARS1".
//
// Kept in the chassis description's "wpci" section, which lists only the boards that differ
// from a new board (no reset, every link up, both sensors readable); a board that leaves its
// slot, or is replaced, takes its state along.

#include <string>

namespace sim {

class Chassis;

class WpciBoard {
 public:
  enum class Link { up, down, unreadable };

  static constexpr unsigned kLinks = 3;
  static constexpr unsigned kModules = 2;

  bool qlcReset = false;
  Link links[kLinks] = {Link::up, Link::up, Link::up};
  bool temperatureReadable[kModules] = {true, true};

  bool operator==(const WpciBoard& other) const;

  // The module that serves a link.
  static unsigned moduleOf(unsigned link) { return link < 2 ? 0 : 1; }
  // The sub-FRU token of a module ("PARS0").
  static std::string moduleToken(unsigned module) { return "PARS" + std::to_string(module); }
  static const char* linkName(Link link);  // "up", "down", "unreadable"

  // Whether the slot (IO0 to IO17) holds a WPCI board.
  static bool isWpci(const Chassis& chassis, const std::string& slot);
  // The state of the WPCI board in the slot; throws ChassisError when there is none.
  static WpciBoard of(const Chassis& chassis, const std::string& slot);
  static void store(Chassis& chassis, const std::string& slot, const WpciBoard& board);
  // Whether the board's module is fitted; throws ChassisError when the slot holds no WPCI board.
  static bool fitted(const Chassis& chassis, const std::string& slot, unsigned module);
  static void setFitted(Chassis& chassis, const std::string& slot, unsigned module, bool fitted);

  // A board left its slot (or a new one took it): its state goes with it.
  static void forget(Chassis& chassis, const std::string& slot);
  // Throws ChassisError when the "wpci" section names a slot without a WPCI board, or holds
  // something other than board states.
  static void check(const Chassis& chassis);
};

}  // namespace sim
