// Activating and deactivating COM windows through the supervisor's dialogs,
// against UARTs on the simulated bus: what is asked for, what is stored in
// the COM number's definition, where the windows go in the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "comwin/com_window.h"
#include "platform/sim/uart8250.h"
#include "screen/window_stack.h"
#include "tests/supervisor/supervisor_fixture.h"

namespace {

using namespace korvalis_test;

constexpr KeyEvent kEnter = {0x0D, false};

class ComActivationTest : public SupervisorTest {
 protected:
  ComActivationTest() { Settings.ActivateAtStart = false; }

  void Declare(uint8_t n, uint16_t address, uint8_t irq) {
    ComDefinition& d = Settings.ComDefinitions[n];
    d.Address = address;
    d.Irq = irq == kNoIrqAssigned ? 0 : irq;
    d.AssignedIrq = irq;
  }
  // From the about page into a dialog (F2 or F3) with COM n selected.
  void Select(uint8_t dialogKey, uint8_t n) {
    Char('x');
    Key(dialogKey);
    for (uint8_t i = 1; i < n; ++i) Key(ScanDown);
  }
  // Address entry from 0000 up to `address` by PgDn and Down.
  void EnterAddress(uint16_t address) {
    for (uint16_t a = 0; a + 64 <= address; a += 64) Key(ScanPgDn);
    for (uint16_t i = 0; i < (address % 64) / 8; ++i) Key(ScanDown);
  }
  ComWindow* WindowOf(uint8_t n) { return Settings.ComDefinitions[n].WindowPtr; }
  // Window numbers from the bottom of the stack up.
  static std::string Stack() {
    std::string s;
    for (Window* w = StackBottom; w != nullptr; w = w->Above)
      s += static_cast<char>(HexDigit(w->Number));
    return s;
  }
  std::string Line(int row) { return View().Run(1, row, 38).text; }
};

TEST_F(ComActivationTest, DeclaredPortIsCreatedWithoutQuestionAndTheSupervisorKeepsTheKeys) {
  m_.AddUart(0x2F8, 3);
  Declare(2, 0x2F8, 3);
  Settings.WindowPositions[2] = {0, 6};
  Start();
  Select(ScanF2, 2);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, ShowingMenu);
  ASSERT_NE(WindowOf(2), nullptr);
  EXPECT_EQ(WindowOf(2)->Text.GetX(), 0);
  EXPECT_EQ(WindowOf(2)->Text.GetY(), 6);
  EXPECT_EQ(Stack(), "02");
  EXPECT_TRUE(SupervisorWindow.IsActive());
  ExpectPage(View(), MenuPage());
}

TEST_F(ComActivationTest, ExistingWindowIsRaisedAboveTheSupervisorButNotActivated) {
  m_.AddUart(0x3F8, 4);
  m_.AddUart(0x2F8, 3);
  Declare(1, 0x3F8, 4);
  Declare(2, 0x2F8, 3);
  Settings.ActivateAtStart = true;
  Start();
  ASSERT_EQ(Stack(), "120");
  Select(ScanF2, 1);
  Pass(kEnter);
  EXPECT_EQ(Stack(), "201");
  EXPECT_TRUE(SupervisorWindow.IsActive());
  EXPECT_EQ(SupervisorState, ShowingMenu);
}

TEST_F(ComActivationTest, AddressEntryOnlyTakesAPresentUartThenAsksForTheIrq) {
  m_.AddUart(0x2F8, 3);
  Start();
  Select(ScanF2, 5);
  Pass(kEnter);
  ASSERT_EQ(SupervisorState, EnteringAddress);
  EXPECT_EQ(Line(7).substr(1, 21), "Adresse registre 0000");

  // Nothing answers at 0000 nor at 0300: Enter does nothing, the line stays.
  uint32_t drawn = SwapCellCount;
  Pass(kEnter);
  EXPECT_EQ(SwapCellCount, drawn);
  EnterAddress(0x300);
  drawn = SwapCellCount;
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, EnteringAddress);
  EXPECT_EQ(SwapCellCount, drawn);
  EXPECT_EQ(Line(7).substr(1, 21), "Adresse registre 0300");
  EXPECT_EQ(Settings.ComDefinitions[5].Address, 0);

  Key(ScanPgUp);  // 02C0
  EnterAddress(0x38);
  EXPECT_EQ(RegisterAddress, 0x2F8);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, EnteringIrq);
  EXPECT_EQ(Settings.ComDefinitions[5].Address, 0x2F8);
  EXPECT_EQ(Line(9).substr(11, 11), "IRQ n\xF8 NONE");
  EXPECT_EQ(Line(7).substr(1, 21), "Adresse registre 02F8") << "the address line stays";

  for (int i = 0; i < 3; ++i) Key(ScanDown);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, ShowingMenu);
  ASSERT_NE(WindowOf(5), nullptr);
  EXPECT_EQ(Settings.ComDefinitions[5].AssignedIrq, 3);
  EXPECT_EQ(Settings.ComDefinitions[5].Irq, 0) << "the window's own IRQ field is not set here";
}

