#ifndef KORVALIS_APP_KORVALIS_MAIN_H
#define KORVALIS_APP_KORVALIS_MAIN_H

// The program entry: reads the configuration, takes the hardware and the
// screen, runs the main loop until the user quits, then gives everything back.
void KorvalisMain();

#endif
