#include "platform/host/run/host_session.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/host/traces/record_file.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/video_bios.h"

namespace host {

HostSession::HostSession(sim::Machine& machine, Terminal& terminal, Nanoseconds escapeTimeout)
    : console_(&terminal, machine.Video(), escapeTimeout),
      start_(std::chrono::steady_clock::now()),
      offset_(static_cast<int64_t>(machine.Now())) {}

HostSession::Nanoseconds HostSession::NowNs() const {
  return static_cast<Nanoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - start_)
                                      .count());
}

sim::Picoseconds HostSession::Present(sim::Machine& machine) { return PresentAt(machine, NowNs()); }

sim::Picoseconds HostSession::PresentAt(sim::Machine& machine, Nanoseconds now) {
  const sim::Picoseconds present = WallClockPresent(machine, now);
  seenLimit_ = present + kAheadAllowed;
  return present;
}

sim::Picoseconds HostSession::WallClockPresent(sim::Machine& machine, Nanoseconds now) {
  if (Terminal::TakeUserSuspension()) {
    // Suspended on the user's request: the simulated PC was paused with the
    // program, so it goes on from where it stood instead of catching up,
    // and the pause is no lag to report.
    offset_ = static_cast<int64_t>(machine.Now()) - static_cast<int64_t>(now * 1000);
    return machine.Now();
  }
  const int64_t present = static_cast<int64_t>(now * 1000) + offset_;
  const int64_t lag = present - static_cast<int64_t>(machine.Now());
  if (lag <= 0) return static_cast<sim::Picoseconds>(present < 0 ? 0 : present);
  const sim::Picoseconds behind = static_cast<sim::Picoseconds>(lag);
  largestLag_ = std::max(largestLag_, behind);
  largestLagSinceKey_ = std::max(largestLagSinceKey_, behind);
  if (behind <= kLongestCatchUp) return static_cast<sim::Picoseconds>(present);
  // Racing through minutes of simulated time would serve no one: the wall
  // clock is let go, and the machine keeps only the catch-up it may do.
  const sim::Picoseconds slide = behind - kLongestCatchUp;
  offset_ -= static_cast<int64_t>(slide);
  ++slides_;
  slid_ += slide;
  return machine.Now() + kLongestCatchUp;
}

HostSession::Nanoseconds HostSession::HostTimeOf(sim::Picoseconds simulated) const {
  if (simulated == sim::kNever) return ~Nanoseconds{0};
  const int64_t host = static_cast<int64_t>(simulated) - offset_;
  return host <= 0 ? 0 : static_cast<Nanoseconds>(host) / 1000;
}

bool HostSession::TakeTerminal(sim::Machine& machine) {
  std::string error;
  if (!console_.Take(error)) {
    fprintf(stderr, "korvalis: %s\n", error.c_str());
    machine.Exit(1);
  }
  screenTaken_ = true;
  if (recorder_ != nullptr) recorder_->Resize(console_.Columns(), console_.Rows());
  UpdateTitle(NowNs(), true);
  return true;
}

void HostSession::UpdateTitle(Nanoseconds now, bool force) {
  if (titleBase_.empty() || (!force && now - titleCheckedAt_ < kTitleInterval)) return;
  titleCheckedAt_ = now;
  std::string notes;
  for (LineBackEnd* line : lines_) {
    std::string report = line->ExitReport();
    while (!report.empty() && report.back() == '\n') report.pop_back();
    for (char& c : report) {
      if (c == '\n') c = ';';
    }
    if (!report.empty()) notes += (notes.empty() ? "" : "; ") + report;
  }
  const std::string title = notes.empty() ? titleBase_ : titleBase_ + " | " + notes;
  if (title == titleShown_) return;
  titleShown_ = title;
  console_.SetTitle(title);
}

void HostSession::ReadKeys(Nanoseconds now, sim::Picoseconds stamp) {
  std::vector<BiosKeystroke> out;
  console_.ReadKeys(now, out, !terminalQuiet_);
  if (!out.empty()) largestLagSinceKey_ = 0;
  for (const BiosKeystroke& k : out) keys_.push_back({k, stamp});
}

