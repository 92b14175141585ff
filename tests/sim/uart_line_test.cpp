// The UART's timing and its serial side: frame times, the transmitter's
// double buffering, the loopback plug, the null-modem cable and what a
// receiver makes of a character sent with another speed or format.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"
#include "tests/sim/fake_host.h"

namespace sim_test {
namespace {

using namespace sim::uart;
using sim::CharacterFormat;
using sim::Picoseconds;
using sim::Uart8250;

void Program(Uart8250& uart, uint16_t divisor, uint8_t lcr) {
  uart.Write(LCR, LCR_DLAB);
  uart.Write(DLL, divisor & 0xFF);
  uart.Write(DLM, divisor >> 8);
  uart.Write(LCR, lcr);
}

TEST(UartLine, CharacterTimes) {
  struct Row {
    uint16_t divisor;
    uint8_t lcr;
    Picoseconds expected;
  };
  const Row rows[] = {
      {12, 0x03, 1041666666},    // 8N1 at 9600: 10 bits of 1/9600 s
      {1, 0x03, 86805555},       // 8N1 at 115200
      {12, 0x04, 781250000},     // 5 bits with 1.5 stop bits: 7.5 bits
      {12, 0x07, 1145833333},    // 8N2: 11 bits
      {1, 0x0F, 104166666},      // 8O2: 12 bits
      {96, 0x1A, 8333333333},    // 7E1 at 1200
      {0, 0x03, 5688888888888},  // divisor 0 counts 65536
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sim::CharacterTime(CharacterFormat{r.divisor, r.lcr}), r.expected)
        << "divisor " << r.divisor << " lcr " << int(r.lcr);
  }
  // Break and DLAB are not part of a frame.
  EXPECT_EQ(sim::CharacterTime({12, 0xC3}), sim::CharacterTime({12, 0x03}));
}

// THR and the shift register: THRE sets when THR moves on, one bit time
// after the write to an idle transmitter; TEMT when the frame has ended.
TEST(UartLine, TransmitterDoubleBuffering) {
  FakeHost host;
  Uart8250 uart(host, 4);
  Program(uart, 12, 0x03);
  const Picoseconds bit = sim::BitTime(12);
  const Picoseconds frame = sim::CharacterTime({12, 0x03});
  const Picoseconds t0 = host.now;

  uart.Write(THR, 0x41);
  EXPECT_EQ(uart.Read(LSR), 0x00);
  host.RunDevice(uart, t0 + bit);
  EXPECT_EQ(uart.Read(LSR), LSR_THRE);
  uart.Write(THR, 0x42);  // waits in THR behind the shift register
  EXPECT_EQ(uart.Read(LSR), 0x00);
  host.RunDevice(uart, t0 + bit + frame - 1);
  EXPECT_TRUE(uart.TakeTransmitted().empty());
  host.RunDevice(uart, t0 + bit + frame);
  EXPECT_EQ(uart.TakeTransmitted(), std::vector<uint8_t>{0x41});
  EXPECT_EQ(uart.Read(LSR), LSR_THRE);  // 42h went on at once
  host.RunDevice(uart, t0 + bit + 2 * frame);
  EXPECT_EQ(uart.TakeTransmitted(), std::vector<uint8_t>{0x42});
  EXPECT_EQ(uart.Read(LSR), LSR_THRE | LSR_TEMT);

  // Two writes before THR moves on: the first character is lost.
  uart.Write(THR, 0x31);
  uart.Write(THR, 0x32);
  host.RunDevice(uart, host.now + bit + frame);
  EXPECT_EQ(uart.TakeTransmitted(), std::vector<uint8_t>{0x32});

  // A frame sent while break holds TX at space reaches nobody; data bits
  // beyond the word length are not sent.
  uart.Write(LCR, 0x43);
  uart.Write(THR, 0x33);
  host.RunDevice(uart, host.now + bit + frame);
  uart.Write(LCR, 0x02);
  uart.Write(THR, 0xFF);
  host.RunDevice(uart, host.now + 2 * frame);
  EXPECT_EQ(uart.TakeTransmitted(), std::vector<uint8_t>{0x7F});
}

// Every byte value across a cable at 115200, the sender refilling THR at
// each THRE: the k-th character lands at the middle of its stop bit, k
// frames and 9.5 bits after the first one entered the shift register, or up
// to one tick of the receiver's 16x clock later (the start edge is seen on
// the next tick).
TEST(UartLine, NullModemCarriesEveryByteAtFullSpeed) {
  FakeHost host;
  Uart8250 a(host, 4), b(host, 3);
  Program(a, 1, 0x03);
  Program(b, 1, 0x03);
  sim::ConnectNullModem(a, b);
  host.now = 1000;
  const Picoseconds start = host.now + sim::BitTime(1);
  const Picoseconds frame = sim::CharacterTime({1, 0x03});

  int next = 0;
  a.Write(THR, static_cast<uint8_t>(next++));
  std::vector<std::pair<Picoseconds, int>> got;
  uint8_t errors = 0;
  RunAll(host, {&a, &b}, start + 300 * frame, [&] {
    if (next < 256 && (a.Read(LSR) & LSR_THRE)) a.Write(THR, static_cast<uint8_t>(next++));
    const uint8_t lsr = b.Read(LSR);
    errors |= lsr & LSR_ERRORS;
    if (lsr & LSR_DR) got.emplace_back(host.now, b.Read(RBR));
  });
  ASSERT_EQ(got.size(), 256u);
  const Picoseconds stopMiddle = 19 * sim::BitTime(1) / 2;
  const Picoseconds tick = sim::BitTime(1) / 16 + 1;
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(got[k].second, k);
    EXPECT_GE(got[k].first, start + k * frame + stopMiddle) << "character " << k;
    EXPECT_LE(got[k].first, start + k * frame + stopMiddle + tick) << "character " << k;
  }
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(a.Read(LSR), LSR_THRE | LSR_TEMT);
  EXPECT_TRUE(b.TakeTransmitted().empty());
}

