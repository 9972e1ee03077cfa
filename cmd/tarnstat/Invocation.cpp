#include "Invocation.h"

#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include "CommandError.h"
#include "tarn/Permissions.h"
#include "tarn/YesNo.h"

namespace tarnstat {

void Invocation::requireServicePermission(const std::string& subcommand) const {
  if (checkPlatServicePermissions(getuid()) != 0)
    throw CommandError(kPermission, subcommand + gettext(" requires platform service permission"));
}

bool Invocation::confirm(const std::string& question) const {
  if (quiet) return yes;
  const std::string asked = question + gettext("\nAre you sure you want to continue");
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
