// platsim: creates and drives the simulated chassis behind the platform's stand-ins.
//
// The root comes from TARN_ROOT or --root DIR. Every change of the chassis is a locked,
// durable read-modify-write of its description; bad input changes nothing and gets a one-line
// error and a non-zero status (2 for misuse, 1 when the chassis cannot be read or written).

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SeepromDump.h"
#include "keel/KeelFaults.h"
#include "lockd/LockTable.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/Controller.h"
#include "sim/DomainState.h"
#include "sim/DurableFile.h"
#include "sim/FaultFile.h"
#include "sim/FruTree.h"
#include "sim/ManufacturingRecord.h"
#include "sim/SeepromImage.h"
#include "sim/WpciBoard.h"
#include "tarn/Clock.h"
#include "tarn/Root.h"

namespace {

using Args = std::vector<std::string>;

// Means that the arguments are at fault. main catches it ahead of std::exception, adds the
// command's synopsis to the message and exits with 2 instead of 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of the command table. Two-word commands are written with a single blank, which is how
// findCommand joins the words it compares. run gets the arguments after those words, and what it
// returns becomes the exit status.
struct Command {
  const char* words;     // "power", "fru dump"
  const char* synopsis;  // after the words
  const char* help;
  int (*run)(const Args&);
};

// Both bounds are inclusive. The message names the first argument too many, args[most], which
// exists whenever the count is above most.
void expectCount(const Args& args, size_t least, size_t most) {
  if (args.size() < least) throw UsageError("missing argument");
  if (args.size() > most) throw UsageError("unexpected argument \"" + args[most] + "\"");
}

// Returns the canonical spelling and not the text as typed; the commands pass that on, and
// slot1Arg tests its prefix.
std::string unitArg(const std::string& text) {
  const std::string unit = sim::Chassis::canonicalUnit(text);
  if (unit.empty()) throw UsageError("unknown unit \"" + text + "\"");
  return unit;
}

// The match is exact, and any third word is an error, so a typing mistake is never taken for the
// negative choice.
bool choice(const std::string& text, const char* yes, const char* no) {
  if (text == yes) return true;
  if (text == no) return false;
  throw UsageError("\"" + text + "\" is neither " + yes + " nor " + no);
}

// Reads a plain decimal number within inclusive bounds. Signs and blanks are refused because they
// are not digits. The limit of nine digits holds the value to 999999999, so stoul cannot overflow
// and the callers' casts to int or unsigned lose nothing. For a module from 0 to 1, "-1" is a bad
// module and "2" is out of range.
unsigned long number(const std::string& text, unsigned long lowest, unsigned long highest,
                     const char* what) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(std::string("bad ") + what + " \"" + text + "\"");
  const unsigned long value = std::stoul(text);
  if (value < lowest || value > highest)
    throw UsageError(std::string(what) + " " + text + " is out of range (" +
                     std::to_string(lowest) + " to " + std::to_string(highest) + ")");
  return value;
}

// --- the commands ---

int cmdInit(const Args& args) {
  // The flags may come in either order, and all of them are read before anything is created, so a
  // mistyped word after --force does not replace an existing controller.
  bool full = false, force = false;
  for (const std::string& a : args) {
    if (a == "--full")
      full = true;
    else if (a == "--force")
      force = true;
    else
      throw UsageError("unexpected argument \"" + a + "\"");
  }
  sim::createController(full ? sim::Chassis::makeFull() : sim::Chassis::makeDefault(), force);
  return 0;
}