struct Received {
  uint8_t data;
  uint8_t errors;
  bool operator==(const Received&) const = default;
};

// The receiver samples the sender's levels with its own speed and frame: a
// framing error only when its stop-bit sample is 0, parity checked on the
// bits it sampled. Data 41h is 0100 0001, LSB first on the wire.
TEST(UartLine, WhatAReceiverWithAnotherFormatSamples) {
  struct Row {
    const char* name;
    uint16_t sendDivisor;
    uint8_t sendLcr;
    uint16_t receiveDivisor;
    uint8_t receiveLcr;
    uint8_t data;
    std::vector<Received> received;
  };
  const Row rows[] = {
      {"same format", 1, 0x03, 1, 0x03, 0x41, {{0x41, 0}}},
      {"two stop bits into one", 1, 0x07, 1, 0x03, 0x41, {{0x41, 0}}},
      {"one stop bit into two: only the first is checked", 1, 0x03, 1, 0x07, 0x41, {{0x41, 0}}},
      {"even into odd", 1, 0x1B, 1, 0x0B, 0x41, {{0x41, LSR_PE}}},
      {"mark into even, parity bits differ", 1, 0x2B, 1, 0x1B, 0x41, {{0x41, LSR_PE}}},
      {"mark into even, parity bits agree", 1, 0x2B, 1, 0x1B, 0x43, {{0x43, 0}}},
      // The parity bit becomes data bit 7; the stop bit samples 1.
      {"7E1 into 8N1, parity 0", 1, 0x1A, 1, 0x03, 0x41, {{0x41, 0}}},
      {"7E1 into 8N1, parity 1", 1, 0x1A, 1, 0x03, 0x43, {{0xC3, 0}}},
      {"7N1 into 8N1: the stop bit is bit 7", 1, 0x02, 1, 0x03, 0x41, {{0xC1, 0}}},
      {"5N1 into 8N1: the stop bit and the idle line are bits 5 to 7",
       1,
       0x00,
       1,
       0x03,
       0x00,
       {{0xE0, 0}}},
      // The sender's stop bit is read as the parity bit, the idle line as stop.
      {"8N1 into mark parity", 1, 0x03, 1, 0x2B, 0x41, {{0x41, 0}}},
      {"8N1 into space parity", 1, 0x03, 1, 0x3B, 0x41, {{0x41, LSR_PE}}},
      // The receiver's stop bit falls on the sender's bit 7, a 0; taken for
      // the next start bit, it is followed by the stop bit and idle line.
      {"8N1 into 7N1", 1, 0x03, 1, 0x02, 0x41, {{0x41, LSR_FE}, {0x7F, 0}}},
      // Receiver bits half as long: the stop sample lands on the sender's bit
      // 3 (0), taken for the next start bit; that frame reads bits 4 to 7
      // twice each, then the stop bit.
      {"9600 into 19200", 12, 0x03, 6, 0x03, 0x41, {{0x06, LSR_FE}, {0x30, 0}}},
      // Receiver bits twice as long: every sample lands on a boundary of the
      // sender's bits, and the start detection (up to a 16x tick late) puts
      // it after. The middle of the start bit samples bit 0 (1): a glitch.
      // Bit 1 starts the frame; bits 4 and 6, then the idle line, are read.
      {"19200 into 9600", 6, 0x03, 12, 0x03, 0x41, {{0xFE, 0}}},
      {"divisor 0 on both sides", 0, 0x03, 0, 0x03, 0x5A, {{0x5A, 0}}},
  };
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 a(host, 4), b(host, 3);
    Program(a, r.sendDivisor, r.sendLcr);
    Program(b, r.receiveDivisor, r.receiveLcr);
    sim::ConnectNullModem(a, b);
    a.Write(THR, r.data);
    std::vector<Received> got;
    const Picoseconds longest = std::max(sim::CharacterTime({r.sendDivisor, r.sendLcr}),
                                         sim::CharacterTime({r.receiveDivisor, r.receiveLcr}));
    RunAll(host, {&a, &b}, host.now + 3 * longest, [&] {
      const uint8_t lsr = b.Read(LSR);
      if (lsr & LSR_DR) got.push_back({b.Read(RBR), static_cast<uint8_t>(lsr & LSR_ERRORS)});
    });
    ASSERT_EQ(got.size(), r.received.size()) << r.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(int(got[i].data), int(r.received[i].data)) << r.name << ", character " << i;
      EXPECT_EQ(int(got[i].errors), int(r.received[i].errors)) << r.name << ", character " << i;
    }
  }
}

