#include "platform/host/check/line_surroundings.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <utility>

#include "platform/host/console/terminal.h"
#include "platform/host/lines/net/rfc2217_client_line.h"
#include "platform/host/lines/tty_line.h"

namespace check {

namespace {

constexpr sim::Picoseconds kMillisecond = sim::kPicosecondsPerSecond / 1000;

}  // namespace

bool IsPtySlave(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

LineSurroundings::LineSurroundings(sim::Machine& machine, std::vector<CheckedLine> lines, FILE* out,
                                   ReportFormat format, bool progress)
    : machine_(machine),
      lines_(std::move(lines)),
      out_(out),
      format_(format),
      progress_(progress) {}

sim::Picoseconds LineSurroundings::Slack() {
  sim::Picoseconds slack = 0;
  for (const CheckedLine& l : lines_) {
    switch (l.wiring) {
      case host::Wiring::Pty:
        slack = std::max(slack, 20 * kMillisecond);
        break;
      case host::Wiring::Tty:
        // A USB adapter holds what it received up to its latency timer
        // (16 ms by default on FTDI parts), and the modem lines are read
        // every 10 ms.
        slack = std::max(slack, 50 * kMillisecond);
        break;
      case host::Wiring::Rfc2217:
      case host::Wiring::Rfc2217Listen:
        slack = std::max(slack, 250 * kMillisecond);
        break;
      default:
        break;
    }
  }
  return slack;
}

std::string LineSurroundings::Refused(size_t index, uint16_t, uint8_t) {
  host::LineBackEnd* line = lines_[index].line;
  if (auto* tty = dynamic_cast<host::TtyLine*>(line); tty != nullptr) return tty->FormatRefusal();
  if (auto* net = dynamic_cast<host::Rfc2217ClientLine*>(line); net != nullptr) {
    return net->FormatRefusal();
  }
  return "";
}

std::string LineSurroundings::NoControlLines(size_t index) {
  const CheckedLine& l = lines_[index];
  if (l.wiring == host::Wiring::Pty || l.ptyStandIn) return "a pty has no control lines";
  if (auto* tty = dynamic_cast<host::TtyLine*>(l.line);
      tty != nullptr && !tty->ReportsModemLines()) {
    return "the driver does not report the modem lines";
  }
  if (auto* net = dynamic_cast<host::Rfc2217ClientLine*>(l.line);
      net != nullptr && net->LinesUnanswered()) {
    return "the server never answered DTR and RTS: its port may have no such lines";
  }
  return "";
}

std::string LineSurroundings::NoBreak(size_t index) {
  const CheckedLine& l = lines_[index];
  // A pty takes TIOCSBRK and sends nothing.
  if (l.wiring == host::Wiring::Pty || l.ptyStandIn) return "a pty carries no break";
  if (auto* net = dynamic_cast<host::Rfc2217ClientLine*>(l.line);
      net != nullptr && net->BreakUnanswered()) {
    return "the server never answered the break";
  }
  return "";
}

std::string LineSurroundings::Lost() {
  // Interrupted: the run ends where it stands, the report gets its totals.
  if (const int signal = host::Terminal::StopSignal()) {
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? std::string("stopped by SIG") + name : "stopped by a signal";
  }
  for (const CheckedLine& l : lines_) {
    if (auto* tty = dynamic_cast<host::TtyLine*>(l.line); tty != nullptr && !tty->DeviceOpen()) {
      return "the device went away";
    }
    if (auto* net = dynamic_cast<host::Rfc2217ClientLine*>(l.line);
        net != nullptr && !net->Connected()) {
      return "the connection to the server was lost";
    }
  }
  return "";
}

void LineSurroundings::Starting(size_t index, size_t count, const TestResult& about) {
  if (!progress_) return;
  const std::string text = '\r' + ProgressText(index, count, about) + "\x1b[K";
  fputs(text.c_str(), stderr);
  fflush(stderr);
}

void LineSurroundings::Finished(const TestResult& result) {
  ClearProgress();
  if (out_ == nullptr) return;
  fputs(ResultLine(format_, result).c_str(), out_);
  fflush(out_);
}

void LineSurroundings::ClearProgress() {
  if (!progress_) return;
  fputs("\r\x1b[K", stderr);
  fflush(stderr);
}

}  // namespace check
