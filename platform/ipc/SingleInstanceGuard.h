#pragma once

// The single-instance guard is a NamedMutex.
#include "platform/ipc/NamedMutex.h"
