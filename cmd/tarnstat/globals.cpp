// The program's global objects: the pseudo-main the framework drives.

#include "tarnstatApp.h"
#include "tarnstatPseudoMain.h"

const int tarnstatApp::programVersion = 1;

PseudoMain* thePseudoMain = new tarnstatPseudoMain;
