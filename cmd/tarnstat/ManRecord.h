#pragma once
// A FRU's manufacturing record (ManR in its SD segment): what a replacement is ordered by.

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

// The texts of the record, each buffer one byte longer than its field.
struct ManRecord {
  long time = 0;
  unsigned vendor = 0;
  char description[81] = {};
  char location[65] = {};
  char partNumber[8] = {};
  char serialNumber[7] = {};
  char dashLevel[3] = {};
  char revLevel[3] = {};
  char shortName[17] = {};
};

// Reads the record of the FRU: 0, or the FRU library's error.
int readManRecord(const ComponentHealthStatus& fru, ManRecord& record);

}  // namespace tarnstat
