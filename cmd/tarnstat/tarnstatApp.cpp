#include "tarnstatApp.h"

#include <libintl.h>
#include <stdio.h>
#include <string.h>

#include <optional>
#include <vector>

#include "CommandError.h"
#include "Escape.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/Root.h"
#include "tarn/StandardStreams.h"
#include "tarn/TARNCLIErrMsg.h"

using tarnstat::CommandError;

namespace {

// The value of an option that takes one and may be given once.
std::optional<std::string> single(const StringList& list, const char* name) {
  if (list.empty()) return std::nullopt;
  if (list.size() > 1)
    throw CommandError(tarnstat::kUsage, std::string(name) + gettext(" is given more than once"));
  return list.front();
}

}  // namespace

tarnstatApp::tarnstatApp(const char* name) : Application(name, 0) {}

tarnstatApp::~tarnstatApp() = default;

int tarnstatApp::registerApplicationCommandLineFlags() {
  const int result = addCommandLineFlags(
      "h", &hList_, "V", &VList_, "y", &yList_, "n", &nList_, "q", &qList_, "help", &helpList_,
      "version", &versionList_, "json", &jsonList_, "all", &allList_, "reason:", &reasonList_,
      "initiator:", &initiatorList_, "event:", &eventList_, "comment:", &commentList_,
      "output:", &outputList_, nullptr);
  if (result != 0) {
    TARN_LOG_ID(4, COULD_NOT_REGISTER_FLAGS);
    fputs(gettext("tarnstat: internal error registering flags\n"), stderr);
    setExitStatus(tarnstat::kUnexpected);
    terminateApplication();
  }
  return 0;
}

int tarnstatApp::registerCommandArg() { return setCommandLineArgsList(arguments_); }

void tarnstatApp::readCommandLine() {
  using namespace tarnstat;
  Invocation& inv = invocation_;
  inv.json = !jsonList_.empty();
  inv.all = !allList_.empty();
  inv.quiet = !qList_.empty();
  inv.yes = !yList_.empty();
  inv.no = !nList_.empty();
  if (inv.yes && inv.no) throw CommandError(kUsage, gettext("-y and -n exclude each other"));
  inv.reason = single(reasonList_, "--reason");
  inv.initiator = single(initiatorList_, "--initiator");
  inv.event = single(eventList_, "--event");
  inv.comment = single(commentList_, "--comment");
  inv.output = single(outputList_, "--output");

  const std::vector<std::string> positional(arguments_.begin(), arguments_.end());
  subcommand_ = &findSubcommand(positional, inv.args);
  unsigned given = 0;
  const std::pair<bool, OptionSet> options[] = {
      {inv.json, kOptJson},
      {inv.all, kOptAll},
      {inv.reason.has_value(), kOptReason},
      {inv.initiator.has_value(), kOptInitiator},
      {inv.event.has_value(), kOptEvent},
      {inv.comment.has_value(), kOptComment},
      {inv.output.has_value(), kOptOutput},
      {inv.quiet || inv.yes || inv.no, kOptConfirm},
  };
  for (const auto& [on, option] : options)
    if (on) given |= option;
  checkOptions(*subcommand_, given);
}

int tarnstatApp::checkCommandLineDependencies() {
  if (!hList_.empty() || !helpList_.empty() || !VList_.empty() || !versionList_.empty()) return 0;
  try {
    readCommandLine();
  } catch (const CommandError& e) {
    report(e);
    terminateApplication();
  }
  return 0;
}

void tarnstatApp::usage() {
  if (getExitStatus() == 0) {
    const std::string text = tarnstat::usageText(getAppName());
    fwrite(text.data(), 1, text.size(), stdout);
  } else {
    fprintf(stderr, gettext("%s: %s (see \"%s -h\")\n"), getAppName(),
            getTARNCLIErrMsg(getExitStatus()), getAppName());
  }
  finishOutput();
  terminateApplication();
}

void tarnstatApp::report(const CommandError& error) {
  // The common numbering has no message for a run that showed all it could read.
  const char* message = error.status() == tarnstat::kPartial ? gettext("The rest are shown")
                                                             : getTARNCLIErrMsg(error.status());
  const std::string line =
      std::string(getAppName()) + ": " + tarnstat::escapeText(error.what()) + ": " + message;
  fprintf(stderr, "%s\n", line.c_str());
  setExitStatus(error.status());
}

void tarnstatApp::finishOutput() {
  const int status = getExitStatus();
  if (const int error = tarn::closeStandardOutput()) {
    TARN_LOG(4, "tarnstat: cannot write standard output: %s", strerror(error));
    report(CommandError(tarnstat::kUnexpected,
                        gettext("cannot write standard output: ") + std::string(strerror(error))));
  }
  if (fflush(stderr) != 0 || ferror(stderr)) setExitStatus(tarnstat::kUnexpected);
  if (status != 0) setExitStatus(status);
}

void tarnstatApp::handleEvents() {
  if (!hList_.empty() || !helpList_.empty()) {
    setExitStatus(0);
    usage();
  }
  if (!VList_.empty() || !versionList_.empty()) {
    if (qList_.empty()) printf(gettext("%s version %d\n"), getAppName(), programVersion);
    finishOutput();
    return;
  }
  try {
    // Without a controller's root every read would fail for a reason that has nothing to do
    // with the component asked about.
    std::string missing;
    if (const int error = tarn::checkRoot(missing)) {
      const std::string root = tarn::rootDir().empty() ? "/" : tarn::rootDir();
      TARN_LOG(4, "%s is not a system controller's root: %s: %s", root.c_str(), missing.c_str(),
               strerror(error));
      const CommandError notRoot(tarnstat::kUnexpected,
                                 root + gettext(" is not a system controller's root: ") + missing +
                                     ": " + strerror(error));
      if (subcommand_->unrun) {
        try {
          subcommand_->unrun(invocation_);
        } catch (const CommandError& e) {
          report(e);  // the root's error is the run's: it comes last
        }
      }
      throw notRoot;
    }
    subcommand_->run(invocation_);
  } catch (const CommandError& e) {
    report(e);
  } catch (const std::exception& e) {
    TARN_LOG(4, "tarnstat: %s", e.what());
    report(CommandError(tarnstat::kUnexpected, e.what()));
  }
  finishOutput();
}
