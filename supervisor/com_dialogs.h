// The dialogs that activate and deactivate COM windows: the COM number, and
// for the activation the UART's register address and its IRQ when those are
// missing. The values chosen here are only written into the COM number's
// definition by the supervisor, on Enter.
#ifndef KORVALIS_SUPERVISOR_COM_DIALOGS_H
#define KORVALIS_SUPERVISOR_COM_DIALOGS_H

#include <stdint.h>

extern uint8_t SelectedCom;       // 1..16
extern uint16_t RegisterAddress;  // always a multiple of 8
extern uint8_t IrqChoice;         // 0 (no IRQ, "NONE") .. 15

// Whole pages: heading, COM number line (back to COM1), hint lines.
void DrawActivateDialog();
void DrawDeactivateDialog();

// Single lines, written into the page without clearing it.
void DrawComSelection();
void DrawSelectionHint();
void DrawRegisterAddress();
void DrawIrqChoice();

// The COM number stops at 1 and 16; nothing is redrawn there.
void PreviousCom();
void NextCom();

// The address starts from 0000 and wraps around modulo 65536.
void StartRegisterAddress();
void LowerRegisterAddress(uint16_t step);
void RaiseRegisterAddress(uint16_t step);

// The IRQ starts at NONE and goes round: NONE, 1 .. 15, NONE.
void StartIrqChoice();
void PreviousIrq();
void NextIrq();

#endif
