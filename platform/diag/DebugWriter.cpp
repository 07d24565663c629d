#include "platform/diag/DebugWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <pthread.h>

#include "platform/base/Paths.h"

namespace ostrane {

using namespace debug_channel;

struct DebugWriter::Channel {
  SharedBuffer buffer;
  NamedSemaphore bufferReady;
  NamedSemaphore dataReady;
  UniqueFd writerLock;
  pid_t openedBy;   // a child forked later shares the writer lock; it opens its own

  // Whether these objects still serve the owning capturer for this process.
  bool Usable() const { return openedBy == ::getpid() && !buffer.Unlinked(); }

  static std::shared_ptr<Channel> Open(const Names& names) {
    // The buffer first: a capturer makes it after removing all stale objects,
    // so once it is there the semaphores found below are that capturer's too.
    auto buffer = SharedBuffer::OpenForWriting(names.buffer);
    if (!buffer) return nullptr;
    auto bufferReady = NamedSemaphore::Open(names.bufferReady);
    auto dataReady = NamedSemaphore::Open(names.dataReady);
    UniqueFd writerLock(::open(names.writerLock.c_str(), O_RDONLY | O_CLOEXEC));
    if (!bufferReady || !dataReady || !writerLock) return nullptr;
    return std::make_shared<Channel>(Channel{std::move(*buffer), std::move(*bufferReady),
                                             std::move(*dataReady), std::move(writerLock), ::getpid()});
  }
};

DebugWriter::DebugWriter() {
  // A child made by fork() has only the forking thread: a lock another thread
  // held at that moment would stay taken in the child for ever. The kept
  // state's lock is held only for moments, so fork() waits for it, and the
  // child, whose thread has another id than the one that took it, gets it
  // anew, free. The turn guards nothing but the buffer and may be held while
  // a capturer is waited for, so fork() does not wait for it: the child gets
  // a free one (its holder is not there).
  ::pthread_atfork([] { Instance().cacheMutex_.lock(); }, [] { Instance().cacheMutex_.unlock(); },
                   [] {
                     DebugWriter& writer = Instance();
                     new (&writer.cacheMutex_) std::shared_mutex;
                     new (&writer.turn_) std::timed_mutex;
                   });
}

DebugWriter& DebugWriter::Instance() {
  // Never destroyed: threads may still write while the process exits.
  static DebugWriter* const writer = new DebugWriter;
  return *writer;
}

bool DebugWriter::SameRunDirSetting(const char* runDirSetting) const {
  if (!settingKnown_) return false;
  return runDirSetting == nullptr ? !runDirSetting_.has_value() : runDirSetting_ == runDirSetting;
}

void DebugWriter::FollowRunDirSetting(const char* runDirSetting) {
  if (SameRunDirSetting(runDirSetting)) return;
  runDirSetting_ = runDirSetting == nullptr ? std::nullopt : std::optional<std::string>(runDirSetting);
  settingKnown_ = true;
  names_ = NamesFor(RunDir());
  ownerLock_.Reset();
  channel_.reset();
}

bool DebugWriter::CapturerPresent(std::chrono::steady_clock::time_point now) {
  if (ownerLock_ && debug_channel::CapturerPresent(ownerLock_.Get())) return true;
  // Nobody owns the file held open; unless it has been replaced (the run
  // directory made afresh) or could not be opened before, nobody owns the
  // channel. Replacement is rare, so it is looked for only now and then.
  if (ownerLock_) {
    if (now < nextReplacedCheck_) return false;
    nextReplacedCheck_ = now + kReplacedLockCheck;
    if (!FileUnlinked(ownerLock_.Get())) return false;
  }
  ownerLock_ = OpenOwnerLockForProbe(names_);
  return ownerLock_ && debug_channel::CapturerPresent(ownerLock_.Get());
}

std::optional<std::shared_ptr<DebugWriter::Channel>> DebugWriter::KeptChannel(
    const char* runDirSetting, std::chrono::steady_clock::time_point now) const {
  if (!SameRunDirSetting(runDirSetting) || !ownerLock_) return std::nullopt;
  if (!debug_channel::CapturerPresent(ownerLock_.Get())) {
    // Kept objects are to be let go; the lock file is due for a look.
    if (channel_ || now >= nextReplacedCheck_) return std::nullopt;
    return std::shared_ptr<Channel>();
  }
  if (!channel_ || !channel_->Usable()) return std::nullopt;
  return channel_;
}

std::shared_ptr<DebugWriter::Channel> DebugWriter::CurrentChannel(
    std::chrono::steady_clock::time_point now) {
  const char* runDirSetting = std::getenv("OSTRANE_RUN_DIR");
  {
    std::shared_lock lock(cacheMutex_);
    if (auto kept = KeptChannel(runDirSetting, now)) return *kept;
  }
  std::unique_lock lock(cacheMutex_);
  FollowRunDirSetting(runDirSetting);
  if (!CapturerPresent(now)) {
    channel_.reset();
    return nullptr;
  }
  if (channel_ && !channel_->Usable()) channel_.reset();   // another capturer since, or forked
  if (!channel_) channel_ = Channel::Open(names_);
  return channel_;
}

bool DebugWriter::Captured() { return CurrentChannel(std::chrono::steady_clock::now()) != nullptr; }

namespace {
thread_local unsigned long long waitsOfThisThread = 0;
}  // namespace

unsigned long long DebugWriter::WaitsOfThisThread() { return waitsOfThisThread; }

DebugWriter::Result DebugWriter::Write(const std::string& text, std::chrono::milliseconds bound) {
  return Write([&text] { return text; }, bound);
}

DebugWriter::Result DebugWriter::Write(const std::function<std::string()>& makeText,
                                       std::chrono::milliseconds bound) {
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = now + bound;
  const auto channel = CurrentChannel(now);
  if (!channel) return Result::kNoCapturer;

  ++waitsOfThisThread;
  std::unique_lock turn(turn_, std::defer_lock);
  if (!turn.try_lock_until(deadline)) return Result::kTimedOut;
  const int writerLock = channel->writerLock.Get();
  if (!LockUntil(writerLock, deadline)) return Result::kTimedOut;
  Result result = Result::kTimedOut;
  if (channel->bufferReady.WaitUntil(deadline)) {
    channel->buffer.Write(channel->openedBy, makeText());
    channel->dataReady.Post();
    result = Result::kWritten;
  }
  ::flock(writerLock, LOCK_UN);
  return result;
}

}  // namespace ostrane
