#include "platform/host/replay/session_record.h"

#include <stdio.h>

namespace host {

namespace {

std::string Quoted(const std::string& bytes) { return '"' + EscapeText(bytes) + '"'; }

}  // namespace

bool SessionEvent::operator==(const SessionEvent& o) const {
  return time == o.time && kind == o.kind && line == o.line && base == o.base && scan == o.scan &&
         character == o.character && shiftFlags == o.shiftFlags &&
         format.divisor == o.format.divisor && format.lcr == o.format.lcr && bytes == o.bytes &&
         errors == o.errors && modemLines == o.modemLines && columns == o.columns &&
         rows == o.rows && screenDigest == o.screenDigest && stateDigest == o.stateDigest &&
         exitCode == o.exitCode && signal == o.signal && name == o.name && value == o.value &&
         directories == o.directories && found == o.found && level == o.level;
}

std::string ErrorNames(uint8_t errors) {
  std::string out;
  if (errors & sim::kParityError) out += "+PE";
  if (errors & sim::kFramingError) out += "+FE";
  if (errors & sim::kBreakDetected) out += "+BI";
  return out.empty() ? "none" : out.substr(1);
}

std::string ModemNames(uint8_t lines) {
  std::string out;
  if (lines & sim::uart::MSR_CTS) out += "+CTS";
  if (lines & sim::uart::MSR_DSR) out += "+DSR";
  if (lines & sim::uart::MSR_RI) out += "+RI";
  if (lines & sim::uart::MSR_DCD) out += "+DCD";
  return out.empty() ? "none" : out.substr(1);
}

std::string FormatSetup(const SessionSetup& setup) {
  std::string out = "korvalis-session " + std::to_string(kSessionFormatVersion) + "\n";
  out += "program " + setup.programVersion + "\n";
  for (const std::string& a : setup.hostArguments) {
    const bool plain = !a.empty() && a[0] != '"' && EscapeText(a) == a;
    out += "host " + (plain ? a : Quoted(a)) + "\n";
  }
  for (const std::string& p : setup.testerParameters) out += "tester " + Quoted(p) + "\n";
  out += "program-path " + Quoted(setup.programPath) + "\n";
  return out;
}

}  // namespace host
