// A simulated 8250-family UART (8250, 16450, 16550A) with the register side
// effects of the data sheets, character timing from the divisor and format,
// loop-back, break, and its serial side (see serial_line.h).
//
// Choices where the data sheets leave a value open or boards differ:
// - Reset: IER 00, IIR 01, LCR 00, MCR 00, LSR 60h, MSR deltas 0; the divisor
//   latch holds 12 (9600 baud), RBR and SCR hold 00.
// - Divisor 0 is taken as 65536 for timing: the divide-by-n counter wraps.
// - The 8250 has no scratch register: offset 7 reads FFh (a floating bus)
//   and writes vanish. The 16450 and 16550A store it.
// - The received data bits above the word length read 0, for injected
//   characters too: with the reset LCR (5 bits) an injected 41h reads 01h.
// - Transmit: a THR write to an idle transmitter moves into the shift
//   register one bit time later (THRE then sets and raises its interrupt);
//   the frame ends CharacterTime() after that, when the line gets it and, if
//   nothing waits in THR, TEMT sets. A waiting character follows at once.
// - A character is sent with the format held when it entered the shift
//   register. While break is on, characters shift out into a line held at
//   space and nobody receives them.
// - The receiver samples its RX level as line_receiver.h tells: its 16x
//   clock ticks since power-on, a break loads one 00h with FE and BI, and
//   after a framing error it resynchronises on the spacing stop bit.
// - Writing DLL or DLM loads the baud counter at once: the rest of a
//   character under way, sent or received, goes at the new rate.
// - The sender drives its TX level bit by bit with its own format and
//   divisor; the line carries the levels (wire.h), so a receiver with another
//   format or speed makes of them what a real one makes.
// - INTR reaches the IRQ line (IrqOutput) only while MCR OUT2 is set. By
//   default the gate follows the MCR bit, so that interrupts work in
//   loop-back too, as drivers testing a 16450 in loop-back expect; with
//   SetIrqGateOnPin(true) it follows the OUT2 pin, which loop-back forces off.
// - Loop-back: TX feeds RX inside the chip, the RX pin and the modem inputs
//   are cut, the TX pin is held marking and the output pins go inactive;
//   RTS->CTS, DTR->DSR, OUT1->RI, OUT2->DCD; a break sent reaches the
//   receiver. Switching loop-back on or off changes the modem inputs the
//   chip sees and sets the delta bits like any other change.
// - Faults (test face and --fault): the transmitter's clock may be off its
//   rate (SetTransmitSkew), so that a receiver sees a sender with a wrong
//   crystal; a fault layer (line_fault.h) may lay its faults over the wire
//   the receiver listens to, the RX pin or the loop-back alike.
// - 16550A: FCR at offset 2; FIFO mode gives IIR bits 6-7 set, 16-character
//   FIFOs, the receive trigger level, the 0Ch time-out four character times
//   after the last FIFO activity with data waiting, LSR bit 7 while an
//   erroneous character is in the FIFO; an overrun loses the new character
//   and keeps the FIFO. Without FCR written it is a 16450.
#ifndef KORVALIS_PLATFORM_SIM_UART8250_H
#define KORVALIS_PLATFORM_SIM_UART8250_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/sim/device.h"
#include "platform/sim/line_receiver.h"
#include "platform/sim/serial_line.h"
#include "platform/sim/uart_probe.h"
#include "platform/sim/uart_registers.h"
#include "platform/sim/wire.h"

namespace sim {

class LineFault;

enum class UartModel { Ns8250, Ns16450, Ns16550A };

class Uart8250 final : public Device, private WireObserver {
 public:
  // irqLine 0: INTR is wired to nothing.
  Uart8250(DeviceHost& host, uint8_t irqLine, UartModel model = UartModel::Ns16450);
  ~Uart8250() override;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  // Bus face.
  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;
  Picoseconds NextEventTime() const override { return nextEvent_; }
  void AdvanceTo(Picoseconds now) override {
    // Most calls (every bus access) find no event due: only the clock moves.
    if (now < nextEvent_ && !advancing_) {
      if (now > now_) now_ = now;
      return;
    }
    RunEventsTo(now);
  }

