// The program's global objects: the property tables and the pseudo-main the framework drives.

#include "platpropApp.h"
#include "platpropPseudoMain.h"
#include "tarn/TARNComponent.h"

const char* const warningString =
    "WARNING!  This program is for internal use by Velmar and Velmar-contracted\n"
    "personnel only.  Misuse of this command can cause\n"
    "damage to your system.\n";

const int platpropApp::programVersion = 1;
const char* const platpropApp::specPartNumber = "740-1163-02";

fru_value platpropApp::cpvals[2] = {
    {"yes", 1, "yes"},
    {"no", 0, "no"},
};

// The aliases are the stored platform type texts; libTARNUtls is initialised before this
// program's image, so its names are already built here.
fru_value platpropApp::ptvals[4] = {
    {"ORYX", 0, TARNComponent::platformtypeOryxString},
    {"LYNX", 0, TARNComponent::platformtypeLynxString},
    {"IBEX", 0, TARNComponent::platformtypeIbexString},
    {"ZEBU", 0, TARNComponent::platformtypeZebuString},
};

fru_property platpropApp::fruProperties[2] = {
    {"carrierplate_1200mhz_capable", 0, 2, cpvals, 0, "over-clocking and overheating of processors",
     &platpropApp::propHandleEvents},
    {"platformtype", 0, 4, ptvals, 0, "misidentification of platform type",
     &platpropApp::platHandleEvents},
};

const int platpropApp::numberOfProperties = 2;
const char* platpropApp::containerName[2] = {"chassis", "CP"};
const int platpropApp::containerLevels = 2;

PseudoMain* thePseudoMain = new platpropPseudoMain;