TEST_F(ComActivationTest, NewAddressWithAnIrqAssignedCreatesTheWindowAtOnce) {
  m_.AddUart(0x2E8, 3);
  Declare(3, 0x3E8, 4);  // declared, but no UART answers there any more
  Start();
  Select(ScanF2, 3);
  Pass(kEnter);
  ASSERT_EQ(SupervisorState, EnteringAddress);
  EXPECT_EQ(RegisterAddress, 0) << "the entry starts from 0000, not from the old address";
  EnterAddress(0x2E8);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, ShowingMenu);
  ASSERT_NE(WindowOf(3), nullptr);
  EXPECT_EQ(Settings.ComDefinitions[3].Address, 0x2E8);
  EXPECT_EQ(Settings.ComDefinitions[3].AssignedIrq, 4);
}

// COM1 declared without IRQ gets NONE, which counts as assigned: after
// closing, the window opens again without a question, where it was.
TEST_F(ComActivationTest, ClosingKeepsThePlaceAndTheChoicesAndGivesTheHardwareBack) {
  sim::Uart8250& uart = m_.AddUart(0x3F8, 4);
  Declare(1, 0x3F8, kNoIrqAssigned);
  Start();
  Select(ScanF2, 1);
  Pass(kEnter);
  ASSERT_EQ(SupervisorState, EnteringIrq);
  Pass(kEnter);
  ASSERT_NE(WindowOf(1), nullptr);
  EXPECT_EQ(Settings.ComDefinitions[1].AssignedIrq, 0);

  ComWindow* w = WindowOf(1);
  ASSERT_TRUE(w->Port.OpenPort(0x3F8, 4, 12, 0x03, 64, 64));
  w->PortOpen = true;
  ASSERT_FALSE(m_.ChangesSinceStart().empty());
  MoveWindow(w->Text.Win, 33, 5);
  ASSERT_EQ(w->Text.GetY(), 5);

  Select(ScanF3, 1);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, ShowingMenu);
  EXPECT_EQ(WindowOf(1), nullptr);
  EXPECT_EQ(Stack(), "0");
  EXPECT_EQ(Settings.WindowPositions[1].X, 33);
  EXPECT_EQ(Settings.WindowPositions[1].Y, 5);
  EXPECT_EQ(uart.Peek(sim::Ier), 0);
  EXPECT_EQ(uart.Peek(sim::Mcr), 0);
  for (const std::string& change : m_.ChangesSinceStart()) ADD_FAILURE() << change;
  ExpectPage(View(), MenuPage());

  Key(ScanF2);
  Pass(kEnter);
  EXPECT_EQ(SupervisorState, ShowingMenu);
  ASSERT_NE(WindowOf(1), nullptr);
  EXPECT_EQ(WindowOf(1)->Text.GetX(), 33);
  EXPECT_EQ(WindowOf(1)->Text.GetY(), 5);
}

TEST_F(ComActivationTest, DeclaredWindowsAtStartLieUnderTheSupervisorWithCom1Lowest) {
  m_.AddUart(0x3F8, 4);
  m_.AddUart(0x2F8, 3);
  m_.AddUart(0x3E8, 5);
  Declare(1, 0x3F8, 4);
  Declare(2, 0x2F8, kNoIrqAssigned);  // no IRQ: waits for the dialog
  Declare(3, 0x3E8, 0);               // polled: IRQ 0 is assigned
  Declare(4, 0x2E8, 3);               // nothing answers there
  Declare(12, 0x3F8, 4);              // the same UART as COM1
  Settings.ActivateAtStart = true;
  Start();
  EXPECT_EQ(Stack(), "13C0");
  EXPECT_TRUE(SupervisorWindow.IsActive());
  EXPECT_EQ(SupervisorState, ShowingAbout);
  // Again, with the windows there: nothing new.
  ActivateDeclaredComWindows();
  EXPECT_EQ(Stack(), "13C0");
}

TEST_F(ComActivationTest, WithoutActivationAtStartOnlyTheSupervisorOpens) {
  m_.AddUart(0x3F8, 4);
  Declare(1, 0x3F8, 4);
  Start();
  EXPECT_EQ(Stack(), "0");
}

}  // namespace
