#include "tarnstatApp.h"

#include <libintl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "CommandError.h"
#include "Escape.h"
#include "Message.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/Root.h"
#include "tarn/StandardStreams.h"
#include "tarn/TARNCLIErrMsg.h"

using tarnstat::CommandError;

tarnstatApp::tarnstatApp(const char* name) : Application(name, 0) {}

tarnstatApp::~tarnstatApp() = default;

int tarnstatApp::registerApplicationCommandLineFlags() {
  int result = 0;
  for (size_t i = 0; i < tarnstat::kOptionCount && result == 0; ++i)
    result = addCommandLineFlags(tarnstat::kOptions[i].flag, &options_[i], nullptr);
  if (result != 0) {
    TARN_LOG_ID(4, COULD_NOT_REGISTER_FLAGS);
    fputs(gettext("tarnstat: internal error registering flags\n"), stderr);
    setExitStatus(tarn::CLI_UNEXPECTED_ERROR);
    terminateApplication();
  }
  return 0;
}

int tarnstatApp::registerCommandArg() { return setCommandLineArgsList(arguments_); }

void tarnstatApp::readCommandLine() {
  tarnstat::readOptions(options_, invocation_);
  const std::vector<std::string> positional(arguments_.begin(), arguments_.end());
  subcommand_ = &tarnstat::findSubcommand(positional, invocation_.args);
  tarnstat::checkOptions(*subcommand_, invocation_);
}

int tarnstatApp::checkCommandLineDependencies() {
  try {
    readCommandLine();
  } catch (const CommandError& e) {
    // -h and -V answer whatever else the command line holds.
    if (invocation_.help || invocation_.version) return 0;
    report(e);
    terminateApplication();
  }
  return 0;
}

void tarnstatApp::usage() {
  // After a bad option the framework has named it in its own line, which is the error's one.
  if (getExitStatus() == tarn::CLI_NO_ERROR) {
    const std::string text = tarnstat::usageText(getAppName());
    fwrite(text.data(), 1, text.size(), stdout);
  }
  finishOutput();
  terminateApplication();
}

void tarnstatApp::report(const CommandError& error) {
  // The line's layout is the catalogue's too: a translation may order its parts its own way.
  // The messages of the unexpected statuses send the reader to the platform message log,
  // which a root without one (its directory missing) cannot have; the common numbering has no
  // message for a run that showed all it could read.
  const std::string detail = tarnstat::escapeText(error.what());
  const bool pointsToTheLog =
      error.status() == tarn::CLI_UNEXPECTED_ERROR || error.status() == tarn::CLI_INTERNAL_ERROR;
  const char* message = error.status() == tarnstat::kShownInPart ? gettext("The rest are shown")
                                                                 : getTARNCLIErrMsg(error.status());
  const std::string line =
      pointsToTheLog && access(fw::messageLogPath().c_str(), F_OK) != 0
          ? tarnstat::format(gettext("%s: %s"), getAppName(), detail.c_str())
          : tarnstat::format(gettext("%s: %s: %s"), getAppName(), detail.c_str(), message);
  fprintf(stderr, "%s\n", line.c_str());
  setExitStatus(error.status());
}

void tarnstatApp::finishOutput() {
  const int status = getExitStatus();
  if (const int error = tarn::closeStandardOutput()) {
    const tarnstat::Said failure =
        tarnstat::say("cannot write standard output: %s", strerror(error));
    TARN_LOG(4, "tarnstat: %s", failure.logged.c_str());
    report(CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown));
  }
  if (fflush(stderr) != 0 || ferror(stderr)) setExitStatus(tarn::CLI_UNEXPECTED_ERROR);
  if (status != tarn::CLI_NO_ERROR) setExitStatus(status);
}

void tarnstatApp::handleEvents() {
  if (invocation_.help) {
    setExitStatus(tarn::CLI_NO_ERROR);
    usage();
  }
  if (invocation_.version) {
    if (!invocation_.quiet) printf(gettext("%s version %d\n"), getAppName(), programVersion);
    finishOutput();
    return;
  }
  try {
    // Without a controller's root every read would fail for a reason that has nothing to do
    // with the component asked about.
    std::string missing;
    if (const int error = tarn::checkRoot(missing)) {
      const std::string root = tarn::rootDir().empty() ? "/" : tarn::rootDir();
      const tarnstat::Said failure = tarnstat::say("%s is not a system controller's root: %s: %s",
                                                   root.c_str(), missing.c_str(), strerror(error));
      TARN_LOG(4, "%s", failure.logged.c_str());
      if (subcommand_->unrun) {
        try {
          subcommand_->unrun(invocation_);
        } catch (const CommandError& e) {
          report(e);  // the root's error is the run's: it comes last
        }
      }
      throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
    }
    subcommand_->run(invocation_);
  } catch (const CommandError& e) {
    report(e);
  } catch (const std::exception& e) {
    TARN_LOG(4, "tarnstat: %s", e.what());
    report(CommandError(tarn::CLI_UNEXPECTED_ERROR, e.what()));
  }
  finishOutput();
}
