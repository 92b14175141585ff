// The receiving half of an 8250-family UART on its own: it samples the
// levels of a wire with its 16x clock and the frame of its LCR and takes in
// characters with their PE, FE and BI bits, as the chip's receiver does. The
// UART samples its RX level with one; a wiring that hands a byte-only peer
// what the UART sends samples the UART's TX pin with one at the peer's
// settings, so the peer gets what a UART set as it is would take in.
//
// How it samples (16450/16550 data sheets):
// - The 16x clock runs from power-on; writing the divisor latch reloads its
//   counter at once, so the rest of a frame under way is sampled at the new
//   rate.
// - A falling edge seen at a tick starts a frame, verified 8 ticks later
//   (high there: a glitch, ignored, and the search goes on from there); the
//   data bits LSB first, the parity bit and the first stop bit are sampled
//   every 16 ticks after that, with the word length and parity held from the
//   middle of the start bit. A character is complete at its stop sample: FE
//   when the stop bit sampled 0, PE when the sampled parity bit disagrees
//   with the sampled data, BI (with FE) when every bit, stop bit included,
//   sampled 0.
// - Resynchronisation: after a stop bit sampled 0 (and not a break) the
//   receiver takes that spacing bit for the next start bit and samples data
//   from there without waiting for a mark. The data sheets say it "samples
//   this start bit twice"; we read that as the stop sample counting as the
//   middle of the new start bit, so the new frame's first data sample comes
//   16 ticks after the stop sample.
// - After a break the receiver looks for a start bit only once the line has
//   gone back to marking, so a break loads one 00h however long it lasts.
#ifndef KORVALIS_PLATFORM_SIM_LINE_RECEIVER_H
#define KORVALIS_PLATFORM_SIM_LINE_RECEIVER_H

#include <stdint.h>

#include "platform/sim/device.h"
#include "platform/sim/wire.h"

namespace sim {

class LineReceiver {
 public:
  struct Character {
    uint8_t data;    // the sampled data bits (above the word length 0)
    uint8_t errors;  // LSR_PE | LSR_FE | LSR_BI
  };

  // Hunting for a start bit on `wire` from `now` (the line marking there).
  LineReceiver(const Wire& wire, Picoseconds now, uint16_t divisor, uint8_t lcr);
  LineReceiver& operator=(const LineReceiver&) = delete;

  // The divisor latch written at `at`, the present: every event due before
  // it has run.
  void LoadDivisor(uint16_t divisor, Picoseconds at);
  // LCR format bits (word length, parity), taken by the next frame.
  void SetLcr(uint8_t lcr) { lcr_ = lcr; }
  uint16_t Divisor() const { return clock_.divisor; }
  // Reads `wire` from now on: its levels from KeepFrom() on are those of
  // the wire read so far.
  void ReadFrom(const Wire& wire) { wire_ = &wire; }
  uint8_t Lcr() const { return lcr_; }
  // The wire's levels may have changed from `now`, the present, on: the
  // search for a start bit or a mark is done again.
  void WireChanged(Picoseconds now);

  // The moment of the next sample worth an event (kNever: none known yet).
  Picoseconds NextEvent() const { return eventAt_; }
  // Takes the sample due at NextEvent(); true when it completed a character.
  bool RunEvent(Character& out);
  // The moment of the next sample that may complete a character, from the
  // wire's levels as known now. The samples before it (the middle of a
  // start bit) change nothing but the receiver's own state: an owner may
  // take them late, as long as it takes them before the wire's levels up to
  // them, the divisor or the format change.
  Picoseconds NextCharacterEvent() const;
  // The earliest moment of the wire still to be read.
  Picoseconds KeepFrom() const;

 private:
  enum class State : uint8_t { Hunt, Frame, Mark };
  // A copy to look ahead with (NextCharacterEvent).
  LineReceiver(const LineReceiver&) = default;
  bool AtStopSample() const { return state_ == State::Frame && next_ != 0; }
  unsigned StopSample() const;  // index of the stop sample (0: the start bit's middle)
  Picoseconds SampleTime(unsigned sample) const;
  void TakeSamplesBy(Picoseconds t);
  bool ReadWholeFrame();
  void EdgeSeenBy(Picoseconds now);
  void Schedule();

  const Wire* wire_;
  BaudClock clock_;
  uint8_t lcr_;
  // Hunt: looking for a falling edge from from_; one known ahead of the
  // present is to be seen at tick start_. Frame: the frame whose edge was
  // seen at tick start_, next_ the next sample to take (0: the start bit's
  // middle), the samples before it in data_ and parity_. Mark: after a
  // break, waiting from from_ for the line to mark.
  State state_ = State::Hunt;
  Picoseconds from_;
  uint64_t start_ = 0;
  uint8_t frameLcr_ = 0;
  unsigned next_ = 0;
  unsigned data_ = 0;
  unsigned parity_ = 0;
  Picoseconds eventAt_ = kNever;
  Wire::Place place_ = 0;  // where the last read of wire_ stopped
  // The falling edge start_ was found from, when start_ is the first tick at
  // or after it under the clock as it is (kNever: start_ came otherwise, or
  // the clock was loaded after the edge).
  Picoseconds fall_ = kNever;
};

}  // namespace sim

#endif
