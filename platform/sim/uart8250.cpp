// The 8250-family UART model. Interrupt state is derived in one place
// (ComputeIir, UpdateInterrupt) and recomputed by every access that may
// change what it reads (a THR write that leaves THRE as it was, or a fault
// that stored no character, does not); the chip's own events (THR to shift register, end of a
// frame, break detection, FIFO time-out) are kept as times so that
// NextEventTime and an idle AdvanceTo cost one comparison.
#include "platform/sim/uart8250.h"

#include <algorithm>
#include <utility>

#include "platform/sim/line_fault.h"

namespace sim {

using namespace uart;

namespace {

// While a UART calls its line, the simulated time of that call, so that the
// far end takes the character at the moment it was sent even when the
// machine has brought the sender further on already. kNever outside.
Picoseconds g_lineTime = kNever;

class LineTimeScope {
 public:
  explicit LineTimeScope(Picoseconds at) : saved_(g_lineTime) { g_lineTime = at; }
  ~LineTimeScope() { g_lineTime = saved_; }
  LineTimeScope(const LineTimeScope&) = delete;
  LineTimeScope& operator=(const LineTimeScope&) = delete;

 private:
  Picoseconds saved_;
};

constexpr uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

unsigned WordBits(uint8_t lcr) { return 5u + (lcr & LCR_WLS); }
uint8_t WordMask(uint8_t lcr) { return static_cast<uint8_t>((1u << WordBits(lcr)) - 1u); }

}  // namespace

Uart8250::Uart8250(DeviceHost& host, uint8_t irqLine, UartModel model)
    : host_(host),
      clock_(&host.Clock()),
      irqLine_(irqLine),
      model_(model),
      receiver_(rxSeen_, host.Now(), 12, 0) {
  now_ = host_.Now();
  UpdateReceiverInput();
}

Uart8250::~Uart8250() {
  if (line_ != nullptr) {
    SerialLine* line = line_;
    line_ = nullptr;
    line->Released(*this);
  }
  if (listening_ != nullptr) listening_->RemoveObserver(this);
  if (fault_ != nullptr) fault_->ReceiverGone();
}

void Uart8250::SetIrqGateOnPin(bool onPin) {
  gateOnPin_ = onPin;
  UpdateInterrupt();
}

void Uart8250::SetThreOnIerRewrite(bool raise) { threOnIerRewrite_ = raise; }

void Uart8250::SetLoopbackBreakReachesReceiver(bool reaches) {
  Sync();
  loopbackBreak_ = reaches;
  RedriveTx(now_);
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::SetTransmitSkew(int32_t ppm) {
  Sync();
  txSkewPpm_ = ppm;
}

void Uart8250::SetInputFault(LineFault* fault) {
  Sync();
  if (fault == fault_) return;
  UseCopy();
  fault_ = fault;
  InputFaultChanged(now_);
}

void Uart8250::InputFaultChanged(Picoseconds from) {
  Sync();
  SettleReceiver();
  FollowInput(from);
  RxSchedule();
  // The registers change here only by a character the receiver stored, now
  // or when the wire warned it was changing.
  if (stored_) UpdateInterrupt();
  ScheduleEvents();
}

// What the receiver samples: the wire it listens to, through the fault
// layer when there is one.
void Uart8250::FollowInput(Picoseconds from) {
  if (listening_ == nullptr || direct_) return;
  if (fault_ != nullptr) {
    fault_->Apply(*listening_, from, rxSeen_);
    copiedSince_ = kNever;
  } else {
    rxSeen_.Follow(*listening_, from);
    copiedSince_ = std::min(copiedSince_, from);
  }
}

// The copy is the receiver's input again, from every moment it may still
// read on (a fault layer, a trace or another wire to listen to).
void Uart8250::UseCopy() {
  if (!direct_) return;
  direct_ = false;
  rxSeen_.Follow(*listening_, ReceiverKeepFrom());
  receiver_.ReadFrom(rxSeen_);
}

// Copying every edge the wire gets costs as much as the receiving: without
// a fault layer the receiver reads the wire itself once the copy has the
// same levels from every moment it may still read.
void Uart8250::ReadInPlaceIfSame() {
  if (direct_ || fault_ != nullptr || copyWanted_ || listening_ == nullptr) return;
  const Picoseconds keep = ReceiverKeepFrom();
  if (copiedSince_ > keep || listening_->KnownFrom() > keep) return;
  direct_ = true;
  receiver_.ReadFrom(*listening_);
}

Wire& Uart8250::ReceiverInput() {
  copyWanted_ = true;
  UseCopy();
  return rxSeen_;
}

// The receiver's own need, and the level at the present (LineAtSpace): a
// frame's next sample may lie ahead of it.
Picoseconds Uart8250::ReceiverKeepFrom() const { return std::min(receiver_.KeepFrom(), now_); }

Picoseconds Uart8250::KeepFrom() const { return direct_ ? ReceiverKeepFrom() : kNever; }

void Uart8250::AddProbe(UartProbe* probe) {
  if (std::find(probes_.begin(), probes_.end(), probe) == probes_.end()) probes_.push_back(probe);
}

void Uart8250::RemoveProbe(UartProbe* probe) {
  probes_.erase(std::remove(probes_.begin(), probes_.end(), probe), probes_.end());
}

CharacterFormat Uart8250::Format() const {
  return CharacterFormat{Divisor(), static_cast<uint8_t>(lcr_ & LCR_FORMAT)};
}

// ------------------------------------------------------------------ time

void Uart8250::Sync() { AdvanceTo(g_lineTime != kNever ? g_lineTime : *clock_); }

void Uart8250::RunEventsTo(Picoseconds now) {
  // A line callback of this very UART can come back here (a loopback plug,
  // or a cable whose far end answers at once): the chip is at that time.
  if (advancing_) return;
  advancing_ = true;
  while (nextEvent_ <= now) {
    now_ = std::max(now_, nextEvent_);
    RunEvent(now_);
    ScheduleEvents();
  }
  now_ = std::max(now_, now);
  advancing_ = false;
}

void Uart8250::ScheduleEvents() {
  const Picoseconds next =
      std::min(std::min(txLoadAt_, txEndAt_), std::min(rxEventAt_, rxTimeoutAt_));
  const bool earlier = next < nextEvent_;
  nextEvent_ = next;
  if (earlier && !advancing_) host_.EventTimeChanged();
}

void Uart8250::RunEvent(Picoseconds at) {
  // At one moment the transmitter's events come before the receiver's.
  txEventRunning_ = txLoadAt_ <= at || txEndAt_ <= at;
  if (txLoadAt_ <= at) {
    txLoadAt_ = kNever;
    if (txCount_ > 0 && !tsrBusy_) LoadShiftRegister();
  } else if (txEndAt_ <= at) {
    // FinishFrame brings the interrupt up to date before the character
    // goes on, and whatever the line does with it brings it up to date again.
    FinishFrame();
    txEventRunning_ = false;
    return;
  } else if (rxEventAt_ <= at) {
    RxEvent();
  } else if (rxTimeoutAt_ <= at) {
    rxTimeoutAt_ = kNever;
    if (FifoMode() && rxCount_ > 0) rxTimeout_ = true;
  }
  txEventRunning_ = false;
  UpdateInterrupt();
}

// ------------------------------------------------------------------ bus face

uint8_t Uart8250::Read(uint16_t offset) {
  // Most reads (a driver polling LSR, an IIR with nothing to clear) find no
  // event due and change nothing: they are answered here without a call.
  // Everything else takes the whole way, through ReadRegister. The first
  // lines are AdvanceTo's quick case.
  const Picoseconds now = g_lineTime != kNever ? g_lineTime : *clock_;
  if (now >= nextEvent_ || advancing_) return ReadAfterEvents(offset, now);
  if (now > now_) now_ = now;
  const bool dlab = (lcr_ & LCR_DLAB) != 0;
  switch (offset & 7) {
    case RBR:
      if (dlab) return dll_;
      if (rxCount_ == 0) return rbr_;
      break;
    case IER:
      return dlab ? dlm_ : ier_;
    case IIR:
      if ((iir_ & (IIR_NO_INT | IIR_ID_MASK)) != IIR_THRE) return iir_;
      break;
    case LCR:
      return lcr_;
    case MCR:
      return mcr_;
    case LSR:
      if (lsrErrors_ == 0 && !FifoMode()) return LsrStatus();
      break;
    case MSR:
      if (msrDeltas_ == 0) return MsrValue();
      break;
    case SCR:
      return model_ == UartModel::Ns8250 ? 0xFF : scr_;
  }
  return ReadRegister(offset);
}

uint8_t Uart8250::ReadAfterEvents(uint16_t offset, Picoseconds now) {
  RunEventsTo(now);
  return ReadRegister(offset);
}

// A read at the present, its side effects included.
uint8_t Uart8250::ReadRegister(uint16_t offset) {
  const bool dlab = (lcr_ & LCR_DLAB) != 0;
  uint8_t value = 0xFF;
  // Most reads change nothing (a status with nothing to clear, an IIR that
  // reports no THRE): then the interrupt and the events stand as they are.
  bool changed = false;
  switch (offset & 7) {
    case RBR:
      changed = !dlab && rxCount_ > 0;
      value = dlab ? dll_ : ReadRbr();
      break;
    case IER:
      value = dlab ? dlm_ : ier_;
      break;
    case IIR:
      value = ReadIir();
      changed = (value & (IIR_NO_INT | IIR_ID_MASK)) == IIR_THRE;
      break;
    case LCR:
      value = lcr_;
      break;
    case MCR:
      value = mcr_;
      break;
    case LSR:
      changed = lsrErrors_ != 0;
      value = ReadLsr();
      break;
    case MSR:
      changed = msrDeltas_ != 0;
      value = ReadMsr();
      break;
    case SCR:
      value = model_ == UartModel::Ns8250 ? 0xFF : scr_;
      break;
  }
  if (changed) {
    UpdateInterrupt();
    ScheduleEvents();
  }
  return value;
}

void Uart8250::Write(uint16_t offset, uint8_t value) {
  Sync();
  const bool dlab = (lcr_ & LCR_DLAB) != 0;
  if ((offset & 7) == THR && !dlab) {
    // A driver's most common write leaves the format alone, and of what IIR
    // reads it changes only the THRE latch, which it clears.
    const bool threWas = threPending_;
    WriteThr(value);
    if (threWas || stored_) UpdateInterrupt();
    ScheduleEvents();
    return;
  }
  const CharacterFormat before = Format();
  switch (offset & 7) {
    case THR:
      if (dlab) {
        dll_ = value;
        LoadDivisor();
      } else {
        WriteThr(value);
      }
      break;
    case IER:
      if (dlab) {
        dlm_ = value;
        LoadDivisor();
      } else {
        WriteIer(value);
      }
      break;
    case FCR:
      if (model_ == UartModel::Ns16550A) WriteFcr(value);
      break;
    case LCR:
      WriteLcr(value);
      break;
    case MCR:
      WriteMcr(value);
      break;
    case LSR:
    case MSR:
      break;  // status registers: writes do nothing
    case SCR:
      if (model_ != UartModel::Ns8250) scr_ = value;
      break;
  }
  const bool dlabCleared = dlab && (lcr_ & LCR_DLAB) == 0;
  if (line_ != nullptr && (!SameFrame(before, Format()) || dlabCleared)) {
    LineTimeScope scope(now_);
    line_->FormatChanged(Format());
  }
  UpdateInterrupt();
  ScheduleEvents();
}

uint8_t Uart8250::Peek(UartRegister reg) const {
  switch (reg) {
    case Rbr:
      return rxCount_ > 0 ? rx_[rxHead_].data : rbr_;
    case Thr:
      return thr_;
    case Ier:
      return ier_;
    case Iir:
      return ComputeIir();
    case Lcr:
      return lcr_;
    case Mcr:
      return mcr_;
    case Lsr:
      return LsrValue();
    case Msr:
      return MsrValue();
    case Scr:
      return model_ == UartModel::Ns8250 ? 0xFF : scr_;
    case Dll:
      return dll_;
    case Dlm:
      return dlm_;
    case Fcr:
      return fcr_;
    default:
      return 0xFF;
  }
}

// ------------------------------------------------------------------ registers

uint8_t Uart8250::LsrValue() const {
  uint8_t value = LsrStatus();
  if (FifoMode()) {
    for (unsigned i = 0; i < rxCount_; ++i) {
      if (rx_[(rxHead_ + i) % kFifoSize].errors != 0) {
        value |= LSR_FIFO_ERROR;
        break;
      }
    }
  }
  return value;
}

uint8_t Uart8250::MsrValue() const { return static_cast<uint8_t>(inputs_ | msrDeltas_); }

uint8_t Uart8250::ComputeIir() const {
  const bool fifo = FifoMode();
  const bool rxReady = rxCount_ >= (fifo ? kTriggerLevels[fcr_ >> 6] : 1u);
  // The sources pending and enabled, as IER bits; the highest in priority
  // names the interrupt: line status, received data (or the FIFO's
  // time-out), THR empty, modem status.
  const unsigned pending = ier_ & (((lsrErrors_ & LSR_ERRORS) ? IER_ELSI : 0) |
                                   ((rxReady || rxTimeout_) ? IER_ERBFI : 0) |
                                   (threPending_ ? IER_ETBEI : 0) | (msrDeltas_ ? IER_EDSSI : 0));
  static constexpr uint8_t kIdOf[16] = {IIR_NO_INT, IIR_RDA, IIR_THRE, IIR_RDA, IIR_RLS,  IIR_RLS,
                                        IIR_RLS,    IIR_RLS, IIR_MS,   IIR_RDA, IIR_THRE, IIR_RDA,
                                        IIR_RLS,    IIR_RLS, IIR_RLS,  IIR_RLS};
  uint8_t id = kIdOf[pending];
  if (id == IIR_RDA && !rxReady) id = IIR_CTI;
  return fifo ? static_cast<uint8_t>(id | IIR_FIFO_ON) : id;
}

// Called after every change of what IIR depends on, so that an IIR read
// finds it ready.
void Uart8250::UpdateInterrupt() {
  stored_ = false;
  iir_ = ComputeIir();
  const bool intr = (iir_ & IIR_NO_INT) == 0;
  // Most calls find INTR and the IRQ line as they were.
  if (intr == intr_ && (intr && IrqGate()) == irqOut_) return;
  InterruptChanged(intr);
}

bool Uart8250::IrqGate() const {
  return gateOnPin_ ? (pins_ & MCR_OUT2) != 0 : (mcr_ & MCR_OUT2) != 0;
}

void Uart8250::InterruptChanged(bool intr) {
  if (intr != intr_) {
    intr_ = intr;
    for (UartProbe* p : probes_) p->SignalChanged(*this, UartSignal::Intr, intr, now_);
  }
  // On the PC the OUT2 line switches the UART's INTR onto the bus.
  const bool out = intr_ && IrqGate();
  if (out != irqOut_) {
    irqOut_ = out;
    if (irqLine_ != 0) host_.SetIrqInput(irqLine_, this, out);
  }
}

uint8_t Uart8250::ReadRbr() {
  // With nothing received RBR still holds the last character.
  if (rxCount_ == 0) return rbr_;
  const RxEntry entry = rx_[rxHead_];
  rxHead_ = (rxHead_ + 1) % kFifoSize;
  --rxCount_;
  rbr_ = entry.data;
  if (FifoMode()) {
    rxTimeout_ = false;
    if (rxCount_ > 0) HeadArrived();
    RxActivity();
  }
  return entry.data;
}

uint8_t Uart8250::ReadIir() {
  const uint8_t value = iir_;
  // Reading IIR clears a THRE interrupt only when THRE is what it reports.
  if ((value & (IIR_NO_INT | IIR_ID_MASK)) == IIR_THRE) threPending_ = false;
  return value;
}

uint8_t Uart8250::ReadLsr() {
  const uint8_t value = LsrValue();
  // Reading LSR clears OE, PE, FE and BI, and the line status interrupt.
  lsrErrors_ = 0;
  return value;
}

uint8_t Uart8250::ReadMsr() {
  const uint8_t value = MsrValue();
  // Reading MSR clears the delta bits, and the modem status interrupt.
  msrDeltas_ = 0;
  return value;
}

void Uart8250::WriteThr(uint8_t value) {
  thr_ = value;
  threPending_ = false;  // writing THR clears a pending THRE interrupt
  if (FifoMode()) {
    if (txCount_ < kFifoSize) tx_[(txHead_ + txCount_++) % kFifoSize] = value;
  } else if (txCount_ > 0) {
    tx_[txHead_] = value;  // THR not yet moved on: the earlier character is lost
  } else {
    tx_[txHead_] = value;
    txCount_ = 1;
  }
  if (!tsrBusy_ && txLoadAt_ == kNever)
    txLoadAt_ = now_ + SkewedTime(BitTime(Divisor()), txSkewPpm_);
}

void Uart8250::WriteIer(uint8_t value) {
  const uint8_t old = ier_;
  ier_ = value & IER_ALL;
  // Enabling the THRE interrupt while THR is empty raises it at once.
  const bool enabled = !(old & IER_ETBEI) || threOnIerRewrite_;
  if (enabled && (ier_ & IER_ETBEI) && txCount_ == 0) threPending_ = true;
}

void Uart8250::WriteFcr(uint8_t value) {
  const bool enable = (value & FCR_ENABLE) != 0;
  // Switching the FIFOs on or off empties them.
  if (enable != FifoMode()) {
    ClearRxFifo();
    ClearTxFifo();
  }
  if (!enable) {
    fcr_ = 0;
    return;
  }
  if (value & FCR_RX_RESET) ClearRxFifo();
  if (value & FCR_TX_RESET) ClearTxFifo();
  fcr_ = value & (FCR_ENABLE | FCR_DMA_MODE | FCR_TRIGGER);
}

void Uart8250::WriteLcr(uint8_t value) {
  const uint8_t old = lcr_;
  lcr_ = value;
  if ((old ^ value) & LCR_FORMAT) {
    SettleReceiver();
    receiver_.SetLcr(value & LCR_FORMAT);
    rxEventAt_ = receiver_.NextCharacterEvent();
  }
  if ((old ^ value) & LCR_SB) {
    RedriveTx(now_);
    UpdateOutputs(false);
  }
}

void Uart8250::WriteMcr(uint8_t value) {
  const uint8_t old = mcr_;
  mcr_ = value & MCR_MASK;
  UpdateModemInputs();
  if ((old ^ mcr_) & MCR_LOOP) {
    RedriveTx(now_);
    UpdateReceiverInput();
  }
  UpdateOutputs(false);
}

// ------------------------------------------------------------------ transmitter

void Uart8250::LoadShiftRegister() {
  tsr_ = tx_[txHead_];
  txHead_ = (txHead_ + 1) % kFifoSize;
  --txCount_;
  tsrFormat_ = Format();
  tsrFormat_.skewPpm = txSkewPpm_;
  tsrBusy_ = true;
  tsrClock_ = BaudClock{now_, 0, tsrFormat_.divisor, txSkewPpm_};
  // A driver sends its characters alike: their times are worked out once.
  if (!txTimes_.For(tsrFormat_.divisor, tsrFormat_.lcr, txSkewPpm_)) {
    txTimes_ = FrameTimesOf(tsrClock_, tsrFormat_.lcr);
  }
  txEndAt_ = now_ + txTimes_.end;
  RedriveTx(now_);
  // THR moving into the shift register raises the THRE interrupt.
  if (txCount_ == 0) threPending_ = true;
}

void Uart8250::FinishFrame() {
  const uint8_t data = tsr_ & WordMask(tsrFormat_.lcr);
  const CharacterFormat format = tsrFormat_;
  tsrBusy_ = false;
  txEndAt_ = kNever;
  if (txCount_ > 0) LoadShiftRegister();
  UpdateInterrupt();
  Deliver(data, format);
}

void Uart8250::Deliver(uint8_t data, const CharacterFormat& format) {
  // With break on, the frame shifts out into a line held at space.
  if (lcr_ & LCR_SB) return;
  for (UartProbe* p : probes_) p->CharacterSent(*this, data, now_);
  // In loop-back it went to the receiver only, on loopOut_.
  if (Loop()) return;
  if (line_ != nullptr) {
    LineTimeScope scope(now_);
    line_->Transmit(data, format);
  } else {
    transmitted_.push_back(data);
  }
}

void Uart8250::ClearTxFifo() {
  if (txCount_ > 0) threPending_ = true;
  txCount_ = 0;
  txHead_ = 0;
  txLoadAt_ = kNever;
}

// ------------------------------------------------------------------ receiver

// The frame in the shift register (timed by tsrClock_) and the break bit decide
// both the TX pin and what the receiver hears in loop-back; whenever one of
// them changes, both wires are driven again from `from` on.
void Uart8250::RedriveTx(Picoseconds from) {
  const bool brk = (lcr_ & LCR_SB) != 0;
  const bool framing = tsrBusy_ && from < txEndAt_;
  auto drive = [&](Wire& wire, bool carries, bool space) {
    if (!carries || space) {
      wire.Cut(from, !space);
    } else {
      // From the start edge of a frame the line is at the start bit's space.
      const bool atStart = from == tsrClock_.at && tsrClock_.tick == 0;
      wire.Cut(from, !framing || (!atStart && FrameLevelAt(tsrClock_, tsr_, tsrFormat_.lcr, from)));
      if (framing && atStart &&
          txTimes_.For(tsrClock_.divisor, tsrFormat_.lcr, tsrClock_.skewPpm)) {
        AppendWholeFrame(wire, from, tsr_, txTimes_);
      } else if (framing) {
        AppendFrameAfter(wire, tsrClock_, tsr_, tsrFormat_.lcr, from);
      }
    }
  };
  // Loop-back holds the TX pin marking. A break in loop-back reaches the
  // receiver, or on chips that cut it there, leaves the loop idle.
  // The far ends are told at `from`, and those reading a pin in place are
  // warned at that time too, before it changes.
  LineTimeScope scope(from);
  const uint64_t pinBefore = txPin_.Version(), loopBefore = loopOut_.Version();
  drive(txPin_, !Loop(), !Loop() && brk);
  drive(loopOut_, Loop() && !(brk && !loopbackBreak_), Loop() && brk && loopbackBreak_);
  if (txPin_.Version() != pinBefore) txPin_.Tell(from);
  if (loopOut_.Version() != loopBefore) loopOut_.Tell(from);
}

// Read in place, the wire's levels up to the present must be taken before
// it changes.
void Uart8250::WireChanging(const Wire& wire) {
  if (&wire != listening_ || !direct_) return;
  Sync();
  SettleReceiver();
}

void Uart8250::WireChanged(const Wire& wire, Picoseconds from) {
  // The receiver's input changed from `from` on, as when a fault layer does.
  if (&wire == listening_) InputFaultChanged(from);
}

bool Uart8250::LineAtSpace() const { return !ReceiverWire().LevelAt(now_); }

void Uart8250::RxSchedule() {
  receiver_.WireChanged(now_);
  rxEventAt_ = receiver_.NextCharacterEvent();
  rxSeen_.SetKeepFrom(ReceiverKeepFrom());
  ReadInPlaceIfSame();
}

// The receiver's samples that end no character (the middle of a start bit)
// get no event of their own: they change nothing the bus can read. They are
// taken late, each from the levels it would have read at its moment: before
// the character's sample, and before anything changes what they read.
void Uart8250::TakeReceiverSamples(Picoseconds before) {
  LineReceiver::Character c;
  while (receiver_.NextEvent() < before) {
    if (receiver_.RunEvent(c)) Store(c.data, c.errors);
  }
}

// Those a chip taking every sample at its moment would have taken by now:
// every one up to the present, but at the moment of a transmitter event not
// yet the receiver's own.
void Uart8250::SettleReceiver() { TakeReceiverSamples(txEventRunning_ ? now_ : now_ + 1); }

void Uart8250::RxEvent() {
  TakeReceiverSamples(now_ + 1);
  rxEventAt_ = receiver_.NextCharacterEvent();
  rxSeen_.SetKeepFrom(ReceiverKeepFrom());
  ReadInPlaceIfSame();
}

// Writing DLL or DLM loads the baud counter at once (16450/16550 data
// sheets): the receiver's clock restarts, and the rest of a frame being
// sent goes at the new rate.
void Uart8250::LoadDivisor() {
  SettleReceiver();
  receiver_.LoadDivisor(Divisor(), now_);
  rxEventAt_ = receiver_.NextCharacterEvent();
  rxSeen_.SetKeepFrom(ReceiverKeepFrom());
  if (tsrBusy_) {
    tsrClock_.Load(now_, Divisor());
    tsrFormat_.divisor = Divisor();
    txEndAt_ = FrameEnd(tsrClock_, tsrFormat_.lcr);
    RedriveTx(now_);
  }
}

void Uart8250::Store(uint8_t data, uint8_t errors) {
  stored_ = true;
  errors &= LSR_PE | LSR_FE | LSR_BI;
  if (!probes_.empty()) {
    const bool overrun = FifoMode() ? rxCount_ == kFifoSize : rxCount_ > 0;
    const uint8_t shown = static_cast<uint8_t>(errors | (overrun ? LSR_OE : 0));
    for (UartProbe* p : probes_) p->CharacterReceived(*this, data, shown, now_);
  }
  if (FifoMode()) {
    // A full FIFO keeps its characters; the one in the shift register is lost.
    if (rxCount_ == kFifoSize) {
      lsrErrors_ |= LSR_OE;
    } else {
      rx_[(rxHead_ + rxCount_++) % kFifoSize] = RxEntry{data, errors};
      if (rxCount_ == 1) HeadArrived();
    }
    RxActivity();
    return;
  }
  // A character completing while DR is still set overwrites RBR: overrun.
  if (rxCount_ > 0) {
    lsrErrors_ |= LSR_OE;
    rx_[rxHead_] = RxEntry{data, errors};
  } else {
    rx_[rxHead_] = RxEntry{data, errors};
    rxCount_ = 1;
  }
  lsrErrors_ |= errors;
  rbr_ = data;
}

void Uart8250::HeadArrived() {
  // In FIFO mode PE, FE and BI show when their character reaches the top.
  lsrErrors_ |= rx_[rxHead_].errors;
}

void Uart8250::RxActivity() {
  rxTimeoutAt_ = (FifoMode() && rxCount_ > 0) ? now_ + 4 * CharacterTime(Format()) : kNever;
}

void Uart8250::ClearRxFifo() {
  rxCount_ = 0;
  rxHead_ = 0;
  rxTimeout_ = false;
  rxTimeoutAt_ = kNever;
}

void Uart8250::UpdateReceiverInput() {
  // In loop-back the receiver hears the chip's own transmitter.
  Wire* source = Loop() ? &loopOut_ : input_;
  if (source == listening_) return;
  UseCopy();
  if (listening_ != nullptr) listening_->RemoveObserver(this);
  listening_ = source;
  source->AddObserver(this);
  SettleReceiver();
  copiedSince_ = kNever;
  FollowInput(now_);
  RxSchedule();
}

void Uart8250::UpdateModemInputs() {
  uint8_t seen = external_;
  if (Loop()) {
    seen = 0;
    if (mcr_ & MCR_RTS) seen |= MSR_CTS;
    if (mcr_ & MCR_DTR) seen |= MSR_DSR;
    if (mcr_ & MCR_OUT1) seen |= MSR_RI;
    if (mcr_ & MCR_OUT2) seen |= MSR_DCD;
  }
  const uint8_t changed = seen ^ inputs_;
  if (changed != 0 && !probes_.empty()) {
    constexpr struct {
      uint8_t bit;
      UartSignal signal;
    } kInputs[] = {{MSR_CTS, UartSignal::Cts},
                   {MSR_DSR, UartSignal::Dsr},
                   {MSR_RI, UartSignal::Ri},
                   {MSR_DCD, UartSignal::Dcd}};
    for (const auto& in : kInputs) {
      if (!(changed & in.bit)) continue;
      for (UartProbe* p : probes_) p->SignalChanged(*this, in.signal, (seen & in.bit) != 0, now_);
    }
  }
  if (changed & MSR_CTS) msrDeltas_ |= MSR_DCTS;
  if (changed & MSR_DSR) msrDeltas_ |= MSR_DDSR;
  if (changed & MSR_DCD) msrDeltas_ |= MSR_DDCD;
  // TERI marks the trailing edge of RI only: on to off.
  if ((inputs_ & MSR_RI) && !(seen & MSR_RI)) msrDeltas_ |= MSR_TERI;
  inputs_ = seen;
}

void Uart8250::UpdateOutputs(bool tellAll) {
  // Loop-back disconnects the output pins (inactive) and holds TX marking.
  const uint8_t pins = Loop() ? 0 : (mcr_ & (MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2));
  const bool brk = !Loop() && (lcr_ & LCR_SB) != 0;
  const bool pinsChanged = tellAll || pins != pins_;
  const bool breakChanged = tellAll || brk != txBreak_;
  if (pins != pins_ && !probes_.empty()) {
    constexpr struct {
      uint8_t bit;
      UartSignal signal;
    } kOutputs[] = {{MCR_DTR, UartSignal::Dtr},
                    {MCR_RTS, UartSignal::Rts},
                    {MCR_OUT1, UartSignal::Out1},
                    {MCR_OUT2, UartSignal::Out2}};
    for (const auto& out : kOutputs) {
      if (!((pins ^ pins_) & out.bit)) continue;
      for (UartProbe* p : probes_) p->SignalChanged(*this, out.signal, (pins & out.bit) != 0, now_);
    }
  }
  pins_ = pins;
  txBreak_ = brk;
  if (line_ == nullptr) return;
  LineTimeScope scope(now_);
  if (pinsChanged) {
    line_->SetModemOutputs((pins & MCR_DTR) != 0, (pins & MCR_RTS) != 0, (pins & MCR_OUT1) != 0,
                           (pins & MCR_OUT2) != 0);
  }
  if (breakChanged && line_ != nullptr) line_->SetBreak(brk);
}

// ------------------------------------------------------------------ line side

void Uart8250::InjectReceived(uint8_t data, uint8_t errors) {
  Sync();
  if (!LineAtSpace() && !Loop()) Store(data & WordMask(lcr_), errors);
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::Receive(uint8_t data, const CharacterFormat& sent) {
  Sync();
  const Picoseconds start = std::max(now_, externalFree_);
  const CharacterFormat onWire{sent.divisor, sent.lcr, lineSkewPpm_};
  externalFree_ = AppendFrame(externalIn_, start, data & WordMask(sent.lcr), onWire);
  externalIn_.Tell(start);
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::InjectBreak(bool on) {
  Sync();
  // A frame still being given is cut by the break.
  externalIn_.Drive(now_, !on);
  externalFree_ = now_;
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::SetModemInputs(bool cts, bool dsr, bool ri, bool dcd) {
  Sync();
  external_ = static_cast<uint8_t>((cts ? MSR_CTS : 0) | (dsr ? MSR_DSR : 0) | (ri ? MSR_RI : 0) |
                                   (dcd ? MSR_DCD : 0));
  UpdateModemInputs();
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::InjectOverrun() {
  Sync();
  // The character never reached the receiver: nothing is stored, nothing
  // received is lost, only the overrun shows. In loop-back, or with the
  // line at space, no character from the line could have come in.
  if (!LineAtSpace() && !Loop()) lsrErrors_ |= LSR_OE;
  UpdateInterrupt();
  ScheduleEvents();
}

std::vector<uint8_t> Uart8250::TakeTransmitted() {
  Sync();
  std::vector<uint8_t> taken;
  taken.swap(transmitted_);
  return taken;
}

void Uart8250::Connect(SerialLine* line) {
  Sync();
  if (line == line_) return;
  SerialLine* old = line_;
  line_ = line;
  if (old != nullptr) old->Released(*this);
  input_ = &externalIn_;
  if (line_ == nullptr) {
    // Nothing on the connector: RX idles at mark, the inputs read off.
    external_ = 0;
    externalIn_.Drive(now_, true);
    externalFree_ = now_;
    UpdateModemInputs();
    UpdateReceiverInput();
  } else {
    UpdateReceiverInput();
    UpdateOutputs(true);
  }
  UpdateInterrupt();
  ScheduleEvents();
}

void Uart8250::ConnectInput(Wire* wire) {
  Sync();
  input_ = wire != nullptr ? wire : &externalIn_;
  UpdateReceiverInput();
  UpdateInterrupt();
  ScheduleEvents();
}

}  // namespace sim