// Prints one row for each slot with a WPCI board. The header waits for the first such slot, so a
// chassis without these boards gets no table at all.
void showWpciBoards(const sim::Chassis& chassis) {
  bool header = false;
  for (const std::string& slot : sim::Chassis::positions()) {
    if (!sim::WpciBoard::isWpci(chassis, slot)) continue;
    if (!header) {
      printf("%-8s %-9s %-7s %-7s %-5s %-5s %-10s %-10s %s\n", "WPCI", "QLC-RESET", "PAR0", "PAR1",
             "TEMP0", "TEMP1", "LINK0", "LINK1", "LINK2");
      header = true;
    }
    const sim::WpciBoard board = sim::WpciBoard::of(chassis, slot);
    // Whether a module is fitted is asked of the chassis, while reset, temperature and link states
    // come from the board object loaded above.
    auto fitted = [&](unsigned m) {
      return sim::WpciBoard::fitted(chassis, slot, m) ? "fitted" : "absent";
    };
    auto temperature = [&](unsigned m) { return board.temperatureReadable[m] ? "ok" : "fail"; };
    printf("%-8s %-9s %-7s %-7s %-5s %-5s %-10s %-10s %s\n", slot.c_str(),
           board.qlcReset ? "on" : "off", fitted(0), fitted(1), temperature(0), temperature(1),
           sim::WpciBoard::linkName(board.links[0]), sim::WpciBoard::linkName(board.links[1]),
           sim::WpciBoard::linkName(board.links[2]));
  }
}

// Lists the domains that differ from a default-constructed state. The whole state is compared, so
// a domain without a tag still appears when its service does not answer normally.
void showDomains(const sim::Chassis& chassis) {
  bool header = false;
  for (unsigned n = 0; n < sim::DomainState::kDomains; ++n) {
    const sim::DomainState domain = sim::DomainState::of(chassis, n);
    if (domain == sim::DomainState()) continue;
    if (!header) {
      printf("%-8s %-12s %s\n", "DOMAIN", "SERVICE", "TAG");
      header = true;
    }
    // The quoted tag is a temporary string that lives until printf returns. Keeping its c_str() in
    // a variable before the call would leave a dangling pointer.
    printf("%-8c %-12s %s\n", sim::DomainState::letterOf(n),
           sim::DomainState::serviceName(domain.service),
           domain.tag.empty() ? "-" : ("\"" + domain.tag + "\"").c_str());
  }
  if (!header) printf("domains: no tags, every domain's service answers\n");
}

// The tables are all printed from one loaded chassis, so they agree with each other even if
// another process changes the description meanwhile. Pending faults are fetched separately, after
// the tables.
int cmdShow(const Args& args) {
  expectCount(args, 0, 0);
  const sim::Chassis chassis = sim::Chassis::load();
  printf("platform type: %s\n",
         chassis.platformAnswers() ? chassis.platformType().c_str() : "(no answer)");
  printf("%-8s %-8s %-6s %-10s %s\n", "UNIT", "BOARD", "POWER", "SEEPROMS", "SUB-FRUS");
  for (const std::string& name : sim::Chassis::positions()) {
    const sim::Unit* u = chassis.unit(name);
    // A position without a unit gets no row.
    if (!u) continue;
    // An empty board type marks a unit that is not a board, which cmdRemove relies on as well.
    printf("%-8s %-8s %-6s %-10s %zu\n", name.c_str(),
           u->boardType.empty() ? "-" : u->boardType.c_str(), u->powered ? "on" : "off",
           u->ready ? "ready" : "not-ready", u->parts.size());
  }
  showWpciBoards(chassis);
  showDomains(chassis);
  const auto faults = sim::pendingFaults();
  for (const auto& f : faults)
    printf("fault: next %u calls of %s return %d\n", f.remaining, f.operation.c_str(), f.error);
  return 0;
}

// Both arguments are checked before changeChassis is called, so a misspelt unit or state never
// gets as far as opening the chassis for a change. The other commands that edit the chassis keep
// the same order.
int cmdPower(const Args& args) {
  expectCount(args, 2, 2);
  const std::string unit = unitArg(args[0]);
  const bool on = choice(args[1], "on", "off");
  sim::changeChassis([&](sim::Chassis& c) { c.setPowered(unit, on); });
  return 0;
}

