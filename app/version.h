#ifndef KORVALIS_APP_VERSION_H
#define KORVALIS_APP_VERSION_H

// The release shown by --version and in the about page.
extern const char KorvalisVersion[];

#endif
