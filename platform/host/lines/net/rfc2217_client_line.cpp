#include "platform/host/lines/net/rfc2217_client_line.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "platform/sim/uart_registers.h"

namespace host {

using namespace telnet;
using namespace sim::uart;

namespace {

const char* const kSettingNames[4] = {"SET-BAUDRATE", "SET-DATASIZE", "SET-PARITY", "SET-STOPSIZE"};

std::string ParityName(uint8_t p) {
  switch (p) {
    case PARITY_NONE:
      return "no parity";
    case PARITY_ODD:
      return "odd parity";
    case PARITY_EVEN:
      return "even parity";
    case PARITY_MARK:
      return "mark parity";
    case PARITY_SPACE:
      return "space parity";
    default:
      return "parity " + std::to_string(p);
  }
}

std::string StopName(uint8_t s) {
  switch (s) {
    case STOP_1:
      return "1 stop bit";
    case STOP_2:
      return "2 stop bits";
    case STOP_1_5:
      return "1.5 stop bits";
    default:
      return "stop size " + std::to_string(s);
  }
}

// SET-CONTROL values come in groups of three (ask, on, off) after flow
// control's four: flow control 0, break 1, DTR 2, RTS 3.
int ControlGroup(uint8_t value) { return value <= CONTROL_FLOW_HARDWARE ? 0 : (value - 1) / 3; }

}  // namespace

Rfc2217ClientLine::Rfc2217ClientLine(sim::Machine& machine, sim::Uart8250& uart,
                                     const std::string& host, uint16_t port,
                                     const Rfc2217ClientOptions& options)
    : LineBackEnd(machine, uart),
      name_((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
            std::to_string(port)),
      settings_(options) {
  options_.Accept(OPT_BINARY, true, true);
  options_.Accept(OPT_SGA, true, true);
  options_.Accept(OPT_COM_PORT, true, false);
}

std::unique_ptr<Rfc2217ClientLine> OpenRfc2217ClientLine(sim::Machine& machine, sim::Uart8250& uart,
                                                         const std::string& host, uint16_t port,
                                                         std::string& error,
                                                         const Rfc2217ClientOptions& options) {
  std::unique_ptr<Rfc2217ClientLine> line(
      new Rfc2217ClientLine(machine, uart, host, port, options));
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (status != 0 || found == nullptr) {
    error = "rfc2217:" + line->name_ + ": cannot find the host: " + gai_strerror(status);
    return nullptr;
  }
  memcpy(&line->address_, found->ai_addr, found->ai_addrlen);
  line->addressLength_ = found->ai_addrlen;
  freeaddrinfo(found);
  if (!line->StartConnect(error)) return nullptr;
  // The first connection is waited for: a server that is not there is said
  // at once, before the screen is taken.
  struct pollfd p = {line->socket_.Fd(), POLLOUT, 0};
  const int ready = poll(&p, 1, options.connectTimeoutMs);
  int failure = 0;
  socklen_t length = sizeof failure;
  if (ready <= 0) {
    failure = ready == 0 ? ETIMEDOUT : errno;
  } else if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    error = "rfc2217:" + line->name_ + ": cannot connect: " + strerror(failure);
    return nullptr;
  }
  line->connecting_ = false;
  line->OnConnected();
  line->TakeSeat();
  return line;
}

bool Rfc2217ClientLine::StartConnect(std::string& error) {
  const int fd = socket(address_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "rfc2217:" + name_ + ": " + strerror(errno);
    return false;
  }
  // Characters go out one at a time as the UART sends them.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address_), addressLength_) != 0 &&
      errno != EINPROGRESS) {
    error = "rfc2217:" + name_ + ": cannot connect: " + strerror(errno);
    close(fd);
    return false;
  }
  socket_.Adopt(fd);
  connecting_ = true;
  return true;
}

void Rfc2217ClientLine::CheckConnect(sim::Picoseconds now) {
  struct pollfd p = {socket_.Fd(), POLLOUT, 0};
  if (poll(&p, 1, 0) == 0) return;  // still on its way
  int failure = 0;
  socklen_t length = sizeof failure;
  if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
    socket_.Close();
    connecting_ = false;
    nextAttempt_ = now + settings_.reconnectInterval;
    return;
  }
  connecting_ = false;
  ++reconnected_;
  OnConnected();
}

void Rfc2217ClientLine::OnConnected() {
  options_.Reset();
  settingsSent_ = false;
  outputsSent_ = false;
  for (std::deque<uint32_t>& w : waiting_) w.clear();
  pendingErrors_ = 0;
  pendingOverrun_ = false;
  breakZero_ = false;
  std::string frames;
  options_.Ask(frames, WILL, OPT_COM_PORT);
  options_.Ask(frames, WILL, OPT_BINARY);
  options_.Ask(frames, DO, OPT_BINARY);
  options_.Ask(frames, WILL, OPT_SGA);
  options_.Ask(frames, DO, OPT_SGA);
  Send(frames);
  if (uart_ != nullptr) {
    const uint8_t pins = uart_->OutputPins();
    wantDtr_ = (pins & MCR_DTR) != 0;
    wantRts_ = (pins & MCR_RTS) != 0;
    wantBreak_ = uart_->BreakOutput();
  }
  if (!socket_.Flush()) failed_ = true;
}

