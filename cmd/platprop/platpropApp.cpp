#include "platpropApp.h"

#include <errno.h>
#include <libintl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "power/CSBPowerControl.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/Permissions.h"
#include "tarn/RoleLock.h"
#include "tarn/Root.h"
#include "tarn/StandardStreams.h"
#include "tarn/TARNCLIErrMsg.h"
#include "tarn/YesNo.h"

namespace {

// Texts for the terminal come from the command's catalogue.
__attribute__((format_arg(1))) const char* text(const char* msgid) { return gettext(msgid); }

void writeTo(FILE* stream, const std::string& s) { fwrite(s.data(), 1, s.size(), stream); }

constexpr size_t kPropertiesLength = 48;  // the "Properties" field

// Questions and action log lines are cut to this many characters.
constexpr size_t kLineLimit = 255;

// The container's path in the FRU tree, as the lock of its writers names it.
std::string centerplanePath() {
  std::string path = "/frutree";
  for (int level = 0; level < platpropApp::containerLevels; ++level)
    path += std::string("/") + platpropApp::containerName[level];
  return path;
}

// A board counts as on only when its state was learnt and is on. 0, or the power control's
// result when the state could not be learnt.
int csbState(int board, bool& on) {
  CSBPowerControl csb(board);
  on = false;
  const int result = csb.isOn(on);
  if (result != 0) on = false;
  return result;
}

// Where the stored SpecPartNo's revision (its last two characters) starts.
constexpr size_t kRevisionOffset = 9;
constexpr size_t kRevisionLength = 2;

// Whether the program's part number is a later revision than the stored one. A stored text
// too short to hold a revision counts as older, so a write repairs it.
bool programRevisionIsNewer(const std::string& stored) {
  const std::string ours(platpropApp::specPartNumber);
  const std::string theirs =
      stored.size() > kRevisionOffset ? stored.substr(kRevisionOffset, kRevisionLength) : "";
  return ours.substr(kRevisionOffset, kRevisionLength) > theirs;
}

// Both handlers start alike: the record's segment must exist (a write creates it).
// Returns true and sets result when the handler must end here.
bool segmentStopsHandler(int operation, const fru_record& record, unsigned long long& container,
                         bool quiet, int& result) {
  result = checkSegment(container, record, operation == FRUPROP_WRITE, quiet);
  if (operation == FRUPROP_DISPLAY) return result != 0;
  if (operation == FRUPROP_WRITE) return result != 0 && result != FRUPROP_ERR_NO_SEGMENT;
  return false;
}

// Every write of a record is one change of the centerplane, finished by the next holder of its
// section when cut short: only a change that could not be finished leaves a record half made,
// holding a value nobody wrote. A record this system did not make (an older image, another
// tool) holds its value, stamped or not. 0, or FRUPROP_ERR_NO_FIELD for a half-made record.
int wholeRecord(const fru_record& record) {
  return recordHalfMade(record) ? FRUPROP_ERR_NO_FIELD : 0;
}

}  // namespace

platpropApp::platpropApp(const char* name) : Application(name, 0) {}

platpropApp::~platpropApp() = default;

int platpropApp::registerApplicationCommandLineFlags() {
  int result = addCommandLineFlags("h", &hList_, "V", &VList_, "f", &fList_, "q", &qList_, "n",
                                   &nList_, "y", &yList_, nullptr);
  if (result != 0) {
    TARN_LOG_ID(4, COULD_NOT_REGISTER_FLAGS);
    writeTo(stderr, text("\nInternal error registering flags.\n"));
    endRun(tarn::CLI_UNEXPECTED_ERROR);
  }
  return 0;
}

int platpropApp::registerCommandArg() { return setCommandLineArgsList(arguments_); }

