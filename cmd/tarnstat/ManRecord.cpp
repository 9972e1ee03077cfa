#include "ManRecord.h"

#include "keel/libkeel.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

int readManRecord(const ComponentHealthStatus& fru, ManRecord& r) {
  TARNComponent component;
  if (fru.toTARNComponent(component) != 0) return FRU_INVALID_PATH;
  // The board or FRU type, which the FRU's path needs, comes from the hardware, as the health
  // status library's own opening asks it.
  if (const int rc = component.initTARNComponentType()) return rc;
  FRUContainerNode node;
  if (const int rc = node.initFruNode(component, false)) return rc;
  return node.readManRecord(r.time, r.description, r.location, r.partNumber, r.serialNumber,
                            r.vendor, r.dashLevel, r.revLevel, r.shortName);
}

}  // namespace tarnstat
