// Stands in for the supervisor until its own folder defines the handler:
// on the first pass it opens the declared COM windows as the supervisor's
// start does, and Alt+Q or Alt+X ends the run at once.
#include "comwin/com_window.h"
#include "config/settings.h"
#include "config/uart_probe.h"
#include "supervisor/supervisor.h"
#include "tests/scenario/scenario.h"

namespace {
bool started = false;
}

void SupervisorHandleKey(KeyEvent event) {
  if (!started) {
    started = true;
    if (Settings.ActivateAtStart) {
      for (uint8_t n = 1; n <= kComCount; ++n) {
        const ComDefinition& d = Settings.ComDefinitions[n];
        if (d.WindowPtr == nullptr && d.AssignedIrq != kNoIrqAssigned && UartPresent(d.Address)) {
          CreateComWindow(n);
        }
      }
    }
  }
  if (event.Extended && (event.Code == 0x10 || event.Code == 0x2D)) QuitRequested = true;
}

namespace korvalis_test {
void ResetSupervisor() { started = false; }
}  // namespace korvalis_test
