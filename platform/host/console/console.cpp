#include "platform/host/console/console.h"

#include <stdio.h>

#include <algorithm>

#include "platform/host/console/screen_capture.h"

namespace host {

Console::Console(Terminal* terminal, const sim::VideoBios& video, Nanoseconds escapeTimeout)
    : terminal_(terminal), startGeneration_(video.Generation()) {
  decoder_.SetEscapeTimeout(escapeTimeout);
}

bool Console::Take(std::string& error) {
  if (terminal_ == nullptr || !terminal_->Take(error)) return false;
  columns_ = 80;
  rows_ = 25;
  terminal_->Size(columns_, rows_);
  renderer_.SetTerminalSize(columns_, rows_);
  needFrame_ = true;
  return true;
}

bool Console::Follow(bool& resized) {
  resized = false;
  bool force = false;
  if (Terminal::TakeResumed()) {
    renderer_.Invalidate();
    needFrame_ = force = true;
  }
  if (Terminal::TakeResized()) {
    columns_ = 80;
    rows_ = 25;
    terminal_->Size(columns_, rows_);
    renderer_.SetTerminalSize(columns_, rows_);
    resized = true;
    needFrame_ = force = true;  // a resize redraws at once
  }
  return force;
}

void Console::ReadKeys(Nanoseconds now, std::vector<BiosKeystroke>& keys, bool bytesMayWait) {
  if (bytesMayWait) {
    const std::string bytes = terminal_->ReadAvailable();
    if (!bytes.empty()) {
      pace_.Typed(now);
      decoder_.Feed(bytes, now, keys);
    }
  }
  decoder_.Flush(now, keys);
}

const ScreenImage* Console::Draw(sim::VideoBios& video, Nanoseconds now, bool force) {
  if (video.Generation() != drawnGeneration_) needFrame_ = true;
  if (!needFrame_ || (!force && !renderer_.FrameDue(now, pace_.Interval(now)))) return nullptr;
  drawnGeneration_ = video.Generation();
  needFrame_ = false;
  CaptureScreen(video, drawn_);
  const std::string frame = renderer_.Render(drawn_, now);
  if (!frame.empty()) terminal_->Write(frame);
  return &drawn_;
}

Console::Nanoseconds Console::Deadline(const sim::VideoBios& video, Nanoseconds now) const {
  Nanoseconds until = decoder_.Deadline();
  if (needFrame_ || video.Generation() != drawnGeneration_) {
    until = std::min(until, std::max(renderer_.NextFrameAt(pace_.Interval(now)), now));
  }
  return until;
}

void Console::SetTitle(const std::string& title) { terminal_->SetTitle(title); }

void Console::OutputLine(const std::string& line) {
  if (Taken()) {
    keptOutput_ += line;
    return;
  }
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

void Console::Finish() {
  if (terminal_ != nullptr) terminal_->Give();
  if (!keptOutput_.empty()) {
    fwrite(keptOutput_.data(), 1, keptOutput_.size(), stdout);
    fflush(stdout);
    keptOutput_.clear();
  }
}

}  // namespace host