int platpropApp::checkCommandLineDependencies() {
  if (arguments_.size() > 2) {
    writeTo(stderr, text("\nToo many arguments\n"));
    setExitStatus(tarn::CLI_USAGE_ERROR);
    usage();
  }
  if (!yList_.empty() && !nList_.empty()) {
    writeTo(stderr, text("\nCannot specify both -y and -n\n"));
    setExitStatus(tarn::CLI_USAGE_ERROR);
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
  writeTo(getExitStatus() != tarn::CLI_NO_ERROR ? stderr : stdout, out);
  endRun(getExitStatus());
}

void platpropApp::endRun(int status) {
  setExitStatus(status);
  // The application object outlives the exit, so the guard would never close it on its own.
  fruSource_.reset();
  finishOutput();
  terminateApplication();
}

void platpropApp::reportUnknownCSB() {
  // A board whose state could not be learnt may well be on: saying it is off would mislead.
  TARN_LOG(4, "Could not learn the power state of CSB %d.", unknownCSB_);
  fprintf(stderr,
          text("\nCould not learn the power state of CSB %d; see the platform message log.\n"),
          unknownCSB_);
  endRun(tarn::CLI_UNEXPECTED_ERROR);
}

void platpropApp::finishOutput() {
  // Output that never arrived is a failed run, as for any command-line tool: a full disk or a
  // closed stream must not pass for success.
  const int error = tarn::closeStandardOutput();
  if (error != 0)
    fprintf(stderr, text("\nplatprop: cannot write standard output: %s\n"), strerror(error));
  if ((error != 0 || fflush(stderr) != 0 || ferror(stderr)) &&
      getExitStatus() == tarn::CLI_NO_ERROR)
    setExitStatus(tarn::CLI_UNEXPECTED_ERROR);
}

void platpropApp::handleEvents() {
  const bool quiet = !qList_.empty();

  // Without a controller's root every later question (permission, power, SEEPROM) would fail
  // for a reason that has nothing to do with it.
  std::string missing;
  if (const int error = tarn::checkRoot(missing)) {
    const std::string root = tarn::rootDir().empty() ? "/" : tarn::rootDir();
    TARN_LOG(4, "%s is not a system controller's root: %s: %s", root.c_str(), missing.c_str(),
             strerror(error));
    fprintf(stderr, text("\nplatprop: %s is not a system controller's root: %s: %s\n"),
            root.c_str(), missing.c_str(), strerror(error));
    endRun(tarn::CLI_UNEXPECTED_ERROR);
  }
  if (checkPlatServicePermissions(getuid()) != 0) {
    writeTo(stderr, text("\nThis command requires platform service permission.\n"));
    setExitStatus(tarn::CLI_PERMISSION_DENIED);
    finishOutput();
    return;
  }
  if (!hList_.empty()) {
    setExitStatus(tarn::CLI_NO_ERROR);
    usage();
  }
  if (!VList_.empty()) {
    if (!quiet)
      printf(text("\n\n%s version %d\nSpecPartNo %s\n"), getAppName(), programVersion,
             specPartNumber);
    endRun(tarn::CLI_NO_ERROR);
  }

  int property = -1;
  int value = -1;
  if (!arguments_.empty()) {
    if (checkProperty(arguments_.front(), property, fruProperties, numberOfProperties) != 0) {
      writeTo(stderr, text("\nInvalid property\n"));
      setExitStatus(tarn::CLI_USAGE_ERROR);
      usage();
    }
    if (arguments_.size() == 2 &&
        checkValue(fruProperties[property], *std::next(arguments_.begin()), value) != 0) {
      writeTo(stderr, text("\nInvalid value\n"));
      setExitStatus(tarn::CLI_USAGE_ERROR);
      usage();
    }
  }

  if (!quiet) writeTo(stdout, text(warningString));

  bool csb0On = false;
  bool csb1On = false;
  const int state0 = csbState(0, csb0On);
  const int state1 = csbState(1, csb1On);
  unknownCSB_ = state0 != 0 ? 0 : state1 != 0 ? 1 : -1;
  if (!csb0On && !csb1On) {
    if (unknownCSB_ >= 0) reportUnknownCSB();
    TARN_LOG(4, "At least one CSB must be on to execute this command.");
    writeTo(stderr, text("\nAt least one CSB must be on to execute this command.\n"));
    endRun(tarn::CLI_USAGE_ERROR);
  }

  int result = initFru(containerHandle_, containerName, containerLevels, quiet);
  if (result != 0) {
    TARN_LOG(4, "libkeel Error: Could not initialize node. Error %d.", result);
    fprintf(stderr, text("\nlibkeel Error: Could not initialize node.  Error %d.\n"), result);
    endRun(result);
  }
  fruSource_ = tarn::FRUDataSourceGuard::adopt();

  if (property < 0 || value < 0) {
    // A reader that may not take the section still reads, unguarded.
    inCenterplaneSection(containerHandle_, true, [&] {
      if (property < 0)
        displayAll(quiet);
      else
        displayOne(property, quiet);
      return 0;
    });
  } else {
    writeProperty(property, value, csb0On && csb1On, quiet);
  }

  fruSource_.reset();
  finishOutput();
}

void platpropApp::displayAll(bool quiet) {
  std::string display = "\n";
  for (int i = 0; i < numberOfProperties; ++i) {
    std::string work;
    int result = fruProperties[i].handler(FRUPROP_DISPLAY, i, 0, work, containerHandle_, quiet);
    if (result == 0)
      display += work;
    else if (displayError(fruProperties[i].name, result, quiet) != 0)
      endRun(result);
  }
  display += text("\n");
  if (!quiet) writeTo(stdout, display);
}

void platpropApp::displayOne(int property, bool quiet) {
  std::string display;
  int result = fruProperties[property].handler(FRUPROP_DISPLAY, property, 0, display,
                                               containerHandle_, quiet);
  if (result == 0) {
    display += "\n";
    if (!quiet) writeTo(stdout, display);
  } else if (displayError(fruProperties[property].name, result, quiet) != 0) {
    endRun(result);
  }
}

void platpropApp::writeProperty(int property, int value, bool bothCSBsOn, bool quiet) {
  const fru_property& row = fruProperties[property];
  const char* name = row.name.c_str();
  const char* alias = row.values[value].alias.c_str();

  if (fList_.empty() && !bothCSBsOn) {
    if (unknownCSB_ >= 0) reportUnknownCSB();
    TARN_LOG(4, "Both CSBs must be on to write a property.");
    writeTo(stderr, text("\nBoth CSBs must be on to write a property.\n"));
    endRun(tarn::CLI_USAGE_ERROR);
  }

  const bool yes = !yList_.empty();
  if (quiet) {
    if (!yes) endRun(tarn::CLI_NO_ERROR);
  } else {
    char question[kLineLimit + 1];
    snprintf(question, sizeof question,
             text("Incorrectly writing this property can cause %s.\nAre you sure you want to "
                  "continue"),
             row.warning.c_str());
    if (yes) {
      printf("%s? y\n", question);
    } else if (!nList_.empty()) {
      printf("%s? n\n", question);
      endRun(tarn::CLI_NO_ERROR);
    } else {
      bool answer = false;
      yesNo(question, answer);
      if (!answer) endRun(tarn::CLI_NO_ERROR);
    }
  }

  // Writers in other processes wait here, so the upgrade rule always sees the value this write
  // replaces, and the action log gets the writes in the order they were stored.
  const int locked = inCenterplaneSection(containerHandle_, false, [&] {
    std::string display;
    int result = row.handler(FRUPROP_WRITE, property, value, display, containerHandle_, quiet);
    if (result != 0) {
      TARN_LOG(4, "Unable to set %s to value %s", name, alias);
      fprintf(stderr, text("\nUnable to set %s to value %s\n"), name, alias);
      endRun(tarn::CLI_UNEXPECTED_ERROR);
    }

    TARN_LOG(2, "Wrote %s:%s to %s", name, alias, "centerplane");
    char line[kLineLimit + 1];
    snprintf(line, sizeof line, text("Wrote %s:%s to centerplane  "), name, alias);
    // The property is written even when its audit trail could not be: the status says the
    // run did not do all it should (logAction has said why).
    if (logAction(line) != 0) setExitStatus(tarn::CLI_UNEXPECTED_ERROR);
    if (!quiet) printf("\n%s\n", line);
    return 0;
  });
  if (locked != 0) {
    const std::string containerPath = centerplanePath();
    const char* const path = containerPath.c_str();
    // A holder that keeps it past the bound may be stopped in the middle of its own write.
    const tarn::RoleLock::Busy& busy = tarn::RoleLock::lastBusy();
    const int bound = tarn::FileLock::kWaitBoundSeconds;
    const char* const why = FRUContainerNode::errorString(static_cast<fru_errno_t>(locked));
    TARN_LOG(4, "Unable to lock the container %s: %s (holder %d)", path, why,
             static_cast<int>(busy.holder));
    if (busy.path.empty())
      fprintf(stderr, text("\nUnable to lock the container %s: %s\n"), path, why);
    else if (busy.holder > 0)
      fprintf(stderr,
              text("\nUnable to lock the container %s: held by process %d for more than %d "
                   "seconds\n"),
              path, static_cast<int>(busy.holder), bound);
    else
      fprintf(stderr,
              text("\nUnable to lock the container %s: held by another process for more than %d "
                   "seconds\n"),
              path, bound);
    endRun(tarn::CLI_UNEXPECTED_ERROR);
  }
}

int platpropApp::propHandleEvents(int operation, int propertyIndex, int valueIndex,
                                  std::string& output, unsigned long long& container, bool quiet) {
  const fru_property& property = fruProperties[propertyIndex];
  const fru_record& record = fruPropsPrivate2Record;
  int result = 0;
  if (segmentStopsHandler(operation, record, container, quiet, result)) return result;

  unsigned char properties[kPropertiesLength] = {};
  if (operation == FRUPROP_DISPLAY) {
    result = readField(container, record, propertiesField, properties, quiet);
    if (result == 0) result = wholeRecord(record);
    if (result != 0) return result;
    output = "\n" + property.name + text(" = ");
    const uint8_t stored = properties[property.position];
    const fru_value* match = nullptr;
    for (int v = 0; v < property.count && match == nullptr; ++v)
      if (property.values[v].code == stored) match = &property.values[v];
    output += match != nullptr ? match->name : std::string("unknown");
    return 0;
  }
  if (operation == FRUPROP_WRITE) {
    // The part number, the properties and the stamp are written as one change.
    std::vector<const fru_field*> fields;
    std::vector<std::string> values;
    result = readField(container, record, propertiesField, properties, quiet);
    if (result == 0) result = wholeRecord(record);
    if (result == FRUPROP_ERR_NO_FIELD) {
      memset(properties, 0, sizeof properties);
      fields.push_back(&specPartNoField);
      values.emplace_back(specPartNumber);
    } else if (result != 0) {
      return result;
    } else {
      std::string stored;
      result = readField(container, record, specPartNoField, stored, quiet);
      if (result != 0) return result;
      if (programRevisionIsNewer(stored)) {
        fields.push_back(&specPartNoField);
        values.emplace_back(specPartNumber);
      }
    }
    const uint8_t code = property.values[valueIndex].code;
    if (properties[property.position] != code) {
      properties[property.position] = code;
      fields.push_back(&propertiesField);
      values.emplace_back(reinterpret_cast<const char*>(properties), sizeof properties);
    }
    std::string stamp;
    if ((result = timestampNow(record, stamp)) != 0) return result;
    fields.push_back(&timestampField);
    values.push_back(stamp);
    return writeRecordWhole(record, fields, values, quiet);
  }
  return FRUPROP_ERR_BAD_OP;
}

int platpropApp::platHandleEvents(int operation, int propertyIndex, int valueIndex,
                                  std::string& output, unsigned long long& container, bool quiet) {
  const fru_property& property = fruProperties[propertyIndex];
  const fru_record& record = platformRecord;
  int result = 0;
  if (segmentStopsHandler(operation, record, container, quiet, result)) return result;

  if (operation == FRUPROP_DISPLAY) {
    std::string stored;
    result = readField(container, record, platformNameField, stored, quiet);
    if (result == 0) result = wholeRecord(record);
    if (result != 0) return result;
    output = "\n" + property.name + text(" = ") + stored;
    return 0;
  }
  if (operation == FRUPROP_WRITE) {
    std::string current;
    result = readField(container, record, platformNameField, current, quiet);
    if (result == 0) result = wholeRecord(record);
    // An unstamped record is gone on with, but what it holds does not count as the current type.
    if (result == FRUPROP_ERR_NO_FIELD)
      current = "null";
    else if (result != 0)
      return result;

    const std::string& newType = property.values[valueIndex].alias;
    if (isPlatformUpgradeAllowed(current, newType) != 0) {
      TARN_LOG(4, "This is not an allowable upgrade: %s to %s.", current.c_str(), newType.c_str());
      fprintf(stderr, text("\nThis is not an allowable upgrade: %s to %s"), current.c_str(),
              newType.c_str());
      return FRUPROP_ERR_INVALID;
    }
    std::string stamp;
    if ((result = timestampNow(record, stamp)) != 0) return result;
    output = newType;
    return writeRecordWhole(record, {&platformNameField, &timestampField}, {output, stamp}, quiet);
  }
  return FRUPROP_ERR_BAD_OP;
}
