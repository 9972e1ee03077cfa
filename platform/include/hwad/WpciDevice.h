#pragma once
// The devices on a WPCI board's sensor bus that report a temperature. The bus counts from the
// board's own controller (0), so the Paroli modules are 1 and 2.

namespace tarn {

enum WpciDevice : unsigned {
  WPCI_PAROLI_0 = 1,
  WPCI_PAROLI_1 = 2,
};

}  // namespace tarn
