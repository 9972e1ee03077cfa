#include "platpropApp.h"

#include <libintl.h>
#include <stdio.h>

#include <string>

#include "framework/Log.h"
#include "framework/MessageIds.h"

namespace {

// Texts for the terminal come from the command's catalogue.
__attribute__((format_arg(1))) const char* text(const char* msgid) { return gettext(msgid); }

void writeTo(FILE* stream, const std::string& s) { fputs(s.c_str(), stream); }

}  // namespace

platpropApp::platpropApp(const char* name) : Application(name, 0) {}

platpropApp::~platpropApp() = default;

int platpropApp::registerApplicationCommandLineFlags() {
  int result = addCommandLineFlags("h", &hList_, "V", &VList_, "f", &fList_, "q", &qList_, "n",
                                   &nList_, "y", &yList_, nullptr);
  if (result != 0) {
    TARN_LOG_ID(4, COULD_NOT_REGISTER_FLAGS);
    writeTo(stderr, text("\nInternal error registering flags.\n"));
    setExitStatus(7);
    terminateApplication();
  }
  return 0;
}

int platpropApp::registerCommandArg() { return setCommandLineArgsList(arguments_); }

int platpropApp::checkCommandLineDependencies() {
  if (arguments_.size() > 2) {
    writeTo(stderr, text("\nToo many arguments\n"));
    setExitStatus(2);
    usage();
  }
  if (!yList_.empty() && !nList_.empty()) {
    writeTo(stderr, text("\nCannot specify both -y and -n\n"));
    setExitStatus(2);
    usage();
  }
  return 0;
}

void platpropApp::usage() {
  const std::string app = getAppName();
  std::string out = text(warningString);
  out += text("\nusage:\n   ");
  out += app + text(" -h\n\n   ");
  out += app + text(" -V\n\n   ");
  out += app + text(" [-f] [-q] [-n] [-y] [<property> [<value>]]\n");
  out += text("      <property>={");
  for (int i = 0; i < numberOfProperties; ++i) {
    if (i > 0) out += "|";
    out += fruProperties[i].name;
  }
  out += text("}\n");
  for (int i = 0; i < numberOfProperties; ++i) {
    const fru_property& property = fruProperties[i];
    out += "         " + property.name + text(": <value>={");
    for (int v = 0; v < property.count; ++v) {
      const fru_value& value = property.values[v];
      if (v > 0) out += "|";
      out += value.name;
      if (value.alias != value.name) out += "|" + value.alias;
    }
    out += text("}\n");
  }
  writeTo(getExitStatus() != 0 ? stderr : stdout, out);
  terminateApplication();
}

void platpropApp::handleEvents() {
  const bool quiet = !qList_.empty();

  if (!hList_.empty()) {
    setExitStatus(0);
    usage();
  }
  if (!VList_.empty()) {
    if (!quiet) printf(text("\n\n%s version %d\nSpecPartNo %s\n"), getAppName(), programVersion,
                       specPartNumber);
    setExitStatus(0);
    terminateApplication();
  }
}

int platpropApp::propHandleEvents(int, int, int, std::string&, unsigned long long&, bool) {
  return FRUPROP_ERR_BAD_OP;
}

int platpropApp::platHandleEvents(int, int, int, std::string&, unsigned long long&, bool) {
  return FRUPROP_ERR_BAD_OP;
}
