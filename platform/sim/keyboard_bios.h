// The keyboard BIOS of the simulated PC (INT 16h AH=00h, 01h, 02h): the
// buffer of keystrokes the keyboard interrupt would have stored, and the
// shift flags.
//
// The BIOS buffer is 16 words with one always left free (head == tail means
// empty), so it holds 15 keystrokes; a keystroke arriving at a full buffer is
// dropped, as the BIOS drops it with a beep. Keystrokes are (scan code,
// character) pairs as the BIOS stores them; the host front end and the tests
// do the translation from keys.
//
// Shift flags: every keystroke carries the shift state it was typed with.
// Taking it (AH=00h) makes that state the held flags, as if the keys were
// still down when the program asks for the flags right after; SetShiftFlags
// sets the held flags directly. They live at 0040:0017 like the BIOS's.
#ifndef KORVALIS_PLATFORM_SIM_KEYBOARD_BIOS_H
#define KORVALIS_PLATFORM_SIM_KEYBOARD_BIOS_H

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "platform/sim/device.h"

namespace sim {

class KeyboardBios {
 public:
  static constexpr size_t kCapacity = 15;

  // `clock` tells the simulated time at which scripted keystrokes arrive;
  // `biosDataArea` is the machine's 256 bytes at 0040:0000. Both must
  // outlive this object.
  KeyboardBios(const DeviceHost& clock, uint8_t* biosDataArea);

  // ---- test and front-end face
  void Push(uint8_t scan, uint8_t character, uint8_t shiftFlags = 0);  // arrives now
  // Arrives at simulated time `at` (at once if that has passed). Keystrokes
  // scripted for the same moment arrive in the order they were scripted.
  void Script(Picoseconds at, uint8_t scan, uint8_t character, uint8_t shiftFlags = 0);
  void SetShiftFlags(uint8_t flags);
  // Keystrokes in the buffer now. Inline: every main-loop pass asks.
  size_t Waiting() const {
    if (clock_.Now() >= nextArrival_) Arrive();
    return count_;
  }
  size_t Scripted() const;                     // keystrokes scripted that have not arrived yet
  size_t Dropped() const { return dropped_; }  // lost to a full buffer
  // When the next scripted keystroke arrives; kNever when none is left.
  Picoseconds NextArrival() const;

  // ---- BIOS face (the seam functions call these; none of them waits)
  bool KeyAvailable() const { return Waiting() != 0; }  // AH=01h: ZF clear
  bool TakeKey(uint16_t& key);                          // AH=00h when a key waits: AH scan, AL char
  uint8_t ShiftFlags() const;                           // AH=02h

 private:
  struct Keystroke {
    uint16_t key;
    uint8_t shiftFlags;
  };
  void Store(const Keystroke& stroke) const;
  void Arrive() const;  // moves the scripted keystrokes that are due

  const DeviceHost& clock_;
  uint8_t* bda_;
  // Keystrokes reach the buffer lazily, when the BIOS is asked; the buffer is
  // therefore mutable state behind const queries. A ring of kCapacity.
  mutable Keystroke buffer_[kCapacity] = {};
  mutable size_t head_ = 0;
  mutable size_t count_ = 0;
  mutable std::multimap<Picoseconds, Keystroke> scripted_;
  mutable Picoseconds nextArrival_ = kNever;  // the first scripted keystroke's time
  mutable size_t dropped_ = 0;
};

}  // namespace sim

#endif
