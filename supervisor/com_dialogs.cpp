// The activate and deactivate dialogs of the supervisor window. Texts are
// code page 437: 82h is e acute, F8h the degree sign, 18h and 19h the up and
// down arrows, D9h the corner of the Enter key (e acute in octal, \202,
// where a hexadecimal digit follows it).
#include "supervisor/com_dialogs.h"

#include "config/numbers.h"
#include "config/settings.h"
#include "supervisor/supervisor_pages.h"

uint8_t SelectedCom = 1;
uint16_t RegisterAddress = 0;
uint8_t IrqChoice = 0;

namespace {

// UART base addresses are multiples of 8: the three low address lines pick
// the register.
const uint16_t kRegisterBlockMask = 0xFFF8;
const uint8_t kHighestIrqLine = 15;

void DrawDialog(const char* title, uint8_t column) {
  SelectedCom = 1;
  DrawPageHeading(title, column);
  DrawComSelection();
  DrawSelectionHint();
}

}  // namespace

void DrawActivateDialog() { DrawDialog(" Activer COM ", 13); }

void DrawDeactivateDialog() { DrawDialog(" D\x82sactiver COM ", 10); }

void DrawComSelection() {
  SupervisorWindow.SetStyle(kStyleEmphasised);
  ShortString line;
  Assign(line, "S\x82lection COM n\xF8 ");
  Append(line, NumberText(SelectedCom, 2));
  SupervisorWindow.WriteAt(2, 5, line);
}

void DrawSelectionHint() {
  SupervisorWindow.SetStyle(kStylePlain);
  SupervisorWindow.WriteAt(5, 11, "[PgUp] ou [PgDn] pour changer");
  SupervisorWindow.WriteAt(8, 12, "(et aussi [\x18] ou [\x19])");
  SupervisorWindow.WriteAt(11, 13, "Puis taper [Entr\202e <\xD9]");
}

void PreviousCom() {
  if (SelectedCom <= 1) return;
  --SelectedCom;
  DrawComSelection();
}

void NextCom() {
  if (SelectedCom >= kComCount) return;
  ++SelectedCom;
  DrawComSelection();
}

void StartRegisterAddress() {
  RegisterAddress = 0;
  DrawRegisterAddress();
}

void LowerRegisterAddress(uint16_t step) {
  RegisterAddress = static_cast<uint16_t>((RegisterAddress - step) & kRegisterBlockMask);
  DrawRegisterAddress();
}

void RaiseRegisterAddress(uint16_t step) {
  RegisterAddress = static_cast<uint16_t>((RegisterAddress + step) & kRegisterBlockMask);
  DrawRegisterAddress();
}

void DrawRegisterAddress() {
  SupervisorWindow.SetStyle(kStyleEmphasised);
  ShortString line;
  Assign(line, "Adresse registre ");
  Append(line, HexWord(RegisterAddress));
  SupervisorWindow.WriteAt(2, 7, line);
}

void StartIrqChoice() {
  IrqChoice = 0;
  DrawIrqChoice();
}

void PreviousIrq() {
  IrqChoice = IrqChoice == 0 ? kHighestIrqLine : static_cast<uint8_t>(IrqChoice - 1);
  DrawIrqChoice();
}

void NextIrq() {
  IrqChoice = IrqChoice == kHighestIrqLine ? 0 : static_cast<uint8_t>(IrqChoice + 1);
  DrawIrqChoice();
}

void DrawIrqChoice() {
  SupervisorWindow.SetStyle(kStyleEmphasised);
  SupervisorWindow.WriteAt(12, 9, "IRQ n\xF8 ");
  if (IrqChoice == 0) {
    SupervisorWindow.WriteAt(19, 9, "NONE");
    return;
  }
  // The two blanks cover the end of a NONE shown before.
  ShortString number = NumberText(IrqChoice, 2);
  Append(number, "  ");
  SupervisorWindow.WriteAt(19, 9, number);
}
