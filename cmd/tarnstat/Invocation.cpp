/*
 * Holds the steps around a change: the permission check, the question before it and the result
 * line after it.
 */
#include "Invocation.h"

#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include "CommandError.h"
#include "Message.h"
#include "tarn/Permissions.h"
#include "tarn/YesNo.h"

namespace tarnstat {

void Invocation::requireServicePermission(const char* subcommand) const {
  if (checkPlatServicePermissions(getuid()) != 0)
    throw CommandError(tarn::CLI_PERMISSION_DENIED,
                       format(gettext("%s requires platform service permission"), subcommand));
}

bool Invocation::confirm(const std::string& question) const {
  // Quiet never prompts, so without yes it means no.
  if (quiet) return yes;
  const std::string asked =
      format(gettext("%s\nAre you sure you want to continue"), question.c_str());
  // When both options are given yes wins, and the question is still printed with its answer.
  if (yes || no) {
    printf("%s? %s\n", asked.c_str(), yes ? "y" : "n");
    return yes;
  }
  bool answer = false;
  yesNo(asked.c_str(), answer);
  return answer;
}

void Invocation::report(const std::string& line) const {
  if (!quiet) printf("%s\n", line.c_str());
}

}  // namespace tarnstat
