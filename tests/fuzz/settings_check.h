// What every run of the option code must leave in Settings, whatever it
// was given: aborts on the first broken rule.
#ifndef KORVALIS_TESTS_FUZZ_SETTINGS_CHECK_H
#define KORVALIS_TESTS_FUZZ_SETTINGS_CHECK_H

#include <stdlib.h>

#include "config/settings.h"

inline void CheckSettings() {
  if (Settings.DisplayType > DisplayEga) abort();
  if (Settings.CheckUpMode > CheckUpAT || Settings.CheckUpRate > 15) abort();
  for (int n = 0; n <= kComCount; ++n) {
    const ComDefinition& d = Settings.ComDefinitions[n];
    if (n == 0 && d.Address != 0) abort();
    if ((d.Address & 7) != 0) abort();
    if (d.AssignedIrq > 15 && d.AssignedIrq != kNoIrqAssigned) abort();
    if (d.Irq != (d.AssignedIrq == kNoIrqAssigned ? 0 : d.AssignedIrq)) abort();
    if (d.WindowPtr != nullptr) abort();
  }
}

#endif
