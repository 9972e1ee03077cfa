#include "tarn/genFRUIDCommon.h"

const fru_record fruPropsPrivate2Record{"FRU_Props_Private2R", "FL", 71, 0};
const fru_record platformRecord{"PlatformR", "FD", 2949, 0};
const fru_field specPartNoField{"SpecPartNo", 11};
const fru_field propertiesField{"Properties", 48};
const fru_field platformNameField{"Platform_Name", 20};
const fru_field timestampField{"UNIX_Timestamp32", 8};
