#include "app/key_event.h"

bool QuitRequested = false;