// Many fast frames queued on the RX pin of a slow receiver: while the
// receiver waits for its first data sample, a bit time ahead, the line's
// level now still decides whether a character lost on the line side can
// show as an overrun (only with the line marking).
TEST(UartLine, TheLevelNowStandsWhileTheNextSampleLiesAhead) {
  struct Row {
    const char* name;
    Picoseconds at;  // into the frames: 0x55 at 115200, 8.68 us a bit
    uint8_t lsr;
  };
  const Row rows[] = {
      {"second frame's data bit 1, space", 108 * kUs, LSR_THRE | LSR_TEMT},
      {"second frame's data bit 2, mark", 115 * kUs, LSR_OE | LSR_THRE | LSR_TEMT},
  };
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 uart(host, 4);
    Program(uart, 12, 0x03);  // 9600 8N1: the first data sample at 156 us
    const Picoseconds t0 = host.now;
    for (int i = 0; i < 12; ++i) uart.Receive(0x55, CharacterFormat{1, 0x03});
    host.now = t0 + r.at;
    uart.Receive(0x55, CharacterFormat{1, 0x03});  // more edges: the wire drops old ones
    uart.InjectOverrun();
    EXPECT_EQ(int(uart.Read(LSR)), int(r.lsr)) << r.name;
  }
}

// Writing the divisor latch in the middle of a character loads the baud
// counter at once: the rest of the character goes at the new rate, on the
// sending side and on the receiving side. 'U' (55h) is sent at 9600 8N1 and
// the latch is written to 19200 at the middle of data bit 3 (the frame's
// bit 4) by the sender, the receiver or both.
TEST(UartLine, DivisorWrittenInTheMiddleOfACharacter) {
  struct Row {
    const char* name;
    bool sender, receiver;
    std::vector<Received> received;
  };
  const Row rows[] = {
      {"both ends: the character arrives whole", true, true, {{0x55, 0}}},
      // The rest of d3 and d4 to d7 go twice as fast: a 9600 receiver reads
      // d5 and d7 as its d4 and d5, then the stop bit and the idle line.
      {"the sender only", true, false, {{0xC5, 0}}},
      // The receiver reads d4 to d6 twice as fast, its stop sample on d6 (1);
      // d7 is a new start bit, the sender's stop bit and idle line its data.
      {"the receiver only", false, true, {{0x35, 0}, {0xFE, 0}}},
  };
  const Picoseconds bit = sim::BitTime(12);
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 a(host, 4), b(host, 3);
    Program(a, 12, 0x03);
    Program(b, 12, 0x03);
    sim::ConnectNullModem(a, b);
    std::vector<Received> got;
    auto take = [&] {
      const uint8_t lsr = b.Read(LSR);
      if (lsr & LSR_DR) got.push_back({b.Read(RBR), static_cast<uint8_t>(lsr & LSR_ERRORS)});
    };
    a.Write(THR, 0x55);
    const Picoseconds start = host.now + bit;  // THR moves on one bit time after the write
    const Picoseconds write = start + 9 * bit / 2;
    RunAll(host, {&a, &b}, write, take);
    for (Uart8250* u : {r.sender ? &a : nullptr, r.receiver ? &b : nullptr}) {
      if (u == nullptr) continue;
      u->Write(LCR, LCR_DLAB | 0x03);
      u->Write(DLL, 6);
      u->Write(DLM, 0);
      u->Write(LCR, 0x03);
    }
    RunAll(host, {&a, &b}, start + 20 * bit, take);
    ASSERT_EQ(got.size(), r.received.size()) << r.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(int(got[i].data), int(r.received[i].data)) << r.name << ", character " << i;
      EXPECT_EQ(int(got[i].errors), int(r.received[i].errors)) << r.name << ", character " << i;
    }
    if (!r.sender) continue;
    // The rest of d3 takes a quarter of a 9600 bit, each bit after it half;
    // the part of a tick under way at the write is lost, up to one 19200 tick.
    std::vector<sim::Edge> edges;
    a.TxPin().EdgesBetween(write, host.now, edges);
    ASSERT_EQ(edges.size(), 5u) << r.name;
    const Picoseconds tick = sim::BitTime(6) / 16 + 1;
    for (size_t i = 0; i < edges.size(); ++i) {
      const Picoseconds expected = write + bit / 4 + i * bit / 2;
      EXPECT_GE(edges[i].at + 10, expected) << r.name << ", edge " << i;
      EXPECT_LE(edges[i].at, expected + tick + 10) << r.name << ", edge " << i;
    }
    EXPECT_EQ(a.Read(LSR) & LSR_TEMT, LSR_TEMT);
  }
}

