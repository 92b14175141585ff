// The session's pacing against the host's clock: the machine's clock moves
// only by its own calls; a line is told the simulated moment its bytes
// reached the host (the wall clock through the pacing offset, never before
// the machine's present); an idle wait ends when a character the line has
// queued falls due; a machine ahead of the wall clock sleeps it off; and one
// far behind lets the offset slide instead of racing.
#include "platform/host/run/host_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/console/terminal.h"
#include "platform/host/lines/line_back_end.h"
#include "platform/host/lines/line_pacer.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/machine.h"

namespace {

using sim::Picoseconds;
constexpr Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;

class RecordingLine final : public host::LineBackEnd {
 public:
  RecordingLine(sim::Machine& machine, bool queues)
      : LineBackEnd(machine, machine.AddUart(0x3F8, 4)), queues_(queues) {}
  ~RecordingLine() override { LeaveSeat(); }
  void Service(Picoseconds now) override {
    if (queues_ && calls == 0) pacer_->Push(kCharacter, now);
    ++calls;
    last = now;
  }
  int Fd() const override { return -1; }
  Picoseconds ServiceBy() const override { return sim::kNever; }
  std::string Describe() const override { return "recording"; }
  void Transmit(uint8_t, const sim::CharacterFormat&) override {}
  void SetBreak(bool) override {}
  void SetModemOutputs(bool, bool, bool, bool) override {}
  static constexpr host::PacedCharacter kCharacter = {
      'A', host::PacedCharacter::Frame, 0, {12, 0x03}};  // 9600 8N1: 1.04 ms
  const bool queues_;
  int calls = 0;
  Picoseconds last = 0;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

TEST(HostSession, LinesAreStampedWithTheWallClockAndTheMachineClockStays) {
  sim::Machine machine;
  host::Terminal terminal;  // never taken: the waits are plain sleeps
  host::HostSession session(machine, terminal, 30'000'000);
  RecordingLine line(machine, false);
  session.AddLine(&line);
  // The wall clock runs on while the machine's, which only seam calls move,
  // stands: a byte read now came in 5 ms after the machine's present.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Picoseconds before = session.Present(machine);
  ASSERT_GE(before, machine.Now() + 5 * kMs);
  const Picoseconds limit = session.Idle(machine, sim::kNever);
  EXPECT_EQ(machine.Now(), 0u) << "the host never moves the machine's clock";
  EXPECT_GE(line.last, before);
  EXPECT_LE(line.last, session.Present(machine));
  EXPECT_GE(limit, line.last) << "an idle machine may skip up to the host's present";
}

TEST(HostSession, ACharacterQueuedByTheLineBoundsTheIdleWait) {
  sim::Machine machine;
  host::Terminal terminal;
  host::HostSession session(machine, terminal, 30'000'000);
  RecordingLine line(machine, true);
  host::LinePacer& pacer = *line.Pacer();
  session.AddLine(&line);
  // Asked with no event in sight: the character the line queues during the
  // call is due within the lead, so there is no sleep, and the machine may
  // skip as far as the character.
  const auto start = std::chrono::steady_clock::now();
  const Picoseconds limit = session.Idle(machine, sim::kNever);
  ASSERT_EQ(line.calls, 1);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start), 0.008);
  EXPECT_GE(limit, pacer.NextEventTime());
}

TEST(HostSession, AMachineAheadOfTheWallClockSleepsItOff) {
  sim::Machine machine;
  host::Terminal terminal;
  host::HostSession session(machine, terminal, 30'000'000);
  // The machine's work of the allowed lead and 2 ms more done at once: the
  // pacing step waits until the wall clock has caught up to within the lead.
  machine.RunFor(host::HostSession::kAheadAllowed + 2 * kMs);
  const auto start = std::chrono::steady_clock::now();
  const Picoseconds next = session.Pace(machine);
  EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 0.017);
  EXPECT_GE(session.Present(machine) + host::HostSession::kAheadAllowed, machine.Now());
  EXPECT_EQ(next, machine.Now() + host::HostSession::kPaceInterval);
}

