#pragma once
// tarnstat's options as one table: the flag the framework parses, the field of the invocation
// it fills, which subcommands accept it and how the usage text shows it. Registering the
// flags, reading them into an invocation, checking them against a subcommand and the usage
// text all walk it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "Invocation.h"
#include "framework/Application.h"

namespace tarnstat {

// The sets of options a subcommand may be given (Subcommand::options).
enum OptionSet : unsigned {
  kOptJson = 1u << 0,
  kOptAll = 1u << 1,
  kOptReason = 1u << 2,
  kOptInitiator = 1u << 3,
  kOptEvent = 1u << 4,
  kOptComment = 1u << 5,
  kOptOutput = 1u << 6,
  kOptConfirm = 1u << 7,  // -y, -n, -q
  kOptSince = 1u << 8,
};

struct Option {
  const char* flag;      // as the framework registers it: one letter is a short option, ':' a value
  unsigned set;          // the OptionSet it belongs to; 0 for -h and -V, which any run may be given
  bool required;         // by the subcommands that accept it
  const char* synopsis;  // in their lines of the usage text; null where the row before shows it
  bool Invocation::*given;                        // set when the option is given, or
  std::optional<std::string> Invocation::*value;  // its value, for an option that takes one
};

inline constexpr Option kOptions[] = {
    {"h", 0, false, nullptr, &Invocation::help, nullptr},
    {"help", 0, false, nullptr, &Invocation::help, nullptr},
    {"V", 0, false, nullptr, &Invocation::version, nullptr},
    {"version", 0, false, nullptr, &Invocation::version, nullptr},
    {"all", kOptAll, false, "[--all]", &Invocation::all, nullptr},
    {"json", kOptJson, false, "[--json]", &Invocation::json, nullptr},
    {"reason:", kOptReason, true, "--reason TEXT", nullptr, &Invocation::reason},
    {"initiator:", kOptInitiator, false, "[--initiator NAME]", nullptr, &Invocation::initiator},
    {"event:", kOptEvent, false, "[--event NAME]", nullptr, &Invocation::event},
    {"comment:", kOptComment, false, "[--comment TEXT]", nullptr, &Invocation::comment},
    {"output:", kOptOutput, false, "[--output FILE]", nullptr, &Invocation::output},
    {"since:", kOptSince, false, "[--since TIME]", nullptr, &Invocation::since},
    {"y", kOptConfirm, false, "[-y|-n]", &Invocation::yes, nullptr},
    {"n", kOptConfirm, false, nullptr, &Invocation::no, nullptr},
    {"q", kOptConfirm, false, "[-q]", &Invocation::quiet, nullptr},
};
inline constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// What the framework parsed for each row of kOptions: an entry per time it was given.
using OptionLists = std::array<StringList, kOptionCount>;

// The option as a person writes it: "-y", "--reason".
std::string optionName(const Option& option);

// Whether the option is given in the invocation.
bool isGiven(const Option& option, const Invocation& invocation);
// The OptionSets of the options given.
unsigned givenSets(const Invocation& invocation);

// Fills the invocation's option fields from the lists. Throws CommandError (usage) for an
// option with a value given more than once, or for -y with -n; the flags are filled then.
void readOptions(const OptionLists& lists, Invocation& invocation);

}  // namespace tarnstat