// A receiver that loads a faster divisor just after a start edge it has not
// yet counted starts its frame on the first tick of the new rate: when that
// lies more than half a new bit after the edge, every sample falls one bit
// late. 54h sent at 115200 8N1 to a 9600 receiver switched to 115200: its
// first old tick after the edge is 4.34 us on, its samples read d1..d7 and
// the stop bit (AAh) once the load comes 3.8 us or more after the edge.
TEST(UartLine, DivisorLoadedJustAfterAStartEdge) {
  struct Row {
    Picoseconds after;  // the load, after the start edge
    uint8_t received;
  };
  const Row rows[] = {{1 * kUs, 0x54}, {4 * kUs, 0xAA}};
  for (const Row& r : rows) {
    FakeHost host;
    Uart8250 a(host, 4), b(host, 3);
    Program(a, 1, 0x03);
    Program(b, 12, 0x03);
    sim::ConnectNullModem(a, b);
    std::vector<uint8_t> got;
    auto take = [&] {
      if (b.Read(LSR) & LSR_DR) got.push_back(b.Read(RBR));
    };
    a.Write(THR, 0x54);
    std::vector<sim::Edge> edges;
    while (edges.empty()) {
      RunAll(host, {&a, &b}, host.now + 100000, take);  // 0.1 us steps
      a.TxPin().EdgesBetween(0, host.now, edges);
    }
    RunAll(host, {&a, &b}, edges[0].at + r.after, take);
    Program(b, 1, 0x03);
    RunAll(host, {&a, &b}, host.now + 200 * kUs, take);
    ASSERT_EQ(got.size(), 1u) << r.after;
    EXPECT_EQ(int(got[0]), int(r.received)) << r.after;
  }
}

// A wiring that only keeps the formats it is told.
class FormatRecorder final : public sim::SerialLine {
 public:
  void Transmit(uint8_t, const CharacterFormat&) override {}
  void SetBreak(bool) override {}
  void SetModemOutputs(bool, bool, bool, bool) override {}
  void FormatChanged(const CharacterFormat& format) override { told.push_back(format); }
  std::vector<CharacterFormat> told;
};

struct FormatCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::vector<CharacterFormat> told;  // divisor, LCR bits 0..5
};

const FormatCase kFormatCases[] = {
    {"a divisor update is told byte by byte, then as DLAB clears",
     {{LCR, 0x83}, {DLL, 0x01}, {DLM, 0x00}, {LCR, 0x03}},
     {{12, 0x03}, {1, 0x03}, {1, 0x03}}},
    {"the same divisor written again is told only as DLAB clears",
     {{LCR, 0x80}, {DLL, 12}, {DLM, 0}, {LCR, 0x00}},
     {{12, 0x00}}},
    {"LCR format bits are told, break and a rewrite are not",
     {{LCR, 0x03}, {LCR, 0x43}, {LCR, 0x03}, {LCR, 0x1B}, {LCR, 0x1B}, {LCR, 0x3C}},
     {{12, 0x03}, {12, 0x1B}, {12, 0x3C}}},
    {"other registers tell nothing",
     {{THR, 0x41}, {IER, 0x0F}, {FCR, 0x01}, {MCR, 0x1F}, {LSR, 0xFF}, {MSR, 0xFF}, {SCR, 0x55}},
     {}},
};

