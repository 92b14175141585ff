// The tester as the DOS program's body.
#include "app/korvalis_main.h"

void DosProgramMain() { KorvalisMain(); }