TEST(HostSession, AnEventWithinTheLeadLastSeenIsMetWithoutASleep) {
  sim::Machine machine;
  host::Terminal terminal;
  host::HostSession session(machine, terminal, 30'000'000);
  // A look at the wall clock, then the machine's next event inside the
  // lead from there: the machine may go to it at once.
  session.Present(machine);
  ASSERT_LT(machine.NextWake(), host::HostSession::kAheadAllowed);
  auto start = std::chrono::steady_clock::now();
  EXPECT_GE(session.Idle(machine, machine.NextWake()), machine.NextWake());
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start), 0.005);
  // The machine past the lead: its next event is slept for.
  machine.RunFor(host::HostSession::kAheadAllowed + 15 * kMs);
  start = std::chrono::steady_clock::now();
  session.Idle(machine, machine.NextWake());
  EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 0.010);
}

TEST(HostSession, AKeyTypedWhileTheMachineSleepsOffItsLeadEndsTheSleep) {
  // On a pty of its own, a child takes the terminal, runs its machine
  // 300 ms past the lead and paces it; the parent types a key 30 ms into
  // the sleep. The machine must get it at once, not once the wall clock
  // has caught up, so that the next frame can show what it did.
  int master;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sim::Machine machine;
    host::Terminal terminal;
    host::HostSession session(machine, terminal, 30'000'000);
    machine.Video().SetCursorPosition(5, 5);  // the tester touches the screen
    session.Poll(machine, true);              // takes the terminal
    machine.RunFor(host::HostSession::kAheadAllowed + 300 * kMs);
    terminal.Write("READY");
    const auto start = std::chrono::steady_clock::now();
    session.Pace(machine);
    const double slept = Seconds(std::chrono::steady_clock::now() - start);
    const bool keyIn = machine.Keyboard().Scripted() + machine.Keyboard().Waiting() == 1;
    session.Finish();
    _exit(keyIn && slept < 0.2 ? 0 : 1);
  }
  std::string seen;
  char buffer[4096];
  while (seen.find("READY") == std::string::npos) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(write(master, "a", 1), 1);
  // A child that does not end in time is stopped, so that the suite goes on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      std::this_thread::yield();
    }
  }
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the key did not end the sleep at once, status " << status;
}

TEST(HostSession, FarBehindTheWallClockTheOffsetSlidesAndIsCounted) {
  sim::Machine machine;
  host::Terminal terminal;
  host::HostSession session(machine, terminal, 30'000'000);
  // As if the process had been stopped for 400 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Picoseconds present = session.Present(machine);
  EXPECT_EQ(present, machine.Now() + host::HostSession::kLongestCatchUp)
      << "the machine catches up at most this far";
  EXPECT_EQ(session.Slides(), 1u);
  EXPECT_GE(session.SlidTime(), 400 * kMs - host::HostSession::kLongestCatchUp);
  EXPECT_GE(session.LargestLag(), 400 * kMs);
  EXPECT_NE(session.PacingReport(false).find("behind the wall clock"), std::string::npos);
  EXPECT_EQ(session.LargestLagSinceKey(), session.LargestLag()) << "no key was typed";
  EXPECT_NE(session.PacingReport(true).find("since the last key, it fell up to 4"),
            std::string::npos);
}

TEST(HostSession, ThePacingLineNamesSlidesOnlyWhenThereWereAny) {
  struct Case {
    Picoseconds lag, slid;
    uint64_t slides;
    const char* line;
  } cases[] = {
      {150 * kMs, 0, 0, "korvalis: the simulated PC fell up to 150.0 ms behind the wall clock\n"},
      {3011 * kMs, 2761 * kMs, 1,
       "korvalis: the simulated PC fell up to 3011.0 ms behind the wall clock; it let 2.761 s go "
       "in 1 slide rather than race\n"},
      {900 * kMs, 1300 * kMs, 3,
       "korvalis: the simulated PC fell up to 900.0 ms behind the wall clock; it let 1.300 s go "
       "in 3 slides rather than race\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::PacingReportLine(c.lag, c.slid, c.slides), c.line);
}

}  // namespace
