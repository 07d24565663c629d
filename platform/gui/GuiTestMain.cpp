// The main of every Qt test executable: GoogleTest on a QApplication. Without a
// display the tests run on the offscreen platform; a caller that sets
// QT_QPA_PLATFORM (the smoke test under a real X server) keeps its choice.
// Discovery runs this binary at build time, so it must start without a display.

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
