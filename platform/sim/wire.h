// The level of one serial wire over simulated time: the level before the
// first edge kept, then the edges (the moment the level changes and the level
// it takes). A transmitter writes a whole frame at once, so the edges run
// ahead of the present by up to a frame; a receiver reads the level at its
// own sampling instants from that list instead of ticking along with the bits.
#ifndef KORVALIS_PLATFORM_SIM_WIRE_H
#define KORVALIS_PLATFORM_SIM_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/sim/device.h"
#include "platform/sim/serial_line.h"

namespace sim {

class Wire;

// Told whenever a wire's levels from some moment on may have changed.
class WireObserver {
 public:
  virtual void WireChanged(const Wire& wire, Picoseconds from) = 0;
  // The wire is about to change (its first change since it last told):
  // an observer reading it in place takes now what it would have read by
  // the present.
  virtual void WireChanging(const Wire& wire) { (void)wire; }
  // The earliest moment whose level this observer may still ask for.
  virtual Picoseconds KeepFrom() const { return kNever; }

 protected:
  ~WireObserver() = default;
};

struct Edge {
  Picoseconds at;
  bool level;
};

// The last frame appended whole, from its start edge on, by a sender whose
// clock is at most kWholeFrameSkewPpm off its rate: what the wire carries
// from `start` on, as long as its version is still `version`. A receiver on
// the same divisor whose 16x clock saw that start edge samples bit k of the
// frame (k up to 10, the stop bit of the longest frame) 8 to 9 of its ticks
// after 16 k; the sender's bit k lasts from 16 k / (1 + s) to
// 16 (k + 1) / (1 + s) of them, s its skew. For |s| <= 2 % every sample
// lies inside its bit with more than 3 ticks (over 1.6 us) to spare, so the
// receiver reads the bits as sent.
constexpr int32_t kWholeFrameSkewPpm = 20000;
struct WholeFrame {
  Picoseconds start = kNever;
  uint64_t version = 0;
  uint16_t divisor = 0;
  uint8_t lcr = 0;
  uint16_t levels = 0;  // bit i: the level of the frame's bit i, the start bit first
};

class Wire {
 public:
  Wire() = default;
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // The level at `t` (an edge at `t` has taken effect).
  bool LevelAt(Picoseconds t) const;
  // A reader's place on the wire: the edge its last read stopped at. A
  // receiver reads near where it read last, a frame or so behind the last
  // edge: from its place it steps over an edge or two, not over every edge
  // after the moment asked. Any place is safe, one the wire has dropped or
  // never had included: it only says where the search begins.
  using Place = uint64_t;
  bool LevelAt(Picoseconds t, Place& place) const;
  // The first moment >= `from` at which the wire is at `level`; kNever if
  // the edges known so far never get there.
  Picoseconds NextTimeAt(Picoseconds from, bool level, Place& place) const;
  // The levels are known from this moment on (earlier edges dropped).
  Picoseconds KnownFrom() const { return knownFrom_; }
  // The time of the last edge known (0 with none).
  Picoseconds LastEdge() const { return edges_.size() == head_ ? 0 : edges_.back().at; }
  // The edges with `from <= at < until`, in time order.
  void EdgesBetween(Picoseconds from, Picoseconds until, std::vector<Edge>& out) const;

  // Levels at moments asked in time order, in one walk over the edges: a
  // frame's samples cost one search, not one each. The wire must not change
  // while it is read.
  class Reader {
   public:
    Reader(const Wire& wire, Picoseconds first, Place& place)
        : edges_(wire.edges_.data()),
          size_(wire.edges_.size()),
          head_(wire.head_),
          initial_(wire.initial_),
          erased_(wire.erased_),
          next_(wire.FirstAfter(first, place)) {}
    // `t` at or after the moment asked before (and `first`).
    bool LevelAt(Picoseconds t) {
      while (next_ < size_ && edges_[next_].at <= t) ++next_;
      return next_ > head_ ? edges_[next_ - 1].level : initial_;
    }
    // Where the reading stopped, for the next read to start from.
    Place Stop() const { return erased_ + next_; }

   private:
    const Edge* edges_;
    size_t size_, head_;
    bool initial_;
    Place erased_;
    size_t next_;  // the first edge later than the moment asked last
  };

  // The driver's word from `at` on: edges at or after `at` are dropped and
  // the level set. Observers are told.
  void Drive(Picoseconds at, bool level);
  // Adds an edge after the last one without telling (a frame being built);
  // Tell() once it is whole.
  void Append(Picoseconds at, bool level);
  // Drive() without telling.
  void Cut(Picoseconds at, bool level);
  // Edges in time order, each later than the last one and at the other
  // level than the one before it.
  void AppendChanges(const Edge* changes, size_t n);
  const WholeFrame& LastWholeFrame() const { return wholeFrame_; }
  void NoteWholeFrame(const WholeFrame& frame) {
    wholeFrame_ = frame;
    wholeFrame_.version = version_;
  }
  // The place after the last edge.
  Place EndPlace() const { return erased_ + edges_.size(); }
  // The level after the last edge known.
  bool LastLevel() const { return edges_.size() == head_ ? initial_ : edges_.back().level; }
  void Tell(Picoseconds from);
  // Takes `source`'s levels from `from` on, and tells.
  void Follow(const Wire& source, Picoseconds from);

  // The owner's own need for history (see KeepFrom), and the observers.
  void SetKeepFrom(Picoseconds from) { keepFrom_ = from; }
  // Counts every change of the edges, so that a driver can tell whether a
  // redrive changed anything.
  uint64_t Version() const { return version_; }
  static constexpr size_t kMaxObservers = 4;
  void AddObserver(WireObserver* observer);
  void RemoveObserver(WireObserver* observer);

