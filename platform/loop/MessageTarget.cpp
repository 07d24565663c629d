/*
 * Detaches each target from every event loop as it is destroyed.
 */
#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"

namespace ostrane {

MessageTarget::~MessageTarget() { EventLoop::ForgetEverywhere(this); }

}  // namespace ostrane
