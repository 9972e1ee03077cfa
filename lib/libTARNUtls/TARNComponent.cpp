#include "tarn/TARNComponent.h"

#include <stdlib.h>

#include <iterator>

#include "framework/Log.h"

// Built in this order when the library loads: the platform type texts follow UNKNOWN and
// USE_OLD_NAMES.
const std::string TARNComponent::UNKNOWN = "UNKNOWN";
const bool TARNComponent::USE_OLD_NAMES = getenv("USE_OLD_NAMES") != nullptr;
const std::string TARNComponent::defaultPlatformTypeString = "OrmondServer";
const std::string TARNComponent::defaultSpacePlatformTypeString = "Ormond Server";
const std::string TARNComponent::defaultRootNameString = "VLMR,Ormond-Server";
const std::string TARNComponent::platformtypeOryxString = "OrmondOryx";
const std::string TARNComponent::platformtypeOryxSpaceString = "Ormond Oryx";
const std::string TARNComponent::platformtypeLynxString = "OrmondLynx";
const std::string TARNComponent::platformtypeLynxSpaceString = "Ormond Lynx";
const std::string TARNComponent::platformtypeIbexString = "OrmondIbex";
const std::string TARNComponent::platformtypeIbexSpaceString = "Ormond Ibex";
const std::string TARNComponent::platformtypeZebuString = "OrmondZebu";
const std::string TARNComponent::platformtypeZebuSpaceString = "Ormond Zebu";

namespace {

struct PlatformModel {
  const std::string* runTogether;
  const std::string* spaced;
  const char* rootName;
};

// In the order the names are compared.
constexpr PlatformModel kModels[] = {
    {&TARNComponent::platformtypeOryxString, &TARNComponent::platformtypeOryxSpaceString,
     "VLMR,Ormond-Oryx"},
    {&TARNComponent::platformtypeLynxString, &TARNComponent::platformtypeLynxSpaceString,
     "VLMR,Ormond-Lynx"},
    {&TARNComponent::platformtypeIbexString, &TARNComponent::platformtypeIbexSpaceString,
     "VLMR,Ormond-Ibex"},
    {&TARNComponent::platformtypeZebuString, &TARNComponent::platformtypeZebuSpaceString,
     "VLMR,Ormond-Zebu"},
};

const PlatformModel* findModel(const std::string& platformType) {
  for (const PlatformModel& m : kModels)
    if (platformType == *m.runTogether || platformType == *m.spaced) return &m;
  return nullptr;
}

}  // namespace

TARNComponent::TARNComponent() : queryDevPresent(false) { clear(); }

void TARNComponent::clear() {
  location = tarn::LOC_UNKNOWN;
  type = tarn::TYPE_NONE;
  number = -1;
  index1 = 255;
  index2 = 255;
  index3 = 255;
  boardType = tarn::TYPE_NONE;
}

void TARNComponent::checkSetPlatformTypeString(std::string& platformType, char* platformTypeLength,
                                               std::string& rootName, char* rootNameLength) {
  const PlatformModel* model = findModel(platformType);
  if (model != nullptr) {
    platformType = *model->spaced;
    rootName = model->rootName;
  } else {
    platformType = defaultSpacePlatformTypeString;
    rootName = defaultRootNameString;
    TARN_LOG(0, "Unrecognized platform type");
  }
  if (platformTypeLength) *platformTypeLength = static_cast<char>(platformType.size());
  if (rootNameLength) *rootNameLength = static_cast<char>(rootName.size());
}

void TARNComponent::checkPlatformTypeString(std::string& platformType, bool spaced) {
  const PlatformModel* model = findModel(platformType);
  if (model != nullptr) {
    platformType = spaced ? *model->spaced : *model->runTogether;
    return;
  }
  platformType = spaced ? defaultSpacePlatformTypeString : defaultPlatformTypeString;
  TARN_LOG(0, "String had unrecognized platform type");
}
