/*
 * Supplies what tarnstat needs at start-up: its program tag, its message catalogue, and the
 * application and work area objects, handed to the caller as raw pointers.
 */
#include "tarnstatPseudoMain.h"

#include <libintl.h>
#include <locale.h>

#include <new>
#include <string>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "framework/ProgramTag.h"
#include "tarn/Root.h"
#include "tarnstatApp.h"
#include "tarnstatWorkArea.h"

tarnstatPseudoMain::tarnstatPseudoMain() { setProgramTag("tarnstat"); }
tarnstatPseudoMain::~tarnstatPseudoMain() = default;

void tarnstatPseudoMain::setUpI18N() {
  // Adopts the environment's locale; without this the process stays in the "C" locale and gettext
  // lookups return untranslated text.
  setlocale(LC_ALL, "");
  static const std::string localeDir = tarn::rootPath("/opt/VLMRTARN/lib/locale");
  bindtextdomain("VLMR_ESTARN_CMD", localeDir.c_str());
  textdomain("VLMR_ESTARN_CMD");
}

Application* tarnstatPseudoMain::createApplicationObject() {
  // With nothrow, a failed allocation yields null, which is logged and still returned.
  Application* app = new (std::nothrow) tarnstatApp("tarnstat");
  if (app == nullptr) TARN_LOG_ID(4, APPLICATION_CREATE_FAILED, 12);
  return app;
}

WorkArea* tarnstatPseudoMain::createWorkAreaObject() {
  WorkArea* workArea = new (std::nothrow) tarnstatWorkArea("tarnstatWorkArea");
  if (workArea == nullptr) TARN_LOG_ID(4, WORKAREA_CREATE_FAILED, 12);
  return workArea;
}
