// A small window program that stands in the smoke test for the GUI programs
// until they exist: a main window with a title, a caption text and a button.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ostrane Sample Window"));
  auto* central = new QWidget(&window);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(new QLabel(QStringLiteral("Ostrane mail server suite"), central));
  layout->addWidget(new QPushButton(QStringLiteral("Close"), central));
  QObject::connect(central->findChild<QPushButton*>(), &QPushButton::clicked, &window, &QWidget::close);
  window.setCentralWidget(central);
  window.resize(360, 160);
  window.show();
  return app.exec();
}