  // Test face: no side effects.
  uint8_t Peek(UartRegister reg) const;
  uint16_t Divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
  CharacterFormat Format() const;
  bool IntrLevel() const { return intr_; }    // the chip's INTR pin
  bool IrqOutput() const { return irqOut_; }  // INTR through the OUT2 gate
  UartModel Model() const { return model_; }
  uint8_t IrqLine() const { return irqLine_; }
  void SetIrqGateOnPin(bool onPin);
  // Chips and emulators differ here; the defaults are the 16450's:
  // - a rewrite of IER with bit 1 already set raises no new THRE interrupt
  //   (true: every IER write with bit 1 set and THR empty raises it);
  // - a break sent in loop-back reaches the receiver (false: it does not).
  void SetThreOnIerRewrite(bool raise);
  void SetLoopbackBreakReachesReceiver(bool reaches);
  // The transmitter's clock off its nominal rate by `ppm` parts per million
  // (+: faster), from the next character it starts on.
  void SetTransmitSkew(int32_t ppm);
  int32_t TransmitSkew() const { return txSkewPpm_; }
  // The frames given to Receive come from a sender whose clock is off by
  // `ppm` (a host line's peer): shorter or longer on the wire, and a pacer
  // that hands them over back to back does so at that rate (LineSkew).
  void SetLineSkew(int32_t ppm) { lineSkewPpm_ = ppm; }
  int32_t LineSkew() const { return lineSkewPpm_; }
  // The receiver hears the wire it listens to through `fault` (not owned;
  // nullptr: directly). The fault tells the UART when it goes away.
  void SetInputFault(LineFault* fault);
  LineFault* InputFault() const { return fault_; }
  // The fault layer's faults from `from` on have changed.
  void InputFaultChanged(Picoseconds from);

  // Line side (wirings and tests). Each first brings the chip to the
  // present: the time of the UART whose line calls it, else the host's.
  void InjectReceived(uint8_t data, uint8_t errors = kNoError);  // a complete character arrives now
  // A frame sent with `sent` starts on the RX pin now, or when the frame
  // given before has ended; the receiver samples it with its own settings.
  void Receive(uint8_t data, const CharacterFormat& sent);
  void InjectBreak(bool on);                                   // RX held at space / released
  void SetModemInputs(bool cts, bool dsr, bool ri, bool dcd);  // the connector's inputs
  // A character was lost on the line side before the UART could take it (a
  // host device's own overrun): OE is set now, with its line status
  // interrupt, in 16450 and FIFO mode alike; what is received stays. Not
  // in loop-back (the RX pin is cut), nor while the line is at space.
  void InjectOverrun();
  std::vector<uint8_t> TakeTransmitted();  // characters sent while no line is connected (drains)
  void Connect(SerialLine* line);          // nullptr = unplugged (RX idle, inputs low)
  SerialLine* Line() const { return line_; }
  // The wire on the RX pin, set by a wiring after Connect (another UART's
  // TX pin, or this one's own for a test plug); nullptr: the UART's own
  // input, driven by Receive and InjectBreak. Connect resets it.
  void ConnectInput(Wire* wire);
  // The TX pin's level (marking in loop-back), and the level the receiver
  // samples (its RX pin, or its own transmitter in loop-back).
  Wire& TxPin() { return txPin_; }
  Wire& ReceiverInput();
  // Observers of the pins and characters (not owned; remove before either
  // goes away).
  void AddProbe(UartProbe* probe);
  void RemoveProbe(UartProbe* probe);
  // What the connector shows: MCR DTR RTS OUT1 OUT2 bits (0 in loop-back)
  // and whether TX is held at space.
  uint8_t OutputPins() const { return pins_; }
  bool BreakOutput() const { return txBreak_; }
  // MCR bit 4: the transmitter feeds the receiver inside the chip.
  bool InLoopBack() const { return Loop(); }

 private:
  struct RxEntry {
    uint8_t data;
    uint8_t errors;  // LSR_PE | LSR_FE | LSR_BI
  };
  static constexpr unsigned kFifoSize = 16;

  bool FifoMode() const { return (fcr_ & uart::FCR_ENABLE) != 0; }
  bool Loop() const { return (mcr_ & uart::MCR_LOOP) != 0; }
  void Sync();
  // Out of line, so that a read with nothing to do saves no registers.
  [[gnu::noinline]] uint8_t ReadAfterEvents(uint16_t offset, Picoseconds now);
  [[gnu::noinline]] uint8_t ReadRegister(uint16_t offset);
  void RunEventsTo(Picoseconds now);
  uint8_t LsrValue() const;
  // LSR without the FIFO's error bit: the errors latched, DR, THRE, TEMT.
  // Inline: LSR is what a polling driver reads.
  uint8_t LsrStatus() const {
    uint8_t value = lsrErrors_;
    if (rxCount_ > 0) value |= uart::LSR_DR;
    if (txCount_ == 0) value |= uart::LSR_THRE;
    if (txCount_ == 0 && !tsrBusy_) value |= uart::LSR_TEMT;
    return value;
  }
  uint8_t MsrValue() const;
  uint8_t ComputeIir() const;
  void UpdateInterrupt();
  [[gnu::noinline]] void InterruptChanged(bool intr);
  bool IrqGate() const;  // MCR OUT2 (or its pin) lets INTR onto the IRQ line
  void ScheduleEvents();
  void RunEvent(Picoseconds at);

