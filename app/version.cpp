#include "app/version.h"

const char KorvalisVersion[] = "0.1";
