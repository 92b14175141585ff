// Line faults against the receiver's data sheet arithmetic: a sender off its
// clock, spikes of space on an idle line, dropouts and noise, seen through
// the chip's own 16x sampling (start edge found at a tick, checked 8 ticks
// later, every later bit sampled 16 ticks after the one before).
#include "platform/sim/line_fault.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/uart_probe.h"
#include "tests/sim/fake_host.h"

namespace sim_test {
namespace {

using namespace sim::uart;
using sim::CharacterFormat;
using sim::FaultPlan;
using sim::LineFault;
using sim::Picoseconds;
using sim::Uart8250;

void Program(Uart8250& uart, uint16_t divisor, uint8_t lcr) {
  uart.Write(LCR, LCR_DLAB);
  uart.Write(DLL, divisor & 0xFF);
  uart.Write(DLM, divisor >> 8);
  uart.Write(LCR, lcr);
}

// Every character the receiver takes, with its errors and moment.
struct Received {
  uint8_t data;
  uint8_t errors;
  Picoseconds at;
};
class Collector final : public sim::UartProbe {
 public:
  void SignalChanged(const Uart8250&, sim::UartSignal, bool, Picoseconds) override {}
  void CharacterSent(const Uart8250&, uint8_t, Picoseconds) override {}
  void CharacterReceived(const Uart8250&, uint8_t data, uint8_t errors, Picoseconds at) override {
    got.push_back(Received{data, static_cast<uint8_t>(errors & ~LSR_OE), at});  // nobody reads RBR
  }
  std::vector<Received> got;
};

// The receiver's 16x clock at divisor 1 ticks 1152 times in exactly 625 us
// (1.8432 MHz), so a multiple of 625 us is a tick: a start edge there is
// seen at once (phase 0), one a picosecond later a whole tick late.
constexpr Picoseconds kRound = 625 * kUs;

// ------------------------------------------------------------------ skew

// A sender off by s has bits of b' = 1/(1+s) of the receiver's bit. With m =
// 1 + data + parity bits before the stop bit and F = m + stop bits, the
// receiver finding the start edge φ bit after it (0 <= φ < 1/16) samples
// bit j at j + 0.5 + φ:
// - fast (s > 0), characters back to back: the stop sample must come before
//   the next start bit, m + 0.5 + φ < F b', and the last bit before the
//   stop bit must not be sampled in it, m - 0.5 + φ < m b';
// - slow (s < 0): the stop sample must not fall in the bit before it,
//   m + 0.5 + φ >= m b'.
// So every character is clean for any φ while
//   1 + s < min(F / (m + 9/16), m / (m - 7/16))  and  1 + s >= m / (m + 1/2),
// and FE is certain (next start bit, or a 0 in the bit before the stop bit)
// for any φ once
//   1 + s >= F / (m + 1/2)  or  1 + s < m / (m + 9/16).
// Between those edges it depends on φ. With 2 (or 1.5) stop bits the fast
// side goes wrong in the data long before the stop bit, so FE comes late.
struct SkewRow {
  const char* name;
  uint8_t lcr;
  uint8_t data;         // its bit before the stop bit is 0, so a late stop sample reads space
  int32_t fastClean;    // ppm: clean below
  int32_t fastFraming;  // ppm: FE beyond
  int32_t slowClean;    // ppm: clean above
  int32_t slowFraming;  // ppm: FE beyond
};
const SkewRow kSkewRows[] = {
    // m 9, F 10: 10/9.5625, 10/9.5, 9/9.5, 9/9.5625
    {"8N1", 0x03, 0x41, 45752, 52631, -52631, -58823},
    // the same lengths with the parity bit in place of data bit 7 (even: 0 for 41h)
    {"7E1", 0x1A, 0x41, 45752, 52631, -52631, -58823},
    // m 10, F 11: 11/10.5625, 11/10.5, 10/10.5, 10/10.5625
    {"8E1", 0x1B, 0x41, 41420, 47619, -47619, -53254},
    // m 9, F 11: 9/8.5625 (data) before 11/9.5625; FE at 11/9.5
    {"8N2", 0x07, 0x41, 51094, 157894, -52631, -58823},
    // m 6, F 7: 7/6.5625, 7/6.5, 6/6.5, 6/6.5625
    {"5N1", 0x00, 0x01, 66666, 76923, -76923, -85714},
    // m 6, F 7.5: 6/5.5625 (data) before 7.5/6.5625; FE at 7.5/6.5
    {"5N1.5", 0x04, 0x01, 78651, 153846, -76923, -85714},
};

// A null-modem pair at 9600 baud streaming `data` back to back from A, whose
// clock is off by `skewPpm`; what B took.
std::vector<Received> StreamWithSkew(uint8_t lcr, uint8_t data, int32_t skewPpm, int count) {
  FakeHost host;
  Uart8250 a(host, 3), b(host, 4);
  Program(a, 12, lcr);
  Program(b, 12, lcr);
  sim::ConnectNullModem(a, b);
  a.SetTransmitSkew(skewPpm);
  Collector seen;
  b.AddProbe(&seen);
  int sent = 0;
  auto feed = [&] {
    if (sent < count && (a.Peek(sim::Lsr) & LSR_THRE)) {
      a.Write(THR, data);
      ++sent;
    }
  };
  feed();
  RunAll(host, {&a, &b}, 3 * count * sim::CharacterTime({12, lcr}), feed);
  b.RemoveProbe(&seen);
  sim::Unplug(a);
  sim::Unplug(b);
  return seen.got;
}

TEST(LineFaultSkew, CleanInsideTheBandsFramingErrorsOutside) {
  constexpr int kCount = 40;
  for (const SkewRow& r : kSkewRows) {
    const uint8_t mask = static_cast<uint8_t>((1u << (5 + (r.lcr & 3))) - 1);
    for (int32_t skew : {r.fastClean - 1000, r.slowClean + 1000}) {
      const auto got = StreamWithSkew(r.lcr, r.data, skew, kCount);
      ASSERT_EQ(got.size(), size_t{kCount}) << r.name << " skew " << skew << " ppm";
      for (const Received& g : got) {
        EXPECT_EQ(g.data, r.data & mask) << r.name << " skew " << skew << " ppm";
        EXPECT_EQ(g.errors, 0) << r.name << " skew " << skew << " ppm";
      }
    }
    for (int32_t skew : {r.fastFraming + 1000, r.slowFraming - 1000}) {
      const auto got = StreamWithSkew(r.lcr, r.data, skew, kCount);
      ASSERT_FALSE(got.empty()) << r.name << " skew " << skew << " ppm";
      // The very first character already meets the next start bit (fast)
      // or has its stop bit sampled in the bit before it (slow).
      EXPECT_TRUE(got[0].errors & LSR_FE) << r.name << " skew " << skew << " ppm";
    }
  }
}

// A lone 00h from a sender 6 % fast, on the receiver's divisor: its bit 7
// is sampled at 8.5 to 8.56 bits of the receiver, inside the sender's stop
// bit (8.49 to 9.43), and the stop sample finds the idle line.
TEST(LineFaultSkew, ALoneFastCharacterHasItsLastBitSampledInTheStopBit) {
  const auto got = StreamWithSkew(0x03, 0x00, 60000, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(int(got[0].data), 0x80);
  EXPECT_EQ(int(got[0].errors), 0);
}

// Between the edges the phase decides. Two 8N1 characters back to back from
// a sender 'faster by s', the first start edge at a tick of the receiver
// (φ = 0: FE from s = 10/9.5 - 1 = 5.263 %) or just after one (φ = 1/16:
// from 10/9.5625 - 1 = 4.575 %); the slow side at φ = 0 fails below
// 9/9.5 - 1 = -5.263 %.
TEST(LineFaultSkew, BetweenTheEdgesThePhaseOfTheStartEdgeDecides) {
  struct Row {
    Picoseconds phase;  // after a tick
    int32_t skewPpm;
    bool framing;
  } rows[] = {
      {0, 52000, false}, {0, 53000, true},   {1, 45000, false},
      {1, 46500, true},  {0, -52000, false}, {0, -53000, true},
  };
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 b(host, 4);
    Program(b, 1, 0x03);
    Collector seen;
    b.AddProbe(&seen);
    host.now = 4 * kRound + r.phase;
    // 41h: bit 7 is 0, so a stop bit sampled in it reads space.
    b.SetLineSkew(r.skewPpm);
    b.Receive(0x41, CharacterFormat{1, 0x03});
    b.Receive(0x41, CharacterFormat{1, 0x03});
    host.RunDevice(b, host.now + 3 * sim::CharacterTime({1, 0x03}));
    ASSERT_FALSE(seen.got.empty());
    EXPECT_EQ((seen.got[0].errors & LSR_FE) != 0, r.framing)
        << "phase " << r.phase << " ps, skew " << r.skewPpm << " ppm";
    b.RemoveProbe(&seen);
  }
}

// ------------------------------------------------------------------ space on an idle line

// A spike of space on an idle 8N1 line at divisor 1, starting on a tick:
// shorter than half a bit it is gone at the mid-start check; longer, it is
// a start bit, and every later sample that falls inside it reads 0 (bit j
// at j + 0.5 bit). Past the stop sample (9.5 bits) it is a break: 00h with
// FE and BI, and one only however long it lasts.
TEST(LineFaultSpace, GlitchesAndDropoutsOnAnIdleLine) {
  struct Row {
    sim::FaultKind kind;
    double bits;
    std::vector<Received> expected;  // `at` unused
  } rows[] = {
      {sim::kGlitchFault, 0.3, {}},
      {sim::kGlitchFault, 0.49, {}},
      {sim::kGlitchFault, 0.51, {{0xFF, 0, 0}}},
      {sim::kGlitchFault, 1.0, {{0xFF, 0, 0}}},
      {sim::kGlitchFault, 2.2, {{0xFE, 0, 0}}},
      {sim::kGlitchFault, 3.0, {{0xFC, 0, 0}}},
      {sim::kDropoutFault, 5.0, {{0xF0, 0, 0}}},
      {sim::kDropoutFault, 9.0, {{0x00, 0, 0}}},
      {sim::kDropoutFault, 9.6, {{0x00, LSR_FE | LSR_BI, 0}}},
      // more than two frames
      {sim::kDropoutFault, 25.0, {{0x00, LSR_FE | LSR_BI, 0}}},
  };
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 b(host, 4);
    Program(b, 1, 0x03);
    LineFault fault(host, b, FaultPlan{}, 1);
    b.SetInputFault(&fault);
    Collector seen;
    b.AddProbe(&seen);
    const Picoseconds at = 4 * kRound;
    fault.AddFault(r.kind, at, at + static_cast<Picoseconds>(r.bits * sim::BitTime(1)));
    RunAll(host, {&b, &fault}, at + 40 * sim::BitTime(1));
    ASSERT_EQ(seen.got.size(), r.expected.size()) << r.bits << " bits";
    for (size_t i = 0; i < r.expected.size(); ++i) {
      EXPECT_EQ(seen.got[i].data, r.expected[i].data) << r.bits << " bits";
      EXPECT_EQ(seen.got[i].errors, r.expected[i].errors) << r.bits << " bits";
    }
    b.RemoveProbe(&seen);
  }
}

// Faults lie on what the receiver hears in loop-back too.
TEST(LineFaultSpace, LoopBackHearsTheDropout) {
  FakeHost host;
  Uart8250 b(host, 4);
  Program(b, 1, 0x03);
  b.Write(MCR, MCR_LOOP);
  LineFault fault(host, b, FaultPlan{}, 1);
  b.SetInputFault(&fault);
  fault.AddFault(sim::kDropoutFault, 4 * kRound, 4 * kRound + 30 * sim::BitTime(1));
  RunAll(host, {&b, &fault}, 6 * kRound);
  EXPECT_EQ(b.Read(LSR) & (LSR_DR | LSR_FE | LSR_BI), LSR_DR | LSR_FE | LSR_BI);
  EXPECT_EQ(b.Read(RBR), 0x00);
}

// ------------------------------------------------------------------ random faults

// Random glitches on an idle line at 115200 baud: every one wider than half
// a bit (plus the tick it may be seen late) makes one FFh, a narrower one
// nothing. Their number over a long run is Poisson.
TEST(LineFaultRandom, GlitchesAreRejectedOrTakenByTheirWidth) {
  constexpr double kRate = 50;      // a second
  constexpr double kSeconds = 100;  // 5000 expected, sd 71
  for (double width : {0.3, 1.0}) {
    FakeHost host;
    Uart8250 b(host, 4);
    Program(b, 1, 0x03);
    FaultPlan plan;
    plan.glitchesPerSecond = kRate;
    plan.glitchBits = width;
    LineFault fault(host, b, plan, 7);
    b.SetInputFault(&fault);
    Collector seen;
    b.AddProbe(&seen);
    RunAll(host, {&b, &fault}, static_cast<Picoseconds>(kSeconds) * sim::kPicosecondsPerSecond);
    const double expected = kRate * kSeconds;
    const double glitches = static_cast<double>(fault.Applied().glitches);
    EXPECT_NEAR(glitches, expected, 5 * sqrt(expected)) << width;
    // Two glitches within a bit or so of each other act as one wider
    // spike, or hit the frame the first one started: at 50 a second, some
    // 0.1 % of them.
    size_t flagged = 0;
    for (const Received& g : seen.got) flagged += g.errors != 0 ? 1 : 0;
    if (width < 0.5) {
      EXPECT_LE(static_cast<double>(seen.got.size()), 0.005 * glitches) << width;
    } else {
      EXPECT_LE(seen.got.size(), fault.Applied().glitches);
      EXPECT_GE(static_cast<double>(seen.got.size()), 0.98 * glitches);
      EXPECT_LE(static_cast<double>(flagged), 0.01 * glitches);
    }
    b.RemoveProbe(&seen);
  }
}

// Dropouts of 20 ms at 9600 baud (more than two frames of 1.04 ms): each
// one gives exactly one 00h with FE and BI.
TEST(LineFaultRandom, EachDropoutIsOneBreak) {
  FakeHost host;
  Uart8250 b(host, 4);
  Program(b, 12, 0x03);
  FaultPlan plan;
  plan.dropoutsPerSecond = 2;
  plan.dropoutLength = 20 * kMs;
  LineFault fault(host, b, plan, 11);
  b.SetInputFault(&fault);
  Collector seen;
  b.AddProbe(&seen);
  RunAll(host, {&b, &fault}, 60 * sim::kPicosecondsPerSecond);
  EXPECT_GT(fault.Applied().dropouts, 60u);
  ASSERT_EQ(seen.got.size(), fault.Applied().dropouts);
  for (const Received& g : seen.got) {
    EXPECT_EQ(g.data, 0x00);
    EXPECT_EQ(g.errors, LSR_FE | LSR_BI);
  }
  b.RemoveProbe(&seen);
}

// Noise of P: each sample the receiver takes reads the inverted level with
// probability P, on its own. Frames 8N1 at divisor 1 are given one at a time,
// each start edge on a tick; of those the receiver took in step (stop sample
// at exactly 9.5 bits, so neither the start bit nor a false start before it
// was hit) the 8 data samples and the stop sample are counted wrong or right.
TEST(LineFaultRandom, NoiseInvertsEachSampleWithItsProbability) {
  constexpr double kP = 0.01;
  constexpr int kFrames = 20000;
  FakeHost host;
  Uart8250 b(host, 4);
  Program(b, 1, 0x03);
  FaultPlan plan;
  plan.noise = kP;
  LineFault fault(host, b, plan, 3);
  b.SetInputFault(&fault);
  Collector seen;
  b.AddProbe(&seen);
  // The stop sample, 8 + 9 * 16 ticks after a start edge on a tick.
  const Picoseconds stopSample = 152 * kRound / 1152;
  std::vector<Picoseconds> starts;
  for (int k = 0; k < kFrames; ++k) {
    const Picoseconds start = static_cast<Picoseconds>(k + 1) * kRound;
    RunAll(host, {&b, &fault}, start);
    starts.push_back(start);
    b.Receive(static_cast<uint8_t>(k * 37), CharacterFormat{1, 0x03});
  }
  RunAll(host, {&b, &fault}, (kFrames + 2) * kRound);
  uint64_t samples = 0, wrong = 0;
  size_t next = 0;
  for (const Received& g : seen.got) {
    while (next < starts.size() && starts[next] + stopSample < g.at) ++next;
    if (next == starts.size() || starts[next] + stopSample != g.at) continue;
    const uint8_t sent = static_cast<uint8_t>(next * 37);
    wrong += static_cast<uint64_t>(__builtin_popcount(sent ^ g.data));
    wrong += (g.errors & LSR_FE) ? 1 : 0;
    samples += 9;
  }
  // Almost every frame is taken in step: only a hit start bit or a false
  // start just before it (a few bit times' worth of P) spoils one.
  EXPECT_GT(samples, 9u * kFrames * 8 / 10);
  const double n = static_cast<double>(samples);
  EXPECT_NEAR(static_cast<double>(wrong), kP * n, 5 * sqrt(n * kP * (1 - kP)));
  // And the layer counted the bit times it inverted: about P of them all.
  const double bitTimes = static_cast<double>(host.now) / static_cast<double>(sim::BitTime(1));
  EXPECT_NEAR(static_cast<double>(fault.Applied().noise), kP * bitTimes, 5 * sqrt(bitTimes * kP));
  b.RemoveProbe(&seen);
}

// The same seed gives the same faults, whatever the sender does meanwhile;
// another seed other faults.
TEST(LineFaultRandom, TheSeedAloneDecidesWhereFaultsFall) {
  auto run = [](uint64_t seed, bool sending) {
    FakeHost host;
    Uart8250 b(host, 4);
    Program(b, 12, 0x03);
    FaultPlan plan;
    plan.noise = 1e-3;
    plan.glitchesPerSecond = 20;
    plan.glitchBits = 0.3;
    plan.dropoutsPerSecond = 5;
    plan.dropoutLength = 3 * kMs;
    LineFault fault(host, b, plan, seed);
    b.SetInputFault(&fault);
    std::vector<uint8_t> touched;
    for (int k = 0; k < 2000; ++k) {
      const Picoseconds t = static_cast<Picoseconds>(k) * kMs;
      RunAll(host, {&b, &fault}, t);
      if (sending) b.Receive(static_cast<uint8_t>(k), CharacterFormat{12, 0x03});
      touched.push_back(fault.Touched(t - kMs, t));
    }
    return touched;
  };
  const auto quiet = run(5, false);
  EXPECT_EQ(run(5, true), quiet);
  EXPECT_NE(run(6, false), quiet);
}

}  // namespace
}  // namespace sim_test
