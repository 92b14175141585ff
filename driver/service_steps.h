// The two character steps both service routines share (inside the driver).
#ifndef KORVALIS_DRIVER_SERVICE_STEPS_H
#define KORVALIS_DRIVER_SERVICE_STEPS_H

#include "driver/ring_buffer.h"
#include "driver/serial_port.h"
#include "driver/uart_io.h"

// Reading RBR takes the character and clears DR; on a full ring it is lost
// and the loss shows later as the overrun bit.
inline void ReceiveOne(SerialPort& port) {
  uint8_t c = uart::Read(port.Base, uart::RBR);
  if (port.Rx.Count < port.Rx.Size) {
    RingPut(port.Rx, c);
  } else {
    port.ReceiveOverflow = true;
  }
}

// Writing THR clears THRE and a pending transmitter-empty interrupt.
inline void TransmitOne(SerialPort& port) {
  if (port.Tx.Count > 0) {
    uart::Write(port.Base, uart::THR, RingTake(port.Tx));
  } else {
    port.TransmitActive = false;
  }
}

#endif
