#pragma once

namespace ostrane {

// The process's one ODBC environment handle (ODBC 3 behaviour, no connection
// pooling: pooling would carry state between connections that must be fresh).
// Created on first use; safe to call from any thread.
void* OdbcEnvironment();

}  // namespace ostrane
