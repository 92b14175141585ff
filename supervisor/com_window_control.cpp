// Creating the declared COM windows at start, and destroying a COM window.
#include "comwin/com_window.h"
#include "config/settings.h"
#include "config/uart_probe.h"
#include "supervisor/supervisor.h"

void ActivateDeclaredComWindows() {
  for (uint8_t n = 1; n <= kComCount; ++n) {
    const ComDefinition& d = Settings.ComDefinitions[n];
    // UartPresent probes the UART anew: it may have gone since the options
    // were read.
    if (d.WindowPtr == nullptr && d.AssignedIrq != kNoIrqAssigned && UartPresent(d.Address)) {
      CreateComWindow(n);
    }
  }
}

void CloseComWindow(uint8_t n) {
  ComDefinition& d = Settings.ComDefinitions[n];
  ComWindow* w = d.WindowPtr;
  // The driver takes the port's interrupt handler and mask back itself.
  if (w->PortOpen) w->Port.ClosePort();
  // The next window of this COM number opens where this one was.
  Settings.WindowPositions[n].X = w->Text.GetX();
  Settings.WindowPositions[n].Y = w->Text.GetY();
  w->Text.Done();
  FreeComWindow(w);
  d.WindowPtr = nullptr;
}