void Rfc2217ClientLine::Drop(sim::Picoseconds now) {
  if (!socket_.Open()) return;
  socket_.Close();
  connecting_ = false;
  failed_ = false;
  ++wentAway_;
  pacer_->Clear();
  nextAttempt_ = now + settings_.reconnectInterval;
  LoseModemInputs(now);
}

void Rfc2217ClientLine::Send(const std::string& frames) {
  if (!socket_.SendFrames(frames)) failed_ = true;  // the server has not read for ages
}

// The com port commands go out only once the server has agreed to the
// option; until then they are kept as the UART's wishes.
void Rfc2217ClientLine::SendSettings() {
  if (uart_ == nullptr || !ComPortActive()) return;
  const ComPortSettings want = SettingsOf(uart_->Format());
  std::string frames;
  const bool all = !settingsSent_;
  if (all || want.baud != sent_.baud) {
    AppendComPort(frames, SET_BAUDRATE, want.baud, 4);
    Asked(0, want.baud);
  }
  if (all || want.dataSize != sent_.dataSize) {
    AppendComPort(frames, SET_DATASIZE, want.dataSize, 1);
    Asked(1, want.dataSize);
  }
  if (all || want.parity != sent_.parity) {
    AppendComPort(frames, SET_PARITY, want.parity, 1);
    Asked(2, want.parity);
  }
  if (all || want.stopSize != sent_.stopSize) {
    AppendComPort(frames, SET_STOPSIZE, want.stopSize, 1);
    Asked(3, want.stopSize);
  }
  if (all) {
    // The tester runs its own handshake: no flow control at the far port.
    AppendComPort(frames, SET_CONTROL, CONTROL_FLOW_NONE, 1);
    ++controlAsks_[ControlGroup(CONTROL_FLOW_NONE)];
    AppendComPort(frames, SET_LINESTATE_MASK,
                  LINE_OVERRUN | LINE_PARITY | LINE_FRAMING | LINE_BREAK, 1);
    AppendComPort(frames, SET_MODEMSTATE_MASK, 0xFF, 1);
  }
  sent_ = want;
  settingsSent_ = true;
  Send(frames);
}

void Rfc2217ClientLine::SendOutputs() {
  if (!ComPortActive()) return;
  std::string frames;
  const bool all = !outputsSent_;
  if (all || wantDtr_ != sentDtr_) {
    AppendComPort(frames, SET_CONTROL, wantDtr_ ? CONTROL_DTR_ON : CONTROL_DTR_OFF, 1);
    ++controlAsks_[ControlGroup(CONTROL_DTR_ON)];
  }
  if (all || wantRts_ != sentRts_) {
    AppendComPort(frames, SET_CONTROL, wantRts_ ? CONTROL_RTS_ON : CONTROL_RTS_OFF, 1);
    ++controlAsks_[ControlGroup(CONTROL_RTS_ON)];
  }
  if ((all && wantBreak_) || (!all && wantBreak_ != sentBreak_)) {
    AppendComPort(frames, SET_CONTROL, wantBreak_ ? CONTROL_BREAK_ON : CONTROL_BREAK_OFF, 1);
    ++controlAsks_[ControlGroup(CONTROL_BREAK_ON)];
  }
  sentDtr_ = wantDtr_;
  sentRts_ = wantRts_;
  sentBreak_ = wantBreak_;
  outputsSent_ = true;
  Send(frames);
}

void Rfc2217ClientLine::OnData(uint8_t byte) {
  if (breakZero_) {
    breakZero_ = false;
    if (byte == 0) return;
  }
  PacedCharacter c{byte, PacedCharacter::Flagged, pendingErrors_,
                   uart_ != nullptr ? uart_->Format() : sim::CharacterFormat{12, 3}};
  if (pendingOverrun_) c.how = PacedCharacter::Overrun;
  pendingErrors_ = 0;
  pendingOverrun_ = false;
  pacer_->Push(c, now_);
}

void Rfc2217ClientLine::OnNegotiation(uint8_t verb, uint8_t option) {
  const bool wasActive = options_.Local(OPT_COM_PORT);
  std::string reply;
  options_.Receive(reply, verb, option);
  Send(reply);
  if (option == OPT_COM_PORT && verb == DONT && !comPortRefused_) {
    comPortRefused_ = true;
    Note(name_ + ": the server refuses the com port option: data only, no settings or lines");
  }
  if (!wasActive && options_.Local(OPT_COM_PORT)) {
    SendSettings();
    SendOutputs();
  }
}

