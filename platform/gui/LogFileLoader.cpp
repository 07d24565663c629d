#include "platform/gui/LogFileLoader.h"

#include "platform/gui/LogLineReader.h"
#include "platform/gui/SlotGuard.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace ostrane::gui {
namespace {

constexpr int kMostWaiting = 2;

std::atomic<int> threadsRunning{0};

}  // namespace

// One load, shared by the GUI thread, the reading thread and the deliveries
// on their way between them. The handlers are touched on the GUI thread only.
struct LogFileLoader::Load : std::enable_shared_from_this<Load> {
  Load(QObject& to, Handlers with) : receiver(&to), handlers(std::move(with)) {}

  // On the reading thread: queues `delivery` for the GUI thread once fewer
  // than kMostWaiting wait there; false (nothing queued) once cancelled.
  bool Deliver(std::function<void(Handlers&)> delivery) {
    std::unique_lock<std::mutex> lock(mutex);
    delivered.wait(lock, [this] { return receiver == nullptr || waiting < kMostWaiting; });
    if (receiver == nullptr) return false;
    ++waiting;
    // Queued under the lock: Cancel() takes it before the receiver may go,
    // and Qt drops the calls still queued for a receiver that goes.
    QMetaObject::invokeMethod(
        receiver,
        [self = shared_from_this(), delivery = std::move(delivery)] {
          if (!self->cancelled) GuardSlot([&] { delivery(self->handlers); });
          {
            std::lock_guard<std::mutex> guard(self->mutex);
            --self->waiting;
          }
          self->delivered.notify_all();
        },
        Qt::QueuedConnection);
    return true;
  }

  // On the GUI thread.
  void Cancel() {
    cancelled = true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      receiver = nullptr;
    }
    delivered.notify_all();
  }

  void Read(const std::filesystem::path& path) {
    LogLineReader reader;
    if (!reader.Open(path)) {
      Deliver([](Handlers& h) { h.finished(Outcome::OpenFailed); });
      return;
    }
    if (!Deliver([](Handlers& h) { h.opened(); })) return;
    const Outcome outcome = TolmLogFile::ReadRows(reader, [this](PackedRows&& rows) {
      auto batch = std::make_shared<PackedRows>(std::move(rows));
      return Deliver([batch](Handlers& h) { h.rows(std::move(*batch)); });
    });
    Deliver([outcome](Handlers& h) { h.finished(outcome); });
  }

  std::mutex mutex;
  std::condition_variable delivered;
  QObject* receiver;   // null once cancelled
  int waiting = 0;     // deliveries queued and not yet run
  bool cancelled = false;   // GUI thread only
  bool finished = false;    // GUI thread only
  Handlers handlers;
};

LogFileLoader::LogFileLoader(QObject& receiver) : receiver_(receiver) {}

LogFileLoader::~LogFileLoader() { Cancel(); }

void LogFileLoader::Start(const std::filesystem::path& path, Handlers handlers) {
  Cancel();
  auto load = std::make_shared<Load>(receiver_, std::move(handlers));
  // The load knows it finished before the owner's handler runs, so that the
  // handler sees no load running.
  load->handlers.finished = [load = load.get(), finished = std::move(load->handlers.finished)](Outcome outcome) {
    load->finished = true;
    finished(outcome);
  };
  ++threadsRunning;
  try {
    std::thread([load, path] {
      load->Read(path);
      --threadsRunning;
    }).detach();
  } catch (...) {
    --threadsRunning;
    throw;
  }
  load_ = std::move(load);
}

void LogFileLoader::Cancel() {
  if (load_) load_->Cancel();
  load_.reset();
}

bool LogFileLoader::Running() const { return load_ && !load_->finished; }

int LogFileLoader::ThreadsRunning() { return threadsRunning.load(); }

}  // namespace ostrane::gui
