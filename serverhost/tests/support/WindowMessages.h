#pragma once

#include "platform/ipc/WindowEndpoint.h"

#include <chrono>
#include <optional>

namespace ostrane::testing {

// The next message posted to `window`, waiting at most `timeout`.
std::optional<Msg> ReceiveWindowMessage(WindowEndpoint& window,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace ostrane::testing
