// The interactive program's side of the simulated PC: the wall clock the
// simulation is paced to, the terminal it draws on and reads keys from, and
// the standard output lines it prints.
//
// The terminal is taken only when the tester first touches the screen, so
// that the error lines of a failed start-up land on the normal screen and
// stay there. Lines written while the screen is taken are kept and printed
// once it is given back.
//
// Pacing: the machine's clock moves only by its own work and idle skips;
// this side keeps an offset between it and the host's monotonic clock
// (simulated = host + offset). The machine may run up to kAheadAllowed
// ahead of the wall clock; a busy one looks at the wall clock every
// kPaceInterval of its time, an idle one at a skip that lands beyond the
// limit it last worked out (the wall clock only moves on), and past the lead
// the host sleeps until the wall clock has caught up (so one sleep covers a
// whole lead, not one character).
// Both sleeps wait in ppoll() on the terminal and the lines, so input ends
// them. Behind the wall clock the machine runs flat out; more than
// kLongestCatchUp behind (the process was stopped, the host was suspended)
// the offset slides instead, and the slide is counted. Keys and bytes from
// a line are stamped with the simulated moment of their host arrival,
// never earlier than the machine's present. A keystroke reaches the BIOS
// buffer as a scripted one at that moment (a picosecond after the present
// at the soonest), so that the program meets it by the machine's clock
// alone, wherever in a seam call the host handed it over: what a recording
// holds then replays at the same instruction.
//
// A stop signal noted by the terminal (Terminal::WatchStopSignals) ends the
// run at the next hook: StopRequested is thrown out of the machine's run.
#ifndef KORVALIS_PLATFORM_HOST_HOST_SESSION_H
#define KORVALIS_PLATFORM_HOST_HOST_SESSION_H

#include <poll.h>
#include <stdint.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/console/console.h"
#include "platform/host/console/key_decoder.h"
#include "platform/host/console/terminal.h"
#include "platform/host/console/typematic_gate.h"
#include "platform/host/lines/line_back_end.h"
#include "platform/host/replay/session_recorder.h"
#include "platform/sim/machine.h"

namespace host {

class HostSession final : public sim::HostHooks {
 public:
  using Nanoseconds = uint64_t;
  // A sleep with nothing foreseen; signals (SIGWINCH, SIGCONT) end it too.
  // The line back ends are served at least every 10 ms.
  static constexpr Nanoseconds kLongestWait = 50'000'000;
  static constexpr Nanoseconds kLongestWaitWithLines = 10'000'000;
  static constexpr Nanoseconds kShortestSleep = 50'000;  // 50 us: less is not worth a system call
  static constexpr sim::Picoseconds kPaceInterval = sim::kPicosecondsPerSecond / 1000;  // 1 ms
  // A little more than the longest gap between frames: a busy machine
  // sleeps once a frame rather than once a pacing step, input
  // still ends every sleep at once, and while the screen changes the next
  // frame falls due before the lead is used up, so that one wake-up draws
  // the frame and runs the machine on (at exactly a frame the two drift
  // apart: two wake-ups a frame).
  static constexpr sim::Picoseconds kAheadAllowed = 27 * kPaceInterval;
  static constexpr Nanoseconds kWorkInterval = 1'000'000;  // terminal and lines, 1 ms apart at most
  static constexpr sim::Picoseconds kLongestCatchUp = sim::kPicosecondsPerSecond / 4;
  // Behind by more than this at some moment: the exit report says so.
  static constexpr sim::Picoseconds kLagReported = sim::kPicosecondsPerSecond / 10;

  HostSession(sim::Machine& machine, Terminal& terminal, Nanoseconds escapeTimeout);

  void Poll(sim::Machine& machine, bool idle) override;
  sim::Picoseconds Pace(sim::Machine& machine) override;
  sim::Picoseconds Idle(sim::Machine& machine, sim::Picoseconds wakeAt) override;

  // A line leading out of the simulation, pumped at every pacing step and
  // waited on with the terminal. It must outlive the session's use.
  void AddLine(LineBackEnd* line) { lines_.push_back(line); }
  // How the terminal shows colours and characters.
  void SetLook(const TerminalLook& look) { console_.SetLook(look); }

  // Told of each keystroke, frame, resize and held clock (may be null).
  // The last frame drawn is the last screen shown.
  void SetRecorder(SessionRecorder* recorder) { recorder_ = recorder; }
  // The terminal's title while the screen is taken: `title`, followed by
  // what the lines report they could not do (their ExitReport so far), so
  // that a rounded rate or a refused DTR shows without leaving the tester.
  void SetTitle(std::string title) { titleBase_ = std::move(title); }
  static constexpr Nanoseconds kTitleInterval = 250'000'000;  // 250 ms