void Rfc2217ClientLine::OnSubnegotiation(uint8_t option, const uint8_t* payload, size_t length) {
  if (option != OPT_COM_PORT) return;
  const ComPortMessage m = ParseComPort(payload, length);
  if (!m.valid) {
    ++malformed_;
    return;
  }
  Answer(m);
}

void Rfc2217ClientLine::Asked(int setting, uint32_t value) {
  ++asks_[setting];
  std::deque<uint32_t>& waiting = waiting_[setting];
  if (waiting.size() >= kMaxWaiting) waiting.pop_front();
  waiting.push_back(value);
}

// Each answer goes with the oldest request of its kind still unanswered.
void Rfc2217ClientLine::Answered(int setting, uint32_t value) {
  ++answers_[setting];
  std::deque<uint32_t>& waiting = waiting_[setting];
  if (waiting.empty()) return;  // the server telling of itself
  const uint32_t asked = waiting.front();
  waiting.pop_front();
  std::string& refusal = refusals_[setting];
  refusal.clear();
  if (value == asked) return;
  switch (setting) {
    case 0:
      refusal =
          "asked for " + std::to_string(asked) + " baud, the server set " + std::to_string(value);
      break;
    case 1:
      refusal = "asked for " + std::to_string(asked) + " data bits, the server set " +
                std::to_string(value);
      break;
    case 2:
      refusal = "asked for " + ParityName(static_cast<uint8_t>(asked)) + ", the server set " +
                ParityName(static_cast<uint8_t>(value));
      break;
    default:
      refusal = "asked for " + StopName(static_cast<uint8_t>(asked)) + ", the server set " +
                StopName(static_cast<uint8_t>(value));
      break;
  }
  Note(name_ + ": " + refusal);
}

std::string Rfc2217ClientLine::FormatRefusal() const {
  std::string text;
  for (const std::string& r : refusals_) {
    if (!r.empty()) text += (text.empty() ? "" : "; ") + r;
  }
  return text;
}

bool Rfc2217ClientLine::LinesUnanswered() const {
  const int dtr = ControlGroup(CONTROL_DTR_ON), rts = ControlGroup(CONTROL_RTS_ON);
  return (controlAsks_[dtr] > 0 && controlAnswers_[dtr] == 0) ||
         (controlAsks_[rts] > 0 && controlAnswers_[rts] == 0);
}

bool Rfc2217ClientLine::BreakUnanswered() const {
  const int group = ControlGroup(CONTROL_BREAK_ON);
  return controlAsks_[group] > 0 && controlAnswers_[group] == 0;
}

void Rfc2217ClientLine::Answer(const ComPortMessage& m) {
  switch (m.command) {
    case SET_BAUDRATE + SERVER_OFFSET:
    case SET_DATASIZE + SERVER_OFFSET:
    case SET_PARITY + SERVER_OFFSET:
    case SET_STOPSIZE + SERVER_OFFSET:
      Answered(m.command - SERVER_OFFSET - SET_BAUDRATE, m.value);
      break;
    case SET_CONTROL + SERVER_OFFSET:
      if (m.value <= CONTROL_RTS_OFF)
        ++controlAnswers_[ControlGroup(static_cast<uint8_t>(m.value))];
      break;
    case NOTIFY_LINESTATE + SERVER_OFFSET:
      if (m.value & LINE_OVERRUN) pendingOverrun_ = true;
      if (m.value & LINE_PARITY) pendingErrors_ |= LSR_PE;
      if (m.value & LINE_FRAMING) pendingErrors_ |= LSR_FE;
      if (m.value & LINE_BREAK) {
        pacer_->Push(
            PacedCharacter{0, PacedCharacter::Flagged, LSR_BI | LSR_FE,
                           uart_ != nullptr ? uart_->Format() : sim::CharacterFormat{12, 3}},
            now_);
        pendingErrors_ = 0;
        breakZero_ = true;
      }
      break;
    case NOTIFY_MODEMSTATE + SERVER_OFFSET:
      ModemState(static_cast<uint8_t>(m.value));
      break;
    default:
      break;  // signatures, mask and purge answers, suspend and resume
  }
}

void Rfc2217ClientLine::ModemState(uint8_t value) {
  if (uart_ == nullptr) return;
  const uint8_t now = value & (MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD);
  // A change the server saw whose line reads as before pulsed between two
  // notifications; TERI is the end of a ring, so RI off twice with TERI is
  // a whole ring missed.
  const uint8_t was = ModemInputs();
  uint8_t pulsed = 0;
  if ((value & MSR_DCTS) && !((now ^ was) & MSR_CTS)) pulsed |= MSR_CTS;
  if ((value & MSR_DDSR) && !((now ^ was) & MSR_DSR)) pulsed |= MSR_DSR;
  if ((value & MSR_DDCD) && !((now ^ was) & MSR_DCD)) pulsed |= MSR_DCD;
  if ((value & MSR_TERI) && !(now & MSR_RI) && !(was & MSR_RI)) pulsed |= MSR_RI;
  GiveModemInputs(now, now_, pulsed);
}

