#include "platform/sim/wire.h"

#include <algorithm>

#include "platform/sim/uart_registers.h"

namespace sim {

using namespace uart;

namespace {

// A wire looks at what it may drop once it holds this many edges, and keeps
// the last ones (more than a frame) for an observer that comes later.
constexpr size_t kPruneAbove = 64;
constexpr size_t kAlwaysKept = 16;

// A frame's bits, the start bit first: the data bits LSB first, the parity
// bit, then the stop level.
unsigned FrameBitCount(uint8_t lcr) {
  return 2u + 5u + (lcr & LCR_WLS) + ((lcr & LCR_PEN) ? 1u : 0u);
}
// Bit i is the level of the frame's bit i.
unsigned FrameWord(uint8_t data, uint8_t lcr) {
  const unsigned dataBits = 5u + (lcr & LCR_WLS);
  unsigned word = (data & ((1u << dataBits) - 1u)) << 1;
  unsigned stop = 1u + dataBits;
  if (lcr & LCR_PEN) word |= ParityBit(data, lcr) << stop++;
  return word | (1u << stop);
}

}  // namespace

unsigned ParityBit(uint8_t data, uint8_t lcr) {
  if (lcr & LCR_SP) return (lcr & LCR_EPS) ? 0u : 1u;
  const unsigned mask = (1u << (5u + (lcr & LCR_WLS))) - 1u;
  const unsigned ones = static_cast<unsigned>(__builtin_popcount(data & mask));
  // Even parity makes the count of ones, parity bit included, even.
  return (lcr & LCR_EPS) ? (ones & 1u) : ((ones & 1u) ^ 1u);
}

// The first whole tick count whose time is at or after `t`, counting from 0
// (split at a round of ticks as BaudClock::TimeOf is).
namespace {
constexpr uint64_t kTicksPerRound = BaudClock::kTicksPerRound;
// The span of `n` ticks from the anchor, as TimeOf takes it.
uint64_t SpanOf(uint64_t n, uint64_t round) {
  return n / kTicksPerRound * round + n % kTicksPerRound * round / kTicksPerRound;
}
uint64_t TicksReaching(Picoseconds t, uint16_t divisor) {
  // A division by the round, known only at run time, costs more than a
  // floating estimate set right with spans (whose divisions are by a
  // constant): the estimate is off by a tick or two at most.
  const uint64_t round = BaudClock::RoundOf(divisor);
  uint64_t n = static_cast<uint64_t>(
      static_cast<double>(t) * (static_cast<double>(kTicksPerRound) / static_cast<double>(round)));
  while (SpanOf(n, round) < t) ++n;
  while (n > 0 && SpanOf(n - 1, round) >= t) --n;
  return n;
}

// A clock off its rate by s runs through the ticks of a nominal span d in
// d / (1 + s); the other way, a span d of real time holds the ticks of a
// nominal d (1 + s).
Picoseconds NominalSpan(Picoseconds d, int32_t skewPpm) {
  if (skewPpm == 0) return d;
  return static_cast<Picoseconds>(static_cast<double>(d) * (1e6 + skewPpm) / 1e6);
}
}  // namespace

uint64_t BaudClock::FirstAtOrAfter(Picoseconds t) const {
  if (t < at) return tick + 1;
  return tick + TicksReaching(NominalSpan(t - at, skewPpm), divisor);
}

void BaudClock::Load(Picoseconds t, uint16_t newDivisor) {
  // The last tick at or before t: one before the first that reaches t + 1.
  // That is never the anchor's own tick, though a slow clock's span of 1 ps
  // rounds to none: counting it would take the clock a tick back.
  const Picoseconds span = NominalSpan(t - at + 1, skewPpm);
  tick += TicksReaching(span == 0 ? 1 : span, divisor) - 1;
  at = t;
  divisor = newDivisor;
}

bool Wire::LevelAt(Picoseconds t) const {
  // Few edges lie after any moment asked about: look from the end.
  for (size_t i = edges_.size(); i > head_; --i) {
    if (edges_[i - 1].at <= t) return edges_[i - 1].level;
  }
  return initial_;
}

size_t Wire::FirstAfter(Picoseconds t) const {
  size_t i = edges_.size();
  while (i > head_ && edges_[i - 1].at > t) --i;
  return i;
}

size_t Wire::FirstAfter(Picoseconds t, Place& place) const {
  const size_t size = edges_.size();
  size_t i = place < erased_ + head_ ? head_ : static_cast<size_t>(place - erased_);
  if (i > size) i = size;
  while (i > head_ && edges_[i - 1].at > t) --i;
  while (i < size && edges_[i].at <= t) ++i;
  place = erased_ + i;
  return i;
}

bool Wire::LevelAt(Picoseconds t, Place& place) const {
  const size_t i = FirstAfter(t, place);
  return i > head_ ? edges_[i - 1].level : initial_;
}

Picoseconds Wire::NextTimeAt(Picoseconds from, bool level, Place& place) const {
  const size_t first = FirstAfter(from, place);
  if ((first > head_ ? edges_[first - 1].level : initial_) == level) return from;
  for (size_t i = first; i < edges_.size(); ++i) {
    if (edges_[i].level == level) return edges_[i].at;
  }
  return kNever;
}

void Wire::EdgesBetween(Picoseconds from, Picoseconds until, std::vector<Edge>& out) const {
  // Few edges lie after any moment asked about: find the first from the end.
  size_t first = edges_.size();
  while (first > head_ && edges_[first - 1].at >= from) --first;
  for (size_t i = first; i < edges_.size(); ++i) {
    const Edge& e = edges_[i];
    if (e.at >= until) break;
    if (e.at >= from) out.push_back(e);
  }
}

void Wire::Drive(Picoseconds at, bool level) {
  Cut(at, level);
  Tell(at);
}

void Wire::Cut(Picoseconds at, bool level) {
  while (edges_.size() > head_ && edges_.back().at >= at) {
    Changing();
    edges_.pop_back();
    ++version_;
  }
  Append(at, level);
}

void Wire::Follow(const Wire& source, Picoseconds from) {
  Cut(from, source.LevelAt(from));
  // The source's later edges each change its level and lie after `from`:
  // appended one by one, each would be kept as it is.
  const size_t first = source.FirstAfter(from);
  if (first < source.edges_.size()) Changing();
  // A frame's few edges: pushed one by one (see AppendChanges).
  for (size_t i = first; i < source.edges_.size(); ++i) edges_.push_back(source.edges_[i]);
  version_ += source.edges_.size() - first;
  Tell(from);
}

void Wire::Append(Picoseconds at, bool level) {
  const bool empty = edges_.size() == head_;
  const bool current = empty ? initial_ : edges_.back().level;
  if (level == current) return;
  Changing();
  ++version_;
  // Time never runs backwards on a wire: an edge told late lands on the last.
  if (!empty && at <= edges_.back().at) {
    // A zero-length level leaves no trace.
    at = edges_.back().at;
    edges_.pop_back();
    const bool before = edges_.size() == head_ ? initial_ : edges_.back().level;
    if (before != level) edges_.push_back(Edge{at, level});
  } else {
    edges_.push_back(Edge{at, level});
  }
}

size_t Wire::CopyObservers(WireObserver* (&observers)[kMaxObservers]) const {
  // One or two pointers: a plain loop, not the library's block copy.
  const size_t n = observers_.size();
  for (size_t i = 0; i < n; ++i) observers[i] = observers_[i];
  return n;
}

void Wire::WarnObservers() {
  changing_ = true;
  WireObserver* observers[kMaxObservers] = {};
  const size_t n = CopyObservers(observers);
  for (size_t i = 0; i < n; ++i) observers[i]->WireChanging(*this);
}

void Wire::AppendChanges(const Edge* changes, size_t n) {
  if (n == 0) return;
  Changing();
  version_ += n;
  // A frame's few edges: pushed one by one, which costs less than the
  // library's block copy of a range.
  for (size_t i = 0; i < n; ++i) edges_.push_back(changes[i]);
}

void Wire::Tell(Picoseconds from) {
  changing_ = false;
  // An observer may go away while being told (a wiring undone): copy first.
  // A wire has one or two observers (its receiver, a trace).
  WireObserver* observers[kMaxObservers] = {};
  const size_t n = CopyObservers(observers);
  for (size_t i = 0; i < n; ++i) observers[i]->WireChanged(*this, from);
  if (edges_.size() - head_ > kPruneAbove) Prune();
}

void Wire::AddObserver(WireObserver* observer) {
  if (observers_.size() < kMaxObservers &&
      std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void Wire::RemoveObserver(WireObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Wire::Prune() {
  Picoseconds keep = keepFrom_;
  for (const WireObserver* o : observers_) keep = std::min(keep, o->KeepFrom());
  // The level at `keep` must stay known: keep the last edge at or before it.
  size_t head = head_;
  const size_t last = edges_.size() - kAlwaysKept;
  if (head < last) {
    // The edges run in time order: the last one at or before `keep` (up to
    // `last`) is found by halves.
    const auto first = edges_.begin() + static_cast<ptrdiff_t>(head + 1);
    const auto end = edges_.begin() + static_cast<ptrdiff_t>(last + 1);
    const auto later =
        std::upper_bound(first, end, keep, [](Picoseconds t, const Edge& e) { return t < e.at; });
    head = static_cast<size_t>(later - edges_.begin()) - 1;
  }
  if (head != head_) {
    initial_ = edges_[head - 1].level;
    knownFrom_ = edges_[head - 1].at;
    head_ = head;
  }
  // The dropped edges' room is given back once it outweighs what is kept.
  if (head_ > kPruneAbove && head_ > edges_.size() - head_) {
    edges_.erase(edges_.begin(), edges_.begin() + static_cast<ptrdiff_t>(head_));
    erased_ += head_;
    head_ = 0;
  }
}

Picoseconds AppendFrame(Wire& wire, Picoseconds start, uint8_t data,
                        const CharacterFormat& format) {
  const BaudClock clock{start, 0, format.divisor, format.skewPpm};
  const unsigned n = FrameBitCount(format.lcr);
  const unsigned levels = FrameWord(data, format.lcr);
  // The wire holds each level appended: a bit like the one before adds nothing.
  for (unsigned i = 0; i < n; ++i) {
    const unsigned bit = (levels >> i) & 1u;
    if (i == 0 || bit != ((levels >> (i - 1)) & 1u)) wire.Append(clock.TimeOf(16u * i), bit != 0);
  }
  return FrameEnd(clock, format.lcr);
}

void AppendFrameAfter(Wire& wire, const BaudClock& clock, uint8_t data, uint8_t lcr,
                      Picoseconds after) {
  const unsigned n = FrameBitCount(lcr);
  const unsigned levels = FrameWord(data, lcr);
  // Bits that began before the anchor are on the wire already, and so are
  // those that begin by `after`, where the wire was cut.
  unsigned i = static_cast<unsigned>((clock.tick + 15u) / 16u);
  while (i < n && clock.TimeOf(16u * i) <= after) ++i;
  // Every bit left comes later than the wire's edges; only one at another
  // level than the bit before it is an edge, and only those are timed.
  // From the start edge, on the wire's start bit, a clock near its rate
  // sends the frame whole: it is noted as such below.
  const bool whole = clock.tick == 0 && after == clock.at && clock.skewPpm <= kWholeFrameSkewPpm &&
                     clock.skewPpm >= -kWholeFrameSkewPpm && !wire.LastLevel() &&
                     wire.LastEdge() <= after;
  Edge edges[11];
  size_t count = 0;
  bool level = wire.LastLevel();
  for (; i < n; ++i) {
    const bool bit = ((levels >> i) & 1u) != 0;
    if (bit == level) continue;
    level = bit;
    edges[count++] = Edge{clock.TimeOf(16u * i), bit};
  }
  wire.AppendChanges(edges, count);
  if (whole) {
    wire.NoteWholeFrame(WholeFrame{clock.at, 0, clock.divisor, static_cast<uint8_t>(lcr),
                                   static_cast<uint16_t>(levels)});
  }
}

FrameTimes FrameTimesOf(const BaudClock& clock, uint8_t lcr) {
  FrameTimes times;
  times.divisor = clock.divisor;
  times.lcr = lcr;
  times.skewPpm = clock.skewPpm;
  const unsigned n = FrameBitCount(lcr);
  for (unsigned i = 0; i < n; ++i) times.bit[i] = clock.TimeOf(16u * i) - clock.at;
  times.end = FrameEnd(clock, lcr) - clock.at;
  return times;
}

void AppendWholeFrame(Wire& wire, Picoseconds start, uint8_t data, const FrameTimes& times) {
  const uint8_t lcr = times.lcr;
  const unsigned n = FrameBitCount(lcr);
  const unsigned levels = FrameWord(data, lcr);
  const bool whole = times.skewPpm <= kWholeFrameSkewPpm && times.skewPpm >= -kWholeFrameSkewPpm &&
                     !wire.LastLevel() && wire.LastEdge() <= start;
  // The start bit is on the wire; every later bit at another level than the
  // one before it is an edge.
  Edge edges[11];
  size_t count = 0;
  bool level = wire.LastLevel();
  for (unsigned i = 1; i < n; ++i) {
    const bool bit = ((levels >> i) & 1u) != 0;
    if (bit == level) continue;
    level = bit;
    edges[count++] = Edge{start + times.bit[i], bit};
  }
  wire.AppendChanges(edges, count);
  if (whole) {
    wire.NoteWholeFrame(WholeFrame{start, 0, times.divisor, lcr, static_cast<uint16_t>(levels)});
  }
}

bool FrameLevelAt(const BaudClock& clock, uint8_t data, uint8_t lcr, Picoseconds t) {
  if (t < clock.at) return true;
  const unsigned n = FrameBitCount(lcr);
  // The bits begun by `t`: those before the anchor, then those whose time
  // has come; the level is the last one's.
  unsigned i = 1;
  while (i < n && (16u * i <= clock.tick || t >= clock.TimeOf(16u * i))) ++i;
  return ((FrameWord(data, lcr) >> (i - 1)) & 1u) != 0;
}

Picoseconds FrameEnd(const BaudClock& clock, uint8_t lcr) {
  return clock.TimeOf(8u * FrameHalfBits(lcr));
}

}  // namespace sim
