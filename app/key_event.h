// What the main loop hands every window handler on every pass.
#ifndef KORVALIS_APP_KEY_EVENT_H
#define KORVALIS_APP_KEY_EVENT_H

#include <stdint.h>

struct KeyEvent {
  // The character code when Extended is false, the scan code when it is
  // true; 0 = no key this pass, or a key the loop has used itself.
  uint8_t Code;
  // The keystroke's character code was 0: a function, cursor or Alt key.
  bool Extended;
};

// Set by the supervisor; the main loop returns when it finds it set.
extern bool QuitRequested;

#endif
