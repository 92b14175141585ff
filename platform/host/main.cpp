// korvalis for Linux: the tester on a simulated PC, in this terminal.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <exception>
#include <string>
#include <vector>

#include "app/korvalis_main.h"
#include "app/version.h"
#include "platform/host/host_options.h"
#include "platform/host/host_session.h"
#include "platform/host/machine_setup.h"
#include "platform/host/terminal.h"
#include "platform/sim/dos_services.h"
#include "platform/sim/machine.h"

namespace {

std::string ProgramPath(const char* argv0) {
  char path[PATH_MAX];
  if (realpath("/proc/self/exe", path) != nullptr) return path;
  if (realpath(argv0, path) != nullptr) return path;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(arguments, options, error)) {
    fprintf(stderr, "korvalis: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    fputs(host::HostUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    printf("korvalis %s\n", KorvalisVersion);
    return 0;
  }

  sim::Machine machine(host::MachineOptionsFor(options));
  host::WireUarts(machine, options.uarts);
  host::SetUpDos(machine, options, ProgramPath(argv[0]));

  host::Terminal terminal;
  host::HostSession session(machine, terminal, options.escapeDelayMs * 1'000'000);
  machine.Dos().SetOutputSink([&session](const std::string& line) { session.OutputLine(line); });
  machine.SetHostHooks(&session);

  int code;
  try {
    code = machine.Run(KorvalisMain);
  } catch (const std::exception& e) {
    session.Finish();
    fprintf(stderr, "korvalis: the simulation stopped: %s\n", e.what());
    return 1;
  }
  session.Finish();
  return code;
}
