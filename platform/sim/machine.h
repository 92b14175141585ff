// The simulated PC: one object owns the chips, the BIOS and DOS models and
// the clock. The seam functions (platform/platform.h) act on Current().
//
// Board as built: 8259A master at 20h-21h (vectors 08h-0Fh) and slave at
// A0h-A1h (vectors 70h-77h) cascaded on IR2; 8254 at 40h-43h on IRQ 0;
// MC146818 at 70h-71h on IRQ 8; UARTs wherever AddUart puts them. The ISA
// bus line IRQ 2 is wired to the slave's IR1 as on every AT (IRQ 9), and the
// BIOS handler of vector 71h passes it on to vector 0Ah, so a card on IRQ 2
// is served through vector 0Ah and masked by bit 2 of port 21h.
//
// Interrupts arrive only at seam calls (the simulation's instruction
// boundaries): SeamCall() advances time, lets due device events happen and,
// when IF is set, delivers the highest pending unmasked request.
#ifndef KORVALIS_PLATFORM_SIM_MACHINE_H
#define KORVALIS_PLATFORM_SIM_MACHINE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sim/adapter.h"
#include "platform/sim/cpu.h"
#include "platform/sim/device.h"
#include "platform/sim/pic8259.h"
#include "platform/sim/pit8254.h"
#include "platform/sim/rtc146818.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/video_bios.h"

namespace sim {

class KeyboardBios;
class DosServices;

// What a seam call stands for on the PC, for its cost in simulated time.
enum class SeamKind : uint8_t {
  Port,          // IN or OUT on the ISA bus
  Cell,          // a word of text memory read or written
  Flag,          // CLI or STI
  Ring,          // an indivisible counter step
  BiosKeyboard,  // INT 16h
  BiosVideo,     // INT 10h, INT 11h
  Dos,           // INT 21h
  Other,         // vectors, handlers, heap, exit procedures
};
inline constexpr int kSeamKinds = 8;

// How seam calls are charged. Uniform: every call costs
// MachineOptions::seamCallCost. Dx2Isa: each kind its own cost, for a
// 486DX2-66 with its ISA bus at 8 MHz (bench/README.md gives the sources).
enum class SeamCostModel : uint8_t { Uniform, Dx2Isa };

// The cost of one call of each kind under `model` (`uniform` for Uniform).
Picoseconds SeamCost(SeamCostModel model, SeamKind kind, Picoseconds uniform);

struct MachineOptions {
  Adapter adapter = Adapter::Vga;
  Picoseconds seamCallCost = 1'000'000;  // 1 us of simulated time per seam call
  SeamCostModel costModel = SeamCostModel::Uniform;
  // A main-loop pass that repeats the one before and changed nothing lets
  // the clock jump to the next event that can change anything. Off: every
  // pass runs (the same end, only slower).
  bool idleSkip = true;
  // Other software uses the clock: the BIOS leaves IRQ 8 unmasked and
  // register B with PIE set.
  bool rtcBusy = false;
  size_t heapLimit = 512 * 1024;  // bytes HeapAllocate may hand out in all
};

class Machine;

// What the program outside the simulation adds to a run: the interactive
// front end paces the machine to the wall clock and feeds it the host's
// keys and lines; test harnesses script keys and look in at keyboard polls.
// None of them moves the machine's clock: only seam calls and idle skips do.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // At every keyboard BIOS call, in the program's main context. `idle`: the
  // caller found nothing to do (a status call with no keystroke waiting, or
  // a read still waiting for one).
  virtual void Poll(Machine& machine, bool idle) {
    (void)machine;
    (void)idle;
  }
  // At the first seam call at or after the moment the last call returned
  // (the first call at the first seam call). The host may take in input and
  // sleep while the machine is ahead of the wall clock. Returns when to be
  // called next (kNever: not again).
  virtual Picoseconds Pace(Machine& machine) {
    (void)machine;
    return kNever;
  }
  // The CPU has nothing to do before `wakeAt` (kNever: nothing foreseen).
  // The host may sleep until the wall clock gets there or input arrives,
  // and takes in the input. Returns the latest moment the machine may skip
  // to (kNever: no limit).
  virtual Picoseconds Idle(Machine& machine, Picoseconds wakeAt) {
    (void)machine;
    (void)wakeAt;
    return kNever;
  }
};

// Thrown by Platform::Exit in the simulation, after the exit procedures.
struct ProgramExit {
  int code;
};

