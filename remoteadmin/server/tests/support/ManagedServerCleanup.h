#pragma once

namespace ostrane::dunmere::testing {

// Ends every SMTP and POP3 server of the test's run directory, whether it runs
// as a program or as a service and whoever started it, so that no server a test
// started (or had dunmere start) outlives the test.
void EndManagedServers();

}  // namespace ostrane::dunmere::testing