  void WriteThr(uint8_t value);
  void WriteIer(uint8_t value);
  void WriteFcr(uint8_t value);
  void WriteLcr(uint8_t value);
  void WriteMcr(uint8_t value);
  uint8_t ReadRbr();
  uint8_t ReadIir();
  uint8_t ReadLsr();
  uint8_t ReadMsr();

  void LoadShiftRegister();
  void FinishFrame();
  void Deliver(uint8_t data, const CharacterFormat& format);
  void RedriveTx(Picoseconds from);
  void WireChanged(const Wire& wire, Picoseconds from) override;
  void WireChanging(const Wire& wire) override;
  Picoseconds KeepFrom() const override;
  Picoseconds ReceiverKeepFrom() const;
  void FollowInput(Picoseconds from);
  void UseCopy();
  void ReadInPlaceIfSame();
  const Wire& ReceiverWire() const { return direct_ ? *listening_ : rxSeen_; }
  void RxSchedule();
  void RxEvent();
  void SettleReceiver();
  void TakeReceiverSamples(Picoseconds before);
  void LoadDivisor();
  bool LineAtSpace() const;
  void Store(uint8_t data, uint8_t errors);
  void HeadArrived();
  void RxActivity();
  void ClearRxFifo();
  void ClearTxFifo();
  void UpdateReceiverInput();
  void UpdateModemInputs();
  void UpdateOutputs(bool tellAll);

  DeviceHost& host_;
  const Picoseconds* clock_;  // host_.Clock()
  uint8_t irqLine_;
  UartModel model_;
  SerialLine* line_ = nullptr;
  bool gateOnPin_ = false;
  int32_t txSkewPpm_ = 0;
  int32_t lineSkewPpm_ = 0;
  LineFault* fault_ = nullptr;
  bool threOnIerRewrite_ = false;
  bool loopbackBreak_ = true;

  Picoseconds now_ = 0;
  Picoseconds nextEvent_ = kNever;
  bool advancing_ = false;

  // registers
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, fcr_ = 0;
  uint8_t dll_ = 12, dlm_ = 0;
  uint8_t lsrErrors_ = 0;  // OE PE FE BI since the last LSR read
  uint8_t msrDeltas_ = 0;
  uint8_t inputs_ = 0;    // MSR high nibble the chip sees (external or looped)
  uint8_t external_ = 0;  // the connector's CTS DSR RI DCD, as MSR bits

  // receiver
  RxEntry rx_[kFifoSize] = {};
  unsigned rxHead_ = 0, rxCount_ = 0;
  uint8_t rbr_ = 0;         // what RBR reads with nothing waiting
  bool rxTimeout_ = false;  // 16550A character time-out pending
  Picoseconds rxTimeoutAt_ = kNever;
  Wire externalIn_;               // the UART's own RX input (Receive, InjectBreak)
  Picoseconds externalFree_ = 0;  // when the last frame given to Receive ends
  Wire* input_ = &externalIn_;    // the RX pin
  Wire* listening_ = nullptr;     // what rxSeen_ follows: input_, or loopOut_ in loop-back
  Wire rxSeen_;                   // the level the receiver samples
  // Without a fault layer the receiver reads listening_ in place (direct_)
  // rather than a copy, once the copy holds the same levels from every
  // moment the receiver may still read (copiedSince_ on); a trace asking
  // for its input (copyWanted_) keeps the copy.
  bool direct_ = false;
  bool copyWanted_ = false;
  Picoseconds copiedSince_ = kNever;
  LineReceiver receiver_;
  Picoseconds rxEventAt_ = kNever;  // the receiver's next sample that may end a character
  bool txEventRunning_ = false;     // RunEvent is in a transmitter event

  // transmitter
  uint8_t tx_[kFifoSize] = {};
  unsigned txHead_ = 0, txCount_ = 0;
  uint8_t thr_ = 0;           // last character written
  bool threPending_ = false;  // the THRE interrupt latch
  bool tsrBusy_ = false;
  uint8_t tsr_ = 0;
  CharacterFormat tsrFormat_ = {12, 0};
  Picoseconds txLoadAt_ = kNever;
  Picoseconds txEndAt_ = kNever;
  uint8_t pins_ = 0;      // DTR RTS OUT1 OUT2 on the connector
  bool txBreak_ = false;  // break on the connector
  std::vector<uint8_t> transmitted_;
  BaudClock tsrClock_;  // times the frame in the shift register from its start edge
  FrameTimes txTimes_;  // the times of the frames sent as the last one
  Wire txPin_;          // the TX pin
  Wire loopOut_;        // what the receiver hears in loop-back
  std::vector<UartProbe*> probes_;

  uint8_t iir_ = uart::IIR_NO_INT;  // ComputeIir() as of the last change
  bool stored_ = false;             // a character stored since UpdateInterrupt
  bool intr_ = false, irqOut_ = false;
};

}  // namespace sim

#endif
