// The IRQ table: one slot per line 0..15 with the chain of the open ports on
// it and, for lines 1..15, the vector and mask state the driver took over.
#ifndef KORVALIS_DRIVER_IRQ_TABLE_H
#define KORVALIS_DRIVER_IRQ_TABLE_H

#include <stdint.h>

#include "driver/serial_port.h"
#include "platform/platform.h"

struct IrqSlot {
  // What the line's vector held before the driver took it; 0 while the
  // driver does not hold it.
  Platform::Vector SavedVector;
  // The line's mask bit was set when the driver took the vector.
  bool WasMasked;
  SerialPort* volatile First;
  SerialPort* volatile Last;
};

inline constexpr uint8_t kIrqLines = 16;
// Slot 0 chains the polled ports and never holds a vector.
extern IrqSlot IrqSlots[kIrqLines];

// The common interrupt routine of the UART lines: serves every port of the
// line until none has anything pending, then ends the interrupt (itself, or
// through the line's previous handler when none of its ports had anything).
void IrqDispatch(uint8_t irq);

// The interrupt entry of line `kLine`: carries its line number to
// IrqDispatch. On DOS the back end's entry wrapper saves the registers.
template <uint8_t kLine>
void IrqStub() {
  IrqDispatch(kLine);
}
// Entry n-1 is the stub of IRQ n.
extern const Platform::InterruptBody IrqStubTable[kIrqLines - 1];

#endif
