#pragma once

// An animation control: shows a sequence of frames the program draws (see
// ToolArt.h), played once from the first frame to the last, one frame per
// `animationFrame` of the current durations, then left on the last frame.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace ostrane::tools {

class CAnimateCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CAnimateCtrl(std::vector<QPixmap> frames, QWidget* parent = nullptr);

  // Starts over from the first frame.
  void Play();
  // Stops where it is.
  void Stop();
  bool IsPlaying() const { return timer_.isActive(); }
  int CurrentFrame() const { return current_; }
  int FrameCount() const { return static_cast<int>(frames_.size()); }

  QSize sizeHint() const override;

 signals:
  // The last frame was reached.
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Advance();

  std::vector<QPixmap> frames_;
  int current_ = 0;
  QTimer timer_;
};

}  // namespace ostrane::tools