// Readiness is kept apart from power: this sets only whether the SEEPROMs answer, and cmdShow
// prints the two in separate columns.
int cmdReady(const Args& args) {
  expectCount(args, 2, 2);
  const std::string unit = unitArg(args[0]);
  const bool ready = choice(args[1], "yes", "no");
  sim::changeChassis([&](sim::Chassis& c) { c.setReady(unit, ready); });
  return 0;
}

int cmdBoard(const Args& args) {
  expectCount(args, 2, 2);
  const std::string slot = unitArg(args[0]);
  // The type text is handed on as typed, with "none" being the value that empties the slot.
  // changeBoard does the whole change itself, so no changeChassis is wrapped around it.
  sim::changeBoard(slot, args[1]);
  return 0;
}

int cmdInsert(const Args& args) {
  expectCount(args, 1, 1);
  const std::string unit = unitArg(args[0]);
  sim::changeChassis([&](sim::Chassis& c) { c.insertUnit(unit); });
  return 0;
}

int cmdRemove(const Args& args) {
  expectCount(args, 1, 1);
  const std::string unit = unitArg(args[0]);
  // The kind of unit is looked up inside the edit, so the test and the removal act on the same
  // locked chassis. Looked up beforehand, it could be out of date by the time of the removal.
  sim::changeChassis([&](sim::Chassis& c) {
    // A unit with a board type is taken out by setting that type to "none"; other units go through
    // removeUnit.
    if (c.boardType(unit).empty())
      c.removeUnit(unit);
    else
      c.setBoardType(unit, "none");
  });
  return 0;
}

int cmdPlatformType(const Args& args) {
  expectCount(args, 1, 1);
  const std::string type = args[0];
  sim::changeChassis([&](sim::Chassis& c) {
    // Only this exact word is an option here; other text becomes the platform type as it stands.
    if (type == "--no-answer")
      c.setPlatformUnanswered();
    else
      c.setPlatformType(type);
  });
  return 0;
}

// Changes either the tag or the service state of one domain. The second argument is an option when
// it begins with a dash and a new tag otherwise.
int cmdDomainTag(const Args& args) {
  expectCount(args, 2, 2);
  const int domain = sim::DomainState::numberOf(args[0]);
  if (domain < 0) throw UsageError("\"" + args[0] + "\" is not a domain letter A to R");
  const std::string& what = args[1];
  // Refusing unknown words with a leading dash keeps a mistyped option such as "--claer" from
  // being stored as a tag.
  if (what.compare(0, 1, "-") == 0 && what != "--clear" && what != "--no-answer" &&
      what != "--unreachable" && what != "--answer")
    throw UsageError("unknown option \"" + what + "\"");
  // In the stored state an empty tag means that there is none, so taking a tag away has to be
  // asked for with --clear.
  if (what.empty()) throw UsageError("an empty tag (--clear takes a tag away)");
  sim::changeChassis([&](sim::Chassis& c) {
    // The present state is read first and one member is changed, so clearing a tag keeps the
    // service setting, and silencing the service keeps the tag.
    sim::DomainState state = sim::DomainState::of(c, static_cast<unsigned>(domain));
    if (what == "--clear")
      state.tag.clear();
    else if (what == "--no-answer")
      state.service = sim::DomainState::Service::silent;
    else if (what == "--unreachable")
      state.service = sim::DomainState::Service::unreachable;
    else if (what == "--answer")
      state.service = sim::DomainState::Service::answers;
    else
      state.tag = what;
    sim::DomainState::store(c, static_cast<unsigned>(domain), state);
  });
  return 0;
}

std::string slot1Arg(const std::string& text) {
  const std::string slot = unitArg(text);
  // The prefix is tested on the canonical name. A valid unit such as an SB slot passes unitArg and
  // is turned away here.
  if (slot.compare(0, 2, "IO") != 0) throw UsageError(slot + " is not a slot-1 position (IOn)");
  return slot;
}

