/*
 * Plays a fixed list of pixmaps on a QTimer. Play resets to frame 0, repaints and starts the
 * timer. Each timeout runs Advance, which steps one frame and repaints. On reaching the last frame
 * the timer stops and finished() is emitted.
 */
#include "tools/common/AnimateCtrl.h"

#include "platform/gui/Durations.h"

#include <QPainter>

#include <utility>

namespace ostrane::tools {

CAnimateCtrl::CAnimateCtrl(std::vector<QPixmap> frames, QWidget* parent) : QWidget(parent), frames_(std::move(frames)) {
  connect(&timer_, &QTimer::timeout, this, &CAnimateCtrl::Advance);
  // The control is fixed to the first frame's size, or 0x0 with no frames.
  setFixedSize(sizeHint());
}

void CAnimateCtrl::Play() {
  current_ = 0;
  update();
  // With one frame or none the timer is not started, so finished() is not emitted.
  if (frames_.size() > 1) timer_.start(gui::CurrentDurations().animationFrame);
}

void CAnimateCtrl::Stop() { timer_.stop(); }

void CAnimateCtrl::Advance() {
  // The cap keeps current_ a valid index for paintEvent.
  if (current_ + 1 < FrameCount()) ++current_;
  update();
  // With 12 frames, Advance runs 11 times: it reaches index 11, then stops and signals.
  if (current_ + 1 >= FrameCount()) {
    timer_.stop();
    emit finished();
  }
}

QSize CAnimateCtrl::sizeHint() const { return frames_.empty() ? QSize(0, 0) : frames_.front().size(); }

void CAnimateCtrl::paintEvent(QPaintEvent*) {
  if (frames_.empty()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, frames_[static_cast<std::size_t>(current_)]);
}

}  // namespace ostrane::tools
