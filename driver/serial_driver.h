// The serial port driver: what the program entry and the COM windows use.
#ifndef KORVALIS_DRIVER_SERIAL_DRIVER_H
#define KORVALIS_DRIVER_SERIAL_DRIVER_H

#include <stdint.h>

#include "driver/checkup.h"
#include "driver/irq_table.h"
#include "driver/ring_buffer.h"
#include "driver/serial_port.h"

// Once at program start: empties the IRQ table, marks both CheckUp forms as
// not installed and puts SerialDriverExit on the chain of exit procedures.
void SerialDriverInit();
// The exit procedure: removes the CheckUp and shuts the ports down.
void SerialDriverExit();
// Silences every open UART and gives back every vector and mask the driver
// took; runs once.
void ShutdownPorts();
extern bool PortsShutDown;

// Serves the polled ports (IRQ 0): at most one character each way per port.
void ServicePorts();
// The same, callable straight from an interrupt handler.
void ServicePortsInInterrupt();
// 1 at rest; a ServicePorts run does its work only when its own decrement
// brings it to 0, so a run interrupted by another one is never re-entered.
extern volatile int16_t ServiceGuard;

#endif
