#include "platform/sim/keyboard_bios.h"

namespace sim {
namespace {
constexpr size_t kShiftFlags = 0x17;  // 0040:0017, the BIOS's shift state byte
}  // namespace

KeyboardBios::KeyboardBios(const DeviceHost& clock, uint8_t* biosDataArea)
    : clock_(clock), bda_(biosDataArea) {}

void KeyboardBios::Store(const Keystroke& stroke) const {
  if (count_ >= kCapacity) {
    ++dropped_;
    return;
  }
  buffer_[(head_ + count_) % kCapacity] = stroke;
  ++count_;
}

void KeyboardBios::Arrive() const {
  const Picoseconds now = clock_.Now();
  while (!scripted_.empty() && scripted_.begin()->first <= now) {
    Store(scripted_.begin()->second);
    scripted_.erase(scripted_.begin());
  }
  nextArrival_ = scripted_.empty() ? kNever : scripted_.begin()->first;
}

void KeyboardBios::Push(uint8_t scan, uint8_t character, uint8_t shiftFlags) {
  Arrive();  // what was due earlier comes first
  Store({static_cast<uint16_t>((scan << 8) | character), shiftFlags});
}

void KeyboardBios::Script(Picoseconds at, uint8_t scan, uint8_t character, uint8_t shiftFlags) {
  // A multimap keeps keys of equal time in insertion order.
  scripted_.emplace(at, Keystroke{static_cast<uint16_t>((scan << 8) | character), shiftFlags});
  if (at < nextArrival_) nextArrival_ = at;
}

void KeyboardBios::SetShiftFlags(uint8_t flags) { bda_[kShiftFlags] = flags; }

size_t KeyboardBios::Scripted() const {
  Arrive();
  return scripted_.size();
}

Picoseconds KeyboardBios::NextArrival() const {
  if (clock_.Now() >= nextArrival_) Arrive();
  return nextArrival_;
}

bool KeyboardBios::TakeKey(uint16_t& key) {
  Arrive();
  if (count_ == 0) return false;
  const Keystroke& front = buffer_[head_];
  key = front.key;
  bda_[kShiftFlags] = front.shiftFlags;
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

uint8_t KeyboardBios::ShiftFlags() const { return bda_[kShiftFlags]; }

}  // namespace sim
