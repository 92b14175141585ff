// What the renderer draws, the screen dump holds and a recording checks:
// the simulated text screen and its cursor, as they stand now.
#ifndef KORVALIS_PLATFORM_HOST_SCREEN_CAPTURE_H
#define KORVALIS_PLATFORM_HOST_SCREEN_CAPTURE_H

#include "platform/host/console/screen_renderer.h"
#include "platform/sim/video_bios.h"

namespace host {

ScreenImage CaptureScreen(sim::VideoBios& video);
// The same into `image`, whose cells are reused: no allocation per frame.
void CaptureScreen(sim::VideoBios& video, ScreenImage& image);

}  // namespace host

#endif
