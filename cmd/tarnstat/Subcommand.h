#pragma once
// tarnstat's subcommands as one table: their words, arguments, the options each accepts and
// what runs them. The usage text is made from it, and so are the checks of a command line.

#include <cstddef>
#include <string>
#include <vector>

#include "Invocation.h"

namespace tarnstat {

// The options a subcommand may be given.
enum OptionSet : unsigned {
  kOptJson = 1u << 0,
  kOptAll = 1u << 1,
  kOptReason = 1u << 2,  // required where it is accepted
  kOptInitiator = 1u << 3,
  kOptEvent = 1u << 4,
  kOptComment = 1u << 5,
  kOptOutput = 1u << 6,
  kOptConfirm = 1u << 7,  // -y, -n, -q
};

struct Subcommand {
  const char* name;
  const char* action;    // the word after FILE ("blacklist FILE add"), or null
  const char* synopsis;  // the arguments, action included, options left out
  const char* summary;   // for the usage text
  unsigned options;
  size_t leastArgs, mostArgs;  // after the words; FILE counts
  void (*run)(const Invocation& invocation);
  // What the subcommand leaves behind when it cannot run at all, or null.
  void (*unrun)(const Invocation& invocation);
};

constexpr size_t kAnyNumber = static_cast<size_t>(-1);

extern const Subcommand kSubcommands[];
extern const size_t kSubcommandCount;

// The subcommand the positional arguments name, with the arguments it is given. Throws
// CommandError (usage) for a missing or unknown subcommand or a wrong number of arguments.
const Subcommand& findSubcommand(const std::vector<std::string>& positional,
                                 std::vector<std::string>& args);

// Throws CommandError (usage) naming the first option given that the subcommand does not
// accept, or the required option it lacks. given is a set of OptionSet bits.
void checkOptions(const Subcommand& subcommand, unsigned given);

// The whole usage text for the program named app.
std::string usageText(const std::string& app);

}  // namespace tarnstat
