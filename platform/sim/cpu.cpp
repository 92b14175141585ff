#include "platform/sim/cpu.h"

namespace sim {

Cpu::Cpu() = default;

void Cpu::Interrupt(uint8_t number) {
  ++taken_;
  ++takenPerVector_[number];
  CallAsInterrupt(vectors_[number]);
}

void Cpu::CallAsInterrupt(VectorValue handler) {
  if (handler == 0) return;
  // PUSHF; CLI; the handler's IRET pops the flags, IF with them. A handler
  // may set IF itself (STI) to let higher-priority requests in.
  const bool savedIf = interruptFlag_;
  interruptFlag_ = false;
  ++depth_;
  struct Restore {
    Cpu& cpu;
    bool flag;
    ~Restore() {
      --cpu.depth_;
      cpu.interruptFlag_ = flag;
    }
  } restore{*this, savedIf};
  reinterpret_cast<HandlerBody>(handler)();
}

}  // namespace sim
