#pragma once
// tarnstat's subcommands as one table: their words, arguments, the options each accepts and
// what runs them. The usage text is made from it, and so are the checks of a command line.

#include <cstddef>
#include <string>
#include <vector>

#include "Invocation.h"
#include "Options.h"

namespace tarnstat {

struct Subcommand {
  const char* name;
  const char* action;    // the word after FILE ("blacklist FILE add"), or null
  const char* synopsis;  // the arguments, action included, options left out
  const char* summary;   // for the usage text, marked for the catalogue
  unsigned options;      // the OptionSets it accepts
  // OptionSets that pick this row among the rows of its name when one of them is given ("history
  // --all"), shown in its synopsis rather than among its options; 0 for the row taken otherwise.
  unsigned selectedBy;
  size_t leastArgs, mostArgs;  // after the words; FILE counts
  void (*run)(const Invocation& invocation);
  // What the subcommand leaves behind when it cannot run at all, or null.
  void (*unrun)(const Invocation& invocation);
};

constexpr size_t kAnyNumber = static_cast<size_t>(-1);

extern const Subcommand kSubcommands[];
extern const size_t kSubcommandCount;

// The subcommand the positional arguments and the OptionSets given (givenSets) name, with the
// arguments it is given. Throws CommandError (usage) for a missing or unknown subcommand or a
// wrong number of arguments.
const Subcommand& findSubcommand(const std::vector<std::string>& positional,
                                 std::vector<std::string>& args, unsigned given = 0);

// Throws CommandError (usage) naming the first option given that the subcommand does not
// accept, or the first required option it lacks.
void checkOptions(const Subcommand& subcommand, const Invocation& invocation);

// The whole usage text for the program named app.
std::string usageText(const std::string& app);

}  // namespace tarnstat
