// Arbitrary bytes as a whole KORVALIS.CFG and command line given to the
// loader. The first byte chooses where the file lies (current directory,
// beside the program, along PATH, nowhere), whether the program's path is
// too long to take the name, what the UART probe sees and how many
// parameters follow; the file runs to the first NUL byte, each parameter to
// the next one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "config/config_file.h"
#include "config/settings.h"
#include "tests/fuzz/fake_seam.h"
#include "tests/fuzz/settings_check.h"

namespace {

// DOS text lines in the file: the reader's count, worked out apart from it.
unsigned LinesIn(const uint8_t* file, size_t size) {
  unsigned lines = 0;
  bool open = false;  // characters since the last line end
  for (size_t i = 0; i < size && file[i] != 0x1A; ++i) {
    if (file[i] == '\r') {
      ++lines;
      open = false;
      if (i + 1 < size && file[i + 1] == '\n') ++i;
    } else {
      open = true;
    }
  }
  return lines + (open ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  FakeSeamReset();
  FakeLineStatus[0] = (flags & 0x10) ? 0x20 : 0x60;
  FakeLineStatus[1] = 0x60;

  static const std::string longPath = "C:\\" + std::string(240, 'D') + "\\KORVALIS.EXE";
  FakeDos dos{};
  dos.place = static_cast<FakeFilePlace>(flags & 3);
  dos.programPath = (flags & 4) ? longPath.c_str() : ((flags & 8) ? "" : "C:\\KV\\KORVALIS.EXE");
  const uint8_t* end = data + size;
  const uint8_t* at = data + 1;
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(at, 0, static_cast<size_t>(end - at)));
  dos.file = at;
  dos.fileSize = static_cast<size_t>((nul ? nul : end) - at);
  at = nul ? nul + 1 : end;
  const uint8_t wanted = static_cast<uint8_t>(flags >> 5);
  while (dos.parameterCount < wanted && at < end) {
    nul = static_cast<const uint8_t*>(memchr(at, 0, static_cast<size_t>(end - at)));
    const uint8_t* stop = nul ? nul : end;
    // A DOS command tail holds 127 characters at most.
    const size_t length =
        static_cast<size_t>(stop - at) > 127 ? 127 : static_cast<size_t>(stop - at);
    dos.parameters[dos.parameterCount] = at;
    dos.parameterLengths[dos.parameterCount] = static_cast<uint8_t>(length);
    ++dos.parameterCount;
    at = nul ? nul + 1 : end;
  }
  FakeDosSet(dos);

  Settings = SettingsRecord{};
  SetDefaultSettings();
  const bool loaded = LoadSettings();

  // The file is found where it lies (beside the program only when its name
  // fits) and is given back, read or not.
  const bool findable = dos.place == FakeFilePlace::CurrentDirectory ||
                        dos.place == FakeFilePlace::AlongPath ||
                        (dos.place == FakeFilePlace::BesideProgram && !(flags & 4) && !(flags & 8));
  if (FakeOpens != (findable ? 1u : 0u)) abort();
  if (FakeCloses != FakeOpens) abort();
  // Every line is read when nothing went wrong; an error is one line and
  // stops everything.
  if (loaded && findable && FakeLinesRead != LinesIn(dos.file, dos.fileSize)) abort();
  if (FakeLinesWritten != (loaded ? 0u : 1u)) abort();
  CheckSettings();
  return 0;
}
