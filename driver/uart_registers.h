// The 8250/16450 register file as the driver sees it: offsets from the UART's
// base address and the bits it uses, under their datasheet names.
#ifndef KORVALIS_DRIVER_UART_REGISTERS_H
#define KORVALIS_DRIVER_UART_REGISTERS_H

#include <stdint.h>

namespace uart {

// Offsets. 0 and 1 are the divisor latch while LCR bit 7 (DLAB) is set.
inline constexpr uint16_t RBR = 0;  // read: receiver buffer
inline constexpr uint16_t THR = 0;  // write: transmitter holding register
inline constexpr uint16_t DLL = 0;  // DLAB 1: divisor latch, low byte
inline constexpr uint16_t IER = 1;
inline constexpr uint16_t DLM = 1;  // DLAB 1: divisor latch, high byte
inline constexpr uint16_t IIR = 2;  // read only on a 16450 (FCR on a 16550)
inline constexpr uint16_t LCR = 3;
inline constexpr uint16_t MCR = 4;
inline constexpr uint16_t LSR = 5;
inline constexpr uint16_t MSR = 6;

inline constexpr uint8_t IER_RDA = 0x01;   // received data available
inline constexpr uint8_t IER_THRE = 0x02;  // transmitter holding register empty
inline constexpr uint8_t IER_RLS = 0x04;   // receiver line status
inline constexpr uint8_t IER_MS = 0x08;    // modem status
inline constexpr uint8_t IER_ALL = 0x0F;

inline constexpr uint8_t IIR_NO_INT = 0x01;    // nothing pending
inline constexpr uint8_t IIR_ID_MASK = 0x0E;   // identification bits 1..3
inline constexpr uint8_t IIR_RLS = 0x06;       // line status: read LSR to clear
inline constexpr uint8_t IIR_RDA = 0x04;       // received data: read RBR to clear
inline constexpr uint8_t IIR_TIMEOUT = 0x0C;   // 16550 FIFO character time-out
inline constexpr uint8_t IIR_THRE = 0x02;      // cleared by this very IIR read
inline constexpr uint8_t IIR_MS = 0x00;        // modem status: read MSR to clear
inline constexpr uint8_t IIR_FIFO_ON = 0xC0;   // 16550: both bits set with FIFOs enabled

inline constexpr uint8_t LCR_FORMAT = 0x3F;  // word length, stop bits, parity
inline constexpr uint8_t LCR_BREAK = 0x40;
inline constexpr uint8_t LCR_DLAB = 0x80;

inline constexpr uint8_t MCR_DTR = 0x01;
inline constexpr uint8_t MCR_RTS = 0x02;
inline constexpr uint8_t MCR_OUT1 = 0x04;
inline constexpr uint8_t MCR_OUT2 = 0x08;  // gates INTR onto the PC's IRQ line
inline constexpr uint8_t MCR_LOOP = 0x10;
inline constexpr uint8_t MCR_OUTPUTS = 0x0F;

inline constexpr uint8_t LSR_DR = 0x01;
inline constexpr uint8_t LSR_OE = 0x02;
inline constexpr uint8_t LSR_PE = 0x04;
inline constexpr uint8_t LSR_FE = 0x08;
inline constexpr uint8_t LSR_BI = 0x10;
inline constexpr uint8_t LSR_THRE = 0x20;
inline constexpr uint8_t LSR_TEMT = 0x40;
inline constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;  // 1Eh

inline constexpr uint8_t MSR_DELTAS = 0x0F;  // DCTS, DDSR, TERI, DDCD

}  // namespace uart

#endif
