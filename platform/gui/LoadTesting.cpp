/*
 * Test helpers that hook the list model's rowsInserted signal to act in the middle of a load, and
 * that poll the loader's thread count until the reading threads end. Each waits at most 20 seconds
 * while the event loop runs.
 */
#include "platform/gui/LoadTesting.h"

#include "platform/gui/CapturedOutputList.h"
#include "platform/gui/LogFileLoader.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace ostrane::gui {

bool WhenLoadShowsRows(CapturedOutputList& list, const std::function<void()>& start, std::function<void()> action) {
  // Run from the rows' own signal: the load cannot have gone on meanwhile.
  auto connection = std::make_shared<QMetaObject::Connection>();
  auto ran = std::make_shared<bool>(false);
  *connection = QObject::connect(&list.Model(), &QAbstractItemModel::rowsInserted,
                                 [connection, ran, action = std::move(action)] {
                                   QObject::disconnect(*connection);
                                   *ran = true;
                                   action();
                                 });
  start();
  // qWaitFor keeps the event loop running, and that loop is what delivers the batches and fires
  // the slot.
  return QTest::qWaitFor([&] { return *ran; }, 20000);
}

bool WaitForReadingThreads() {
  const bool ended = QTest::qWaitFor([] { return LogFileLoader::ThreadsRunning() == 0; }, 20000);
  // One more pass handles the deliveries that the ended threads queued last.
  QCoreApplication::processEvents();
  return ended;
}

}  // namespace ostrane::gui
