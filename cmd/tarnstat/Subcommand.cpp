#include "Subcommand.h"

#include <libintl.h>

#include "CommandError.h"
#include "Commands.h"

namespace tarnstat {

const Subcommand kSubcommands[] = {
    {"show", nullptr, "[LOCATION...]",
     "The health status of the named components, or of every component of the chassis; "
     "without --all only those that are not OK.",
     kOptAll | kOptJson, 0, kAnyNumber, runShow, nullptr},
    {"history", nullptr, "LOCATION", "The status changes of a component, newest first.", kOptJson,
     1, 1, runHistory, nullptr},
    {"set", nullptr, "LOCATION STATUS",
     "Changes the health status of a component and records why in its history.",
     kOptReason | kOptInitiator | kOptEvent | kOptConfirm, 2, 2, runSet, nullptr},
    {"erase", nullptr, "LOCATION", "Erases the status and history records of a component.",
     kOptConfirm, 1, 1, runErase, nullptr},
    {"blacklist", "list", "FILE list", "The components the blacklist file names.", kOptJson, 1, 1,
     runBlacklistList, nullptr},
    {"blacklist", "add", "FILE add COMPONENT",
     "Blacklists a component: POST leaves it out at the next boot.", kOptComment | kOptConfirm, 2,
     2, runBlacklistAdd, nullptr},
    {"blacklist", "remove", "FILE remove COMPONENT", "Takes a component off the blacklist.",
     kOptConfirm, 2, 2, runBlacklistRemove, nullptr},
    {"metrics", nullptr, "",
     "The health of every component in the Prometheus text format, on standard output or, "
     "for the node exporter's textfile collector, replacing FILE as a whole.",
     kOptOutput, 0, 0, runMetrics, writeUnrunMetrics},
};
const size_t kSubcommandCount = sizeof kSubcommands / sizeof kSubcommands[0];

namespace {

struct OptionUsage {
  OptionSet option;
  const char* name;      // as the errors name it
  const char* synopsis;  // as the usage text shows it
};
constexpr OptionUsage kOptionUsage[] = {
    {kOptAll, "--all", "[--all]"},
    {kOptJson, "--json", "[--json]"},
    {kOptReason, "--reason", "--reason TEXT"},
    {kOptInitiator, "--initiator", "[--initiator NAME]"},
    {kOptEvent, "--event", "[--event NAME]"},
    {kOptComment, "--comment", "[--comment TEXT]"},
    {kOptOutput, "--output", "[--output FILE]"},
    {kOptConfirm, "-y, -n and -q", "[-y|-n] [-q]"},
};

CommandError usageError(const std::string& detail) { return CommandError(kUsage, detail); }

}  // namespace

const Subcommand& findSubcommand(const std::vector<std::string>& positional,
                                 std::vector<std::string>& args) {
  if (positional.empty()) throw usageError(gettext("no subcommand given"));
  const std::string& name = positional[0];
  bool known = false;
  for (size_t i = 0; i < kSubcommandCount; ++i) {
    const Subcommand& s = kSubcommands[i];
    if (name != s.name) continue;
    known = true;
    if (s.action == nullptr) {
      args.assign(positional.begin() + 1, positional.end());
    } else {
      // FILE comes before the action word.
      if (positional.size() < 3 || positional[2] != s.action) continue;
      args.assign(1, positional[1]);
      args.insert(args.end(), positional.begin() + 3, positional.end());
    }
    if (args.size() < s.leastArgs) throw usageError(name + gettext(": missing argument"));
    if (args.size() > s.mostArgs)
      throw usageError(name + gettext(": unexpected argument \"") + args[s.mostArgs] + "\"");
    return s;
  }
  if (known) throw usageError(name + gettext(": expected FILE list, add or remove"));
  throw usageError(gettext("unknown subcommand \"") + name + "\"");
}

void checkOptions(const Subcommand& subcommand, unsigned given) {
  for (const OptionUsage& o : kOptionUsage) {
    if ((given & o.option) != 0 && (subcommand.options & o.option) == 0)
      throw usageError(std::string(o.name) + gettext(" does not apply to ") + subcommand.name);
  }
  if ((subcommand.options & kOptReason) != 0 && (given & kOptReason) == 0)
    throw usageError(std::string(subcommand.name) + gettext(" needs --reason TEXT"));
}

std::string usageText(const std::string& app) {
  std::string out = gettext("usage:\n");
  out += "   " + app + " -h\n";
  out += "   " + app + " -V\n";
  for (size_t i = 0; i < kSubcommandCount; ++i) {
    const Subcommand& s = kSubcommands[i];
    std::string line = "   " + app + " " + s.name;
    if (*s.synopsis != '\0') line += std::string(" ") + s.synopsis;
    for (const OptionUsage& o : kOptionUsage)
      if ((s.options & o.option) != 0) line += std::string(" ") + o.synopsis;
    out += line + "\n      " + gettext(s.summary) + "\n";
  }
  out += gettext(
      "LOCATION is a location ID (SB3/P1/B0/D2, EX4/ABUS1, CP0) or a component name; STATUS,\n"
      "the initiator NAME and the event NAME are texts, enumerator names or numbers (see\n"
      "tarnstat(1)). -y and -n answer the question before a change, -q keeps the command quiet.\n");
  return out;
}

}  // namespace tarnstat
