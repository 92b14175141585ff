// The seam's ports, interrupts, vectors, indivisible steps, end of program
// and heap, acting on the current simulated machine. Every operation is one
// seam call first: simulated time moves on and a pending interrupt may be
// taken, as at an instruction boundary of the PC.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace {

sim::Machine& M() {
  sim::Machine* m = sim::Machine::Current();
  if (m == nullptr) {
    fputs("korvalis: a seam function was called with no simulated machine\n", stderr);
    abort();
  }
  return *m;
}

sim::Machine& Call() {
  sim::Machine& m = M();
  m.SeamCall();
  return m;
}

}  // namespace

namespace Platform {

uint8_t PortIn(uint16_t port) { return Call().BusRead(port); }
void PortOut(uint16_t port, uint8_t value) { Call().BusWrite(port, value); }

void DisableInterrupts() { Call().Processor().SetInterruptFlag(false); }
void EnableInterrupts() { Call().Processor().SetInterruptFlag(true); }
void WaitForInterrupt() { M().WaitForInterrupt(); }

Vector HandlerVector(InterruptBody body) {
  Call();
  return sim::VectorOf(body);
}
Vector GetVector(uint8_t number) { return Call().Processor().GetVector(number); }
void SetVector(uint8_t number, Vector handler) { Call().Processor().SetVector(number, handler); }
void CallAsInterrupt(Vector handler) { Call().Processor().CallAsInterrupt(handler); }

// Interrupts are taken only inside seam calls, so the step after the call
// cannot be split.
void IndivisibleIncrement(volatile uint16_t& counter) {
  Call();
  counter = static_cast<uint16_t>(counter + 1);
}
void IndivisibleDecrement(volatile uint16_t& counter) {
  Call();
  counter = static_cast<uint16_t>(counter - 1);
}
void IndivisibleIncrement(volatile int16_t& counter) {
  Call();
  counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + 1);
}
bool IndivisibleDecrementIsZero(volatile int16_t& counter) {
  Call();
  const int16_t value = static_cast<int16_t>(static_cast<uint16_t>(counter) - 1);
  counter = value;
  return value == 0;
}

ExitProcedure GetExitProcedure() { return Call().GetExitProcedure(); }
void SetExitProcedure(ExitProcedure procedure) { Call().SetExitProcedure(procedure); }
void Exit(uint8_t code) { Call().Exit(code); }

void* HeapAllocate(uint16_t size) { return Call().HeapAllocate(size); }
void HeapFree(void* block, uint16_t size) { Call().HeapFree(block, size); }

}  // namespace Platform
