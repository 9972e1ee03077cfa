#pragma once
// platprop: shows the two platform properties kept in the centerplane's FRU SEEPROM and, after
// a permission check, a power check and a confirmation, writes one of them.

#include <string>

#include "framework/Application.h"
#include "tarn/FRUDataSourceGuard.h"
#include "tarn/genFRUIDCommon.h"

extern const char* const warningString;

class platpropApp final : public Application {
 public:
  explicit platpropApp(const char* name);
  ~platpropApp() override;

  void handleEvents() override;
  int registerCommandArg() override;
  int checkCommandLineDependencies() override;
  int registerApplicationCommandLineFlags() override;
  [[noreturn]] void usage() override;

  static int propHandleEvents(int operation, int propertyIndex, int valueIndex, std::string& output,
                              unsigned long long& container, bool quiet);
  static int platHandleEvents(int operation, int propertyIndex, int valueIndex, std::string& output,
                              unsigned long long& container, bool quiet);

  static const int programVersion;
  static const char* const specPartNumber;
  static fru_value cpvals[2];
  static fru_value ptvals[4];
  static fru_property fruProperties[2];
  static const int numberOfProperties;
  static const char* containerName[2];
  static const int containerLevels;

 private:
  // The three modes of a run once the container is open.
  void displayAll(bool quiet);
  void displayOne(int property, bool quiet);
  void writeProperty(int property, int value, bool bothCSBsOn, bool quiet);
  // Ends the run with the status, closing the FRU data source first when it is open.
  [[noreturn]] void endRun(int status);
  // Ends the run as an unexpected error: the power state of board unknownCSB_ could not be learnt.
  [[noreturn]] void reportUnknownCSB();
  // Flushes and closes standard output; when it or standard error failed, says so on standard
  // error and makes a successful run an unexpected error.
  void finishOutput();

  unsigned long long containerHandle_ = 0;
  tarn::FRUDataSourceGuard fruSource_;
  int unknownCSB_ = -1;  // the first CSB whose power state could not be learnt
  StringList arguments_;
  StringList fList_;
  StringList hList_;
  StringList VList_;
  StringList qList_;
  StringList nList_;
  StringList yList_;
};
