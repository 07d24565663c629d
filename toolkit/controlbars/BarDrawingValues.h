#pragma once

// The colours, border size and cursors every toolkit bar draws with, one set for
// the program, read from the system colours at first use and again whenever
// they change.

#include <QColor>
#include <QCursor>
#include <QObject>

namespace ostrane::toolkit {

class BarDrawingValues : public QObject {
  Q_OBJECT

 public:
  static const BarDrawingValues& Get();

  QColor btnFace, btnShadow, btnHighlight, windowFrame, light3d, darkShadow3d;
  QColor windowText, window, highlight, highlightText;
  int borderX = 2;
  int borderY = 2;
  Qt::CursorShape arrow = Qt::ArrowCursor;
  Qt::CursorShape splitHorz = Qt::SplitHCursor;  // over a vertical band: moves left and right
  Qt::CursorShape splitVert = Qt::SplitVCursor;  // over a horizontal band: moves up and down

 private:
  BarDrawingValues();
  void Read();
};

}  // namespace ostrane::toolkit
