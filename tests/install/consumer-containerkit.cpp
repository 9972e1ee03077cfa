// A management program built against an installed tree with pkg-config containerkit alone: it
// calls into libcontainerkit, and through it into libTARNUtls.
#include <stdio.h>
#include <tarn/genFRUIDCommon.h>

#include <string>

int main() {
  static const fru_value values[] = {{"On", 1, "yes"}, {"Off", 0, "no"}};
  static const fru_property properties[] = {{"power", 0, 2, values, 0, "", nullptr},
                                            {"platformtype", 1, 2, values, 1, "", nullptr}};
  int property = -1;
  int value = -1;
  if (checkProperty("PlatformType", property, properties, 2) != 0 || property != 1) return 1;
  if (checkValue(properties[property], "no", value) != 0 || value != 1) return 2;
  if (isPropertyValid(properties[1], tarn::TYPE_V3CPU, tarn::LOC_SB) != 0) return 3;
  if (isPropertyValid(properties[1], tarn::TYPE_CPU, tarn::LOC_SB) != FRUPROP_ERR_WRONG_COMPONENT)
    return 4;
  if (displayError("power", FRUPROP_ERR_NO_FIELD, true) != 0) return 5;
  printf("installed containerkit works\n");
  return 0;
}
