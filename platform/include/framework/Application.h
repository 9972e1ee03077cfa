#pragma once
// The program skeleton of the platform framework. A program derives from Application,
// PseudoMain and WorkArea, defines the global thePseudoMain, and links the framework's main,
// which drives it: set up messages, create the application and work area, register and parse
// the command line, check it, handle events, exit with the exit status.
//
// Command line: options are single letters after "-", may be combined ("-qy") and may stand
// anywhere among the positional arguments; "--" ends the options. A flag registered as "x:"
// takes a value (the rest of the word, or the next word). A flag registered with a longer name
// ("json", "output:") is a long option, given as "--json" or "--output FILE" /
// "--output=FILE". An unknown option, a missing value, or a value given to a long option that
// takes none, is reported on standard error and ends the run through usage() with status 2.

#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

using StringList = std::list<std::string>;
using AppFlags_t = unsigned;

class Application {
 public:
  Application(const char* name, AppFlags_t flags);
  virtual ~Application();

  // The virtual slots, in the framework's order.
  [[noreturn]] virtual void terminateApplication();
  virtual void handleEvents() = 0;
  virtual int registerCommandArg();
  virtual int checkCommandLineDependencies();
  virtual int registerApplicationCommandLineFlags();
  virtual void usage();
  virtual const std::vector<int>& getAdditionalSignals();
  virtual void handleAdditionalSignals(int signal);
  virtual void handleSIGINT();
  virtual void handleSIGTERM();
  virtual void handleSIGQUIT();
  virtual void handleSIGUSR1();
  virtual void handleSIGUSR2();
  virtual void cleanup();

  const char* getAppName() const { return name_.c_str(); }
  AppFlags_t getAppFlags() const { return flags_; }
  void setExitStatus(int status) { exitStatus_ = status; }
  int getExitStatus() const { return exitStatus_; }

  // Pairs of flag text and list, ended by nullptr: addCommandLineFlags("h", &h, "V", &v, nullptr).
  // Each occurrence of a flag appends one entry to its list (the value, or the flag text).
  template <class... Rest>
  int addCommandLineFlags(const char* flag, StringList* list, Rest... rest) {
    int result = addCommandLineFlag(flag, list);
    if (result != 0) return result;
    return addCommandLineFlags(rest...);
  }
  int addCommandLineFlags(std::nullptr_t) { return 0; }

  // The list receives the positional arguments.
  int setCommandLineArgsList(StringList& list);

  // Fills the registered lists from argv. Returns 0, or 2 after reporting a bad option.
  int parseCommandLine(int argc, const char* const* argv);

 private:
  struct Flag {
    std::string name;  // one letter for a short option
    bool takesValue;
    StringList* list;
  };
  int addCommandLineFlag(const char* flag, StringList* list);
  const Flag* findFlag(const std::string& name) const;
  int parseLongOption(const char* word, int& i, int argc, const char* const* argv);

  std::string name_;
  AppFlags_t flags_;
  int exitStatus_ = 0;
  std::vector<Flag> registered_;
  StringList* arguments_ = nullptr;
  std::vector<int> additionalSignals_;
};

class WorkArea {
 public:
  explicit WorkArea(const char* name);
  virtual ~WorkArea();
  virtual void initialize();
  virtual int createWorkArea() = 0;
  const char* getName() const { return name_.c_str(); }

 private:
  std::string name_;
};

class PseudoMain {
 public:
  PseudoMain();
  virtual ~PseudoMain();
  virtual void setUpI18N() = 0;
  virtual Application* createApplicationObject() = 0;
  virtual WorkArea* createWorkAreaObject() = 0;
};

// Defined by the program; the framework's main drives it.
extern PseudoMain* thePseudoMain;

namespace fw {
// The body of the framework's main, callable from tests with a pseudo-main of their own.
int runProgram(PseudoMain* pseudoMain, int argc, const char* const* argv);
}  // namespace fw
