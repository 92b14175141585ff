#include "platform/host/console/screen_capture.h"

namespace host {

ScreenImage CaptureScreen(sim::VideoBios& video) {
  ScreenImage image;
  CaptureScreen(video, image);
  return image;
}

void CaptureScreen(sim::VideoBios& video, ScreenImage& image) {
  image.rows = video.Rows();
  image.monochrome = video.Mode() == 7;
  // The text memory is the screen row after row, as the image holds it.
  static_assert(ScreenImage::kColumns == sim::VideoBios::kColumns);
  image.cells.assign(video.Cells(),
                     video.Cells() + static_cast<size_t>(image.rows) * ScreenImage::kColumns);
  image.cursorColumn = video.CursorColumn();
  image.cursorRow = video.CursorRow();
  image.cursorVisible = video.CursorVisible();
  // A cursor from the top half of the cell down is a block (0-7, 0-13); the
  // BIOS default of the last lines (6-7, 11-12) an underline.
  const int start = video.CursorStart() & 0x1F;
  const int end = video.CursorEnd() & 0x1F;
  image.cursorBlock = start * 2 <= end;
}

}  // namespace host
