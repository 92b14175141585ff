// The display adapter fitted to the simulated PC. It decides what the video
// BIOS supports (modes, the 8x8 font switch, the display combination call)
// and what the equipment word reports.
#ifndef KORVALIS_PLATFORM_SIM_ADAPTER_H
#define KORVALIS_PLATFORM_SIM_ADAPTER_H

#include <stdint.h>

namespace sim {

enum class Adapter : uint8_t {
  Mda,  // monochrome only: mode 7 at B000h
  Cga,  // colour only: mode 3 at B800h, no font switch
  Ega,  // with a colour display: mode 3, 43 rows with the 8x8 font
  Vga,  // colour display: modes 3 and 7, 50 rows with the 8x8 font, INT 10h AX=1A00h
};

}  // namespace sim

#endif
