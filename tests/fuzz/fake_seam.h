#ifndef KORVALIS_TESTS_FUZZ_FAKE_SEAM_H
#define KORVALIS_TESTS_FUZZ_FAKE_SEAM_H

#include <stdint.h>

// What the two line status reads of the UART probe return.
extern uint8_t FakeLineStatus[2];
// Lines written on standard output so far.
extern unsigned FakeLinesWritten;
// Before every input: the probe starts again at its first read, no lines.
void FakeSeamReset();

#endif
