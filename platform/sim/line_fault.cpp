#include "platform/sim/line_fault.h"

#include <string.h>

#include <algorithm>

#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"

namespace sim {

namespace {

// The longest gap drawn: far beyond any run, and safe to add to a time.
constexpr Picoseconds kFarAway = Picoseconds{1} << 60;

// The natural logarithm of x > 0, in plain IEEE arithmetic: the same bits on
// every machine and C library, so that a recorded run's faults fall at the
// same moments wherever it is replayed (and no libm for the program). x =
// m 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(z), z = (m-1)/(m+1),
// |z| < 0.172, whose series has converged to double precision by z^29.
double NaturalLog(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
  bits = (bits & ~(uint64_t{0x7FF} << 52)) | (uint64_t{1022} << 52);  // m in [0.5, 1)
  double m;
  memcpy(&m, &bits, sizeof m);
  if (m < 0.70710678118654752) {
    m *= 2;
    exponent -= 1;
  }
  const double z = (m - 1) / (m + 1);
  const double z2 = z * z;
  double term = z, sum = 0;
  for (int k = 1; k <= 29; k += 2) {
    sum += term / k;
    term *= z2;
  }
  return 2 * sum + exponent * 0.69314718055994531;
}

Picoseconds ToPicoseconds(double seconds) {
  const double ps = seconds * static_cast<double>(kPicosecondsPerSecond);
  if (!(ps < static_cast<double>(kFarAway))) return kFarAway;
  return ps < 1 ? 1 : static_cast<Picoseconds>(ps);
}

}  // namespace

LineFault::LineFault(DeviceHost& host, Uart8250& receiver, const FaultPlan& plan, uint64_t seed)
    : host_(host), receiver_(&receiver), plan_(plan) {
  for (int k = 0; k < kKinds; ++k) {
    // A generator of its own for each kind, so that one kind's draws never
    // move another's.
    processes_[k].random = seed ^ (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(k + 1));
  }
  const Picoseconds now = host_.Now();
  if (plan_.noise > 0) Draw(kNoise, now);
  if (plan_.glitchesPerSecond > 0) Draw(kGlitch, now);
  if (plan_.dropoutsPerSecond > 0) Draw(kDropout, now);
  Schedule();
}

LineFault::~LineFault() {
  if (receiver_ != nullptr && receiver_->InputFault() == this) receiver_->SetInputFault(nullptr);
}

void LineFault::Redrive(Picoseconds from) {
  if (receiver_ != nullptr && receiver_->InputFault() == this) receiver_->InputFaultChanged(from);
}

// SplitMix64: a 64-bit state stepped by a constant and mixed; plenty for
// faults, and the same numbers on every machine.
double LineFault::Uniform(int kind) {
  uint64_t z = (processes_[kind].random += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // (0, 1]: never 0, so that its logarithm is finite.
  return static_cast<double>((z >> 11) + 1) * (1.0 / 9007199254740992.0);
}

Picoseconds LineFault::ReceiverBitTime() const {
  return BitTime(receiver_ != nullptr ? receiver_->Divisor() : 12);
}

void LineFault::Draw(int kind, Picoseconds after) {
  Process& p = processes_[kind];
  Interval next{};
  if (kind == kNoise) {
    // The bit times before the next inverted one are geometric: each one
    // is inverted with probability P on its own.
    const Picoseconds bit = ReceiverBitTime();
    const double clean = NaturalLog(Uniform(kind)) / NaturalLog(1 - plan_.noise);
    const Picoseconds gap = clean * static_cast<double>(bit) < static_cast<double>(kFarAway)
                                ? static_cast<Picoseconds>(clean) * bit  // whole bit times
                                : kFarAway;
    next = Interval{after + gap, after + gap + bit};
  } else {
    // Arrivals at a rate: exponential gaps, from the start of the last
    // glitch, or from the end of the last dropout (a cable is not pulled
    // again while it is out).
    const double rate = kind == kGlitch ? plan_.glitchesPerSecond : plan_.dropoutsPerSecond;
    const Picoseconds at = after + ToPicoseconds(-NaturalLog(Uniform(kind)) / rate);
    const Picoseconds length =
        kind == kGlitch ? ToPicoseconds(plan_.glitchBits * static_cast<double>(ReceiverBitTime()) /
                                        static_cast<double>(kPicosecondsPerSecond))
                        : plan_.dropoutLength;
    next = Interval{at, at + length};
  }
  p.known.push_back(next);
  p.drawn = next;
  p.nextStart = next.from;
}

void LineFault::CountApplied(int kind) {
  if (kind == kNoise) {
    applied_.noise += 1;
  } else if (kind == kGlitch) {
    applied_.glitches += 1;
  } else {
    applied_.dropouts += 1;
  }
}

void LineFault::AddFault(FaultKind kind, Picoseconds from, Picoseconds until) {
  const int k = kind == kNoiseFault ? kNoise : kind == kGlitchFault ? kGlitch : kDropout;
  std::vector<Interval>& known = processes_[k].known;
  const Interval added{from, until};
  known.insert(
      std::upper_bound(known.begin(), known.end(), added,
                       [](const Interval& a, const Interval& b) { return a.from < b.from; }),
      added);
  CountApplied(k);
  Redrive(from);
}

void LineFault::AdvanceTo(Picoseconds now) {
  if (now < next_) return;  // nothing has begun since the last event
  for (int k = 0; k < kKinds; ++k) {
    Process& p = processes_[k];
    while (p.nextStart <= now) {
      // The fault drawn has begun: count it and draw the one after it.
      CountApplied(k);
      const Picoseconds began = p.drawn.from;
      Draw(k, k == kGlitch ? p.drawn.from : p.drawn.until);
      // Only now does it lie on the line: the receiver never meets a fault
      // that has not begun (it would have to look past it at every edge).
      Redrive(began);
    }
  }
  Prune(now);
  Schedule();
}

void LineFault::Schedule() {
  const Picoseconds before = next_;
  next_ = kNever;
  for (const Process& p : processes_) next_ = std::min(next_, p.nextStart);
  if (next_ < before) host_.EventTimeChanged();
}

void LineFault::Prune(Picoseconds now) {
  // What the log asks about (a frame just received) and a wire told a
  // little late both lie within two frame times of the longest format.
  const Picoseconds keep =
      2 * CharacterTime(
              CharacterFormat{receiver_ != nullptr ? receiver_->Divisor() : uint16_t{12}, 0x0F});
  if (now <= keep) return;
  const Picoseconds before = now - keep;
  for (Process& p : processes_) {
    size_t drop = 0;
    while (drop + 1 < p.known.size() && p.known[drop].until < before) ++drop;
    if (drop > 0) p.known.erase(p.known.begin(), p.known.begin() + static_cast<ptrdiff_t>(drop));
  }
}

uint8_t LineFault::Touched(Picoseconds from, Picoseconds until) const {
  static constexpr uint8_t kBits[kKinds] = {kNoiseFault, kGlitchFault, kDropoutFault};
  uint8_t touched = 0;
  for (int k = 0; k < kKinds; ++k) {
    for (const Interval& i : processes_[k].known) {
      if (i.from <= until && i.until > from) touched |= kBits[k];
    }
  }
  return touched;
}

// The levels from `from` on change only where the source has an edge or a
// fault begins or ends. Both lists are walked once, in time order, with the
// source's level and the number of faults of each kind in force.
void LineFault::Apply(const Wire& source, Picoseconds from, Wire& into) {
  // Most of the time no fault is on the line: the levels as they are.
  bool clean = true;
  for (const Process& p : processes_) {
    for (const Interval& i : p.known) {
      if (i.from >= p.nextStart) break;  // drawn, not begun
      if (i.until > from) clean = false;
    }
  }
  if (clean) {
    into.Follow(source, from);
    NoteCleanFrame(source, from, into);
    return;
  }
  // With a fault over the levels laid again, no frame sent whole is noted.
  scratch_.clear();
  source.EdgesBetween(from + 1, kNever, scratch_);
  bounds_.clear();
  int active[kKinds] = {};
  for (int k = 0; k < kKinds; ++k) {
    for (const Interval& i : processes_[k].known) {
      if (i.from >= processes_[k].nextStart) break;  // drawn, not begun
      if (i.from <= from && from < i.until) ++active[k];
      if (i.from > from) bounds_.push_back(Bound{i.from, k, +1});
      if (i.until > from) bounds_.push_back(Bound{i.until, k, -1});
    }
  }
  std::sort(bounds_.begin(), bounds_.end(),
            [](const Bound& a, const Bound& b) { return a.at < b.at; });
  bool sent = source.LevelAt(from);
  auto level = [&] {
    // A pulled cable leaves the receiver's input at space, whatever else.
    if (active[kDropout] > 0) return false;
    return (sent != (active[kNoise] > 0)) != (active[kGlitch] > 0);
  };
  into.Cut(from, level());
  size_t e = 0, b = 0;
  while (e < scratch_.size() || b < bounds_.size()) {
    const Picoseconds at =
        b == bounds_.size() || (e < scratch_.size() && scratch_[e].at <= bounds_[b].at)
            ? scratch_[e].at
            : bounds_[b].at;
    while (e < scratch_.size() && scratch_[e].at == at) sent = scratch_[e++].level;
    while (b < bounds_.size() && bounds_[b].at == at) {
      active[bounds_[b].kind] += bounds_[b].step;
      ++b;
    }
    into.Append(at, level());
  }
  into.Tell(from);
}

// The levels from `from` on were laid with no fault begun over them: a
// frame sent whole that begins there, before the next fault drawn of each
// kind (with room for a slower sender), is on the receiver's input as sent.
void LineFault::NoteCleanFrame(const Wire& source, Picoseconds from, Wire& into) const {
  const WholeFrame& frame = source.LastWholeFrame();
  if (frame.version != source.Version() || frame.start == kNever || frame.start < from) return;
  const Picoseconds end =
      frame.start + 2 * CharacterTime(CharacterFormat{frame.divisor, frame.lcr});
  for (const Process& p : processes_) {
    if (p.nextStart <= end) return;
  }
  into.NoteWholeFrame(frame);
}

}  // namespace sim
