// Code page 437 text as UTF-8, for the simulated DOS's standard output when
// the host wants Unicode lines.
#ifndef KORVALIS_PLATFORM_SIM_CP437_TEXT_H
#define KORVALIS_PLATFORM_SIM_CP437_TEXT_H

#include <stdint.h>

#include <string>

namespace sim {

// The Unicode character the IBM PC's code page 437 shows for `byte` in text
// written to the console: 00h-7Fh are ASCII (control codes stay controls),
// 80h-FFh the accented letters, box drawing and symbols of the upper half.
char32_t Cp437ToUnicode(uint8_t byte);
std::string Cp437ToUtf8(const std::string& text);

}  // namespace sim

#endif
