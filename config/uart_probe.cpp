#include "config/uart_probe.h"

#include "config/settings.h"
#include "platform/platform.h"

namespace {

// 8250/16450 line status register and its bits.
const uint16_t LSR = 5;
const uint8_t LSR_OE = 0x02;    // overrun error
const uint8_t LSR_PE = 0x04;    // parity error
const uint8_t LSR_FE = 0x08;    // framing error
const uint8_t LSR_BI = 0x10;    // break interrupt
const uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
const uint8_t LSR_TEMT = 0x40;  // transmitter empty

const uint8_t kIdleTransmitter = LSR_THRE | LSR_TEMT;
const uint8_t kLineErrors = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

}  // namespace

bool UartPresent(uint16_t address) {
  if (address == 0) return false;
  if (!Settings.VerifyUarts) return true;
  if ((address & 7) != 0) return false;
  // An idle UART has nothing to send: both transmitter bits are set.
  if ((Platform::PortIn(address + LSR) & kIdleTransmitter) != kIdleTransmitter) return false;
  // Reading LSR clears OE, PE, FE and BI, so a real UART shows none of them
  // on the second read unless a character went wrong in between; an empty
  // bus address reads FFh and fails here.
  return (Platform::PortIn(address + LSR) & kLineErrors) == 0;
}
