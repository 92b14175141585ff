// The supervisor window's handler, called by the main loop once per pass,
// before the COM windows, with or without a key.
#ifndef KORVALIS_SUPERVISOR_SUPERVISOR_H
#define KORVALIS_SUPERVISOR_SUPERVISOR_H

#include "app/key_event.h"

void SupervisorHandleKey(KeyEvent event);

#endif
