// A frame with a toolbar, bars docked on three sides, one floating bar and its
// own caption, to try the toolkit by hand (drag the bars, their floating frames
// and the splitters, press the buttons, customise the toolbars through
// View > Customize... or drag their buttons with Alt): `kit_demo` shows it and keeps the
// arrangement in its profile (kit_demo.ini); `kit_demo --grab FILE` saves a
// picture of the screen under it and its floating frame and ends, without the
// profile. `kit_demo --workbook` shows the same in a workbook: worksheets with
// tabs below them, and bars that become windows among them from their context menu.

#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/customise/KitCustomizeSheet.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/graphics/SysColorBitmap.h"
#include "toolkit/mdi/KitWorkbook.h"
#include "toolkit/mdi/KitWorksheet.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using namespace ostrane::toolkit;

namespace {

constexpr unsigned kDemoBarStyle = KBS_CONTEXT_MENU | KBS_GRIPPER | KBS_HIDE_BUTTON | KBS_EXPAND_BUTTON |
                                   KBS_FILL_FIRST_CHILD | KBS_MDI_CHILD_ALLOWED;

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
  const bool workbook = app.arguments().contains(QStringLiteral("--workbook"));
  std::unique_ptr<KitFrameWnd> framePtr;
  if (workbook) framePtr = std::make_unique<KitWorkbook>();
  else framePtr = std::make_unique<KitFrameWnd>();
  KitFrameWnd& frame = *framePtr;
  frame.setWindowTitle(QStringLiteral("Kit Demo - docking bars"));
  QPixmap buttons;
  if (LoadSysColorBitmap(buttons, QStringLiteral(":/toolkit/buttons.bmp"))) frame.setWindowIcon(buttons.copy(0, 0, 16, 15));
  auto* menu = new QMenuBar;
  menu->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), &frame, &QWidget::close);
  QMenu* view = menu->addMenu(QStringLiteral("&View"));
  frame.SetMenuBar(menu);
  auto* status = new QStatusBar;
  status->showMessage(QStringLiteral("Ready"));
  frame.SetStatusBar(status);
  if (auto* book = qobject_cast<KitWorkbook*>(&frame)) {
    book->SetFrameTitle(frame.windowTitle());
    for (const QString& title : {QStringLiteral("Domains"), QStringLiteral("Users and their mailboxes"), QStringLiteral("Queue")}) {
      auto* sheet = new KitWorksheet;
      sheet->setWidget(new QTextEdit(title));
      sheet->setWindowTitle(title);
      book->MdiArea()->addSubWindow(sheet);
      sheet->resize(320, 200);
    }
    book->MdiArea()->cascadeSubWindows();
    book->SetWorkbookMode(true);
  } else {
    frame.SetClientWidget(new QTextEdit(QStringLiteral("The client area")));
  }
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

  KitToolBarManager manager(&frame);
  frame.SetControlBarManager(&manager);
  manager.LoadButtonImages(QStringLiteral(":/toolkit/buttons"));
  manager.AddToolBarDefinition(0xE800, QStringLiteral("Standard"), {0xE101, 0xE103, 0, 0xE107, 0xE140}, CBRS_ALIGN_ANY,
                               AFX_IDW_DOCKBAR_TOP, 0, true, true);
  manager.SetCoolLook(true);
  // Customising: drag the toolbar buttons about while the sheet is open (or with Alt at any time).
  view->addAction(QStringLiteral("&Customize..."), &frame, [&manager] {
    if (!manager.CustomizeDialog()) KitCustomizeSheet::Open(&manager);
  });
  for (int id : {0xE101, 0xE103, 0xE140})
    frame.Commands().OnCommand(id, [status, id] { status->showMessage(QStringLiteral("Command 0x%1").arg(id, 0, 16)); });
  frame.SetCommandString(0xE101, QStringLiteral("Open a file\nOpen"));
  frame.SetCommandString(0xE103, QStringLiteral("Save the file\nSave"));
  frame.SetCommandString(0xE140, QStringLiteral("About the demo\nAbout"));

  const QStringList args = app.arguments();
  const qsizetype grab = args.indexOf(QStringLiteral("--grab"));
  const bool keepProfile = grab < 0;
  const QString profilePrefix = workbook ? QStringLiteral("KitDemoBook") : QStringLiteral("KitDemo");
  if (keepProfile) manager.LoadState(profilePrefix.toStdString());
  else manager.CreateDefaultToolBars();
  if (keepProfile) frame.LoadBarState(profilePrefix);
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
  const int result = app.exec();
  if (keepProfile) {
    frame.SaveBarState(profilePrefix);
    manager.SaveState(profilePrefix.toStdString());
  }
  frame.SetControlBarManager(nullptr);
  return result;
}
