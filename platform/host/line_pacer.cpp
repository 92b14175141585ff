#include "platform/host/line_pacer.h"

#include <memory>
#include <vector>

#include "platform/sim/uart_registers.h"

namespace host {

namespace {

std::vector<std::unique_ptr<LinePacer>>& Pacers() {
  static std::vector<std::unique_ptr<LinePacer>> pacers;
  return pacers;
}

}  // namespace

LinePacer& LinePacer::Create(sim::Machine& machine, sim::Uart8250& uart) {
  Pacers().emplace_back(new LinePacer(machine, uart));
  LinePacer& pacer = *Pacers().back();
  // No ports: only its events put it on the machine.
  machine.MapDevice(0, 0, pacer);
  return pacer;
}

void LinePacer::Push(const PacedCharacter& c, sim::Picoseconds handedOver) {
  if (uart_ == nullptr) return;
  const sim::Picoseconds start = handedOver > lineFree_ ? handedOver : lineFree_;
  lineFree_ = start + sim::CharacterTime(c.format);
  queue_.push_back(Entry{c, lineFree_});
  if (queue_.size() == 1) host_.EventTimeChanged();
}

// Neither tells the machine: an event it still expects finds an empty queue
// and costs nothing, and the machine may be on its way out.
void LinePacer::Clear() { queue_.clear(); }

void LinePacer::Detach() {
  queue_.clear();
  uart_ = nullptr;
}

sim::Picoseconds LinePacer::NextEventTime() const {
  return queue_.empty() ? sim::kNever : queue_.front().due;
}

void LinePacer::AdvanceTo(sim::Picoseconds now) {
  while (!queue_.empty() && queue_.front().due <= now) {
    const PacedCharacter c = queue_.front().c;
    queue_.pop_front();
    Deliver(c);
  }
}

void LinePacer::Deliver(const PacedCharacter& c) {
  if (uart_ == nullptr) return;
  switch (c.how) {
    case PacedCharacter::Frame:
      uart_->Receive(c.data, c.format);
      break;
    case PacedCharacter::Flagged:
      uart_->InjectReceived(c.data, c.errors);
      break;
    case PacedCharacter::Overrun:
      // The host's own UART lost characters before this one. On a 16450 the
      // lost character would have been overwritten in RBR by this one: the
      // chip shows this character with OE. Handing it over twice does just
      // that (the second store finds DR set), whether or not the tester had
      // taken the one before. A FIFO keeps its characters on overrun, so
      // there the loss cannot be shown without a lost character to drop.
      if (!(uart_->Peek(sim::Fcr) & sim::uart::FCR_ENABLE)) {
        uart_->InjectReceived(c.data, c.errors);
      } else {
        ++overrunsUnflagged_;
      }
      uart_->InjectReceived(c.data, c.errors);
      break;
  }
}

}  // namespace host
