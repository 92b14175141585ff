#include "platform/sim/machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/sim/bios_handlers.h"
#include "platform/sim/dos_services.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/video_bios.h"

namespace sim {

namespace {

// The mask the BIOS leaves on the master: timer, keyboard, cascade and
// floppy (IRQ 0, 1, 2, 6) enabled, the rest masked, as a DOS machine with
// no other drivers loaded shows it.
constexpr uint8_t kBiosMasterMask = 0xB8;
// The slave: everything masked but IRQ 9, which the AT BIOS passes on to
// vector 0Ah for cards on the bus's IRQ 2; IRQ 8 too when the clock is busy.
constexpr uint8_t kBiosSlaveMask = 0xFD;
constexpr uint8_t kBiosSlaveMaskRtcBusy = 0xFC;
constexpr uint8_t kBiosRtcA = 0x26;  // 32.768 kHz time base, 1024 Hz rate select
constexpr uint8_t kBiosRtcB = 0x02;  // 24-hour, BCD, no interrupts
constexpr uint8_t kRtcPie = 0x40;
constexpr uint8_t kHeapFill = 0xCC;  // DOS gives no clean memory; a pattern shows reads of it
constexpr int kMaxDeliveriesPerCall = 16;

std::string Hex(uint64_t value, int digits) {
  char buffer[24];
  snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

std::string VectorName(VectorValue v) {
  if (v == 0) return "none";
  if (v == VectorOf(&BiosTimerTick)) return "BIOS timer tick";
  if (v == VectorOf(&BiosClockTick)) return "BIOS clock handler";
  if (v == VectorOf(&BiosIrq2Redirect)) return "BIOS IRQ 2 redirect";
  if (v == VectorOf(&BiosUnexpectedInterrupt)) return "BIOS unexpected interrupt";
  if (v == VectorOf(&BiosUnexpectedSlaveInterrupt)) return "BIOS unexpected slave interrupt";
  if (v == VectorOf(&BiosPlainReturn)) return "BIOS IRET";
  return "handler " + Hex(v, 1) + "h";
}

constexpr Picoseconds kNs = 1000;

// What the host can change in a UART without a device event: the line
// status (a byte injected) and the modem status (its inputs).
uint16_t UartSnapshot(const Uart8250& uart) {
  return static_cast<uint16_t>(uart.Peek(UartRegister::Lsr) << 8 | uart.Peek(UartRegister::Msr));
}

}  // namespace

// Dx2Isa: a 486DX2-66 (15.2 ns a core clock) with its ISA bus at 8.33 MHz
// (120 ns a bus clock). Each cost is the seam operation itself plus the
// dozen or so instructions of the program's own that lead to the next one,
// which the simulation does not count. bench/README.md gives the sources.
Picoseconds SeamCost(SeamCostModel model, SeamKind kind, Picoseconds uniform) {
  if (model == SeamCostModel::Uniform) return uniform;
  switch (kind) {
    case SeamKind::Port:
      return 1000 *
             kNs;  // an 8-bit ISA I/O cycle, 6 bus clocks with its wait states, and IN/OUT's own
    case SeamKind::Cell:
      return 500 *
             kNs;  // a 16-bit ISA memory cycle to the video card, 3 bus clocks and a wait state
    case SeamKind::Flag:
      return 100 * kNs;  // CLI or STI, 5 clocks, and the few around them
    case SeamKind::Ring:
      return 150 * kNs;  // read-modify-write of a word in cached memory
    case SeamKind::BiosKeyboard:
      return 4000 * kNs;  // INT, the BIOS's buffer check and IRET: some 60 instructions
    case SeamKind::BiosVideo:
      return 12000 * kNs;  // INT 10h: the BIOS's dispatch and a CRTC register pair or two
    case SeamKind::Dos:
      return 30000 * kNs;  // INT 21h: DOS's dispatch and its own work
    case SeamKind::Other:
      break;
  }
  return 500 * kNs;  // plain code: a vector from the table, a heap list walk
}

Machine::Machine(const MachineOptions& options)
    : DeviceHost(now_),
      master_(),
      slave_(&master_, 2),
      options_(options),
      seamCallCost_(options.seamCallCost),
      pit_(*this, 0),
      rtc_(*this, 8),
      video_(options_.adapter, biosData_.data()) {
  for (auto& sources : lineSources_) sources.reserve(16);
  Map(0x20, 2, master_, Chip::Pic);
  Map(0xA0, 2, slave_, Chip::Pic);
  Map(0x40, 4, pit_, Chip::Pit);
  Map(0x70, 2, rtc_, Chip::Rtc);

  // As the power-on self test leaves the board.
  master_.Program(0x08, kBiosMasterMask);
  slave_.Program(0x70, options_.rtcBusy ? kBiosSlaveMaskRtcBusy : kBiosSlaveMask);
  pit_.ProgramBiosDefault();
  rtc_.Poke(0x0A, kBiosRtcA);
  rtc_.Poke(0x0B, options_.rtcBusy ? kBiosRtcB | kRtcPie : kBiosRtcB);
  InstallBiosVectors(cpu_);
  cpu_.SetInterruptFlag(true);

  keyboard_ = std::make_unique<KeyboardBios>(*this, biosData_.data());
  dos_ = std::make_unique<DosServices>();

  startVectors_ = cpu_.Vectors();
  startMasterImr_ = master_.Imr();
  startSlaveImr_ = slave_.Imr();
  startReload_ = pit_.Channel0Reload();
  startMode_ = pit_.Mode();
  startRtcA_ = rtc_.RegisterA();
  startRtcB_ = rtc_.RegisterB();
  SetSeamCallCost(options_.seamCallCost);
  passStartGeneration_ = video_.Generation();
  RecomputeEvents();
  current_ = this;
}

void Machine::SetSeamCallCost(Picoseconds cost) {
  seamCallCost_ = cost;
  for (int k = 0; k < kSeamKinds; ++k) {
    costs_[k] = SeamCost(options_.costModel, static_cast<SeamKind>(k), cost);
  }
}

Machine::~Machine() {
  if (current_ == this) current_ = nullptr;
  // UARTs first: their wirings may still point at one another.
  uarts_.clear();
  for (auto& block : heapBlocks_) free(block.first);
}

DosServices& Machine::Dos() { return *dos_; }
const std::string& Machine::StandardOutput() const { return dos_->Output(); }

uint32_t Machine::BiosTickCount() const {
  uint32_t t;
  memcpy(&t, &biosData_[0x6C], 4);  // little-endian host, as the PC
  return t;
}

// ---------------------------------------------------------------- devices

int Machine::AddDevice(Device* device, Chip chip) {
  for (size_t i = 0; i < deviceCount_; ++i) {
    if (devices_[i].device == device) return static_cast<int>(i);
  }
  if (deviceCount_ == kMaxDevices) {
    fputs("korvalis: more devices on the simulated bus than its port map can name\n", stderr);
    abort();
  }
  const uint16_t index = static_cast<uint16_t>(deviceCount_++);
  devices_[index] = Mapped{device, 0, chip};
  nextOf_[index] = device->NextEventTime();
  if (chip == Chip::Uart) {
    boardUarts_.push_back(BoardUart{static_cast<Uart8250*>(device), index});
  } else if (chip == Chip::Other) {
    otherDevices_.push_back(index);
  } else if (chip != Chip::Pic) {
    boardTimers_.push_back(index);
  }
  EventTimeChanged();
  return index;
}

int Machine::Map(uint16_t firstPort, uint16_t portCount, Device& device, Chip chip) {
  const int index = AddDevice(&device, chip);
  devices_[index].base = firstPort;
  for (uint32_t p = firstPort; p < static_cast<uint32_t>(firstPort) + portCount && p < 65536; ++p) {
    portMap_[p] = static_cast<uint16_t>(index + 1);
  }
  return index;
}

void Machine::MapDevice(uint16_t firstPort, uint16_t portCount, Device& device) {
  Map(firstPort, portCount, device, Chip::Other);
}

Uart8250& Machine::AddUart(uint16_t base, uint8_t irqLine, UartModel model) {
  uarts_.push_back(std::make_unique<Uart8250>(*this, irqLine, model));
  Uart8250& uart = *uarts_.back();
  Map(base, 8, uart, Chip::Uart);
  uartByBase_[base] = &uart;
  return uart;
}

Uart8250* Machine::UartAt(uint16_t base) {
  auto it = uartByBase_.find(base);
  return it == uartByBase_.end() ? nullptr : it->second;
}

uint8_t Machine::BusReadChip(uint16_t index, uint16_t offset) {
  uint8_t value = 0xFF;
  const Picoseconds next = OnChip(devices_[index], [&](auto& device) {
    BringForward(device);
    value = device.Read(offset);
    return device.NextEventTime();
  });
  NoteNextEvent(index, next);
  return value;
}

void Machine::BusWriteChip(uint16_t index, uint16_t offset, uint8_t value) {
  const Picoseconds next = OnChip(devices_[index], [&](auto& device) {
    BringForward(device);
    device.Write(offset, value);
    return device.NextEventTime();
  });
  NoteNextEvent(index, next);
}

void Machine::SetIrqInput(uint8_t line, const void* source, bool high) {
  if (line > 15) return;
  // IRQ 0 is the timer's alone: it is not on the bus, and a card "on IRQ 0"
  // is a card with no interrupt.
  if (line == 0 && source != &pit_) return;
  // Only whether any source is high counts: the list is kept in no order,
  // and holds one or two sources at most times.
  std::vector<const void*>& sources = lineSources_[line];
  const size_t count = sources.size();
  size_t i = 0;
  while (i < count && sources[i] != source) ++i;
  if (high == (i < count)) return;  // the source stands as it was
  if (high) {
    sources.push_back(source);
    if (count > 0) return;
  } else {
    sources[i] = sources[count - 1];
    sources.pop_back();
    if (count > 1) return;
  }
  if (line == 2 || line == 9) {
    // The bus's IRQ 2 pin is the slave's IR1 on the AT, shared with IRQ 9.
    slave_.SetInputLevel(1, !lineSources_[2].empty() || !lineSources_[9].empty());
  } else if (line < 8) {
    master_.SetInputLevel(line, high);
  } else {
    slave_.SetInputLevel(static_cast<uint8_t>(line - 8), high);
  }
}

// ---------------------------------------------------------------- time

void Machine::RecomputeEvents() {
  eventsDirty_ = false;
  // By kind, so that the UARTs, the most of them, are one short run. The
  // 8259s have no events of their own: their times stay kNever.
  Picoseconds soonest = kNever;
  for (const BoardUart& board : boardUarts_) {
    const Picoseconds next = board.uart->NextEventTime();
    nextOf_[board.index] = next;
    soonest = std::min(soonest, next);
  }
  for (const uint16_t index : boardTimers_) {
    const Picoseconds next =
        OnChip(devices_[index], [](auto& device) { return device.NextEventTime(); });
    nextOf_[index] = next;
    soonest = std::min(soonest, next);
  }
  for (const uint16_t index : otherDevices_) {
    const Picoseconds next = devices_[index].device->NextEventTime();
    nextOf_[index] = next;
    soonest = std::min(soonest, next);
  }
  nextEvent_ = soonest;
  UpdateStop();
}

Picoseconds Machine::NextEventTime() {
  if (eventsDirty_) RecomputeEvents();
  return nextEvent_;
}

Picoseconds Machine::AdvanceDue(size_t index) {
  const Picoseconds next = OnChip(devices_[index], [&](auto& device) {
    device.AdvanceTo(now_);
    return device.NextEventTime();
  });
  // A device must move on after its event; one that does not is looked at
  // again a picosecond later rather than for ever now.
  return next > now_ ? next : now_ + 1;
}

// Lets every device event up to `target` happen, in time order, and leaves
// the clock at `target` (or later, if it was there already). At each event
// the devices due are brought forward in the order they were mapped, so
// that devices whose events fall on the same picosecond meet in a fixed
// order; the others are not looked at.
void Machine::AdvanceTime(Picoseconds target) {
  for (;;) {
    if (eventsDirty_) RecomputeEvents();
    if (nextEvent_ > target) break;
    if (nextEvent_ > now_) now_ = nextEvent_;
    ++eventsHappened_;
    // Each device is found due or not as the pass reaches it, the same as
    // deciding all first: an event may mark the times to be looked at
    // again, but changes no other device's cached time.
    const Picoseconds now = now_;
    const size_t count = deviceCount_;
    Picoseconds soonest = kNever;
    for (size_t i = 0; i < count; ++i) {
      Picoseconds next = nextOf_[i];
      if (next <= now) {
        next = AdvanceDue(i);
        nextOf_[i] = next;
      }
      if (next < soonest) soonest = next;
    }
    nextEvent_ = soonest;
    UpdateStop();
  }
  if (target > now_) now_ = target;
}

void Machine::SetDeliveryPolicy(std::function<bool(uint64_t)> policy) {
  policy_ = std::move(policy);
}

bool Machine::DeliverPending() {
  if (!cpu_.InterruptFlag() || !master_.IntOutput()) return false;
  // INTA: the master resolves (through the slave for IR2) and names the vector.
  cpu_.Interrupt(master_.Acknowledge());
  return true;
}

void Machine::TryDeliver() {
  // After IRET the next request is taken at once, without a seam call in
  // between; the bound only stops a level-triggered line that never drops.
  for (int i = 0; i < kMaxDeliveriesPerCall && DeliverPending(); ++i) {
  }
}

// A seam call that reaches the next device event or pacing moment (or
// finds the events to be looked at again).
void Machine::SeamCallStops(int kind) {
  const uint64_t index = seamCalls_++;
  ++callsByKind_[kind];
  const Picoseconds target = now_ + costs_[kind];
  if (target >= nextStop_) {
    SeamCallDue(index, target);
    return;
  }
  now_ = target;
  if (cpu_.InterruptFlag() && master_.IntOutput()) DeliverAtCall(index);
}

void Machine::SeamCallDue(uint64_t index, Picoseconds target) {
  if (eventsDirty_ || target >= nextEvent_) {
    AdvanceTime(target);
  } else {
    now_ = target;
  }
  if (hooks_ != nullptr && now_ >= nextPace_) {
    nextPace_ = kNever;  // no second call from inside the first
    UpdateStop();
    nextPace_ = hooks_->Pace(*this);
    UpdateStop();
  }
  if (cpu_.InterruptFlag() && master_.IntOutput()) DeliverAtCall(index);
}

void Machine::DeliverAtCall(uint64_t index) {
  if (!policy_ || policy_(index)) TryDeliver();
}

void Machine::RunFor(Picoseconds duration) {
  const Picoseconds target = now_ + duration;
  for (;;) {
    const Picoseconds next = NextEventTime();
    AdvanceTime(next < target ? next : target);
    TryDeliver();
    if (now_ >= target) break;
  }
}

Picoseconds Machine::NextWake() {
  const Picoseconds device = NextEventTime();
  const Picoseconds key = keyboard_->NextArrival();
  return device < key ? device : key;
}

Picoseconds Machine::AskIdle(Picoseconds wakeAt, bool halted) {
  if (hooks_ == nullptr) return kNever;
  haltWait_ = halted;
  const Picoseconds limit = hooks_->Idle(*this, wakeAt);
  haltWait_ = false;
  return limit;
}

void Machine::WaitForInterrupt() {
  const uint64_t before = cpu_.InterruptsTaken();
  SeamCall();
  // HLT with IF clear would stop the PC for good; here it returns, and the
  // caller's loop spins on.
  if (!cpu_.InterruptFlag() || cpu_.InterruptsTaken() != before) return;
  if (DeliverPending()) {
    TryDeliver();
    return;
  }
  // Halted: time goes to the next event (a keystroke wakes HLT through
  // IRQ 1), in steps no longer than the host lets the clock run ahead.
  for (;;) {
    Picoseconds wake = NextWake();
    Picoseconds target = wake;
    if (hooks_ != nullptr) {
      const Picoseconds limit = AskIdle(wake, true);
      wake = NextWake();  // the host's input may have come in meanwhile
      target = std::min(wake, limit);
    }
    // Nothing comes, or the host holds the clock back: the caller's loop
    // halts again, and the host's wait keeps that from spinning.
    if (target == kNever || target <= now_) return;
    AdvanceTime(target);
    if (DeliverPending()) {
      TryDeliver();
      return;
    }
    if (now_ >= wake || keyboard_->Waiting() != 0) return;
  }
}

// ---------------------------------------------------------------- idle passes

void Machine::EndOfPass(bool keyWaiting) {
  PassRecord pass;
  pass.duration = now_ - passStart_;
  pass.calls = seamCalls_ - passStartCalls_;
  pass.reads = passReadCount_;
  pass.interruptFlag = cpu_.InterruptFlag();
  pass.quiet = !passChanged_ && !keyWaiting && cpu_.InterruptsTaken() == passStartInterrupts_ &&
               eventsHappened_ == passStartEvents_ && video_.Generation() == passStartGeneration_;
  // Two quiet passes in a row with the same reads: with no writes and no
  // events the devices answered the second as the first, so every read
  // side effect (a flag cleared by reading) had already happened and the
  // next pass can only repeat this one. A quiet pass kept all its reads,
  // so the list held the last pass's where this one compared them.
  const bool repeats = pass.quiet && lastPass_.quiet && pass.duration == lastPass_.duration &&
                       pass.calls == lastPass_.calls &&
                       pass.interruptFlag == lastPass_.interruptFlag &&
                       pass.reads == lastPass_.reads && !passReadsDiffer_;
  lastPass_ = pass;
  passChanged_ = false;
  passReadsDiffer_ = false;
  passReadCount_ = 0;
  if (repeats && options_.idleSkip && !policy_ && lastPass_.duration > 0) SkipRepeatedPasses();
  passStart_ = now_;
  passStartCalls_ = seamCalls_;
  passStartInterrupts_ = cpu_.InterruptsTaken();
  passStartEvents_ = eventsHappened_;
  passStartGeneration_ = video_.Generation();
}

void Machine::SkipRepeatedPasses() {
  Picoseconds target = NextWake();
  if (hooks_ != nullptr) {
    // The host may sleep here and take in what arrived meanwhile. What it
    // hands over as a future event bounds the skip; what it changed at once
    // (a keystroke in the buffer, a modem line, a received byte) ends it.
    std::vector<uint16_t>& before = uartSnapshots_;  // kept: no allocation per skip
    before.clear();
    for (const auto& uart : uarts_) before.push_back(UartSnapshot(*uart));
    const Picoseconds limit = AskIdle(target, false);
    if (keyboard_->Waiting() != 0) return;
    for (size_t i = 0; i < uarts_.size() && i < before.size(); ++i) {
      if (UartSnapshot(*uarts_[i]) != before[i]) return;
    }
    target = std::min(NextWake(), limit);
  }
  if (target == kNever || target <= now_) return;
  // Every call of the passes skipped comes before the event, so the event
  // meets the program at the same call as without the skip.
  const Picoseconds passes = (target - now_ - 1) / lastPass_.duration;
  if (passes == 0) return;
  now_ += passes * lastPass_.duration;
  seamCalls_ += passes * lastPass_.calls;
  ++idleSkips_;
  skippedTime_ += passes * lastPass_.duration;
}

// ---------------------------------------------------------------- program

int Machine::Run(void (*entry)()) { return RunProgram(std::function<void()>(entry)); }
int Machine::Run(const std::function<void()>& entry) { return RunProgram(entry); }

int Machine::RunProgram(const std::function<void()>& entry) {
  MakeCurrent();
  try {
    entry();
    RunExitProcedures();
    return 0;
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

void Machine::RunExitProcedures() {
  // As the classic run-time: each procedure is taken off the chain before
  // it runs; one that wants the rest to run has put back its predecessor.
  while (exitProcedure_ != nullptr) {
    ExitProcedure procedure = exitProcedure_;
    exitProcedure_ = nullptr;
    procedure();
  }
}

void Machine::Exit(uint8_t code) {
  RunExitProcedures();
  throw ProgramExit{code};
}

void* Machine::HeapAllocate(uint16_t size) {
  passChanged_ = true;
  if (allocationCheck_ && allocationCheck_()) Exit(203);
  if (heapInUse_ + size > options_.heapLimit) Exit(203);  // heap overflow run-time error
  void* block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) Exit(203);
  memset(block, kHeapFill, size == 0 ? 1 : size);
  heapBlocks_[block] = size;
  heapInUse_ += size;
  return block;
}

void Machine::HeapFree(void* block, uint16_t size) {
  (void)size;  // the block's own record says how much it was; a wrong size cannot corrupt it here
  passChanged_ = true;
  auto it = heapBlocks_.find(block);
  if (it == heapBlocks_.end()) return;  // null, or not from this heap: ignored
  heapInUse_ -= it->second;
  free(block);
  heapBlocks_.erase(it);
}

// ---------------------------------------------------------------- restoration

std::vector<std::string> Machine::ChangesSinceStart() const {
  std::vector<std::string> changes;
  const auto& vectors = cpu_.Vectors();
  for (int n = 0; n < 256; ++n) {
    if (vectors[n] != startVectors_[n]) {
      changes.push_back("vector " + Hex(n, 2) + "h: " + VectorName(startVectors_[n]) +
                        " at start, now " + VectorName(vectors[n]));
    }
  }
  if (master_.Imr() != startMasterImr_) {
    changes.push_back("master IMR (port 21h): " + Hex(startMasterImr_, 2) + "h at start, now " +
                      Hex(master_.Imr(), 2) + "h");
  }
  if (slave_.Imr() != startSlaveImr_) {
    changes.push_back("slave IMR (port A1h): " + Hex(startSlaveImr_, 2) + "h at start, now " +
                      Hex(slave_.Imr(), 2) + "h");
  }
  if (pit_.Channel0Reload() != startReload_) {
    changes.push_back("timer channel 0 count: " + std::to_string(startReload_) + " at start, now " +
                      std::to_string(pit_.Channel0Reload()));
  }
  if (pit_.Mode() != startMode_) {
    changes.push_back("timer channel 0 mode: " + std::to_string(startMode_) + " at start, now " +
                      std::to_string(pit_.Mode()));
  }
  if (rtc_.RegisterA() != startRtcA_) {
    changes.push_back("clock register A: " + Hex(startRtcA_, 2) + "h at start, now " +
                      Hex(rtc_.RegisterA(), 2) + "h");
  }
  if (rtc_.RegisterB() != startRtcB_) {
    changes.push_back("clock register B: " + Hex(startRtcB_, 2) + "h at start, now " +
                      Hex(rtc_.RegisterB(), 2) + "h");
  }
  return changes;
}

}  // namespace sim
