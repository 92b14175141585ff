// The terminal side of a run, as the live run and the replay both have it:
// the terminal taken once the tester first touches the screen, its bytes
// decoded into keystrokes, the simulated screen drawn when it changed and a
// frame is due (at once after a resize or a resume), the title, and the
// tester's standard output kept while the screen is taken and printed once
// it is given back. Headless (no terminal) it draws and reads nothing and
// prints the output at once. Frames that follow one another are spaced as
// FramePace says.
#ifndef KORVALIS_PLATFORM_HOST_CONSOLE_H
#define KORVALIS_PLATFORM_HOST_CONSOLE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/console/frame_pace.h"
#include "platform/host/console/key_decoder.h"
#include "platform/host/console/screen_renderer.h"
#include "platform/host/console/terminal.h"
#include "platform/sim/video_bios.h"

namespace host {

class Console {
 public:
  using Nanoseconds = uint64_t;

  // `terminal` null: headless. `video`: the screen as the tester found it.
  Console(Terminal* terminal, const sim::VideoBios& video, Nanoseconds escapeTimeout);

  bool Taken() const { return terminal_ != nullptr && terminal_->Taken(); }
  // The tester has written to the screen since the start.
  bool Touched(const sim::VideoBios& video) const {
    return terminal_ != nullptr && video.Generation() != startGeneration_;
  }
  // Takes the terminal, with its size; false with the terminal's message.
  bool Take(std::string& error);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // After a resume (the picture is drawn again whole) or a resize (the new
  // size is taken): true when the next frame is due at once. `resized`:
  // the size changed.
  bool Follow(bool& resized);
  // The keystrokes the terminal's bytes give by `now`. `bytesMayWait`
  // false: a wait on the terminal has just timed out, so there is nothing
  // to read and only the decoder's escape deadline is looked at.
  void ReadKeys(Nanoseconds now, std::vector<BiosKeystroke>& keys, bool bytesMayWait = true);
  // Draws the screen if it changed since the last frame and a frame is due
  // (`force`: at once); the picture drawn, or null.
  const ScreenImage* Draw(sim::VideoBios& video, Nanoseconds now, bool force);
  // When the console wants a look next: the decoder's escape deadline and,
  // with a frame waiting, when it is due. kNoDeadline when nothing waits.
  Nanoseconds Deadline(const sim::VideoBios& video, Nanoseconds now) const;
  // The descriptor to wait on for keys; -1 while the terminal is not taken.
  int InputFd() const { return Taken() ? terminal_->InputFd() : -1; }
  void SetTitle(const std::string& title);
  // How the terminal shows colours and characters.
  void SetLook(const TerminalLook& look) { renderer_.SetLook(look); }

  // A line of the tester's standard output (UTF-8, LF ended).
  void OutputLine(const std::string& line);
  // Gives the terminal back and prints the lines kept meanwhile.
  void Finish();

 private:
  Terminal* terminal_;
  KeyDecoder decoder_;
  ScreenRenderer renderer_;
  uint64_t startGeneration_;
  uint64_t drawnGeneration_ = ~uint64_t{0};
  bool needFrame_ = true;
  FramePace pace_;
  int columns_ = 80, rows_ = 25;
  ScreenImage drawn_;
  std::string keptOutput_;
};

}  // namespace host

#endif
