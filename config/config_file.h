// KORVALIS.CFG and the command line: the start-up settings.
#ifndef KORVALIS_CONFIG_CONFIG_FILE_H
#define KORVALIS_CONFIG_CONFIG_FILE_H

#include "platform/platform.h"

// Opens KORVALIS.CFG from the current directory, else beside the program,
// else along PATH; true when `file` is open.
bool OpenConfigFile(Platform::TextFile& file);
// Processes the configuration file (if any) and then every command-line
// parameter; false after the first error, which has been reported. The file
// is closed on return.
bool LoadSettings();

#endif
