#include "platform/sim/line_receiver.h"

#include "platform/sim/uart_registers.h"

namespace sim {

using namespace uart;

LineReceiver::LineReceiver(const Wire& wire, Picoseconds now, uint16_t divisor, uint8_t lcr)
    : wire_(&wire), lcr_(lcr), from_(now) {
  clock_.divisor = divisor;
  Schedule();
}

namespace {
unsigned StopSampleOf(uint8_t lcr) {
  return 1u + 5u + (lcr & LCR_WLS) + ((lcr & LCR_PEN) ? 1u : 0u);
}
}  // namespace

unsigned LineReceiver::StopSample() const { return StopSampleOf(frameLcr_); }

Picoseconds LineReceiver::SampleTime(unsigned sample) const {
  return clock_.TimeOf(start_ + 8u + 16u * sample);
}

Picoseconds LineReceiver::KeepFrom() const {
  return state_ == State::Frame ? SampleTime(next_) : from_;
}

// A start edge already seen at a tick is counted from that tick whatever
// the clock does next: the frame has begun.
void LineReceiver::EdgeSeenBy(Picoseconds now) {
  if (state_ != State::Hunt || eventAt_ == kNever || clock_.TimeOf(start_) > now) return;
  state_ = State::Frame;
  frameLcr_ = lcr_;
  next_ = 0;
}

void LineReceiver::LoadDivisor(uint16_t divisor, Picoseconds at) {
  EdgeSeenBy(at);
  // The samples taken by now stand; the rest come at the new rate.
  if (state_ == State::Frame) TakeSamplesBy(at);
  clock_.Load(at, divisor);
  fall_ = kNever;  // a frame under way is no longer timed from its edge alone
  Schedule();
}

void LineReceiver::WireChanged(Picoseconds now) {
  EdgeSeenBy(now);
  Schedule();
}

void LineReceiver::TakeSamplesBy(Picoseconds t) {
  const unsigned bits = 5u + (frameLcr_ & LCR_WLS);
  const unsigned stop = StopSample();
  unsigned next = next_;
  if (next < 1 || next >= stop) return;
  const BaudClock clock = clock_;
  const uint64_t middle = start_ + 8u;  // of the start bit
  Picoseconds at = clock.TimeOf(middle + 16u * next);
  if (at > t) return;
  unsigned data = data_, parity = parity_;
  Wire::Reader reader(*wire_, at, place_);
  do {
    const unsigned level = reader.LevelAt(at) ? 1u : 0u;
    if (next <= bits) {
      data |= level << (next - 1);
    } else {
      parity = level;
    }
    if (++next == stop) break;
    at = clock.TimeOf(middle + 16u * next);
  } while (at <= t);
  place_ = reader.Stop();
  next_ = next;
  data_ = data;
  parity_ = parity;
}

// A frame whose start edge this receiver saw, sent whole on a clock of the
// same divisor and untouched since: each data and parity sample lies well
// inside its bit (see WholeFrame), so the samples read the levels it was
// sent with, and the stop sample the stop level. The bits are taken from
// the frame as sent.
bool LineReceiver::ReadWholeFrame() {
  const WholeFrame& frame = wire_->LastWholeFrame();
  if (next_ != 1 || fall_ == kNever || fall_ != frame.start || frame.version != wire_->Version() ||
      frame.divisor != clock_.divisor || clock_.skewPpm != 0 ||
      ((frame.lcr ^ frameLcr_) & (LCR_WLS | LCR_PEN)) != 0) {
    return false;
  }
  const unsigned bits = 5u + (frameLcr_ & LCR_WLS);
  data_ = (frame.levels >> 1) & ((1u << bits) - 1u);
  parity_ = (frameLcr_ & LCR_PEN) ? (frame.levels >> (1u + bits)) & 1u : 0u;
  next_ = StopSample();
  // No edge lies after the frame's last, which is before the stop sample.
  place_ = wire_->EndPlace();
  return true;
}

void LineReceiver::Schedule() {
  if (state_ == State::Mark) {
    const Picoseconds mark = wire_->NextTimeAt(from_, true, place_);
    if (mark != kNever) {
      state_ = State::Hunt;
      from_ = mark;
    }
  }
  switch (state_) {
    case State::Hunt: {
      const Picoseconds fall = wire_->NextTimeAt(from_, false, place_);
      if (fall == kNever) {
        eventAt_ = kNever;
      } else {
        // An edge from before the clock's last load is counted from the
        // first new tick, up to a tick after the edge plus one: no longer
        // timed from the edge alone.
        fall_ = fall >= clock_.at ? fall : kNever;
        start_ = clock_.FirstAtOrAfter(fall);
        eventAt_ = SampleTime(0);
      }
      break;
    }
    case State::Frame:
      eventAt_ = SampleTime(next_ == 0 ? 0 : StopSample());
      break;
    case State::Mark:
      eventAt_ = kNever;
      break;
  }
}

bool LineReceiver::RunEvent(Character& out) {
  const Picoseconds at = eventAt_;
  // Nothing before the frame's start edge is timed again: from its start
  // tick on its ticks are timed without the count since power-on.
  clock_.MoveAnchorTowards(start_);
  if (state_ == State::Hunt) {
    state_ = State::Frame;
    frameLcr_ = lcr_;
    next_ = 0;
  }
  if (next_ == 0) {
    // The middle of the start bit: still space, or it was a glitch.
    if (wire_->LevelAt(at, place_)) {
      state_ = State::Hunt;
      from_ = at;
    } else {
      frameLcr_ = lcr_;
      next_ = 1;
      data_ = 0;
      parity_ = 0;
    }
    Schedule();
    return false;
  }
  if (!ReadWholeFrame()) TakeSamplesBy(at - 1);
  const bool stop = wire_->LevelAt(at, place_);
  uint8_t errors = 0;
  bool allSpace = data_ == 0;
  if (frameLcr_ & LCR_PEN) {
    if (parity_ != ParityBit(static_cast<uint8_t>(data_), frameLcr_)) errors |= LSR_PE;
    allSpace = allSpace && parity_ == 0;
  }
  if (!stop) errors |= LSR_FE;
  if (allSpace && !stop) errors |= LSR_BI;
  out = Character{static_cast<uint8_t>(data_), errors};
  if (stop) {
    state_ = State::Hunt;
    from_ = at;
  } else if (errors & LSR_BI) {
    // One 00h per break: the next start bit is looked for once the line marks.
    state_ = State::Mark;
    from_ = at;
  } else {
    // The spacing stop bit is the next start bit, its sample the middle.
    start_ += 16u * StopSample();
    fall_ = kNever;
    frameLcr_ = lcr_;
    next_ = 1;
    data_ = 0;
    parity_ = 0;
  }
  Schedule();
  return true;
}

Picoseconds LineReceiver::NextCharacterEvent() const {
  if (eventAt_ == kNever || AtStopSample()) return eventAt_;
  // Most start bits are still space at their middle: the frame, in the
  // format held from there, ends at its stop sample.
  Wire::Place place = place_;
  if (!wire_->LevelAt(eventAt_, place)) return SampleTime(StopSampleOf(lcr_));
  // Start bits verified or found glitches, on a copy, up to the first
  // sample that ends a frame.
  LineReceiver ahead(*this);
  Character unused;
  while (ahead.eventAt_ != kNever && !ahead.AtStopSample()) ahead.RunEvent(unused);
  return ahead.eventAt_;
}

}  // namespace sim
