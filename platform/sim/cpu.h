// The processor as far as interrupts go: the interrupt flag, the 256-entry
// vector table and the taking of an interrupt. In the simulation a vector
// holds a handler body's address (reinterpret_cast<uintptr_t>(body)); 0 is
// an empty vector, which a delivery treats as an IRET on its own.
#ifndef KORVALIS_PLATFORM_SIM_CPU_H
#define KORVALIS_PLATFORM_SIM_CPU_H

#include <stdint.h>

#include <array>

namespace sim {

using VectorValue = uintptr_t;
using HandlerBody = void (*)();

inline VectorValue VectorOf(HandlerBody body) { return reinterpret_cast<VectorValue>(body); }

class Cpu {
 public:
  Cpu();

  bool InterruptFlag() const { return interruptFlag_; }
  void SetInterruptFlag(bool on) { interruptFlag_ = on; }

  VectorValue GetVector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, VectorValue handler) { vectors_[number] = handler; }
  const std::array<VectorValue, 256>& Vectors() const { return vectors_; }

  // Takes interrupt `number`: FLAGS pushed, IF cleared, the handler of the
  // vector run to its end, IRET pops IF again.
  void Interrupt(uint8_t number);
  // The same for a handler value found in a vector (a far call with flags
  // pushed, as a chaining handler does). 0 is ignored.
  void CallAsInterrupt(VectorValue handler);

  // How many handlers are running right now, nested ones counted.
  unsigned InterruptDepth() const { return depth_; }
  // Interrupts taken since the start (deliveries, not CallAsInterrupt).
  uint64_t InterruptsTaken() const { return taken_; }
  uint64_t InterruptsTaken(uint8_t number) const { return takenPerVector_[number]; }

 private:
  bool interruptFlag_ = true;
  unsigned depth_ = 0;
  uint64_t taken_ = 0;
  std::array<VectorValue, 256> vectors_{};
  std::array<uint64_t, 256> takenPerVector_{};
};

}  // namespace sim

#endif