// Changes the state of the WPCI board in a slot; a slot without one is refused.
void changeWpci(const std::string& slot, const std::function<void(sim::WpciBoard&)>& edit) {
  // Load, edit and store happen within one changeChassis call, so edit sees the current state and
  // the board's other settings are written back unchanged.
  sim::changeChassis([&](sim::Chassis& c) {
    sim::WpciBoard board = sim::WpciBoard::of(c, slot);
    edit(board);
    sim::WpciBoard::store(c, slot, board);
  });
}

int cmdParoli(const Args& args) {
  expectCount(args, 3, 3);
  const std::string slot = slot1Arg(args[0]);
  const auto module = static_cast<unsigned>(number(args[1], 0, 1, "module"));
  const bool fitted = choice(args[2], "fitted", "absent");
  // Fitting a module changes the chassis itself and not the WpciBoard state, so this does not go
  // through changeWpci.
  sim::changeChassis([&](sim::Chassis& c) { sim::WpciBoard::setFitted(c, slot, module, fitted); });
  return 0;
}

int cmdLink(const Args& args) {
  expectCount(args, 3, 3);
  const std::string slot = slot1Arg(args[0]);
  // The bounds matter for more than the message: the number indexes board.links below, which has
  // entries 0 to 2.
  const auto link = static_cast<unsigned>(number(args[1], 0, 2, "link"));
  // Left unset on purpose: each accepted word assigns it and the last branch throws, so it is
  // never read without a value.
  sim::WpciBoard::Link state;
  if (args[2] == "up")
    state = sim::WpciBoard::Link::up;
  else if (args[2] == "down")
    state = sim::WpciBoard::Link::down;
  else if (args[2] == "unreadable")
    state = sim::WpciBoard::Link::unreadable;
  else
    throw UsageError("\"" + args[2] + "\" is neither up, down nor unreadable");
  changeWpci(slot, [&](sim::WpciBoard& board) { board.links[link] = state; });
  return 0;
}

int cmdQlcReset(const Args& args) {
  expectCount(args, 2, 2);
  const std::string slot = slot1Arg(args[0]);
  const bool on = choice(args[1], "on", "off");
  changeWpci(slot, [&](sim::WpciBoard& board) { board.qlcReset = on; });
  return 0;
}

int cmdParoliTemp(const Args& args) {
  expectCount(args, 3, 3);
  const std::string slot = slot1Arg(args[0]);
  // Checked to be 0 or 1 because it indexes temperatureReadable in the edit.
  const auto module = static_cast<unsigned>(number(args[1], 0, 1, "module"));
  const bool readable = choice(args[2], "ok", "fail");
  changeWpci(slot, [&](sim::WpciBoard& board) { board.temperatureReadable[module] = readable; });
  return 0;
}

int cmdFruList(const Args& args) {
  expectCount(args, 0, 0);
  // This only reads, so the chassis is loaded without changeChassis.
  sim::FruTree tree(sim::Chassis::load());
  for (int index : tree.containers()) printf("%s\n", tree.path(index).c_str());
  return 0;
}

// A container path of the stored chassis.
const std::string& containerArg(const std::string& path) {
  // Returns its own parameter by reference, so the result is valid only as long as the caller's
  // string. The commands pass an element of args, which outlives them; a temporary would dangle.
  sim::FruTree tree(sim::Chassis::load());
  const int index = tree.find(path);
  // A negative index means that the path was not found, and it must be ruled out before node() is
  // called with it.
  if (index < 0) throw UsageError("no FRU node \"" + path + "\" in this chassis");
  if (tree.node(index).kind != sim::FruTree::container)
    throw UsageError("\"" + path + "\" is not a container");
  return path;
}

// The path is validated first, so a wrong one is reported as misuse, and only then is the image
// read and formatted in one piece.
int cmdFruDump(const Args& args) {
  expectCount(args, 1, 1);
  const std::string& node = containerArg(args[0]);
  const sim::SeepromImage image = sim::readImage(node);
  printf("%s\n%s", node.c_str(), platsim::dumpImage(image).c_str());
  return 0;
}

