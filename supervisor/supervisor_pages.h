// The fixed pages of the supervisor window: the about page, the menu and
// the help pages, and the heading every supervisor page starts with.
#ifndef KORVALIS_SUPERVISOR_SUPERVISOR_PAGES_H
#define KORVALIS_SUPERVISOR_SUPERVISOR_PAGES_H

#include <stdint.h>

#include "screen/text_window.h"

// Window number 0, 40 x 15: its interior is columns 1..38, rows 1..13.
// Created on the supervisor's first pass and never destroyed.
extern TextWindow SupervisorWindow;

const uint8_t HelpPageCount = 7;
// The help page shown, 1..HelpPageCount.
extern uint8_t HelpPage;

// Hides the cursor, clears the interior, writes `title` highlighted at
// (column, 2) and as many dashes under it at (column, 3).
void DrawPageHeading(const char* title, uint8_t column);

void DrawAbout();
void DrawMenu();

void DrawHelpPage();
void FirstHelpPage();
// Page back or forward; at the first or the last page nothing is redrawn.
void PreviousHelpPage();
void NextHelpPage();

#endif
