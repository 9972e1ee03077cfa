#include "platpropPseudoMain.h"

#include <errno.h>
#include <fcntl.h>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <new>
#include <string>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "framework/ProgramTag.h"
#include "platpropApp.h"
#include "platpropWorkArea.h"
#include "tarn/Root.h"

namespace {

// A standard stream started closed is opened on /dev/null the wrong way round, so that what
// the program writes there fails (and is reported) instead of landing in the first file the
// program opens next, which would take the free descriptor: a SEEPROM image, a lock, the log.
void keepStandardStreamsOpen() {
  constexpr int kStreams[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (const int fd : kStreams) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

platpropPseudoMain::platpropPseudoMain() {
  keepStandardStreamsOpen();
  setProgramTag("platprop");
}
platpropPseudoMain::~platpropPseudoMain() = default;

void platpropPseudoMain::setUpI18N() {
  setlocale(LC_ALL, "");
  static const std::string localeDir = tarn::rootPath("/opt/VLMRTARN/lib/locale");
  bindtextdomain("VLMR_ESTARN_CMD", localeDir.c_str());
  textdomain("VLMR_ESTARN_CMD");
}

Application* platpropPseudoMain::createApplicationObject() {
  Application* app = new (std::nothrow) platpropApp("platprop");
  if (app == nullptr) TARN_LOG_ID(4, APPLICATION_CREATE_FAILED, 12);
  return app;
}

WorkArea* platpropPseudoMain::createWorkAreaObject() {
  WorkArea* workArea = new (std::nothrow) platpropWorkArea("platpropWorkArea");
  if (workArea == nullptr) TARN_LOG_ID(4, WORKAREA_CREATE_FAILED, 12);
  return workArea;
}
