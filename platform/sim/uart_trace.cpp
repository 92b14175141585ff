#include "platform/sim/uart_trace.h"

#include <stdio.h>

#include <algorithm>

namespace sim {

using namespace uart;

namespace {

constexpr const char* kSignalNames[] = {"tx",  "rx",  "dtr", "rts", "out1", "out2",
                                        "cts", "dsr", "ri",  "dcd", "intr"};

// VCD identifiers: short words of the printable characters ! to ~.
std::string Identifier(unsigned n) {
  std::string id;
  do {
    id += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n != 0);
  return id;
}

std::string BaseName(uint16_t base) {
  char text[16];
  snprintf(text, sizeof text, "uart_%X", base);
  return text;
}

uint64_t Nanoseconds(Picoseconds t) { return t / 1000; }

}  // namespace

UartTrace::UartTrace(const std::vector<Traced>& uarts, RecordSink& sink, Picoseconds start)
    : sink_(sink), written_(start), stampNs_(Nanoseconds(start)) {
  unsigned next = 0;
  std::string header = "$comment korvalis: the wire signals of the simulated UARTs $end\n";
  header += "$timescale 1 ns $end\n";
  for (const Traced& t : uarts) {
    Port port;
    port.base = t.base;
    port.uart = t.uart;
    const std::string scope = BaseName(t.base);
    header += "$scope module " + scope + " $end\n";
    for (unsigned s = 0; s < kSignals; ++s) {
      port.ids[s] = Identifier(next++);
      header += "$var wire 1 " + port.ids[s] + " " + scope + "_" + kSignalNames[s] + " $end\n";
    }
    header += "$upscope $end\n";
    Uart8250& u = *t.uart;
    const uint8_t pins = u.OutputPins();
    const uint8_t msr = u.Peek(Msr);
    const bool levels[kSignals] = {u.TxPin().LevelAt(start),
                                   u.ReceiverInput().LevelAt(start),
                                   (pins & MCR_DTR) != 0,
                                   (pins & MCR_RTS) != 0,
                                   (pins & MCR_OUT1) != 0,
                                   (pins & MCR_OUT2) != 0,
                                   (msr & MSR_CTS) != 0,
                                   (msr & MSR_DSR) != 0,
                                   (msr & MSR_RI) != 0,
                                   (msr & MSR_DCD) != 0,
                                   u.IntrLevel()};
    std::copy(levels, levels + kSignals, port.level);
    ports_.push_back(port);
  }
  header += "$enddefinitions $end\n#" + std::to_string(stampNs_) + "\n$dumpvars\n";
  for (const Port& p : ports_) {
    for (unsigned s = 0; s < kSignals; ++s) header += (p.level[s] ? "1" : "0") + p.ids[s] + "\n";
  }
  header += "$end\n";
  sink_.Append(header);
  for (Port& p : ports_) {
    p.uart->AddProbe(this);
    p.uart->TxPin().AddObserver(this);
    p.uart->ReceiverInput().AddObserver(this);
  }
}

UartTrace::~UartTrace() { Detach(); }

void UartTrace::Detach() {
  if (!attached_) return;
  attached_ = false;
  for (Port& p : ports_) {
    p.uart->RemoveProbe(this);
    p.uart->TxPin().RemoveObserver(this);
    p.uart->ReceiverInput().RemoveObserver(this);
  }
}

UartTrace::Port* UartTrace::Find(const Uart8250& uart) {
  for (Port& p : ports_) {
    if (p.uart == &uart) return &p;
  }
  return nullptr;
}

void UartTrace::Change(size_t port, unsigned signal, bool level, Picoseconds at) {
  Port& p = ports_[port];
  if (p.level[signal] == level) return;
  p.level[signal] = level;
  // Time never runs backwards in the dump: a change told late joins the
  // last timestamp.
  const uint64_t ns = Nanoseconds(at);
  if (ns > stampNs_) {
    stampNs_ = ns;
    out_ += '#';
    out_ += std::to_string(ns);
    out_ += '\n';
  }
  out_ += level ? '1' : '0';
  out_ += p.ids[signal];
  out_ += '\n';
}

void UartTrace::Flush(Picoseconds upTo) {
  if (!attached_ || upTo <= written_) return;
  struct Pending {
    Picoseconds at;
    size_t port;
    unsigned signal;
    bool level;
  };
  std::vector<Pending> pending;
  for (size_t i = 0; i < ports_.size(); ++i) {
    for (unsigned s = 0; s < 2; ++s) {
      scratch_.clear();
      Wire& wire = s == 0 ? ports_[i].uart->TxPin() : ports_[i].uart->ReceiverInput();
      wire.EdgesBetween(written_, upTo, scratch_);
      for (const Edge& e : scratch_) pending.push_back(Pending{e.at, i, s, e.level});
    }
  }
  written_ = upTo;
  if (pending.empty()) return;
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.at < b.at; });
  for (const Pending& e : pending) Change(e.port, e.signal, e.level, e.at);
  sink_.Append(out_);
  out_.clear();
}

void UartTrace::Finish(Picoseconds end) {
  if (!attached_) return;
  Flush(end + 1);
  // A last timestamp, so that readers show the levels up to the end of the
  // run, not only up to the last change.
  if (Nanoseconds(end) > stampNs_) {
    stampNs_ = Nanoseconds(end);
    sink_.Append('#' + std::to_string(stampNs_) + '\n');
  }
  Detach();
  due_ = kNever;
}

void UartTrace::SignalChanged(const Uart8250& uart, UartSignal signal, bool level, Picoseconds at) {
  Port* p = Find(uart);
  if (p == nullptr || !attached_) return;
  Flush(at);
  Change(static_cast<size_t>(p - ports_.data()), 2 + static_cast<unsigned>(signal), level, at);
  if (out_.empty()) return;
  sink_.Append(out_);
  out_.clear();
}

void UartTrace::CharacterSent(const Uart8250&, uint8_t, Picoseconds at) { Flush(at); }

void UartTrace::CharacterReceived(const Uart8250&, uint8_t, uint8_t, Picoseconds at) { Flush(at); }

void UartTrace::WireChanged(const Wire& wire, Picoseconds from) {
  Flush(from);
  // Just after the last edge laid out, everything up to it can be written.
  const Picoseconds last = wire.LastEdge() + 1;
  if (host_ != nullptr && last > written_ && last < due_) {
    due_ = last;
    host_->EventTimeChanged();
  }
}

void UartTrace::AdvanceTo(Picoseconds now) {
  if (due_ <= now) due_ = kNever;
  Flush(now);
}

}  // namespace sim
