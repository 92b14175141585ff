// Is there an idle 8250-family UART at a base address?
#ifndef KORVALIS_CONFIG_UART_PROBE_H
#define KORVALIS_CONFIG_UART_PROBE_H

#include <stdint.h>

// False for address 0 and for addresses that are not multiples of 8; true
// without touching the bus when Settings.VerifyUarts is off; otherwise two
// reads of the line status register decide.
bool UartPresent(uint16_t address);

#endif