void Rfc2217ClientLine::Service(sim::Picoseconds now) {
  if (Restored() || uart_ == nullptr) return;
  now_ = now;
  lastService_ = now;
  if (!socket_.Open()) {
    if (now < nextAttempt_) return;
    std::string error;
    if (!StartConnect(error)) nextAttempt_ = now + settings_.reconnectInterval;
    return;
  }
  if (connecting_) {
    CheckConnect(now);
    if (connecting_ || !socket_.Open()) return;
  }
  if (!QueueFull() && !socket_.Receive(*this, QueueRoom())) failed_ = true;
  if (!failed_ && !socket_.Flush()) failed_ = true;
  if (failed_) Drop(now);
}

int Rfc2217ClientLine::Fd() const {
  if (Restored() || !Connected() || QueueFull()) return -1;
  return socket_.Fd();
}

// While connecting, or waiting for the next attempt, Service has work at a
// time; connected, it waits for input (and the host's own 10 ms rounds).
sim::Picoseconds Rfc2217ClientLine::ServiceBy() const {
  if (Restored() || uart_ == nullptr) return sim::kNever;
  if (!socket_.Open()) return nextAttempt_;
  if (connecting_) return lastService_ + sim::kPicosecondsPerSecond / 100;
  if (socket_.Unsent() > 0) return lastService_ + sim::kPicosecondsPerSecond / 100;
  return sim::kNever;
}

void Rfc2217ClientLine::Transmit(uint8_t data, const sim::CharacterFormat&) {
  if (Restored()) return;
  if (!Connected()) {
    ++lostAway_;
    return;
  }
  if (!socket_.SendData(data)) {
    ++lostFull_;
    return;
  }
  if (!socket_.Flush()) failed_ = true;
}

void Rfc2217ClientLine::SetBreak(bool on) {
  wantBreak_ = on;
  SendOutputs();
}

void Rfc2217ClientLine::SetModemOutputs(bool dtr, bool rts, bool, bool) {
  wantDtr_ = dtr;
  wantRts_ = rts;
  SendOutputs();
}

void Rfc2217ClientLine::FormatChanged(const sim::CharacterFormat&) {
  if (Restored() || uart_ == nullptr) return;
  // While DLAB is set the divisor is being written a byte at a time; the
  // LCR write that clears it tells the result.
  if (uart_->Peek(sim::Lcr) & LCR_DLAB) return;
  SendSettings();
}

void Rfc2217ClientLine::GiveBack() {
  // Only a close: the server puts its port back as it does for any client.
  const int fd = socket_.Release();
  if (fd >= 0) close(fd);
}

std::string Rfc2217ClientLine::Describe() const { return "rfc2217 " + name_; }

std::string Rfc2217ClientLine::Report() const {
  std::string text;
  std::string unanswered;
  for (int i = 0; i < 4; ++i) {
    if (asks_[i] > 0 && answers_[i] == 0) unanswered += std::string(" ") + kSettingNames[i];
  }
  static const char* const kControls[4] = {"flow control", "break", "DTR", "RTS"};
  std::string controls;
  for (int i = 0; i < 4; ++i) {
    if (controlAsks_[i] > 0 && controlAnswers_[i] == 0) {
      controls += std::string(controls.empty() ? "" : ", ") + kControls[i];
    }
  }
  if (!controls.empty()) unanswered += " SET-CONTROL (" + controls + ")";
  if (!unanswered.empty()) {
    text += name_ + ": the server never answered" + unanswered +
            (controls.empty() ? "" : "; its port may have no such lines") + "\n";
  }
  if (wentAway_ > 0) {
    text += name_ + ": the connection went down " + std::to_string(wentAway_) +
            (wentAway_ == 1 ? " time" : " times") + " and was made again " +
            std::to_string(reconnected_) + (reconnected_ == 1 ? " time" : " times");
    if (lostAway_ > 0)
      text += "; " + std::to_string(lostAway_) + " characters sent meanwhile were lost";
    text += "\n";
  }
  if (lostFull_ > 0) {
    text += name_ + ": " + std::to_string(lostFull_) +
            " characters lost: the server did not take them\n";
  }
  if (malformed_ > 0) {
    text += name_ + ": " + std::to_string(malformed_) +
            " malformed or oversize subnegotiations from the server were dropped\n";
  }
  return text;
}

}  // namespace host
