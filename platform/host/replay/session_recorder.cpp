#include "platform/host/replay/session_recorder.h"

#include <stdio.h>

#include "platform/host/setup/host_lines.h"
#include "platform/host/traces/dump_text.h"
#include "platform/host/traces/session_state.h"
#include "platform/sim/uart8250.h"
#include "platform/version.h"

namespace host {

namespace {

// The wiring as --uart writes it after the base and IRQ ("=null:2E8").
std::string WiringText(const UartOption& u) {
  if (u.wiring == Wiring::None) return "";
  std::string text = std::string("=") + WiringOf(u.wiring).name;
  switch (u.wiring) {
    case Wiring::NullModem:
      text += ':';
      text += HexText(u.peer);
      break;
    case Wiring::Pty:
    case Wiring::Tty:
      if (!u.path.empty()) text += ":" + u.path;
      break;
    case Wiring::Rfc2217:
    case Wiring::Rfc2217Listen: {
      const bool v6 = u.path.find(':') != std::string::npos;
      text += ":" + (v6 ? "[" + u.path + "]" : u.path) + ":" + std::to_string(u.port);
      break;
    }
    case Wiring::None:
    case Wiring::Loopback:
      break;
  }
  return text;
}

const char* AdapterName(sim::Adapter a) {
  switch (a) {
    case sim::Adapter::Mda:
      return "mda";
    case sim::Adapter::Cga:
      return "cga";
    case sim::Adapter::Ega:
      return "ega";
    case sim::Adapter::Vga:
      break;
  }
  return "vga";
}

}  // namespace

SessionSetup RecordedSetup(const HostOptions& options, const sim::DosServices& dos) {
  SessionSetup s;
  s.programVersion = KorvalisVersion;
  // Every UART spelt out: a later default machine must not change an old
  // session's.
  for (const UartOption& u : options.uarts) {
    s.hostArguments.push_back("--uart=" + HexText(u.base) + "," + std::to_string(u.irq) +
                              WiringText(u));
  }
  s.hostArguments.push_back(std::string("--adapter=") + AdapterName(options.adapter));
  if (options.rtcBusy) s.hostArguments.push_back("--rtc-busy");
  if (options.heapGiven) s.hostArguments.push_back("--heap=" + std::to_string(options.heapKib));
  s.hostArguments.push_back(options.uniformSeamCost ? "--cpu=uniform" : "--cpu=486dx2");
  // The faults with the seed they were drawn from, chosen or not: the
  // replay meets them where the run did.
  for (const FaultOption& f : options.faults) s.hostArguments.push_back("--fault=" + f.Text());
  if (!options.faults.empty()) s.hostArguments.push_back("--seed=" + std::to_string(options.seed));
  for (size_t i = 1; i <= dos.ParameterCount(); ++i) s.testerParameters.push_back(dos.Parameter(i));
  s.programPath = dos.ProgramPath();
  return s;
}

bool SessionRecorder::OpenFile(const std::string& path, std::string& error) {
  return writer_.Open(path, error);
}

void SessionRecorder::Start(const SessionSetup& setup) { writer_.WriteSetup(setup); }

void SessionRecorder::WatchLine(LinePacer& pacer, uint16_t base) {
  pacer.SetObserver(this);
  bases_[pacer.Uart()] = base;
}

void SessionRecorder::Add(const SessionEvent& event) {
  if (!writer_.Recording()) return;  // no --record: nothing is kept
  if (event.kind == SessionEventKind::Key) {
    keys_.push_back(event);
    return;
  }
  size_t due = 0;
  while (due < keys_.size() && keys_[due].time <= event.time) writer_.Add(keys_[due++]);
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(due));
  writer_.Add(event);
}

SessionEvent SessionRecorder::At(SessionEventKind kind) const {
  SessionEvent e;
  e.time = machine_.Now();
  e.kind = kind;
  return e;
}

void SessionRecorder::Key(sim::Picoseconds at, uint8_t scan, uint8_t character,
                          uint8_t shiftFlags) {
  SessionEvent e = At(SessionEventKind::Key);
  e.time = at;
  e.scan = scan;
  e.character = character;
  e.shiftFlags = shiftFlags;
  Add(e);
}

void SessionRecorder::Resize(int columns, int rows) {
  SessionEvent e = At(SessionEventKind::Resize);
  e.columns = columns;
  e.rows = rows;
  Add(e);
}

void SessionRecorder::Frame(const ScreenImage& screen) {
  shown_ = screen;
  // Without --record only the last screen shown is kept: no digest.
  if (!writer_.Recording()) return;
  SessionEvent e = At(SessionEventKind::Screen);
  e.screenDigest = ScreenDigest(screen);
  Add(e);
  writer_.Flush();
}

void SessionRecorder::Hold() { Add(At(SessionEventKind::Hold)); }

void SessionRecorder::End(int code, uint64_t stateDigest) {
  SessionEvent e = At(SessionEventKind::End);
  e.exitCode = code;
  e.screenDigest = ScreenDigest(shown_);
  e.stateDigest = stateDigest;
  Add(e);
  keys_.clear();  // handed over too late: the program never met them
  writer_.Flush();
}

void SessionRecorder::Stop(int signal) {
  SessionEvent e = At(SessionEventKind::Stop);
  e.signal = signal;
  Add(e);
  keys_.clear();
  writer_.Flush();
}

void SessionRecorder::Delivered(const sim::Uart8250& uart, const PacedCharacter& c,
                                sim::Picoseconds at) {
  auto it = bases_.find(&uart);
  if (it == bases_.end()) return;
  SessionEvent e = At(SessionEventKind::Chars);
  e.time = at;
  e.base = it->second;
  e.bytes = std::string(1, static_cast<char>(c.data));
  e.format = c.format;
  e.errors = c.errors;
  switch (c.how) {
    case PacedCharacter::Frame:
      break;
    case PacedCharacter::Flagged:
      if (c.errors == 0) {
        e.kind = SessionEventKind::Received;
      } else if (c.data == 0 && c.errors == sim::kBreakDetected) {
        e.kind = SessionEventKind::Break;
      } else {
        e.kind = SessionEventKind::CharError;
      }
      break;
    case PacedCharacter::Overrun:
      e.kind = SessionEventKind::Overrun;
      break;
    case PacedCharacter::Break:
      e.kind = SessionEventKind::RxSpace;
      e.level = c.data != 0;
      e.bytes.clear();
      break;
    case PacedCharacter::Modem:
      e.kind = SessionEventKind::Modem;
      e.modemLines = c.data & (sim::uart::MSR_CTS | sim::uart::MSR_DSR | sim::uart::MSR_RI |
                               sim::uart::MSR_DCD);
      e.bytes.clear();
      break;
  }
  Add(e);
}

bool SessionRecorder::Open(const std::string& name, std::string& content) {
  SessionEvent e = At(SessionEventKind::Open);
  e.name = name;
  e.found = machine_.Dos().HostOpen(name, content);
  if (e.found) e.bytes = content;
  Add(e);
  return e.found;
}

std::string SessionRecorder::Search(const std::string& name, const std::string& directories) {
  SessionEvent e = At(SessionEventKind::Search);
  e.name = name;
  e.directories = directories;
  e.value = machine_.Dos().HostSearch(name, directories);
  Add(e);
  return e.value;
}

std::string SessionRecorder::Environment(const std::string& name) {
  SessionEvent e = At(SessionEventKind::Environment);
  e.name = name;
  e.value = machine_.Dos().HostEnvironment(name);
  Add(e);
  return e.value;
}

}  // namespace host