void HostSession::DeliverKeys(sim::Machine& machine) {
  sim::KeyboardBios& keyboard = machine.Keyboard();
  // Typed ahead faster than the tester reads: the keys wait here rather than
  // being dropped by a full BIOS buffer.
  while (!keys_.empty() &&
         keyboard.Waiting() + keyboard.Scripted() < sim::KeyboardBios::kCapacity) {
    const PendingKey& k = keys_.front();
    // At its moment, no sooner after the key before than a keyboard could
    // send it, and never before the key typed before it should the host's
    // sense of its present have stepped back.
    const sim::Picoseconds at = std::max({NextKeyDue(), machine.Now() + 1, lastKeyAt_});
    lastKeyAt_ = at;
    keyboard.Script(at, k.key.scan, k.key.character, k.key.shiftFlags);
    typematic_.Delivered(at);
    ++keysDelivered_;
    if (recorder_ != nullptr) recorder_->Key(at, k.key.scan, k.key.character, k.key.shiftFlags);
    keys_.pop_front();
  }
}

void HostSession::Draw(sim::Machine& machine, Nanoseconds now, bool force) {
  const ScreenImage* screen = console_.Draw(machine.Video(), now, force);
  if (screen != nullptr && recorder_ != nullptr) recorder_->Frame(*screen);
}

void HostSession::HostWork(sim::Machine& machine, Nanoseconds now, sim::Picoseconds present) {
  // What arrived on the host came in at its present, which the machine may
  // not have reached yet, or may have passed.
  const sim::Picoseconds stamp = std::max(machine.Now(), present);
  for (LineBackEnd* line : lines_) line->Service(stamp);
  WriteOutDueRecordFiles();
  if (!console_.Taken()) return;
  bool resized = false;
  const bool force = console_.Follow(resized);
  if (resized && recorder_ != nullptr) recorder_->Resize(console_.Columns(), console_.Rows());
  ReadKeys(now, stamp);
  DeliverKeys(machine);
  Draw(machine, now, force);
  UpdateTitle(now, false);
}

