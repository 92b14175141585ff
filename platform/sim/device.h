// What the simulated chips share with the machine that holds them: simulated
// time, the bus face of a device, and the interrupt request inputs of the
// board.
#ifndef KORVALIS_PLATFORM_SIM_DEVICE_H
#define KORVALIS_PLATFORM_SIM_DEVICE_H

#include <stdint.h>

namespace sim {

// Simulated time in picoseconds: fine enough for the 8254's 838.1 ns clock
// and a UART bit at 115200 baud (8.68 us) without drift worth speaking of.
using Picoseconds = uint64_t;
inline constexpr Picoseconds kNever = ~Picoseconds{0};
inline constexpr Picoseconds kPicosecondsPerSecond = 1000000000000ull;

// What a device may ask of the machine it is plugged into.
class DeviceHost {
 public:
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;
  // Not virtual: devices ask at nearly every access.
  Picoseconds Now() const { return *clock_; }
  // Where the present is kept, for a device that asks at every access and
  // would rather reach it with one load.
  const Picoseconds& Clock() const { return *clock_; }
  // Drives one source of an IRQ line of the board (0..15). The 8259 input
  // sees the OR of every source on the line.
  virtual void SetIrqInput(uint8_t line, const void* source, bool high) = 0;
  // The device's NextEventTime() may have moved earlier.
  virtual void EventTimeChanged() = 0;

 protected:
  // `clock`: where the host keeps the present (it must outlive the host).
  explicit DeviceHost(const Picoseconds& clock) : clock_(&clock) {}
  ~DeviceHost() = default;

 private:
  const Picoseconds* clock_;
};

// A chip on the I/O bus. The machine brings it forward in time before every
// bus access and whenever its next event falls due.
class Device {
 public:
  virtual ~Device() = default;
  // Bus face: `offset` is the port number minus the device's base port.
  virtual uint8_t Read(uint16_t offset) = 0;
  virtual void Write(uint16_t offset, uint8_t value) = 0;
  // The earliest moment at which the device changes by itself.
  virtual Picoseconds NextEventTime() const { return kNever; }
  // Brings the device's state forward to `now` (never backwards).
  virtual void AdvanceTo(Picoseconds now) { (void)now; }
};

}  // namespace sim

#endif
