// One character in, one character out, through the port's rings.
#include <stdint.h>

#include "driver/ring_buffer.h"
#include "driver/serial_port.h"
#include "driver/uart_io.h"
#include "platform/platform.h"

using namespace uart;

bool SerialPort::ReceiveChar(uint8_t& ch) {
  if (Rx.Count == 0) return false;
  ch = RingTake(Rx);
  return true;
}

bool SerialPort::SendChar(uint8_t ch) {
  if (Tx.Count >= Tx.Size) return false;
  RingPut(Tx, ch);
  if (TransmitActive) return true;
  // No transmission of ours is under way, so nothing else consumes Tx now.
  if ((Read(Base, LSR) & LSR_THRE) != 0) {
    uint8_t first = RingTake(Tx);
    Platform::DisableInterrupts();
    TransmitActive = true;
    Write(Base, THR, first);
    Platform::EnableInterrupts();
    return true;
  }
  // The transmitter is busy with something that is not ours: take ch back.
  uint16_t w = Tx.WriteIndex;
  Tx.WriteIndex = (w == 0) ? static_cast<uint16_t>(Tx.Size - 1) : static_cast<uint16_t>(w - 1);
  Platform::IndivisibleDecrement(Tx.Count);
  return false;
}
