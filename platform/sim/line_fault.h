// Faults on the wire into a UART's receiver, as a bad line gives them:
// noise (each bit time's level inverted with some probability, idle time
// included), glitches (short spikes of the opposite level) and dropouts (the
// line held at space, a cable pulled for a moment).
//
// The layer sits between the receiver and the wire it listens to (the RX
// pin, or the chip's own transmitter in loop-back): where the receiver would
// copy that wire's levels for its sampling, it takes them with the faults
// laid over them (Apply), and samples those with its own 16x clock as it
// would any line. So a fault does to the chip exactly what the same levels
// on a real line would, and costs nothing while no fault is set.
//
// Faults come at random, from a seed: the same seed and the same run give
// the same faults. Each kind is drawn in time order from a generator of its
// own, one fault ahead of the present, and laid on the line by the layer's
// own event on the machine's clock as it begins; what the sender does never
// changes where they fall, so a replayed session meets them at the same
// moments. A sender off its clock
// (skew) is the sender's own doing: see Uart8250::SetTransmitSkew.
//
// Choices:
// - Noise: the bit times are those of the receiver's divisor at the moment
//   the next inverted one is drawn, laid end to end from the last one.
// - A glitch's width is counted in bit times of the receiver's divisor. Two
//   glitches that overlap make one longer spike.
// - A dropout holds the line at space whatever the source and the other
//   faults do. The next one is drawn from the end of the last, so that
//   dropouts never overlap: each one is a break of its own.
#ifndef KORVALIS_PLATFORM_SIM_LINE_FAULT_H
#define KORVALIS_PLATFORM_SIM_LINE_FAULT_H

#include <stdint.h>

#include <vector>

#include "platform/sim/device.h"
#include "platform/sim/wire.h"

namespace sim {

class Uart8250;

// The kinds, as bits (Touched).
enum FaultKind : uint8_t { kNoiseFault = 1, kGlitchFault = 2, kDropoutFault = 4 };

struct FaultPlan {
  double noise = 0;              // probability of a bit time inverted; 0: none
  double glitchesPerSecond = 0;  // on average; 0: none
  double glitchBits = 0;         // a glitch's width in bit times
  double dropoutsPerSecond = 0;  // on average; 0: none
  Picoseconds dropoutLength = 0;
};

class LineFault final : public Device {
 public:
  // Faults on `receiver`'s input from the host's present on. The caller
  // puts the layer on the machine's clock (MapDevice with no ports) and
  // then on the UART (Uart8250::SetInputFault).
  LineFault(DeviceHost& host, Uart8250& receiver, const FaultPlan& plan, uint64_t seed);
  ~LineFault() override;
  LineFault(const LineFault&) = delete;
  LineFault& operator=(const LineFault&) = delete;

  // Test face: one fault of `kind` over [from, until), at or after the present.
  void AddFault(FaultKind kind, Picoseconds from, Picoseconds until);

  // The faults that have begun so far: inverted bit times, glitches, dropouts.
  struct Counts {
    uint64_t noise = 0;
    uint64_t glitches = 0;
    uint64_t dropouts = 0;
  };
  const Counts& Applied() const { return applied_; }
  // The kinds of fault (FaultKind bits) that lay on the line anywhere in
  // [from, until], for the last two frame times or so.
  uint8_t Touched(Picoseconds from, Picoseconds until) const;

  // The receiver's side: `into` takes `source`'s levels from `from` on with
  // the faults over them (as Wire::Follow, and told).
  void Apply(const Wire& source, Picoseconds from, Wire& into);
  // The UART is going away: nothing is asked of it any more.
  void ReceiverGone() { receiver_ = nullptr; }

  // Device: no ports; its events draw the next fault of each kind.
  uint8_t Read(uint16_t) override { return 0xFF; }
  void Write(uint16_t, uint8_t) override {}
  Picoseconds NextEventTime() const override { return next_; }
  void AdvanceTo(Picoseconds now) override;

 private:
  struct Interval {
    Picoseconds from, until;
  };
  // One kind: its faults known, in order of their start (the last one drawn
  // lies ahead of the present), and the generator that draws them.
  struct Process {
    std::vector<Interval> known;
    uint64_t random = 0;
    Interval drawn{};                // the last one drawn,
    Picoseconds nextStart = kNever;  // and its start while it has not begun
  };
  enum { kNoise, kGlitch, kDropout, kKinds };

  void Draw(int kind, Picoseconds after);
  // One more fault of `kind` has begun on the line (for the exit report).
  void CountApplied(int kind);
  // The faults from `from` on changed: the receiver takes its input again.
  void Redrive(Picoseconds from);
  void NoteCleanFrame(const Wire& source, Picoseconds from, Wire& into) const;
  void Prune(Picoseconds now);
  void Schedule();
  double Uniform(int kind);
  Picoseconds ReceiverBitTime() const;

  DeviceHost& host_;
  Uart8250* receiver_;
  FaultPlan plan_;
  Process processes_[kKinds];
  Counts applied_;
  Picoseconds next_ = kNever;
  // Redrive's lists: the source's edges, and where faults begin (+1) and
  // end (-1).
  struct Bound {
    Picoseconds at;
    int kind;
    int step;
  };
  std::vector<Edge> scratch_;
  std::vector<Bound> bounds_;
};

}  // namespace sim

#endif
