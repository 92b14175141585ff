// A simulated UART wired to a remote serial port through a network serial
// server (RFC 2217: ser2net with a telnet(rfc2217) accepter, a terminal
// server, any other).
//
// - Settings: every divisor or LCR change (the LCR write that ends a divisor
//   update) goes out at once as SET-BAUDRATE (115200 / divisor, rounded),
//   SET-DATASIZE, SET-PARITY and SET-STOPSIZE, only those that changed; the
//   server's answers are compared with what was asked, and what it rounded
//   or refused is kept for ExitReport(), as are requests it never answered.
// - MCR DTR and RTS and LCR break go out as SET-CONTROL. In loop-back the
//   UART keeps its line inside: DTR and RTS go off, nothing is sent.
// - NOTIFY-MODEMSTATE (all lines asked for with SET-MODEMSTATE-MASK) gives
//   the UART CTS, DSR, RI and DCD; a delta bit whose line reads as before is
//   a pulse between two notifications, shown to the UART so that its own
//   delta bit (TERI for a ring) is set.
// - NOTIFY-LINESTATE (asked for: overrun, parity, framing, break): a parity
//   or framing error marks the next character received, an overrun shows
//   as OE before it, a break loads 00h with BI and FE (a 00h data byte that
//   follows at once is the same break, passed on by the server as data).
// - Received bytes enter the UART one character time apart (line_pacer.h).
// - Connection: made at start (refused or unknown host: no line at all);
//   when it goes (closed, reset, garbage is only dropped), the UART is
//   unplugged (inputs off, what it sends lost) and a new connection is tried
//   every second; once made, the UART's present settings and lines are sent.
#ifndef KORVALIS_PLATFORM_HOST_RFC2217_CLIENT_LINE_H
#define KORVALIS_PLATFORM_HOST_RFC2217_CLIENT_LINE_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lines/line_back_end.h"
#include "platform/host/lines/line_pacer.h"
#include "platform/host/lines/net/telnet_codec.h"
#include "platform/host/lines/net/telnet_socket.h"
#include "platform/sim/machine.h"
#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"

namespace host {

struct Rfc2217ClientOptions {
  sim::Picoseconds reconnectInterval = sim::kPicosecondsPerSecond;
  int connectTimeoutMs = 5000;  // the first connection, before the screen is taken
};

class Rfc2217ClientLine final : public LineBackEnd, private TelnetSink {
 public:
  ~Rfc2217ClientLine() override { LeaveSeat(); }

  // LineBackEnd
  void Service(sim::Picoseconds now) override;
  int Fd() const override;
  sim::Picoseconds ServiceBy() const override;
  std::string Describe() const override;

  bool Connected() const { return socket_.Open() && !connecting_; }
  // The server has agreed to the com port option.
  bool ComPortActive() const { return Connected() && options_.Local(telnet::OPT_COM_PORT); }
  unsigned Reconnected() const { return reconnected_; }
  // What the server rounded or refused of the speed and format asked last
  // ("" when it set them as asked, or has not answered yet), and whether it
  // has left DTR/RTS or the break unanswered: a check tells a rate the far
  // port cannot do, or lines it may not have, from a failure.
  std::string FormatRefusal() const;
  bool LinesUnanswered() const;
  bool BreakUnanswered() const;

  // SerialLine
  void Transmit(uint8_t data, const sim::CharacterFormat& format) override;
  void SetBreak(bool on) override;
  void SetModemOutputs(bool dtr, bool rts, bool out1, bool out2) override;
  void FormatChanged(const sim::CharacterFormat& format) override;

 private:
  void GiveBack() override;
  std::string Report() const override;
  friend std::unique_ptr<Rfc2217ClientLine> OpenRfc2217ClientLine(sim::Machine&, sim::Uart8250&,
                                                                  const std::string&, uint16_t,
                                                                  std::string&,
                                                                  const Rfc2217ClientOptions&);
  Rfc2217ClientLine(sim::Machine& machine, sim::Uart8250& uart, const std::string& host,
                    uint16_t port, const Rfc2217ClientOptions& options);
  bool StartConnect(std::string& error);
  void CheckConnect(sim::Picoseconds now);
  void OnConnected();
  void Drop(sim::Picoseconds now);
  void SendSettings();
  void SendOutputs();
  void Send(const std::string& frames);

  // TelnetSink
  void OnData(uint8_t byte) override;
  void OnNegotiation(uint8_t verb, uint8_t option) override;
  void OnSubnegotiation(uint8_t option, const uint8_t* payload, size_t length) override;
  void OnMalformed() override { ++malformed_; }
  void Answer(const ComPortMessage& m);
  void Asked(int setting, uint32_t value);
  void Answered(int setting, uint32_t value);
  void ModemState(uint8_t value);

  std::string name_;  // HOST:PORT for messages
  Rfc2217ClientOptions settings_;
  sockaddr_storage address_ = {};
  socklen_t addressLength_ = 0;
  TelnetSocket socket_;
  OptionTable options_;
  bool connecting_ = false;
  bool failed_ = false;  // the connection broke while reading: dropped after the read
  sim::Picoseconds now_ = 0;
  sim::Picoseconds nextAttempt_ = 0;
  sim::Picoseconds lastService_ = 0;

  // What the UART wants and what was last sent for it.
  bool wantDtr_ = false, wantRts_ = false, wantBreak_ = false;
  bool sentDtr_ = false, sentRts_ = false, sentBreak_ = false;
  bool outputsSent_ = false;
  ComPortSettings sent_;
  bool settingsSent_ = false;
  // Requests of each setting (baud, data size, parity, stop size) not yet
  // answered, oldest first.
  static constexpr size_t kMaxWaiting = 16;
  std::deque<uint32_t> waiting_[4];

  uint8_t pendingErrors_ = 0;  // LSR PE/FE for the next character
  bool pendingOverrun_ = false;
  bool breakZero_ = false;  // the 00h of a break notified may follow as data

  // For ExitReport.
  unsigned asks_[4] = {}, answers_[4] = {};                // baud, data size, parity, stop size
  unsigned controlAsks_[4] = {}, controlAnswers_[4] = {};  // flow, break, DTR, RTS
  bool comPortRefused_ = false;
  unsigned reconnected_ = 0, wentAway_ = 0;
  uint64_t lostAway_ = 0, lostFull_ = 0, malformed_ = 0;
  std::string refusals_[4];  // per setting, what its last answer changed
};

// Resolves `host` and connects (waiting at most the options' timeout), then
// wires `uart` to the server with a pacer on `machine`. On failure null, with
// a one-line message (no program name, no line end): the caller prints it
// and exits with 2 before the screen is taken.
std::unique_ptr<Rfc2217ClientLine> OpenRfc2217ClientLine(sim::Machine& machine, sim::Uart8250& uart,
                                                         const std::string& host, uint16_t port,
                                                         std::string& error,
                                                         const Rfc2217ClientOptions& options = {});

}  // namespace host

#endif
