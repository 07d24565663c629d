#include "platform/diag/DebugOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"

namespace ostrane {

void OutputDebugString(const std::string& text) { OutputDebugString(text, kDebugWriteBound); }

void OutputDebugString(const std::string& text, std::chrono::milliseconds bound) {
  using namespace debug_channel;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const Names names = NamesFor(RunDir());
  if (!CapturerPresent(names)) return;

  auto bufferReady = NamedSemaphore::Open(names.bufferReady);
  auto dataReady = NamedSemaphore::Open(names.dataReady);
  auto buffer = SharedBuffer::OpenForWriting(names.buffer);
  if (!bufferReady || !dataReady || !buffer) return;

  // Writers of every process and thread take turns for the buffer.
  UniqueFd writerLock(::open(names.writerLock.c_str(), O_RDONLY | O_CLOEXEC));
  if (!writerLock || !LockUntil(writerLock.Get(), deadline)) return;
  if (!bufferReady->WaitUntil(deadline)) return;
  buffer->Write(::getpid(), text);
  dataReady->Post();
}

}  // namespace ostrane
