// The session's idle poll and the line back ends: after the sleep a line
// must be told the host's time, not the machine's clock that stood still,
// or a burst read during the sleep is stamped in the past and lands on the
// UART all at once; and characters a line queues before the sleep must cut
// the sleep short, or the receiver overruns while the host sleeps.
#include "platform/host/host_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/line_back_end.h"
#include "platform/host/line_pacer.h"
#include "platform/host/terminal.h"
#include "platform/sim/machine.h"

namespace {

class RecordingLine final : public host::LineBackEnd {
 public:
  void Service(sim::Picoseconds now) override {
    if (pacer != nullptr && calls == 0) pacer->Push(kCharacter, now);
    ++calls;
    last = now;
  }
  int Fd() const override { return -1; }
  sim::Picoseconds ServiceBy() const override { return sim::kNever; }
  void Restore() override {}
  std::string Describe() const override { return "recording"; }
  std::string ExitReport() const override { return {}; }
  static constexpr host::PacedCharacter kCharacter = {'A', host::PacedCharacter::Frame, 0,
                                                       {12, 0x03}};  // 9600 8N1: 1.04 ms
  host::LinePacer* pacer = nullptr;
  int calls = 0;
  sim::Picoseconds last = 0;
};

TEST(HostSession, LinesServicedAfterAnIdleSleepGetTheHostTime) {
  sim::Machine machine;
  host::Terminal terminal;  // never taken: the wait is a plain sleep
  host::HostSession session(machine, terminal, 30'000'000);
  RecordingLine line;
  session.AddLine(&line);
  // The host's clock runs ahead of the machine's, which only seam calls move.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const sim::Picoseconds hostBefore = session.HostNow();
  const sim::Picoseconds machineBefore = machine.Now();
  ASSERT_LT(machineBefore, hostBefore);
  session.Poll(machine, true, sim::kNever);
  EXPECT_EQ(machine.Now(), machineBefore) << "the poll itself does not move the machine's clock";
  EXPECT_GE(line.last, hostBefore);
  EXPECT_LE(line.last, session.HostNow());
}

TEST(HostSession, ACharacterQueuedByTheLineEndsTheSleepWhenItIsDue) {
  sim::Machine machine;
  host::Terminal terminal;
  host::HostSession session(machine, terminal, 30'000'000);
  RecordingLine line;
  line.pacer = &host::LinePacer::Create(machine, machine.AddUart(0x3F8, 4));
  session.AddLine(&line);
  const sim::Picoseconds start = session.HostNow();
  // Asked with no event in sight: only the character the line queues during
  // the poll may wake it before the longest wait.
  session.Poll(machine, true, sim::kNever);
  ASSERT_EQ(line.calls, 2);
  EXPECT_LT(line.last, start + host::HostSession::kLongestWait * 1000 / 2);
}

}  // namespace
