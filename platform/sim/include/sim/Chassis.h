#pragma once
// The simulated chassis: which units sit in which positions and of which board type, which
// are powered, whether their SEEPROMs answer, and what platform type the platform reports.
// It is stored as a readable JSON description in the chassis directory under the root
// (<root>/var/opt/VLMRTARN/sim/chassis.json), beside one SEEPROM image per FRU container.
// Every stand-in of the platform reads this one model; none keeps a copy of its own.
//
// Units are named by their positions: CP, CS0-1, SC0-1, SCPER0-1, EX0-17, SB0-17 (slot 0 of
// expander n), IO0-17 (slot 1), FT0-7, PS0-5. An SB or IO board needs its expander, an SC or
// SCPER its CS board.
//
// Reading: Chassis::current() (cached in the process and re-read only when the stored file
// has been replaced) or Chassis::load(). Changing: Chassis::modify(), which holds the chassis's
// file lock around reading, changing and durably storing the description.
//
// A chassis read from the compact form decodes a unit only when it is first asked for, so a
// process that looks at a few units pays for those alone; it is safe to share between threads.

#include <sys/stat.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Unit {
  bool powered = true;
  bool ready = true;               // whether its SEEPROMs answer while it is powered
  std::string boardType;           // SB: CPU V3CPU GPX; IO: HPCI MCPU WPCI SPCI HPCI+; else empty
  std::vector<std::string> parts;  // sub-FRUs present (SB, IO, EX), tokens of BoardParts.h
};

class Chassis {
 public:
  // <root>/var/opt/VLMRTARN/sim and the files in it.
  static std::string directory();
  static std::string descriptionPath();
  static std::string seepromDirectory();
  static std::string faultPath();
  // A compact form of the description, kept beside it so that a process's first reading
  // needs no JSON parse and reaches one unit without decoding the others; used only while it
  // matches the description file exactly.
  static std::string compactPath();
  // A directory for another stand-in's own state (for example "lockd"), created if absent.
  static std::string serviceDirectory(const std::string& service);

  // How many numbered positions of a kind the chassis has ("EX" gives 18, "CP" 0).
  static int positionCount(std::string_view prefix);
  // Every position of the chassis, in display order (CP, CS0, CS1, ..., EX0, SB0, IO0, EX1, ...).
  static const std::vector<std::string>& positions();
  // The position a text names, in canonical form ("sb3" gives "SB3"); empty if none.
  static std::string canonicalUnit(std::string_view text);
  // The position named by a component location number of the platform's proxies (0 slot 0,
  // 1 slot 1, 2 expander, 3 CSB, 4 centerplane, ...) and a unit number; empty if none.
  static std::string unitAt(int location, int number);

  // A chassis as platsim init makes it: the default one, or every position populated.
  static Chassis makeDefault();
  static Chassis makeFull();

  // The stored description, freshly read; throws ChassisError when missing or damaged.
  static Chassis load();
  // The stored description as this process last read it, re-read when the file was replaced.
  static std::shared_ptr<const Chassis> current();
  // The same for a caller that read the change counter (ChangeCounter.h) itself before it
  // began, so that one reading serves everything the caller looks at.
  static std::shared_ptr<const Chassis> current(uint64_t count);
  // Read-modify-write under the chassis lock. If change throws, nothing is stored.
  static void modify(const std::function<void(Chassis&)>& change);
  // Stores this description durably under the chassis lock (platsim init).
  void store() const;

  static Chassis parse(const std::string& text);  // throws ChassisError
  // Reads the compact form: false when it was not made from that description file or does
  // not decode; throws ChassisError when its platform or sections cannot be. Its units are
  // decoded when first asked for; a unit whose line does not decode to one that can be is
  // logged and reads as absent.
  static bool fromCompact(std::string text, const struct stat& description, Chassis& out);
  std::string serialize() const;

  // Queries.
  bool platformAnswers() const { return platformAnswers_; }
  const std::string& platformType() const { return platformType_; }
  const std::map<std::string, Unit>& units() const;
  const Unit* unit(const std::string& name) const;
  bool isPresent(const std::string& name) const;
  // The present units of a kind of position: bit n for <prefix><n> ("EX" of EX0-EX3 gives 0-3).
  std::bitset<32> presentNumbers(std::string_view prefix) const;
  // Present, powered and ready.
  bool seepromsAnswer(const std::string& name) const;
  // The centerplane's SEEPROMs answer (present, powered, ready) and are reached through a CS
  // board: CS0 or CS1 answers.
  bool centerplaneReachable() const;
  // Board type of an SB or IO position; empty when the slot is empty.
  std::string boardType(const std::string& slot) const;

  // Changes; each throws ChassisError on a name or value the chassis cannot take.
  void setPlatformType(const std::string& type);
  void setPlatformUnanswered();
  void setPowered(const std::string& name, bool on);
  void setReady(const std::string& name, bool ready);
  // Inserts (with every sub-FRU of the type), replaces or, with "none", removes a board.
  void setBoardType(const std::string& slot, const std::string& type);
  void insertUnit(const std::string& name);
  void removeUnit(const std::string& name);
  // Fits or takes out one sub-FRU (a token of BoardParts.h) of a present board or expander.
  void setPart(const std::string& name, const std::string& token, bool fitted);

  // Sections other stand-ins keep in the description, as JSON text ("" when absent).
  std::string section(const std::string& name) const;
  void setSection(const std::string& name, const std::string& json);

 private:
  class LazyUnits;

  Unit& present(const std::string& name);
  // Decodes every unit still in its compact form, before a change.
  void own();
  void validate() const;
  void write() const;  // the description and its compact form, durably; lock held
  std::string compactForm(const struct stat& description) const;

  bool platformAnswers_ = true;
  std::string platformType_ = "OrmondServer";
  std::map<std::string, Unit> units_;
  std::shared_ptr<const LazyUnits> lazy_;  // when set, the units, and units_ is empty
  std::map<std::string, std::string> sections_;
};

}  // namespace sim