int cmdFruCorrupt(const Args& args) {
  expectCount(args, 2, 3);
  const std::string& node = containerArg(args[0]);
  // An empty record name stands for damage to the segment as a whole; a third argument narrows it
  // to one record. What could not be found comes back as a value and is turned into a usage error
  // here.
  switch (sim::damageImage(node, args[1], args.size() == 3 ? args[2] : "")) {
    case sim::Damage::done:
      return 0;
    case sim::Damage::noSegment:
      throw UsageError("no segment \"" + args[1] + "\" in " + node);
    case sim::Damage::noRecord:
      throw UsageError("no record \"" + args[2] + "\" in an intact segment " + args[1]);
  }
  return 1;
}

// A number of 32 bits, in decimal or with 0x in hex.
uint32_t word(const std::string& option, const std::string& text) {
  // The prefix alone picks the base, so "010" is ten and not octal, and "0X10" is refused because
  // X is not a digit.
  const bool hex = text.compare(0, 2, "0x") == 0;
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // A bare "0x" leaves no digits and is refused. Ten digits of either base fit easily into 64
  // bits, so stoull cannot overflow, and the exact limit is tested afterwards: 4294967295 passes
  // and 4294967296 does not.
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of(allowed) != std::string::npos)
    throw UsageError("bad number \"" + text + "\" for " + option);
  const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
  if (value > 0xFFFFFFFFull) throw UsageError(option + " " + text + " does not fit 32 bits");
  return static_cast<uint32_t>(value);
}

// Ties an option to the record member that its text goes into, so the text options need no code of
// their own in cmdFruSetMan.
struct ManOption {
  const char* name;
  std::string sim::ManufacturingRecord::*text;  // null for the numbers
};

// The order also decides which option is named first when several are missing. A new option with a
// null member needs handling in cmdFruSetMan, which tells just --vendor from the rest.
constexpr ManOption kManOptions[] = {
    {"--description", &sim::ManufacturingRecord::description},
    {"--location", &sim::ManufacturingRecord::location},
    {"--part-no", &sim::ManufacturingRecord::partNumber},
    {"--serial-no", &sim::ManufacturingRecord::serialNumber},
    {"--vendor", nullptr},
    {"--dash", &sim::ManufacturingRecord::dashLevel},
    {"--rev", &sim::ManufacturingRecord::revLevel},
    {"--shortname", &sim::ManufacturingRecord::shortName},
    {"--time", nullptr},
};

// Collects the whole record from option and value pairs, checks that it is complete and then that
// it is acceptable. Staging comes last, so no error in the arguments leaves a partly filled record
// behind.
int cmdFruSetMan(const Args& args) {
  if (args.empty()) throw UsageError("missing argument");
  const std::string& node = containerArg(args[0]);
  sim::ManufacturingRecord record;
  // Set before the options are read, so that a given --time overwrites it.
  record.time = static_cast<uint32_t>(tarn::clock::realtimeNow().tv_sec);
  std::set<std::string> given;
  // Options stand at indexes 1, 3, 5 and so on, each followed by its value. A value is not
  // examined as an option, so a text may begin with dashes.
  for (size_t at = 1; at < args.size(); at += 2) {
    const std::string& option = args[at];
    const auto known = std::find_if(std::begin(kManOptions), std::end(kManOptions),
                                    [&](const ManOption& o) { return option == o.name; });
    if (known == std::end(kManOptions)) throw UsageError("unexpected argument \"" + option + "\"");
    // insert reports false for an option already seen; otherwise the later value would silently
    // replace the earlier one.
    if (!given.insert(option).second) throw UsageError(option + " given twice");
    // With an option in the last place, args[at + 1] would lie beyond the end.
    if (at + 1 == args.size()) throw UsageError("missing value of " + option);
    const std::string& value = args[at + 1];
    if (known->text)
      record.*(known->text) = value;
    else
      (option == "--vendor" ? record.vendor : record.time) = word(option, value);
  }
  // Every option except --time is required, since only the time has a default.
  for (const ManOption& o : kManOptions)
    if (!given.count(o.name) && std::string(o.name) != "--time")
      throw UsageError(std::string("missing ") + o.name);
  // problem() describes what is wrong with the values, and an empty text means that nothing is.
  if (const std::string why = record.problem(); !why.empty()) throw UsageError(why);
  record.stage(node);
  return 0;
}

