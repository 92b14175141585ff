// Register access of one UART through the seam (inside the driver only).
#ifndef KORVALIS_DRIVER_UART_IO_H
#define KORVALIS_DRIVER_UART_IO_H

#include <stdint.h>

#include "driver/uart_registers.h"
#include "platform/platform.h"

namespace uart {

inline uint8_t Read(uint16_t base, uint16_t reg) { return Platform::PortIn(static_cast<uint16_t>(base + reg)); }
inline void Write(uint16_t base, uint16_t reg, uint8_t value) {
  Platform::PortOut(static_cast<uint16_t>(base + reg), value);
}

}  // namespace uart

#endif
