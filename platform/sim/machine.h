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

namespace sim {

class VideoBios;
class KeyboardBios;
class DosServices;

struct MachineOptions {
  Adapter adapter = Adapter::Vga;
  Picoseconds seamCallCost = 1'000'000;  // 1 us of simulated time per seam call
  // Other software uses the clock: the BIOS leaves IRQ 8 unmasked and
  // register B with PIE set.
  bool rtcBusy = false;
  size_t heapLimit = 512 * 1024;  // bytes HeapAllocate may hand out in all
};

class Machine;

// The interactive program only; tests leave it unset.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // Host monotonic clock, in picoseconds since start.
  virtual Picoseconds HostNow() = 0;
  // Called at every keyboard BIOS call and by WaitForInterrupt. `idle`: the
  // caller found nothing to do; the hook may block until input arrives or
  // until `wakeAt` (simulated time of the next device event), never longer
  // than a few ms.
  virtual void Poll(Machine& machine, bool idle, Picoseconds wakeAt) = 0;
};

// Thrown by Platform::Exit in the simulation, after the exit procedures.
struct ProgramExit {
  int code;
};

class Machine final : public DeviceHost {
 public:
  explicit Machine(const MachineOptions& options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Set by the constructor (last built wins) and by Run; null once the
  // current machine is destroyed.
  static Machine* Current();
  void MakeCurrent();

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
  // Bus cycles without seam cost (ports with no device read FFh).
  uint8_t BusRead(uint16_t port);
  void BusWrite(uint16_t port, uint8_t value);

  VideoBios& Video();
  KeyboardBios& Keyboard();
  DosServices& Dos();
  Adapter DisplayAdapter() const { return options_.adapter; }
  // 256 bytes at 0040:0000 (tick count dword at 6Ch, midnight flag at 70h,
  // last unexpected interrupt at 6Bh, shift flags at 17h).
  uint8_t* BiosDataArea() { return biosData_.data(); }
  uint32_t BiosTickCount() const;

  // ------------------------------------------------------------ time
  Picoseconds Now() const override { return now_; }
  void SetSeamCallCost(Picoseconds cost) { seamCallCost_ = cost; }
  Picoseconds SeamCallCost() const { return seamCallCost_; }
  // Every seam function calls this first: time advances by the cost (or
  // follows the host clock), due device events happen, and when IF is set a
  // pending unmasked IRQ is delivered (if the delivery policy allows).
  void SeamCall();
  // Advances time by `duration`, delivering interrupts as they fall due
  // (when IF is set), as if the CPU executed instructions without seam calls.
  void RunFor(Picoseconds duration);
  // The earliest moment a device changes by itself (kNever: none).
  Picoseconds NextEventTime();
  // Whether a seam call may deliver; default: always.
  void SetDeliveryPolicy(std::function<bool(uint64_t seamCallIndex)> policy);
  uint64_t SeamCallCount() const { return seamCalls_; }
  void SetHostHooks(HostHooks* hooks) { hooks_ = hooks; }
  HostHooks* Hooks() { return hooks_; }
  // Delivers the pending request now if IF is set (the policy not asked).
  // True when a handler ran.
  bool DeliverPending();
  // HLT: with IF set, time goes to the next device event (or the host hook
  // waits) and a pending interrupt is delivered.
  void WaitForInterrupt();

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
  void EventTimeChanged() override { eventsDirty_ = true; }
  bool IrqLineLevel(uint8_t line) const { return line < 16 && !lineSources_[line].empty(); }

 private:
  struct Mapped {
    Device* device;
    uint16_t base;
    Picoseconds next;  // cached NextEventTime
  };
  int RunProgram(const std::function<void()>& entry);
  int AddDevice(Device* device);
  void AdvanceTime(Picoseconds target);
  void RecomputeEvents();
  void TryDeliver();

  MachineOptions options_;
  Picoseconds now_ = 0;
  Picoseconds seamCallCost_;
  uint64_t seamCalls_ = 0;
  HostHooks* hooks_ = nullptr;
  std::function<bool(uint64_t)> policy_;

  Cpu cpu_;
  Pic8259 master_;
  Pic8259 slave_;
  Pit8254 pit_;
  Rtc146818 rtc_;
  std::vector<std::unique_ptr<Uart8250>> uarts_;
  std::unordered_map<uint16_t, Uart8250*> uartByBase_;

  std::vector<Mapped> devices_;               // index + 1 is what portMap_ holds
  std::vector<uint8_t> portMap_;              // 65536 entries
  Picoseconds nextEvent_ = kNever;
  bool eventsDirty_ = true;
  std::array<std::vector<const void*>, 16> lineSources_;

  std::array<uint8_t, 256> biosData_{};
  std::unique_ptr<VideoBios> video_;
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
};

}  // namespace sim

#endif
