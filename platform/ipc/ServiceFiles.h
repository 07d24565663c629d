#pragma once

// The files a service keeps under UserRunDir()/services/ and the record of the service
// this process runs, shared by the service side and the controlling side. A user's
// services are its own: nothing is read from or sent to that directory unless it
// passes UserRunDirTrusted(), so another user's lock, status or control endpoint is
// never obeyed.

#include "platform/ipc/Service.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ostrane::ipc {

std::filesystem::path ServicesDir();
std::filesystem::path ServiceLockPath(const std::string& serviceName);
std::filesystem::path ServiceStatusPath(const std::string& serviceName);
std::filesystem::path ServiceControlPath(const std::string& serviceName);

bool WriteServiceStatus(const std::string& serviceName, const ServiceStatus& status);
std::optional<ServiceStatus> ReadServiceStatus(const std::string& serviceName);

// The pid of the process holding the service's lock, 0 when nobody does.
pid_t ServiceLockHolder(const std::string& serviceName);

// Takes the service's lock for this process; returns the lock's descriptor, -1 when
// another process holds it or it cannot be opened. At most one service per process.
int AcquireServiceLock(const std::string& serviceName, int stoppedEventFd);
// Frees the lock taken by AcquireServiceLock.
void ReleaseServiceLock(int lockFd);
// When this process runs `serviceName`, wakes its dispatcher to return.
bool NotifyServiceStopped(const std::string& serviceName);
bool HeldByThisProcess(const std::string& serviceName);

}  // namespace ostrane::ipc
