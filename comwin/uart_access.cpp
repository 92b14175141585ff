// The COM window's own register access, used while the port is closed and
// for every full redraw.
#include "comwin/com_window.h"
#include "driver/uart_registers.h"
#include "platform/platform.h"

// While DLAB is set, offsets 0 and 1 reach the divisor latch instead of RBR,
// THR and IER, so no interrupt handler may run in between.
uint16_t ReadDivisor(uint16_t base) {
  Platform::DisableInterrupts();
  uint8_t lcr = Platform::PortIn(base + uart::LCR);
  Platform::PortOut(base + uart::LCR, lcr | uart::LCR_DLAB);
  uint8_t low = Platform::PortIn(base + uart::DLL);
  uint8_t high = Platform::PortIn(base + uart::DLM);
  Platform::PortOut(base + uart::LCR, lcr & static_cast<uint8_t>(~uart::LCR_DLAB));
  Platform::EnableInterrupts();
  return static_cast<uint16_t>(high << 8 | low);
}

void WriteDivisor(uint16_t base, uint16_t divisor) {
  Platform::DisableInterrupts();
  uint8_t lcr = Platform::PortIn(base + uart::LCR);
  Platform::PortOut(base + uart::LCR, lcr | uart::LCR_DLAB);
  Platform::PortOut(base + uart::DLL, static_cast<uint8_t>(divisor & 0xFF));
  Platform::PortOut(base + uart::DLM, static_cast<uint8_t>(divisor >> 8));
  Platform::PortOut(base + uart::LCR, lcr & static_cast<uint8_t>(~uart::LCR_DLAB));
  Platform::EnableInterrupts();
}

uint8_t ReadLineControl(uint16_t base) { return Platform::PortIn(base + uart::LCR); }

void WriteLineControl(uint16_t base, uint8_t value) { Platform::PortOut(base + uart::LCR, value); }

uint8_t ReadModemControl(uint16_t base) { return Platform::PortIn(base + uart::MCR); }

void WriteModemControl(uint16_t base, uint8_t value) { Platform::PortOut(base + uart::MCR, value); }