// The operation name is checked against the library's own list, because a fault set for an unknown
// name would never be hit by a call.
int cmdFault(const Args& args) {
  expectCount(args, 3, 3);
  if (!keel::isOperation(args[0])) throw UsageError("no FRU library operation \"" + args[0] + "\"");
  // The accepted error numbers run from the first constant to the second, both included, so a code
  // outside that span cannot be injected.
  const auto error = number(args[1], FRU_NODE_NOT_FOUND, FRU_WALK_TERMINATE, "error number");
  const auto count = number(args[2], 1, 1000000, "count");
  sim::setFault(args[0], static_cast<int>(error), static_cast<unsigned>(count));
  return 0;
}

int cmdFaultClear(const Args& args) {
  expectCount(args, 0, 0);
  sim::clearFaults();
  return 0;
}

// Prints one row for each held lock, or a plain sentence when there are none, so that empty output
// is never mistaken for a failure.
int cmdLocks(const Args& args) {
  expectCount(args, 0, 0);
  const std::vector<lockd::HeldLock> locks = lockd::heldLocks();
  if (locks.empty()) {
    printf("no locks held\n");
    return 0;
  }
  printf("%-8s %-8s %-16s %s\n", "OBJECT", "PID", "PROGRAM", "SINCE");
  for (const lockd::HeldLock& held : locks) {
    // The dash stays when the start time is zero or negative, or cannot be converted to local
    // time. A usual date and time takes 19 characters and fits the buffer.
    char since[32] = "-";
    const time_t when = static_cast<time_t>(held.since);
    struct tm local {};
    if (held.since > 0 && localtime_r(&when, &local) != nullptr)
      strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", &local);
    printf("%-8d %-8ld %-16s %s\n", held.objectId, held.pid,
           held.program.empty() ? "-" : held.program.c_str(), since);
  }
  return 0;
}

