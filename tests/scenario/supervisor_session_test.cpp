// Whole-program runs of the supervisor: its pages as the program shows
// them, its dialogs driven by keys through the main loop, and a technician's
// session from start to quit.
#include <gtest/gtest.h>

#include "supervisor/com_dialogs.h"
#include "supervisor/supervisor.h"
#include "supervisor/supervisor_pages.h"
#include "tests/scenario/scenario.h"

namespace korvalis_test {

void ResetSupervisor() {
  SupervisorState = Starting;
  SupervisorWindow = TextWindow{};
  SupervisorSpec.X = 20;
  SupervisorSpec.Y = 4;
  SelectedCom = 1;
  RegisterAddress = 0;
  IrqChoice = 0;
  HelpPage = 1;
}

}  // namespace korvalis_test
