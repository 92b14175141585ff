// The session's idle poll sleeps with the machine's clock standing still;
// the line back ends it services after the sleep must be told the host's
// time, not the clock's, or a burst read during the sleep is stamped in the
// past and lands on the UART all at once.
#include "platform/host/host_session.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/line_back_end.h"
#include "platform/host/terminal.h"
#include "platform/sim/machine.h"

namespace {

class RecordingLine final : public host::LineBackEnd {
 public:
  void Service(sim::Picoseconds now) override { last = now; }
  int Fd() const override { return -1; }
  sim::Picoseconds ServiceBy() const override { return sim::kNever; }
  void Restore() override {}
  std::string Describe() const override { return "recording"; }
  std::string ExitReport() const override { return {}; }
  sim::Picoseconds last = 0;
};

TEST(HostSession, LinesServicedAfterAnIdleSleepGetTheHostTime) {
  sim::Machine machine;
  host::Terminal terminal;  // never taken: the wait is a plain sleep
  host::HostSession session(machine, terminal, 30'000'000);
  RecordingLine line;
  session.AddLine(&line);
  const sim::Picoseconds before = machine.Now();
  session.Poll(machine, true, sim::kNever);
  EXPECT_EQ(machine.Now(), before) << "the poll itself does not move the machine's clock";
  // The sleep lasts up to the longest wait; the line must hear of it.
  EXPECT_GE(line.last, before + host::HostSession::kLongestWait * 1000 / 2);
  EXPECT_LE(line.last, session.HostNow());
}

}  // namespace
