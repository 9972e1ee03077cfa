#pragma once
// tarnstat: the service command for component health status, its history and the POST
// blacklist, on the platform framework like platprop.

#include "CommandError.h"
#include "Invocation.h"
#include "Options.h"
#include "Subcommand.h"
#include "framework/Application.h"

class tarnstatApp : public Application {
 public:
  explicit tarnstatApp(const char* name);
  ~tarnstatApp() override;

  void handleEvents() override;
  int registerCommandArg() override;
  int checkCommandLineDependencies() override;
  int registerApplicationCommandLineFlags() override;
  void usage() override;

  static const int programVersion;

 private:
  // Fills the invocation from the option lists; throws CommandError (usage).
  void readCommandLine();
  // Writes the error's line and sets its exit status.
  void report(const tarnstat::CommandError& error);
  // Flushes and closes standard output; output lost there or on standard error fails a run
  // that had not failed already.
  void finishOutput();

  const tarnstat::Subcommand* subcommand_ = nullptr;
  tarnstat::Invocation invocation_;
  StringList arguments_;
  tarnstat::OptionLists options_;
};
