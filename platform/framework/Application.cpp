/*
 * Carries a command from its start to its exit status. fw::runProgram creates the application and
 * the work area through PseudoMain, lets the application register its flags, parses the command
 * line and then hands control to handleEvents. The parser delivers its results only by appending
 * to the StringLists given at registration, so registration has to come first. A run ends either
 * by returning from runProgram or inside terminateApplication, which leaves through exit.
 */
#include "framework/Application.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Application::Application(const char* name, AppFlags_t flags)
    : name_(name ? name : ""), flags_(flags) {
  registered_.reserve(16);  // more than a command registers, so the list is made once
}

Application::~Application() = default;

// Does not return, and exit does not unwind the stack, so on this path runProgram never reaches
// its deletes of the work area and the application.
void Application::terminateApplication() {
  cleanup();
  fflush(stdout);
  fflush(stderr);
  exit(exitStatus_);
}

int Application::registerCommandArg() { return 0; }
int Application::checkCommandLineDependencies() { return 0; }
int Application::registerApplicationCommandLineFlags() { return 0; }

// Prints nothing by default and ends with the status set beforehand.
void Application::usage() { terminateApplication(); }

const std::vector<int>& Application::getAdditionalSignals() { return additionalSignals_; }
void Application::handleAdditionalSignals(int) {}
void Application::handleSIGINT() {}
void Application::handleSIGTERM() {}
void Application::handleSIGQUIT() {}
void Application::handleSIGUSR1() {}
void Application::handleSIGUSR2() {}
void Application::cleanup() {}

// A trailing colon marks a flag that takes a value: "d:" registers "d" with a value, "help"
// registers a plain flag. Returns -1 for a null pointer, an unusable name or a name already taken.
// Only the list's address is kept, so the list must outlive the parsing.
int Application::addCommandLineFlag(const char* flag, StringList* list) {
  if (flag == nullptr || list == nullptr) return -1;
  std::string name = flag;
  const bool takesValue = !name.empty() && name.back() == ':';
  if (takesValue) name.pop_back();
  if (name.empty() || name[0] == '-' || name.find_first_of(":= \t") != std::string::npos) return -1;
  if (findFlag(name) != nullptr) return -1;
  registered_.push_back(Flag{name, takesValue, list});
  return 0;
}

// The result points into registered_, so a later addCommandLineFlag may invalidate it.
const Application::Flag* Application::findFlag(const std::string& name) const {
  for (const Flag& f : registered_)
    if (f.name == name) return &f;
  return nullptr;
}

int Application::setCommandLineArgsList(StringList& list) {
  arguments_ = &list;
  return 0;
}

// Takes i by reference because the value may be the next word, which is then skipped by the
// caller. With "out:" registered, "--out=x" and "--out x" both append "x", and "--out=" appends an
// empty value.
int Application::parseLongOption(const char* word, int& i, int argc, const char* const* argv) {
  const char* equals = strchr(word, '=');
  const std::string name = equals ? std::string(word + 2, equals) : std::string(word + 2);
  // One-letter names are reachable only with a single dash, so "--d" is unknown even when "d" is
  // registered.
  const Flag* flag = name.size() > 1 ? findFlag(name) : nullptr;
  if (flag == nullptr) {
    fprintf(stderr, "%s: unknown option --%s\n", getAppName(), name.c_str());
    return 2;
  }
  if (!flag->takesValue) {
    if (equals != nullptr) {
      fprintf(stderr, "%s: option --%s takes no value\n", getAppName(), name.c_str());
      return 2;
    }
    flag->list->push_back(name);
  } else if (equals != nullptr) {
    flag->list->push_back(equals + 1);
  } else if (i + 1 < argc) {
    flag->list->push_back(argv[++i]);
  } else {
    fprintf(stderr, "%s: option --%s needs a value\n", getAppName(), name.c_str());
    return 2;
  }
  return 0;
}

int Application::parseCommandLine(int argc, const char* const* argv) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // A lone "-" counts as an argument, as does everything after "--".
    if (optionsEnded || word[0] != '-' || word[1] == '\0') {
      if (arguments_) arguments_->push_back(word);
      continue;
    }
    if (strcmp(word, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (word[1] == '-') {
      const int result = parseLongOption(word, i, argc, argv);
      if (result != 0) return result;
      continue;
    }
    // Letters may be bundled: with "v" and "d:" registered, "-vd5" appends "v" to one list and "5"
    // to the other.
    for (const char* p = word + 1; *p != '\0'; ++p) {
      const Flag* flag = findFlag(std::string(1, *p));
      if (flag == nullptr) {
        fprintf(stderr, "%s: unknown option -%c\n", getAppName(), *p);
        return 2;
      }
      if (!flag->takesValue) {
        flag->list->push_back(std::string(1, *p));
        continue;
      }
      if (p[1] != '\0') {
        flag->list->push_back(p + 1);
      } else if (i + 1 < argc) {
        flag->list->push_back(argv[++i]);
      } else {
        fprintf(stderr, "%s: option -%c needs a value\n", getAppName(), *p);
        return 2;
      }
      // The rest of this word, or the next word, was the value, so no letters are left to read.
      break;
    }
  }
  return 0;
}

WorkArea::WorkArea(const char* name) : name_(name ? name : "") {}
WorkArea::~WorkArea() = default;
void WorkArea::initialize() {}

PseudoMain::PseudoMain() = default;
PseudoMain::~PseudoMain() = default;

namespace fw {

int runProgram(PseudoMain* pseudoMain, int argc, const char* const* argv) {
  if (pseudoMain == nullptr) return EXIT_FAILURE;
  pseudoMain->setUpI18N();
  Application* app = pseudoMain->createApplicationObject();
  if (app == nullptr) return EXIT_FAILURE;
  WorkArea* workArea = pseudoMain->createWorkAreaObject();
  if (workArea == nullptr) {
    delete app;
    return EXIT_FAILURE;
  }
  workArea->initialize();
  if (workArea->createWorkArea() != 0) {
    delete workArea;
    delete app;
    return EXIT_FAILURE;
  }

  app->registerApplicationCommandLineFlags();
  app->registerCommandArg();
  if (app->parseCommandLine(argc, argv) != 0) {
    // Set before usage, whose default exits with this status.
    app->setExitStatus(2);
    app->usage();  // ends the run
  }
  app->checkCommandLineDependencies();
  app->handleEvents();

  // Read while app still exists; cleanup can no longer change what is returned.
  int status = app->getExitStatus();
  app->cleanup();
  delete workArea;
  delete app;
  fflush(stdout);
  fflush(stderr);
  return status;
}

}  // namespace fw
