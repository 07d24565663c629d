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

bool DebugCapture::Start(std::function<void(const DebugLine&)> onLine) {
  if (thread_.joinable()) return false;
  const auto runDir = RunDir();
  std::error_code ec;
  std::filesystem::create_directories(runDir, ec);
  Names names = NamesFor(runDir);

  UniqueFd ownerLock = TryTakeOwnerLock(names);
  if (!ownerLock) return false;
  if (!OpenLockFile(names.writerLock)) return false;   // writers take turns on it

  // Objects left by a capturer that died keep their old counts: start afresh.
  UnlinkObjects(names);
  auto dataReady = NamedSemaphore::Create(names.dataReady, 0);
  auto buffer = SharedBuffer::Create(names.buffer);
  auto bufferReady = NamedSemaphore::Create(names.bufferReady, 1);
  if (!dataReady || !buffer || !bufferReady) {
    UnlinkObjects(names);
    return false;
  }
  channel_.reset(new Channel{std::move(names), std::move(ownerLock),
                             std::move(*bufferReady), std::move(*dataReady), std::move(*buffer)});
  onLine_ = std::move(onLine);
  stopping_ = false;
  thread_ = std::thread([this] { CaptureLoop(); });
  return true;
}

void DebugCapture::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  channel_->dataReady.Post();   // wakes the capture thread at once
  thread_.join();
  channel_.reset();
  onLine_ = nullptr;
}

void DebugCapture::CaptureLoop() {
  Channel& channel = *channel_;
  while (!stopping_) {
    if (!channel.dataReady.WaitUntil(std::chrono::steady_clock::now() + kIdleCheck)) {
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
}

}  // namespace ostrane
