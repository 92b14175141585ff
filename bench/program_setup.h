// What every whole-program benchmark sets up around the simulated PC: a
// directory of its own for the program's files, and UARTs left at a speed by
// whoever used them before.
#ifndef KORVALIS_BENCH_PROGRAM_SETUP_H
#define KORVALIS_BENCH_PROGRAM_SETUP_H

#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/sim/dos_services.h"
#include "platform/sim/machine.h"
#include "platform/sim/uart8250.h"
#include "tests/scenario/program_state.h"

namespace bench {

// The program's state reset, and DOS's current directory a new empty one
// (no configuration file is found there), with no PATH; removed at the end.
class ProgramDirectory {
 public:
  explicit ProgramDirectory(sim::Machine& machine) {
    korvalis_test::ResetProgram();
    char pattern[] = "/tmp/korvalis-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    machine.Dos().SetCurrentDirectory(path_);
    machine.Dos().SetEnvironment("PATH", "");
  }
  ~ProgramDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;

 private:
  std::string path_;
};

// 8N1 with `divisor` in the latch: a COM window shows the chip's settings
// and opens the port with them.
inline void LeaveUartAt(sim::Machine& machine, uint16_t base, uint8_t divisor) {
  machine.BusWrite(static_cast<uint16_t>(base + sim::uart::LCR), sim::uart::LCR_DLAB);
  machine.BusWrite(static_cast<uint16_t>(base + sim::uart::DLL), divisor);
  machine.BusWrite(static_cast<uint16_t>(base + sim::uart::DLM), 0);
  machine.BusWrite(static_cast<uint16_t>(base + sim::uart::LCR),
                   sim::uart::LCR_WLS1 | sim::uart::LCR_WLS0);
}

}  // namespace bench

#endif
