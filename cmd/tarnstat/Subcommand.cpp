/*
 * Turns the words of a command line into a row of one constant table, and prints the usage text
 * from the same table. The caller first has findSubcommand pick the row and fill the arguments,
 * then passes that row to checkOptions with the options read. Both report a mistake by throwing a
 * usage error, so a row that comes back has an acceptable number of arguments. The row is a
 * reference into the table and stays valid for the whole run.
 */
#include "Subcommand.h"

#include <libintl.h>

#include "CommandError.h"
#include "Commands.h"
#include "Message.h"

namespace tarnstat {

// Row order is the order of the usage text. Rows sharing a name differ in their action word. The
// argument bounds count FILE but not that word, so "blacklist FILE add COMPONENT" has two.
// Summaries are only marked here; usageText translates them when it prints.
const Subcommand kSubcommands[] = {
    {"show", nullptr, "[LOCATION...]",
     gettext_noop("The health status of the named components, or of every component of the "
                  "chassis; without --all only those that are not OK, carry one that is not, or "
                  "cannot be read."),
     kOptAll | kOptJson, 0, kAnyNumber, runShow, nullptr},
    {"history", nullptr, "LOCATION",
     gettext_noop("The status changes of a component, newest first."), kOptJson, 1, 1, runHistory,
     nullptr},
    {"set", nullptr, "LOCATION STATUS",
     gettext_noop("Changes the health status of a component and records why in its history."),
     kOptReason | kOptInitiator | kOptEvent | kOptConfirm, 2, 2, runSet, nullptr},
    {"erase", nullptr, "LOCATION",
     gettext_noop("Erases the status and history records of a component."), kOptConfirm, 1, 1,
     runErase, nullptr},
    {"blacklist", "list", "FILE list", gettext_noop("The components the blacklist file names."),
     kOptJson, 1, 1, runBlacklistList, nullptr},
    {"blacklist", "add", "FILE add COMPONENT",
     gettext_noop("Blacklists a component: POST leaves it out at the next boot."),
     kOptComment | kOptConfirm, 2, 2, runBlacklistAdd, nullptr},
    {"blacklist", "remove", "FILE remove COMPONENT",
     gettext_noop("Takes a component off the blacklist."), kOptConfirm, 2, 2, runBlacklistRemove,
     nullptr},
    {"metrics", nullptr, "",
     gettext_noop("The health of every component in the Prometheus text format, on standard "
                  "output or, for the node exporter's textfile collector, replacing FILE as a "
                  "whole."),
     kOptOutput, 0, 0, runMetrics, writeUnrunMetrics},
};
// Has to be computed here, where the array's size is known: the header declares it without one.
const size_t kSubcommandCount = sizeof kSubcommands / sizeof kSubcommands[0];

namespace {

CommandError usageError(const std::string& detail) {
  return CommandError(tarn::CLI_USAGE_ERROR, detail);
}

}  // namespace

const Subcommand& findSubcommand(const std::vector<std::string>& positional,
                                 std::vector<std::string>& args) {
  if (positional.empty()) throw usageError(gettext("no subcommand given"));
  const std::string& name = positional[0];
  // Remembers that the name matched some row, so that a wrong or absent action word gets its own
  // message instead of "unknown subcommand".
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
      // With "blacklist F add SB3", args becomes F, SB3: the action word at index 2 is dropped.
      // The size test above keeps both that index and begin() + 3 within the vector.
      args.assign(1, positional[1]);
      args.insert(args.end(), positional.begin() + 3, positional.end());
    }
    if (args.size() < s.leastArgs)
      throw usageError(format(gettext("%s: missing argument"), name.c_str()));
    // kAnyNumber is the largest size_t, so this cannot fire for show. Otherwise args[mostArgs] is
    // the first argument too many.
    if (args.size() > s.mostArgs)
      throw usageError(format(gettext("%s: unexpected argument \"%s\""), name.c_str(),
                              args[s.mostArgs].c_str()));
    return s;
  }
  if (known)
    throw usageError(format(gettext("%s: expected FILE list, add or remove"), name.c_str()));
  throw usageError(format(gettext("unknown subcommand \"%s\""), name.c_str()));
}

void checkOptions(const Subcommand& subcommand, const Invocation& invocation) {
  for (const Option& o : kOptions) {
    // An option whose set is 0 belongs to no subcommand in particular and is accepted with each.
    const bool accepted = o.set == 0 || (subcommand.options & o.set) != 0;
    if (!accepted && isGiven(o, invocation))
      throw usageError(
          format(gettext("%s does not apply to %s"), optionName(o).c_str(), subcommand.name));
  }
  // Runs after the first loop has finished, so an option that does not apply is reported before a
  // required one that is lacking.
  for (const Option& o : kOptions) {
    const bool accepted = (subcommand.options & o.set) != 0;
    if (accepted && o.required && !isGiven(o, invocation))
      throw usageError(format(gettext("%s needs %s"), subcommand.name, o.synopsis));
  }
}

std::string usageText(const std::string& app) {
  std::string out = gettext("usage:\n");
  out += "   " + app + " -h\n";
  out += "   " + app + " -V\n";
  for (size_t i = 0; i < kSubcommandCount; ++i) {
    const Subcommand& s = kSubcommands[i];
    std::string line = "   " + app + " " + s.name;
    if (*s.synopsis != '\0') line += std::string(" ") + s.synopsis;
    // Options with set 0 never pass this mask, and those without a synopsis are left out too.
    for (const Option& o : kOptions)
      if ((s.options & o.set) != 0 && o.synopsis != nullptr) line += std::string(" ") + o.synopsis;
    out += line + "\n      " + gettext(s.summary) + "\n";
  }
  out += gettext(
      "LOCATION and COMPONENT are location IDs (SB3/P1/B0/D2, EX4/ABUS1, CP0) or component\n"
      "names (SB3/P1/B0/L1, CS1/ABUS1), in every subcommand; STATUS, the initiator NAME and the\n"
      "event NAME are texts, enumerator names or numbers (see tarnstat(1)). -y and -n answer the\n"
      "question before a change, -q keeps the command quiet.\n");
  return out;
}

}  // namespace tarnstat