 private:
  void Prune();
  size_t FirstAfter(Picoseconds t) const;  // index of the first edge later than t
  // The same searched from `place`, which is left there.
  size_t FirstAfter(Picoseconds t, Place& place) const;
  void Changing() {
    if (!changing_) WarnObservers();
  }
  // Once per change, not per edge: kept out of the edge loops.
  [[gnu::noinline]] void WarnObservers();
  // The observers as they are now: one may go away while being told.
  size_t CopyObservers(WireObserver* (&observers)[kMaxObservers]) const;

  bool initial_ = true;      // the level before the first edge kept: marking
  std::vector<Edge> edges_;  // in time order, from head_ on
  size_t head_ = 0;          // edges before it are dropped
  Place erased_ = 0;  // edges given back from the front: a Place is counted from the first ever
  Picoseconds keepFrom_ = kNever;
  Picoseconds knownFrom_ = 0;
  uint64_t version_ = 0;
  bool changing_ = false;  // changed since it last told
  WholeFrame wholeFrame_;
  std::vector<WireObserver*> observers_;
};

// The 16x clock of a UART's baud generator: 16 ticks to a bit, a tick
// lasting divisor / 1843200 s (not a whole number of picoseconds). It counts
// from an anchor, tick `tick` at `at`; writing the divisor latch reloads the
// counter, which re-anchors the clock at the moment of the write.
struct BaudClock {
  Picoseconds at = 0;
  uint64_t tick = 0;
  uint16_t divisor = 12;
  // The clock off its nominal rate, parts per million (+: faster): a
  // sender's wrong crystal (CharacterFormat.skewPpm).
  int32_t skewPpm = 0;

  // The time of tick `n` (n >= tick). A tick is divisor * 625000000 / 1152
  // ps, not a whole number: 1152 ticks make one, so the arithmetic splits
  // there and stays within 64 bits for any run. Inline: every edge and
  // sample of a frame is timed with it.
  static constexpr uint64_t kTicksPerRound = 1152;
  // A round's length in picoseconds (a divisor of 0 counts 65536).
  static constexpr uint64_t RoundOf(uint16_t divisor) {
    return (divisor == 0 ? 65536u : divisor) * 625000000ull;
  }
  [[gnu::always_inline]] Picoseconds TimeOf(uint64_t n) const {
    const uint64_t k = n - tick;
    const uint64_t round = RoundOf(divisor);
    const Picoseconds span = k < kTicksPerRound ? k * round / kTicksPerRound  // within a frame
                                                : k / kTicksPerRound * round +
                                                      k % kTicksPerRound * round / kTicksPerRound;
    return at + SkewedTime(span, skewPpm);
  }
  // The anchor moved on by whole rounds towards tick `n`, for a clock on
  // its rate: a round lasts a whole number of picoseconds, so every time from
  // there on stays to the picosecond what it was, and the ticks near `n` are
  // then timed within one round. Times and ticks before the new anchor are
  // no longer asked for.
  void MoveAnchorTowards(uint64_t n) {
    if (n <= tick || skewPpm != 0) return;
    const uint64_t rounds = (n - tick) / kTicksPerRound;
    at += rounds * RoundOf(divisor);
    tick += rounds * kTicksPerRound;
  }
  // The first tick at or after `t`; the one after the anchor when `t` lies
  // before it.
  uint64_t FirstAtOrAfter(Picoseconds t) const;
  // The divisor latch loaded at `t` (t >= at): the ticks done by then stand,
  // the next one comes a whole new tick after `t`.
  void Load(Picoseconds t, uint16_t newDivisor);
};

// Appends one frame of `data` as a transmitter with `format` sends it from
// `start`: the start bit, the data bits LSB first, the parity bit, and the
// stop level (marking, which the wire keeps until its next edge). Returns the
// moment the stop bits end.
Picoseconds AppendFrame(Wire& wire, Picoseconds start, uint8_t data, const CharacterFormat& format);
// A frame timed by `clock`, whose tick 0 is the start edge (a divisor loaded
// mid-frame re-anchors it): the edges after `after` (the rest of a frame
// under way, on a wire cut at `after`), the level at `t`, and the moment the
// stop bits end. `after` and `t` lie at or after the clock's anchor.
void AppendFrameAfter(Wire& wire, const BaudClock& clock, uint8_t data, uint8_t lcr,
                      Picoseconds after);
bool FrameLevelAt(const BaudClock& clock, uint8_t data, uint8_t lcr, Picoseconds t);
Picoseconds FrameEnd(const BaudClock& clock, uint8_t lcr);
// When a frame's bits begin after its start edge, and when it ends, for
// frames sent alike (one divisor, format and skew): what BaudClock::TimeOf
// gives on a clock anchored at the start edge, worked out once for a run of
// such frames.
struct FrameTimes {
  uint16_t divisor = 0;
  uint8_t lcr = 0xFF;  // LCR format bits; none yet
  int32_t skewPpm = 0;
  Picoseconds bit[11] = {};  // bit i begins this long after the start edge
  Picoseconds end = 0;
  bool For(uint16_t d, uint8_t l, int32_t s) const {
    return divisor == d && lcr == l && skewPpm == s;
  }
};
// Those of `clock` (tick 0 at the start edge) for LCR format bits `lcr`.
FrameTimes FrameTimesOf(const BaudClock& clock, uint8_t lcr);
// AppendFrameAfter from the start edge at `start`, the wire cut there to
// the start bit's space, with the frame's times worked out before.
void AppendWholeFrame(Wire& wire, Picoseconds start, uint8_t data, const FrameTimes& times);
// The parity bit a transmitter with LCR `lcr` sends after `data`.
unsigned ParityBit(uint8_t data, uint8_t lcr);

}  // namespace sim

#endif
