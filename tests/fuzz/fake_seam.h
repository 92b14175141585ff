#ifndef KORVALIS_TESTS_FUZZ_FAKE_SEAM_H
#define KORVALIS_TESTS_FUZZ_FAKE_SEAM_H

#include <stddef.h>
#include <stdint.h>

// What the two line status reads of the UART probe return.
extern uint8_t FakeLineStatus[2];
// Lines written on standard output so far.
extern unsigned FakeLinesWritten;
// Before every input: the probe starts again at its first read, no lines,
// no configuration file, no program path, no parameters.
void FakeSeamReset();

// Where the fake KORVALIS.CFG lies, if anywhere.
enum class FakeFilePlace : uint8_t { Nowhere, CurrentDirectory, BesideProgram, AlongPath };

struct FakeDos {
  FakeFilePlace place;
  const uint8_t* file;  // the file's bytes (DOS lines: CR LF, Ctrl-Z ends it)
  size_t fileSize;
  const char* programPath;  // NUL-terminated; "" = not told
  const uint8_t* parameters[16];
  uint8_t parameterLengths[16];
  uint8_t parameterCount;
};
void FakeDosSet(const FakeDos& dos);

// What the loader did with the file.
extern unsigned FakeOpens;   // successful opens
extern unsigned FakeCloses;  // closes of the open file
extern unsigned FakeLinesRead;

#endif
