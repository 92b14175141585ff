#include "tests/robustness/program_run.h"

#include <stdlib.h>

#include <filesystem>

#include "app/korvalis_main.h"
#include "platform/sim/dos_services.h"
#include "platform/sim/keyboard_bios.h"
#include "tests/scenario/program_state.h"

namespace korvalis_test {

ProgramRun::ProgramRun(const sim::MachineOptions& options)
    : machine_(options), heapLimit_(options.heapLimit) {
  ResetProgram();
  // No configuration file anywhere: an empty current directory, no PATH.
  char pattern[] = "/tmp/korvalis-robust-XXXXXX";
  emptyDirectory_ = mkdtemp(pattern);
  machine_.Dos().SetCurrentDirectory(emptyDirectory_);
  machine_.Dos().SetEnvironment("PATH", "");
  machine_.Dos().SetParameters({});
}

ProgramRun::~ProgramRun() {
  std::error_code ignored;
  std::filesystem::remove_all(emptyDirectory_, ignored);
}

void ProgramRun::CommandLine(std::vector<std::string> words) {
  machine_.Dos().SetParameters(std::move(words));
}

void ProgramRun::Type(uint16_t key, uint8_t shift) {
  machine_.Keyboard().Push(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key & 0xFF), shift);
}

int ProgramRun::Run() {
  machine_.SetHostHooks(this);
  int code = machine_.Run(KorvalisMain);
  machine_.SetHostHooks(nullptr);
  return code;
}

// Every seam call asks for the time first, so this sees each heap
// operation before it happens: the blocks counted since the last call are
// the allocations made meanwhile, and the heap is shown full to the one
// that is to fail.
sim::Picoseconds ProgramRun::HostNow() {
  const size_t blocks = machine_.HeapBlocks();
  if (blocks > blocksSeen_) allocations_ += blocks - blocksSeen_;
  blocksSeen_ = blocks;
  const bool fail = failAt_ != 0 && allocations_ + 1 == failAt_;
  machine_.SetHeapLimit(fail ? machine_.HeapInUse() : heapLimit_);
  return machine_.Now() + machine_.SeamCallCost();
}

void ProgramRun::Poll(sim::Machine&, bool, sim::Picoseconds) {
  if (polling_ || !poll_) return;
  polling_ = true;
  poll_();
  polling_ = false;
}

}  // namespace korvalis_test