TEST(UartLine, FormatChangesAreToldAtOnce) {
  for (const FormatCase& c : kFormatCases) {
    FakeHost host;
    Uart8250 uart(host, 4);
    FormatRecorder line;
    uart.Connect(&line);
    for (const auto& [offset, value] : c.writes) uart.Write(offset, value);
    ASSERT_EQ(line.told.size(), c.told.size()) << c.name;
    for (size_t i = 0; i < c.told.size(); ++i) {
      EXPECT_EQ(line.told[i].divisor, c.told[i].divisor) << c.name << ", change " << i;
      EXPECT_EQ(line.told[i].lcr, c.told[i].lcr) << c.name << ", change " << i;
    }
    uart.Connect(nullptr);
  }
}

TEST(UartLine, LoopbackPlug) {
  FakeHost host;
  Uart8250 uart(host, 4);
  Program(uart, 1, 0x03);
  sim::PlugLoopback(uart);
  // DTR comes back on DSR, DCD and RI, RTS on CTS.
  uart.Write(MCR, MCR_DTR);
  EXPECT_EQ(uart.Read(MSR), 0xEA);
  uart.Write(MCR, MCR_RTS);
  EXPECT_EQ(uart.Read(MSR), 0x1F);

  uart.Write(THR, 0x5A);
  RunAll(host, {&uart}, host.now + 2 * sim::CharacterTime({1, 0x03}));
  EXPECT_EQ(uart.Read(LSR), 0x61);
  EXPECT_EQ(uart.Read(RBR), 0x5A);
  EXPECT_TRUE(uart.TakeTransmitted().empty());

  uart.Write(LCR, 0x43);
  RunAll(host, {&uart}, host.now + sim::CharacterTime({1, 0x03}));
  EXPECT_EQ(uart.Read(LSR), 0x79);
  uart.Write(LCR, 0x03);
  EXPECT_EQ(uart.Read(RBR), 0x00);
  EXPECT_EQ(uart.Read(LSR), 0x60);

  // Unplugged: the inputs drop, what is sent is kept for the test.
  sim::Unplug(uart);
  EXPECT_EQ(uart.Read(MSR), 0x01);
  uart.Write(THR, 0x77);
  RunAll(host, {&uart}, host.now + 2 * sim::CharacterTime({1, 0x03}));
  EXPECT_EQ(uart.TakeTransmitted(), std::vector<uint8_t>{0x77});
  EXPECT_EQ(uart.Read(LSR), 0x60);
}

TEST(UartLine, NullModemCrossesTheControlLines) {
  FakeHost host;
  Uart8250 a(host, 4);
  auto b = std::make_unique<Uart8250>(host, 3);
  a.Write(MCR, MCR_DTR | MCR_RTS);  // set before the cable goes in
  sim::ConnectNullModem(a, *b);
  EXPECT_EQ(b->Read(MSR), 0xBB);  // CTS from RTS, DSR and DCD from DTR, no RI
  EXPECT_EQ(a.Read(MSR), 0x00);
  b->Write(MCR, MCR_RTS | MCR_OUT1 | MCR_OUT2);
  EXPECT_EQ(a.Read(MSR), 0x11);
  a.Write(MCR, MCR_DTR);
  EXPECT_EQ(b->Read(MSR), 0xA1);
  // Loop-back takes the pins off the connector.
  a.Write(MCR, MCR_LOOP | MCR_DTR | MCR_RTS);
  EXPECT_EQ(b->Read(MSR), 0x0A);
  a.Write(MCR, MCR_DTR | MCR_RTS);
  EXPECT_EQ(b->Read(MSR), 0xBB);

  // A break on one side is a break at the other.
  Program(*b, 1, 0x03);
  Program(a, 1, 0x43);
  RunAll(host, {&a, b.get()}, host.now + sim::CharacterTime({1, 0x03}));
  EXPECT_EQ(b->Read(LSR), 0x79);
  a.Write(LCR, 0x03);
  EXPECT_EQ(b->Read(RBR), 0x00);
  EXPECT_EQ(b->Read(LSR), 0x60);

  // The far UART goes away: the near one sees a dead cable.
  EXPECT_EQ(a.Read(MSR), 0x12);  // the loop-back round trip switched DSR on and off
  b.reset();
  EXPECT_EQ(a.Read(MSR), 0x01);
  a.Write(THR, 0x41);
  RunAll(host, {&a}, host.now + 2 * sim::CharacterTime({1, 0x03}));
  EXPECT_TRUE(a.TakeTransmitted().empty());
  EXPECT_EQ(a.Read(LSR), 0x60);
}

}  // namespace
}  // namespace sim_test