// The order here is the order of the usage listing and has no effect on which command is found. A
// command without arguments has an empty synopsis and not a null one, because usage and main both
// read its first character.
constexpr Command kCommands[] = {
    {"init", "[--full] [--force]",
     "Creates a new system controller under the root: the chassis (the default one, or with\n"
     "--full every position populated), blank SEEPROMs, the platform type \"OrmondServer\", the\n"
     "groups file mapping platsvc to your primary group, and the log directories. An existing\n"
     "one is replaced only with --force.",
     cmdInit},
    {"show", "", "Shows the chassis at a glance.", cmdShow},
    {"power", "CS0|CS1|<unit> on|off", "Switches a unit's power.", cmdPower},
    {"ready", "<unit> yes|no", "Makes a unit's SEEPROMs answer, or not.", cmdReady},
    {"board", "SBn|IOn <board type>|none",
     "Puts a new board of that type (slot 0: CPU V3CPU GPX; slot 1: HPCI MCPU WPCI SPCI HPCI+)\n"
     "into an expander slot, with every sub-FRU and blank SEEPROMs, or empties the slot.",
     cmdBoard},
    {"insert", "<unit>", "Inserts a unit that is not a board (EXn, CSn, SCn, FTn, PSn, ...).",
     cmdInsert},
    {"remove", "<unit>", "Removes a unit; what sits on it must go first.", cmdRemove},
    {"platform-type", "<text>|--no-answer",
     "Sets the platform type the platform reports, or makes the question go unanswered.",
     cmdPlatformType},
    {"domain-tag", "<A-R> <tag>|--clear|--no-answer|--unreachable|--answer",
     "Gives a domain a tag (1 to 64 printable characters, not beginning with -) or, with\n"
     "--clear, takes it away. --no-answer makes the domain's service fail to answer when asked\n"
     "for the tag, --unreachable makes it refuse new clients, --answer puts it right again.",
     cmdDomainTag},
    {"paroli", "IOn 0|1 fitted|absent",
     "Fits a Paroli module into the WPCI board in slot IOn, or takes it out (with its SEEPROM).\n"
     "Module 0 serves links 0 and 1, module 1 link 2.",
     cmdParoli},
    {"link", "IOn 0|1|2 up|down|unreadable",
     "Sets an optical link's status register on the WPCI board in slot IOn. A link of an\n"
     "absent module reads as down.",
     cmdLink},
    {"qlc-reset", "IOn on|off",
     "Sets the reset bit of the boot-bus controller of the WPCI board in slot IOn.", cmdQlcReset},
    {"paroli-temp", "IOn 0|1 ok|fail",
     "Makes the temperature sensor of a Paroli module of the WPCI board in slot IOn answer, or\n"
     "not. An absent module never answers.",
     cmdParoliTemp},
    {"fru list", "", "Lists the path of every FRU container, one a line.", cmdFruList},
    {"fru dump", "<container path>",
     "Shows a container's SEEPROM: segments with size and descriptor, records, fields.",
     cmdFruDump},
    {"fru corrupt", "<container path> <segment> [<record>]",
     "Damages the stored bytes of a segment (it then reads as \"segment corrupt\"), or with a\n"
     "record name the bytes of that record (\"data corrupt\").",
     cmdFruCorrupt},
    {"fru set-man",
     "<container path> --description TEXT --location TEXT --part-no TEXT --serial-no TEXT "
     "--vendor N --dash TEXT --rev TEXT --shortname TEXT [--time N]",
     "Stages a manufacturing record (ManR) into the container's SD segment, making the segment\n"
     "when it is missing and replacing a record that is there. The texts go into Fru_Description\n"
     "(at most 80 bytes), Manufacture_Loc (64), Velmar_Part_No (7), Velmar_Serial_No (6),\n"
     "Initial_HW_Dash_Level (2), Initial_HW_Rev_Level (2) and Fru_Shortname (16); the vendor\n"
     "code and the UNIX time (default: now) are 32-bit numbers, decimal or 0x hex.",
     cmdFruSetMan},
    {"locks", "",
     "Shows the locks of the lock service that some process holds: hardware object ID, the\n"
     "holding process and program, and since when.",
     cmdLocks},
    {"fault clear", "", "Removes every pending fault.", cmdFaultClear},
    {"fault", "<operation> <error number> <count>",
     "Makes the next <count> calls of a FRU library operation (for example fru_read_field), in\n"
     "any process, return <error number>.",
     cmdFault},
};

// Without a name it lists each command's synopsis; with one it adds the help text and covers both
// the exact command and those that begin with that word and a blank. So "fault" shows "fault
// clear" as well as "fault".
void usage(FILE* out, const std::string& only = "") {
  fprintf(out, "usage: platsim [--root DIR] <command> [arguments]\n");
  for (const Command& c : kCommands) {
    const std::string words = c.words;
    // "fru" asks for the group, "paroli" for that command alone and not for paroli-temp.
    if (!only.empty() && words != only && words.compare(0, only.size() + 1, only + " ") != 0)
      continue;
    fprintf(out, "  platsim %s%s%s\n", c.words, *c.synopsis ? " " : "", c.synopsis);
    if (!only.empty()) fprintf(out, "%s\n", c.help);
  }
  if (only.empty())
    fprintf(out, "The root is TARN_ROOT, or DIR. \"platsim <command> --help\" tells more.\n");
}