  // A line of the tester's standard output (UTF-8, LF ended).
  void OutputLine(const std::string& line);
  // Gives the terminal back and prints the lines kept meanwhile.
  void Finish();
  // Whether the tester ever took the screen (a start-up error ends before).
  bool ScreenWasTaken() const { return screenTaken_; }

  // The simulated moment the host's present stands for.
  sim::Picoseconds Present(sim::Machine& machine);
  // How far the machine fell behind the wall clock at worst, and how much
  // wall-clock time it let go by (offset slides) rather than catch up.
  sim::Picoseconds LargestLag() const { return largestLag_; }
  uint64_t Slides() const { return slides_; }
  sim::Picoseconds SlidTime() const { return slid_; }
  // The same since the last key typed: the steady state of whatever that
  // key started, the start-up's own work left out.
  sim::Picoseconds LargestLagSinceKey() const { return largestLagSinceKey_; }
  // Lines for standard error at exit: empty unless the lag went past
  // kLagReported (or `always`, which adds the lag since the last key).
  std::string PacingReport(bool always) const;

 private:
  struct PendingKey {
    BiosKeystroke key;
    sim::Picoseconds at;  // the simulated moment it reached the host
  };
  Nanoseconds NowNs() const;
  // The present at host time `now`, noted with the lead in seenLimit_.
  sim::Picoseconds PresentAt(sim::Machine& machine, Nanoseconds now);
  sim::Picoseconds WallClockPresent(sim::Machine& machine, Nanoseconds now);
  Nanoseconds HostTimeOf(sim::Picoseconds simulated) const;
  bool TakeTerminal(sim::Machine& machine);
  void HostWork(sim::Machine& machine, Nanoseconds now, sim::Picoseconds present);
  void ReadKeys(Nanoseconds now, sim::Picoseconds stamp);
  void DeliverKeys(sim::Machine& machine);
  // When the first waiting key may go to the keyboard (keys_ not empty).
  sim::Picoseconds NextKeyDue() const { return typematic_.DueAt(keys_.front().at); }
  void Draw(sim::Machine& machine, Nanoseconds now, bool force);
  void UpdateTitle(Nanoseconds now, bool force);
  // True when input or a signal ended the sleep.
  bool Sleep(Nanoseconds now, Nanoseconds until);
  // Throws StopRequested when a stop signal has come.
  static void LeaveIfStopped();
  // HostWork, at most once per kWorkInterval unless a sleep was cut short.
  void WorkIfDue(sim::Machine& machine, Nanoseconds now, sim::Picoseconds present, bool woken);

  Console console_;
  std::chrono::steady_clock::time_point start_;
  int64_t offset_ = 0;  // simulated minus host, in picoseconds
  sim::Picoseconds largestLag_ = 0;
  sim::Picoseconds largestLagSinceKey_ = 0;
  uint64_t slides_ = 0;
  sim::Picoseconds slid_ = 0;
  Nanoseconds lastWork_ = 0;
  bool worked_ = false;
  uint64_t keysDelivered_ = 0;
  // The present at the last look at the wall clock, plus the lead: where
  // the machine may go without another look.
  sim::Picoseconds seenLimit_ = 0;
  // The last wait timed out with the terminal among its descriptors: the
  // work that follows it has no bytes to read (one read less per frame).
  bool terminalQuiet_ = false;
  std::vector<struct pollfd> pollFds_;  // kept: no allocation per sleep
  std::vector<LineBackEnd*> lines_;
  std::deque<PendingKey> keys_;  // decoded, waiting for their moment or room in the BIOS buffer
  TypematicGate typematic_;
  SessionRecorder* recorder_ = nullptr;
  sim::Picoseconds lastKeyAt_ = 0;
  std::string titleBase_;
  std::string titleShown_;
  Nanoseconds titleCheckedAt_ = 0;
  bool screenTaken_ = false;
};

// The exit line for a run that fell `lag` behind the wall clock at worst and
// let `slid` go in `slides` slides.
std::string PacingReportLine(sim::Picoseconds lag, sim::Picoseconds slid, uint64_t slides);
// The line that follows it with --pacing-report: the lag since the last key.
std::string SteadyLagLine(sim::Picoseconds lag);

}  // namespace host

#endif
