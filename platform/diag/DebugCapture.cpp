#include "platform/diag/DebugOutput.h"

#include <signal.h>

#include <cerrno>

#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"

namespace ostrane {

using namespace debug_channel;

namespace {

// How often an idle capture thread looks for a buffer left taken by a writer
// that died before handing it over, and how many looks in a row must find it
// so before the buffer is handed out again. A live writer holds the buffer
// only for the moment it takes to copy one line.
constexpr std::chrono::milliseconds kIdleCheck{100};
constexpr int kStaleChecks = 5;

bool ProcessGone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace

struct DebugCapture::Channel {
  Names names;
  UniqueFd ownerLock;
  NamedSemaphore bufferReady;
  NamedSemaphore dataReady;
  SharedBuffer buffer;
  int staleChecks = 0;

  ~Channel() { UnlinkObjects(names); }   // before the owner lock goes

  // "Buffer ready" taken but no line announced: a writer is copying its line,
  // or died before announcing it. When that lasts and the writer named in the
  // buffer (none if it died before storing its pid) is gone, the buffer is
  // handed out again.
  void RecoverFromDeadWriter() {
    if (bufferReady.Value() != 0 || dataReady.Value() != 0) {
      staleChecks = 0;
      return;
    }
    if (++staleChecks < kStaleChecks || !ProcessGone(buffer.HolderPid())) return;
    staleChecks = 0;
    buffer.ClearHolder();
    bufferReady.Post();
  }
};

DebugCapture::DebugCapture() = default;

DebugCapture::~DebugCapture() { Stop(); }

DebugCaptureStart DebugCapture::Start(std::function<void(const DebugLine&)> onLine,
                                      std::function<void()> onEnded) {
  using Result = DebugCaptureStart::Result;
  using Step = DebugCaptureStart::Step;
  auto failed = [](Step step, int error) { return DebugCaptureStart{Result::SetupFailed, step, error}; };
  if (thread_.joinable()) return DebugCaptureStart{Result::OwnedByAnother, Step::None, 0};
  const auto runDir = RunDir();
  std::error_code ec;
  std::filesystem::create_directories(runDir, ec);
  Names names = NamesFor(runDir);

  bool heldByAnother = false;
  UniqueFd ownerLock = TryTakeOwnerLock(names, &heldByAnother);
  if (!ownerLock) {
    if (heldByAnother) return DebugCaptureStart{Result::OwnedByAnother, Step::None, 0};
    return failed(Step::SyncObject, errno);
  }
  if (!OpenLockFile(names.writerLock)) return failed(Step::SyncObject, errno);   // writers take turns on it

  // Objects left by a capturer that died keep their old counts: start afresh.
  UnlinkObjects(names);
  auto setUpFailed = [&names](Step step) {
    const int error = errno;
    UnlinkObjects(names);
    return DebugCaptureStart{Result::SetupFailed, step, error};
  };
  auto dataReady = NamedSemaphore::Create(names.dataReady, 0);
  if (!dataReady) return setUpFailed(Step::SyncObject);
  bool mapFailed = false;
  auto buffer = SharedBuffer::Create(names.buffer, &mapFailed);
  if (!buffer) return setUpFailed(mapFailed ? Step::View : Step::Mapping);
  auto bufferReady = NamedSemaphore::Create(names.bufferReady, 1);
  if (!bufferReady) return setUpFailed(Step::SyncObject);
  channel_.reset(new Channel{std::move(names), std::move(ownerLock),
                             std::move(*bufferReady), std::move(*dataReady), std::move(*buffer)});
  onLine_ = std::move(onLine);
  onEnded_ = std::move(onEnded);
  stopping_ = false;
  thread_ = std::thread([this] { CaptureLoop(); });
  return DebugCaptureStart{};
}

void DebugCapture::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  channel_->dataReady.Post();   // wakes the capture thread at once
  thread_.join();
  channel_.reset();
  onLine_ = nullptr;
  onEnded_ = nullptr;
}

void DebugCapture::CaptureLoop() {
  Channel& channel = *channel_;
  while (!stopping_) {
    if (!channel.dataReady.WaitUntil(std::chrono::steady_clock::now() + kIdleCheck)) {
      if (errno != ETIMEDOUT) break;   // the semaphore is unusable: waiting again would spin
      channel.RecoverFromDeadWriter();
      continue;
    }
    if (stopping_) break;
    DebugLine line{};
    channel.buffer.Read(line.pid, line.text);
    channel.buffer.ClearHolder();
    channel.staleChecks = 0;
    channel.bufferReady.Post();
    if (onLine_) onLine_(line);
  }
  if (!stopping_ && onEnded_) onEnded_();
}

}  // namespace ostrane
