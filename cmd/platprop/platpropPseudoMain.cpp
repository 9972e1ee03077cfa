#include "platpropPseudoMain.h"

#include <libintl.h>
#include <locale.h>

#include <new>
#include <string>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "framework/ProgramTag.h"
#include "platpropApp.h"
#include "platpropWorkArea.h"
#include "tarn/Root.h"
#include "tarn/StandardStreams.h"

platpropPseudoMain::platpropPseudoMain() {
  tarn::keepStandardStreamsOpen();
  setProgramTag("platprop");
}
platpropPseudoMain::~platpropPseudoMain() = default;

void platpropPseudoMain::setUpI18N() {
  setlocale(LC_ALL, "");
  // The catalogue keeps a copy of the directory's name.
  const std::string localeDir = tarn::rootPath("/opt/VLMRTARN/lib/locale");
  bindtextdomain("VLMR_ESTARN_CMD", localeDir.c_str());
  textdomain("VLMR_ESTARN_CMD");
}

// The value that goes with a failed creation, given as the text it is logged as: a number would
// bring the framework's stream formatting into the program, whose tables the loader then has to
// look up at every start.
constexpr const char* kCreationFailure = "12";

Application* platpropPseudoMain::createApplicationObject() {
  Application* app = new (std::nothrow) platpropApp("platprop");
  if (app == nullptr) TARN_LOG_ID(4, APPLICATION_CREATE_FAILED, kCreationFailure);
  return app;
}

WorkArea* platpropPseudoMain::createWorkAreaObject() {
  WorkArea* workArea = new (std::nothrow) platpropWorkArea("platpropWorkArea");
  if (workArea == nullptr) TARN_LOG_ID(4, WORKAREA_CREATE_FAILED, kCreationFailure);
  return workArea;
}
