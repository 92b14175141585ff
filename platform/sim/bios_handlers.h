// The BIOS's own interrupt handlers, installed on every vector when a
// machine is built. They act on Machine::Current() through bus cycles, as
// the ROM code would through IN and OUT.
#ifndef KORVALIS_PLATFORM_SIM_BIOS_HANDLERS_H
#define KORVALIS_PLATFORM_SIM_BIOS_HANDLERS_H

#include "platform/sim/cpu.h"

namespace sim {

// Vector 08h (IRQ 0): tick count at 0040:006Ch +1, at 1800B0h back to 0
// with the midnight flag at 0040:0070h set; INT 1Ch; EOI to the master.
void BiosTimerTick();
// Vector 70h (IRQ 8): reads RTC register C (which releases IRQ 8), EOI to
// the slave, then to the master.
void BiosClockTick();
// Vector 71h (IRQ 9, the bus's IRQ 2 line): EOI to the slave, then INT 0Ah.
void BiosIrq2Redirect();
// Every other master vector (09h-0Fh, 0Ah included): the AT BIOS's
// unexpected-interrupt handler. It reads the in-service register; nothing in
// service means a spurious interrupt (FFh recorded at 0040:006Bh, no EOI).
// Otherwise it masks the line that fired, sends the EOIs and records the
// in-service byte at 0040:006Bh, so a line left unmasked with no handler
// is silenced after its first interrupt.
void BiosUnexpectedInterrupt();
// Vectors 72h-77h: the same for a slave line (mask on A1h, EOI to the slave,
// then the master). With nothing in service on the slave it was the slave's
// spurious IR7: FFh at 0040:006Bh, and only the master's IR2 gets its EOI.
void BiosUnexpectedSlaveInterrupt();
// All software vectors (INT 1Ch, 10h, 16h, 21h ... ): IRET.
void BiosPlainReturn();

// Fills the vector table as the BIOS leaves it.
void InstallBiosVectors(Cpu& cpu);

}  // namespace sim

#endif