class Machine final : public DeviceHost {
 public:
  static constexpr uint16_t kTimerCounters = 0x40;  // the 8254's channels 0-2
  explicit Machine(const MachineOptions& options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Set by the constructor (last built wins) and by Run; null once the
  // current machine is destroyed. Inline: every seam call asks for it.
  static Machine* Current() { return current_; }
  void MakeCurrent() { current_ = this; }

  // ------------------------------------------------------------ chips
  Cpu& Processor() { return cpu_; }
  Pic8259& MasterPic() { return master_; }
  Pic8259& SlavePic() { return slave_; }
  Pit8254& Timer() { return pit_; }
  Rtc146818& Clock() { return rtc_; }
  // A UART with its eight ports at `base`; irqLine 0 = not wired. A second
  // UART at the same base replaces the first's mapping.
  Uart8250& AddUart(uint16_t base, uint8_t irqLine, UartModel model = UartModel::Ns16450);
  Uart8250* UartAt(uint16_t base);
  // Puts a device of the caller's on the bus (the caller keeps it alive
  // for the machine's life). Ports already mapped are taken over.
  void MapDevice(uint16_t firstPort, uint16_t portCount, Device& device);
  // Bus cycles without seam cost (ports with no device read FFh). Inline,
  // below the class.
  uint8_t BusRead(uint16_t port);
  void BusWrite(uint16_t port, uint8_t value);

  // Inline: every text-memory cell and keyboard call asks for them.
  VideoBios& Video() { return video_; }
  KeyboardBios& Keyboard() { return *keyboard_; }
  DosServices& Dos();
  Adapter DisplayAdapter() const { return options_.adapter; }
  // 256 bytes at 0040:0000 (tick count dword at 6Ch, midnight flag at 70h,
  // last unexpected interrupt at 6Bh, shift flags at 17h).
  uint8_t* BiosDataArea() { return biosData_.data(); }
  uint32_t BiosTickCount() const;

  // ------------------------------------------------------------ time
  // Now(), the present, is the DeviceHost's.
  // The uniform cost (and, under Uniform, every kind's).
  void SetSeamCallCost(Picoseconds cost);
  Picoseconds SeamCallCost() const { return seamCallCost_; }
  Picoseconds SeamCallCost(SeamKind kind) const { return costs_[static_cast<int>(kind)]; }
  SeamCostModel CostModel() const { return options_.costModel; }
  // Every seam function calls this first: time advances by the call's cost,
  // due device events happen, and when IF is set a pending unmasked IRQ is
  // delivered (if the delivery policy allows). Inline for the common call
  // that meets no event, no pacing moment and no request to deliver: that
  // one only moves the clock and counts, and calls nothing, so that the
  // routines it is inlined into keep their values in registers. The rest
  // is SeamCallStops.
  void SeamCall(SeamKind kind = SeamKind::Other) {
    const int k = static_cast<int>(kind);
    const Picoseconds target = now_ + costs_[k];
    // Tested together, in one branch: IF is mostly set, and a test of it
    // on its own puts a taken branch on the common path.
    const bool due = target >= nextStop_;
    const bool interruptFlag = cpu_.InterruptFlag();
    const bool request = master_.IntOutput();
    if (due | (interruptFlag & request)) [[unlikely]] {
      SeamCallStops(k);
      return;
    }
    ++seamCalls_;
    ++callsByKind_[k];
    now_ = target;
  }
  // Advances time by `duration`, delivering interrupts as they fall due
  // (when IF is set), as if the CPU executed instructions without seam calls.
  void RunFor(Picoseconds duration);
  // The earliest moment a device changes by itself (kNever: none).
  Picoseconds NextEventTime();
  // Whether a seam call may deliver; default: always.
  void SetDeliveryPolicy(std::function<bool(uint64_t seamCallIndex)> policy);
  uint64_t SeamCallCount() const { return seamCalls_; }
  // Calls of one kind made (skipped passes not counted).
  uint64_t SeamCallCount(SeamKind kind) const { return callsByKind_[static_cast<int>(kind)]; }
  void SetHostHooks(HostHooks* hooks) {
    hooks_ = hooks;
    nextPace_ = 0;
    UpdateStop();
  }
  HostHooks* Hooks() { return hooks_; }
  // Delivers the pending request now if IF is set (the policy not asked).
  // True when a handler ran.
  bool DeliverPending();
  // Asks the host how far the clock may go while nothing happens (its
  // Idle). `halted`: the CPU waits in a loop (HLT, or the BIOS waiting for a
  // key), where a clock held back costs the program one more round of it;
  // elsewhere (a skip of repeated passes) holding it back only means the
  // passes run, the same end. The host sees which with InHaltWait().
  Picoseconds AskIdle(Picoseconds wakeAt, bool halted);
  bool InHaltWait() const { return haltWait_; }
  // HLT: with IF set, time goes to the next device event or keystroke (the
  // host hook may wait for the wall clock meanwhile) and a pending
  // interrupt is delivered.
  void WaitForInterrupt();

  // ------------------------------------------------------------ idle passes
  // The seam functions tell what a main-loop pass did: a change of anything
  // the program or a device can see (a port write, a cell that changed, a
  // vector, the heap, a keystroke taken, a file read), every port read with
  // what it returned, and every indivisible counter step with the value it
  // left (a guard taken and given back in each pass repeats; a count that
  // grows does not).
  void NoteChange() { passChanged_ = true; }
  void NotePortRead(uint16_t port, uint8_t value) {
    if (!PassIsModel()) return;
    // The 8254's counters run with time and every read toggles the byte
    // flip-flop: a pass that reads one is never a repeat, whatever it read.
    if (port >= kTimerCounters && port < kTimerCounters + 3) {
      passChanged_ = true;
      return;
    }
    NoteRead(uint64_t{port} << 8 | value);
  }
  void NoteCounterStep(const volatile void* counter, uint16_t value) {
    NoteRead(uint64_t{1} << 63 | (reinterpret_cast<uintptr_t>(counter) & 0xFFFFFFFFFFFull) << 16 |
             value);
  }
  // The keyboard status call ends a pass. A pass that changed nothing, saw
  // no device event and no interrupt, and read what the pass before (as
  // quiet) read would be followed by copies of itself until the next event:
  // the clock jumps over those copies, whole passes at a time, and stops
  // short of the event, so the run goes on exactly as if they had run.
  void EndOfPass(bool keyWaiting);
  uint64_t IdleSkips() const { return idleSkips_; }
  Picoseconds SkippedTime() const { return skippedTime_; }
  // The next moment anything outside the CPU can change: a device event or
  // a scripted keystroke.
  Picoseconds NextWake();
  // Called by the heap before each allocation (a test hook): true makes it
  // fail as if the heap were full.
  void SetAllocationCheck(std::function<bool()> check) { allocationCheck_ = std::move(check); }

  // ------------------------------------------------------------ whole program
  // Runs `entry` as the program with this machine current; returns the exit
  // code (0 when entry returns normally, else the code given to
  // Platform::Exit). The exit procedures have run either way.
  int Run(void (*entry)());
  int Run(const std::function<void()>& entry);
  // Any other callable, a lambda for instance (it would fit both above).
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&>>>
  int Run(F&& entry) {
    return RunProgram(std::function<void()>(std::forward<F>(entry)));
  }
  // The exit procedure chain (Platform::Get/SetExitProcedure).
  using ExitProcedure = void (*)();
  ExitProcedure GetExitProcedure() const { return exitProcedure_; }
  void SetExitProcedure(ExitProcedure procedure) { exitProcedure_ = procedure; }
  // Takes the current procedure, sets the chain to none and calls it, until
  // none is left.
  void RunExitProcedures();
  // Runs the exit procedures and throws ProgramExit{code}.
  [[noreturn]] void Exit(uint8_t code);

  // Bytes written by Platform::WriteLine, CR LF kept.
  const std::string& StandardOutput() const;

  // Heap: never null; a request beyond the limit ends the program with 203.
  void* HeapAllocate(uint16_t size);
  void HeapFree(void* block, uint16_t size);
  size_t HeapInUse() const { return heapInUse_; }
  size_t HeapBlocks() const { return heapBlocks_.size(); }
  void SetHeapLimit(size_t bytes) { options_.heapLimit = bytes; }

  // Human-readable differences from the state at construction (vectors,
  // both IMRs, PIT channel 0 reload and mode, RTC A and B); empty when all
  // was given back.
  std::vector<std::string> ChangesSinceStart() const;

  // ------------------------------------------------------------ DeviceHost
  void SetIrqInput(uint8_t line, const void* source, bool high) override;
  void EventTimeChanged() override {
    eventsDirty_ = true;
    nextStop_ = 0;
  }
  bool IrqLineLevel(uint8_t line) const { return line < 16 && !lineSources_[line].empty(); }

 private:
  // What a mapped device is: one of the board's own chips, whose classes
  // are final, so that the bus and event paths call it without virtual
  // dispatch, or a device of the caller's.
  enum class Chip : uint8_t { Other, Uart, Pic, Pit, Rtc };
  struct Mapped {
    Device* device;
    uint16_t base;
    Chip chip;
  };
  int RunProgram(const std::function<void()>& entry);
  // A seam call that meets an event, a pacing moment or a request it may
  // deliver.
  void SeamCallStops(int kind);
  void SeamCallDue(uint64_t index, Picoseconds target);
  void DeliverAtCall(uint64_t index);
  // The soonest a seam call has more to do than move the clock: the next
  // device event, the host's next pacing moment, or at once while the
  // events must be looked at again.
  void UpdateStop() {
    const Picoseconds pace = hooks_ != nullptr ? nextPace_ : kNever;
    nextStop_ = eventsDirty_ ? 0 : (nextEvent_ < pace ? nextEvent_ : pace);
  }
  int AddDevice(Device* device, Chip chip);
  int Map(uint16_t firstPort, uint16_t portCount, Device& device, Chip chip);
  // Calls `f` with the device as its own class where the machine knows it.
  template <typename F>
  decltype(auto) OnChip(const Mapped& m, F&& f);
  // A bus cycle brings the device to the present first. A UART's Read and
  // Write take it there themselves: bus cycles never come from inside a
  // line callback, the one place where its present is another.
  template <typename D>
  void BringForward(D& device) {
    device.AdvanceTo(now_);
  }
  void BringForward(Uart8250&) {}
  // The bus cycles of every device but a UART.
  uint8_t BusReadChip(uint16_t index, uint16_t offset);
  void BusWriteChip(uint16_t index, uint16_t offset, uint8_t value);
  // After a bus cycle: the device's next event as it now stands.
  void NoteNextEvent(uint16_t index, Picoseconds next);
  void AdvanceTime(Picoseconds target);
  // Brings a device whose event has come to the present; returns its next.
  Picoseconds AdvanceDue(size_t index);
  void RecomputeEvents();
  void TryDeliver();
  void SkipRepeatedPasses();

  // What every seam call touches, side by side at the front: the clock,
  // where it next stops, the counts, the costs, and for delivery IF and
  // the master 8259's INT (the CPU's flag is its first member).
  Picoseconds now_ = 0;
  Picoseconds nextStop_ = 0;
  uint64_t seamCalls_ = 0;
  std::array<Picoseconds, kSeamKinds> costs_{};
  std::array<uint64_t, kSeamKinds> callsByKind_{};
  Pic8259 master_;
  Cpu cpu_;
  Pic8259 slave_;
  // Held in place: the first load of every bus cycle is its entry.
  std::array<uint8_t, 65536> portMap_{};  // index + 1 into devices_

  MachineOptions options_;
  Picoseconds seamCallCost_;
  HostHooks* hooks_ = nullptr;
  bool haltWait_ = false;
  Picoseconds nextPace_ = 0;
  std::function<bool(uint64_t)> policy_;
  std::function<bool()> allocationCheck_;

  // The pass under way and the one before. The reads of both share one
  // list: each read of this pass is compared with the one the last pass
  // made at the same place and takes its place, so that at the end the
  // list holds this pass's reads, and whether they were the last pass's is
  // known without a copy.
  struct PassRecord {
    Picoseconds duration = 0;
    uint64_t calls = 0;
    size_t reads = 0;
    bool quiet = false;
    bool interruptFlag = false;
  };
  // A pass that changed something or took an interrupt is no model for the
  // next (it is not quiet): its reads from then on need not be kept.
  bool PassIsModel() const {
    return !passChanged_ && cpu_.InterruptsTaken() == passStartInterrupts_;
  }
  void NoteRead(uint64_t read) {
    if (!PassIsModel()) return;
    // Longer passes than the list holds are never taken for repeats.
    if (passReadCount_ == passReads_.size()) {
      passReadsDiffer_ = true;
      return;
    }
    uint64_t& kept = passReads_[passReadCount_++];
    passReadsDiffer_ |= kept != read;
    kept = read;
  }
  bool passChanged_ = true;
  bool passReadsDiffer_ = false;
  size_t passReadCount_ = 0;
  std::array<uint64_t, 256> passReads_{};
  Picoseconds passStart_ = 0;
  uint64_t passStartCalls_ = 0;
  uint64_t passStartInterrupts_ = 0;
  uint64_t passStartEvents_ = 0;
  uint64_t passStartGeneration_ = 0;
  PassRecord lastPass_;
  uint64_t eventsHappened_ = 0;
  uint64_t idleSkips_ = 0;
  std::vector<uint16_t> uartSnapshots_;  // what the host may change, around its Idle
  Picoseconds skippedTime_ = 0;

  Pit8254 pit_;
  Rtc146818 rtc_;
  std::vector<std::unique_ptr<Uart8250>> uarts_;
  std::unordered_map<uint16_t, Uart8250*> uartByBase_;

  // In place, not behind a vector: every bus cycle and event reaches them.
  // index + 1 is what portMap_ holds, hence the bound.
  static constexpr size_t kMaxDevices = 255;
  std::array<Mapped, kMaxDevices> devices_{};
  size_t deviceCount_ = 0;
  // Every device's NextEventTime as last asked, by device index, and the
  // soonest of them. The devices are few: one pass over the times finds
  // those due, in the order they were mapped, and the next soonest.
  std::array<Picoseconds, kMaxDevices> nextOf_{};
  // The devices by kind, for the look at every one of them.
  struct BoardUart {
    Uart8250* uart;
    uint16_t index;
  };
  std::vector<BoardUart> boardUarts_;
  std::vector<uint16_t> boardTimers_;   // the 8254 and the clock
  std::vector<uint16_t> otherDevices_;  // the caller's
  Picoseconds nextEvent_ = kNever;
  bool eventsDirty_ = true;
  std::array<std::vector<const void*>, 16> lineSources_;

  std::array<uint8_t, 256> biosData_{};
  std::unique_ptr<KeyboardBios> keyboard_;
  std::unique_ptr<DosServices> dos_;

  ExitProcedure exitProcedure_ = nullptr;
  size_t heapInUse_ = 0;
  std::unordered_map<void*, uint16_t> heapBlocks_;

  // Snapshot for ChangesSinceStart.
  std::array<VectorValue, 256> startVectors_{};
  uint8_t startMasterImr_ = 0, startSlaveImr_ = 0;
  uint32_t startReload_ = 0;
  uint8_t startMode_ = 0, startRtcA_ = 0, startRtcB_ = 0;

  // Held in place, not behind a pointer: every text-memory cell call
  // reaches it. Last, so its 8 KB of cells keep nothing else apart.
  VideoBios video_;

  static inline Machine* current_ = nullptr;
};

// ---------------------------------------------------------------- bus cycles
// Inline, as SeamCall: every IN and OUT of the program comes here.

template <typename F>
inline decltype(auto) Machine::OnChip(const Mapped& m, F&& f) {
  // The UARTs first, on their own: most bus cycles and events are theirs.
  if (m.chip == Chip::Uart) return f(static_cast<Uart8250&>(*m.device));
  switch (m.chip) {
    case Chip::Pic:
      return f(static_cast<Pic8259&>(*m.device));
    case Chip::Pit:
      return f(pit_);
    case Chip::Rtc:
      return f(rtc_);
    case Chip::Uart:
    case Chip::Other:
      break;
  }
  return f(*m.device);
}

inline uint8_t Machine::BusRead(uint16_t port) {
  const uint16_t entry = portMap_[port];
  if (entry == 0) return 0xFF;  // nothing drives the ISA data bus: it floats high
  const uint16_t index = static_cast<uint16_t>(entry - 1);
  const Mapped& m = devices_[index];
  // A device mapped at several places answers with the offset of the block
  // that names it last; chips of the board are each mapped once.
  const uint16_t offset = static_cast<uint16_t>(port - m.base);
  // The UARTs' cycles inline, the rest out of line, so that the common
  // cycle keeps few registers.
  if (m.chip != Chip::Uart) return BusReadChip(index, offset);
  Uart8250& uart = static_cast<Uart8250&>(*m.device);
  const uint8_t value = uart.Read(offset);
  NoteNextEvent(index, uart.NextEventTime());
  return value;
}

inline void Machine::BusWrite(uint16_t port, uint8_t value) {
  const uint16_t entry = portMap_[port];
  if (entry == 0) return;
  const uint16_t index = static_cast<uint16_t>(entry - 1);
  const Mapped& m = devices_[index];
  const uint16_t offset = static_cast<uint16_t>(port - m.base);
  if (m.chip != Chip::Uart) {
    BusWriteChip(index, offset, value);
    return;
  }
  Uart8250& uart = static_cast<Uart8250&>(*m.device);
  uart.Write(offset, value);
  NoteNextEvent(index, uart.NextEventTime());
}

inline void Machine::NoteNextEvent(uint16_t index, Picoseconds next) {
  // A time moved later leaves the machine's next event where it was: the
  // clock stops there, finds nothing due and looks again.
  nextOf_[index] = next;
  if (next < nextEvent_) {
    nextEvent_ = next;
    UpdateStop();
  }
}

}  // namespace sim

#endif
