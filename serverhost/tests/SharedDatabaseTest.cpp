#include "serverhost/SharedDatabase.h"

#include "records/Domains.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// One thread at a time: a second user waits until the first lets go.
TEST(SharedDatabaseTest, SecondUserWaitsForTheFirst) {
  ostrane::testing::TestDatabase db;
  db.SeedFirstInstallation();
  SharedDatabase shared;
  shared.Open("DSN=Ostrane;UID=admin;PWD=;");

  std::atomic<bool> secondRead{false};
  std::thread second;
  {
    auto guard = shared.Lock();
    second = std::thread([&] {
      auto other = shared.Lock();
      CDomains domains(other.get());
      domains.Open();
      secondRead = !domains.IsEOF();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(secondRead);
    CDomains domains(guard.get());
    domains.Open();
    EXPECT_EQ(domains.m_Name, "example.test");
  }
  second.join();
  EXPECT_TRUE(secondRead);
  shared.Close();
  EXPECT_FALSE(shared.IsOpen());
}

}  // namespace
}  // namespace ostrane