bool HostSession::Sleep(Nanoseconds now, Nanoseconds until) {
  terminalQuiet_ = false;
  if (until <= now + kShortestSleep) return false;
  const Nanoseconds wait =
      std::min(until - now, lines_.empty() ? kLongestWait : kLongestWaitWithLines);
  struct timespec timeout = {static_cast<time_t>(wait / 1'000'000'000),
                             static_cast<long>(wait % 1'000'000'000)};
  pollFds_.clear();
  if (console_.Taken()) pollFds_.push_back({console_.InputFd(), POLLIN, 0});
  for (LineBackEnd* line : lines_) {
    if (line->Fd() >= 0) pollFds_.push_back({line->Fd(), POLLIN, 0});
  }
  // A signal (SIGWINCH, SIGCONT) ends the wait early too.
  const int ready = ppoll(pollFds_.data(), pollFds_.size(), &timeout, nullptr);
  terminalQuiet_ = ready == 0 && console_.Taken();
  return ready != 0;
}

void HostSession::LeaveIfStopped() {
  // A stop signal ends the run here, at a seam call: the program's normal
  // end follows, with the screen as it was last drawn.
  if (const int signal = Terminal::StopSignal()) throw StopRequested{signal};
}

void HostSession::Poll(sim::Machine& machine, bool) {
  LeaveIfStopped();
  if (!console_.Taken() && console_.Touched(machine.Video())) {
    TakeTerminal(machine);
  }
  // At every keyboard call: mostly no key waits here.
  if (!keys_.empty()) DeliverKeys(machine);
}

void HostSession::WorkIfDue(sim::Machine& machine, Nanoseconds now, sim::Picoseconds present,
                            bool woken) {
  if (woken || !worked_ || now - lastWork_ >= kWorkInterval) {
    worked_ = true;
    lastWork_ = now;
    HostWork(machine, now, present);
  }
  // What the last wait saw holds only for the work right after it.
  terminalQuiet_ = false;
}

static_assert(HostSession::kAheadAllowed >
                  FramePace::kSteadyInterval * 1000 + HostSession::kPaceInterval,
              "a frame falls due within the lead, with a pacing step to spare");

sim::Picoseconds HostSession::Pace(sim::Machine& machine) {
  LeaveIfStopped();
  Nanoseconds now = NowNs();
  sim::Picoseconds present = PresentAt(machine, now);
  const uint64_t keysBefore = keysDelivered_;
  WorkIfDue(machine, now, present, false);
  // Ahead of the wall clock by more than the lead: wait until it has caught
  // up (input cuts the wait short and is taken in at once). A frame that
  // falls due meanwhile ends the wait and is drawn: the machine runs on
  // from there, rather than waking the host again for the frame later. A
  // key handed over ends it too: the machine meets the key at once, so
  // that the next frame shows what the key did, one handed over just above
  // included.
  while (machine.Now() > present + kAheadAllowed && keysDelivered_ == keysBefore) {
    Nanoseconds until = HostTimeOf(machine.Now());
    bool consoleDue = false;
    if (console_.Taken()) {
      const Nanoseconds deadline = console_.Deadline(machine.Video(), now);
      consoleDue = deadline <= until;
      until = std::min(until, deadline);
    }
    const bool woken = Sleep(now, until);
    LeaveIfStopped();
    now = NowNs();
    present = PresentAt(machine, now);
    WorkIfDue(machine, now, present, woken || consoleDue);
  }
  return machine.Now() + kPaceInterval;
}

sim::Picoseconds HostSession::Idle(sim::Machine& machine, sim::Picoseconds wakeAt) {
  LeaveIfStopped();
  // The machine's next event lies within the lead as the wall clock stood
  // at the last look, and that clock only moves on: a look now would let
  // the machine go there too, without a sleep. It is spared (a busy stream
  // idles some 6000 times a second); the pacing step still looks at least
  // every kPaceInterval of the machine's time and takes in the keys. Lines
  // are served at every idle call, as their bytes are stamped with it.
  if (lines_.empty() && keys_.empty() && seenLimit_ > machine.Now() &&
      machine.NextWake() <= seenLimit_) {
    return seenLimit_;
  }
  Nanoseconds now = NowNs();
  sim::Picoseconds present = PresentAt(machine, now);
  WorkIfDue(machine, now, present, false);
  // The lines may have queued characters due sooner than wakeAt.
  sim::Picoseconds wake = std::min(wakeAt, machine.NextWake());
  for (LineBackEnd* line : lines_) wake = std::min(wake, line->ServiceBy());
  if (!keys_.empty()) wake = std::min(wake, NextKeyDue());
  // The machine may run up to the lead ahead of the wall clock: an event
  // within it is met without sleeping. Beyond it the host sleeps until the
  // wall clock reaches the event, so that the lead is whole again after the
  // sleep and a busy line costs one sleep per lead, not one per character.
  if (wake > present + kAheadAllowed && machine.Keyboard().Waiting() == 0) {
    Nanoseconds until = HostTimeOf(wake);
    if (console_.Taken()) until = std::min(until, console_.Deadline(machine.Video(), now));
    const bool woken = Sleep(now, until);
    LeaveIfStopped();
    now = NowNs();
    present = PresentAt(machine, now);
    WorkIfDue(machine, now, present, true);
    (void)woken;
  }
  // Keys handed over are the keyboard's scripted ones and bound the skip
  // themselves (a key must meet the machine at its moment); those still here
  // wait for room, which only a pass that takes a key makes.
  const sim::Picoseconds limit = present + kAheadAllowed;
  // Held while halted: the CPU goes round its loop once more, and a replay
  // must hold it there too (a skip held back only runs the passes).
  if (recorder_ != nullptr && machine.InHaltWait() && limit <= machine.Now()) recorder_->Hold();
  return limit;
}

void HostSession::OutputLine(const std::string& line) { console_.OutputLine(line); }

std::string PacingReportLine(sim::Picoseconds lag, sim::Picoseconds slid, uint64_t slides) {
  char line[200];
  const int length = snprintf(line, sizeof line,
                              "korvalis: the simulated PC fell up to %.1f ms behind the wall clock",
                              static_cast<double>(lag) / 1e9);
  if (slides > 0) {
    snprintf(line + length, sizeof line - static_cast<size_t>(length),
             "; it let %.3f s go in %llu slide%s rather than race",
             static_cast<double>(slid) / 1e12, static_cast<unsigned long long>(slides),
             slides == 1 ? "" : "s");
  }
  return std::string(line) + "\n";
}

std::string SteadyLagLine(sim::Picoseconds lag) {
  char line[120];
  snprintf(line, sizeof line, "korvalis: since the last key, it fell up to %.1f ms behind\n",
           static_cast<double>(lag) / 1e9);
  return line;
}

std::string HostSession::PacingReport(bool always) const {
  if (!always && largestLag_ <= kLagReported) return {};
  std::string report = PacingReportLine(largestLag_, slid_, slides_);
  if (always) report += SteadyLagLine(largestLagSinceKey_);
  return report;
}

void HostSession::Finish() { console_.Finish(); }

}  // namespace host