// An error names what it found in the arguments or the chassis files, which may hold line
// feeds or terminal controls: escaped, so the error stays one plain line.
std::string oneLine(const std::string& text) {
  std::string out;
  char cell[8];
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    // Read as unsigned they are copied unchanged, so UTF-8 text in a message stays legible,
    // whereas a line feed becomes \x0a.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      snprintf(cell, sizeof cell, "\\x%02x", u);
      out += cell;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the table entry and sets used to the number of words its name took, which main skips to
// reach the arguments. When nothing matches, the result is null and used is not touched.
const Command* findCommand(const Args& words, size_t& used) {
  // With single words tried first, "fault clear" would be taken as "fault" with an operation
  // called "clear".
  for (const Command& c : kCommands) {  // two-word commands first
    const std::string name = c.words;
    const auto blank = name.find(' ');
    if (blank != std::string::npos && words.size() >= 2 && name == words[0] + " " + words[1]) {
      used = 2;
      return &c;
    }
  }
  for (const Command& c : kCommands) {
    if (words.size() >= 1 && words[0] == c.words) {
      used = 1;
      return &c;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Args words(argv + 1, argv + argc);
  size_t at = 0;
  // Only options ahead of the command are handled here; the first word without leading dashes ends
  // the loop, and later ones belong to the command.
  while (at < words.size() && words[at].compare(0, 2, "--") == 0) {
    const std::string& option = words[at];
    if (option == "--help") {
      usage(stdout);
      return 0;
    }
    // A --root with nothing after it fails this test and ends up as an unknown option.
    if (option == "--root" && at + 1 < words.size()) {
      // The root travels through the environment, so it has to be set before any command runs. It
      // replaces an inherited TARN_ROOT, and the last of several --root options counts. setenv
      // copies the text, so erasing the words later does no harm.
      setenv("TARN_ROOT", words[at + 1].c_str(), 1);
      at += 2;
    } else if (option.compare(0, 7, "--root=") == 0) {
      setenv("TARN_ROOT", option.c_str() + 7, 1);
      ++at;
    } else {
      fprintf(stderr, "platsim: unknown option \"%s\" (see platsim --help)\n", option.c_str());
      return 2;
    }
  }
  words.erase(words.begin(), words.begin() + static_cast<long>(at));
  // Running without a command is misuse, so the usage goes to stderr with status 2, whereas an
  // explicit --help prints to stdout and succeeds.
  if (words.empty()) {
    usage(stderr);
    return 2;
  }
  size_t used = 0;
  const Command* command = findCommand(words, used);
  if (!command) {
    // "fru" is no command by itself, so "fru --help" finds no table entry and is answered here
    // with the help of the whole group.
    const bool group = words[0] == "fru" || words[0] == "fault";
    if (group && words.size() >= 2 && words[1] == "--help") {
      usage(stdout, words[0]);
      return 0;
    }
    fprintf(stderr, "platsim: unknown command \"%s\" (see platsim --help)\n",
            (group && words.size() >= 2 ? words[0] + " " + words[1] : words[0]).c_str());
    return 2;
  }
  const Args args(words.begin() + static_cast<long>(used), words.end());
  // Looked for before the command runs, and in any position, so asking for help never changes the
  // chassis, even with otherwise complete arguments.
  for (const std::string& a : args) {
    if (a == "--help") {
      usage(stdout, command->words);
      return 0;
    }
  }
  // The handlers report failure by throwing. UsageError must be caught first: it is a
  // std::exception too, and the general handler would give it status 1 and leave out the synopsis.
  try {
    return command->run(args);
  } catch (const UsageError& e) {
    fprintf(stderr, "platsim %s: %s (usage: platsim %s%s%s)\n", command->words,
            oneLine(e.what()).c_str(), command->words, *command->synopsis ? " " : "",
            command->synopsis);
    return 2;
  } catch (const std::exception& e) {
    fprintf(stderr, "platsim %s: %s\n", command->words, oneLine(e.what()).c_str());
    return 1;
  }
}
