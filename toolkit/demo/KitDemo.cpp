// A frame with bars docked on three sides, one floating bar and its own
// caption, to try the toolkit by hand (drag the bars, their floating frames and
// the splitters): `kit_demo` shows it; `kit_demo --grab FILE` saves a picture
// of the screen under it and its floating frame and ends.

#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/graphics/SysColorBitmap.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

using namespace ostrane::toolkit;

namespace {

constexpr unsigned kDemoBarStyle = KBS_CONTEXT_MENU | KBS_GRIPPER | KBS_HIDE_BUTTON | KBS_EXPAND_BUTTON |
                                   KBS_FILL_FIRST_CHILD;

KitControlBar* MakeBar(KitFrameWnd& frame, int id, unsigned alignment, const QString& title, QWidget* content) {
  auto* bar = new KitControlBar;
  bar->CreateEx(&frame, alignment | CBRS_SIZE_DYNAMIC, kDemoBarStyle, id);
  bar->setWindowTitle(title);
  content->setParent(bar);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  return bar;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  KitFrameWnd frame;
  frame.setWindowTitle(QStringLiteral("Kit Demo - docking bars"));
  QPixmap buttons;
  if (LoadSysColorBitmap(buttons, QStringLiteral(":/toolkit/buttons.bmp"))) frame.setWindowIcon(buttons.copy(0, 0, 16, 15));
  auto* menu = new QMenuBar;
  menu->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), &frame, &QWidget::close);
  frame.SetMenuBar(menu);
  auto* status = new QStatusBar;
  status->showMessage(QStringLiteral("Ready"));
  frame.SetStatusBar(status);
  frame.SetClientWidget(new QTextEdit(QStringLiteral("The client area")));
  frame.EnableDocking(CBRS_ALIGN_ANY);
  frame.EnableCustomCaption(1, true);

  auto* list = new QListWidget;
  list->addItems({QStringLiteral("corvane"), QStringLiteral("sellivo"), QStringLiteral("dunmere")});
  KitControlBar* first = MakeBar(frame, 0xE801, CBRS_ALIGN_LEFT, QStringLiteral("Servers"), list);
  KitControlBar* second = MakeBar(frame, 0xE802, CBRS_ALIGN_BOTTOM, QStringLiteral("Output"), new QTextEdit);
  KitControlBar* third = MakeBar(frame, 0xE803, CBRS_ALIGN_BOTTOM, QStringLiteral("Notes"), new QLabel(QStringLiteral("Notes")));
  KitControlBar* fourth = MakeBar(frame, 0xE804, CBRS_ALIGN_RIGHT, QStringLiteral("Log"), new QTextEdit);
  frame.DockControlBarAt(first, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 160);
  frame.DockControlBarAt(second, AFX_IDW_DOCKBAR_BOTTOM, 0, 0, 0.6f, 120);
  frame.DockControlBarAt(third, AFX_IDW_DOCKBAR_BOTTOM, 1, 0, 0.4f, 120);
  frame.DockControlBarAt(fourth, AFX_IDW_DOCKBAR_RIGHT, 0, 0, 1.0f, 140);
  frame.resize(760, 540);
  frame.show();
  frame.RecalcLayout();
  fourth->DragContext()->ToggleDocking();  // floats where it was docked

  const QStringList args = app.arguments();
  const qsizetype grab = args.indexOf(QStringLiteral("--grab"));
  if (grab >= 0 && grab + 1 < args.size()) {
    QTimer::singleShot(500, &frame, [&frame, file = args[grab + 1]] {
      // The screen under the frame and its floating frames, which are windows of their own.
      QRect area = frame.frameGeometry();
      for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->parentWidget() == &frame) area |= w->frameGeometry();
      frame.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
      QApplication::quit();
    });
  }
  return app.exec();
}
