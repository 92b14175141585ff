#include "platform/host/traces/traffic_log.h"

#include <stdio.h>

#include "platform/host/console/cp437.h"
#include "platform/sim/line_fault.h"
#include "platform/sim/uart8250.h"

namespace host {

using namespace sim::uart;

TrafficLog::TrafficLog(const std::vector<sim::UartTrace::Traced>& uarts, sim::RecordSink& sink)
    : uarts_(uarts), sink_(sink) {
  sink_.Append("time_s\tuart\tevent\tbyte\tglyph\terrors\tlevel\tfault\n");
  for (const auto& u : uarts_) u.uart->AddProbe(this);
}

TrafficLog::~TrafficLog() { Finish(); }

void TrafficLog::Finish() {
  if (!attached_) return;
  attached_ = false;
  for (const auto& u : uarts_) u.uart->RemoveProbe(this);
}

std::string TrafficLog::Prefix(const sim::Uart8250& uart, sim::Picoseconds at) const {
  uint16_t base = 0;
  for (const auto& u : uarts_) {
    if (u.uart == &uart) base = u.base;
  }
  const unsigned long long ns = at / 1000;
  char text[48];
  snprintf(text, sizeof text, "%llu.%09llu\t%X\t", ns / 1000000000ull, ns % 1000000000ull, base);
  return text;
}

void TrafficLog::Character(const sim::Uart8250& uart, const char* event, uint8_t data,
                           uint8_t errors, sim::Picoseconds at) {
  std::string line = Prefix(uart, at) + event;
  char hex[8];
  snprintf(hex, sizeof hex, "\t%02X\t", data);
  line += hex;
  AppendUtf8(line, Cp437Glyph(data));
  line += '\t';
  const struct {
    uint8_t bit;
    const char* name;
  } kErrors[] = {{LSR_OE, "OE"}, {LSR_PE, "PE"}, {LSR_FE, "FE"}, {LSR_BI, "BI"}};
  bool first = true;
  for (const auto& e : kErrors) {
    if (!(errors & e.bit)) continue;
    if (!first) line += ' ';
    line += e.name;
    first = false;
  }
  line += "\t\t";
  if (event[0] == 'R') line += FaultsOn(uart, at);
  line += '\n';
  sink_.Append(line);
}

// The faults that lay on the wire while the receiver sampled the frame that
// ends at `at`: from its start bit to its stop sample, in the receiver's
// format.
std::string TrafficLog::FaultsOn(const sim::Uart8250& uart, sim::Picoseconds at) const {
  const sim::LineFault* fault = uart.InputFault();
  if (fault == nullptr) return "";
  const uint8_t lcr = uart.Peek(sim::Lcr);
  const unsigned halfBits = 2 * (1 + 5 + (lcr & LCR_WLS) + ((lcr & LCR_PEN) ? 1 : 0)) + 1;
  const sim::Picoseconds frame = halfBits * sim::BitTime(uart.Divisor()) / 2;
  const uint8_t touched = fault->Touched(at > frame ? at - frame : 0, at);
  std::string names;
  for (const auto& kind :
       {std::pair{sim::kNoiseFault, "noise"}, std::pair{sim::kGlitchFault, "glitch"},
        std::pair{sim::kDropoutFault, "dropout"}}) {
    if (!(touched & kind.first)) continue;
    if (!names.empty()) names += ' ';
    names += kind.second;
  }
  return names;
}

void TrafficLog::CharacterSent(const sim::Uart8250& uart, uint8_t data, sim::Picoseconds at) {
  Character(uart, uart.InLoopBack() ? "TX-LOOP" : "TX", data, 0, at);
}

void TrafficLog::CharacterReceived(const sim::Uart8250& uart, uint8_t data, uint8_t errors,
                                   sim::Picoseconds at) {
  Character(uart, uart.InLoopBack() ? "RX-LOOP" : "RX", data, errors, at);
}

void TrafficLog::SignalChanged(const sim::Uart8250& uart, sim::UartSignal signal, bool level,
                               sim::Picoseconds at) {
  static const char* const kNames[] = {"DTR", "RTS", "OUT1", "OUT2", "CTS",
                                       "DSR", "RI",  "DCD",  nullptr};
  const char* name = kNames[static_cast<unsigned>(signal)];
  if (name == nullptr) return;  // INTR is in the trace, not in the traffic
  sink_.Append(Prefix(uart, at) + name + "\t\t\t\t" + (level ? "1" : "0") + "\t\n");
}

}  // namespace host
