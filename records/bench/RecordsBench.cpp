// Timings of the record layer on this machine (not a test):
//   records_bench            connect+disconnect and one event row on a fresh
//                            connection (medians), then how each unixODBC
//                            Threading level treats a reader while another thread
//                            of the process waits for a lock
//   records_bench --threading-level N     one Threading measurement (N < 0: default)
//   records_bench --hold-lock MS          helper: hold the write lock for MS ms
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "records/DBException.h"
#include "records/Database.h"
#include "records/ImmediateTransaction.h"
#include "records/LogProps.h"
#include "records/OsMailProps.h"
#include "testing/TestDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;
using ostrane::CDatabase;
using ostrane::CLogProps;
using ostrane::testing::TestDatabase;

// Connect string with empty user and password, used for every connection this file opens: the
// timed loops, the lock-holding child and both threads of a Threading measurement.
constexpr const char* kSessionConnect = "DSN=Ostrane;UID=;PWD=;";

// Converts a steady_clock duration to fractional milliseconds; for example, 1500 microseconds
// gives 1.5.
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename Action>
double MedianMs(int runs, Action action) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    action();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Writes one row into the event log through the record set. The fields are set between AddNew and
// Update, so Update stores them as one new row on the given connection.
void AddEventRow(CDatabase* database) {
  CLogProps log(database);
  log.AddNew();
  log.m_Domain = "bench.test";
  log.m_IP = "127.0.0.1";
  log.m_Action = "CONN";
  log.m_Info = "connection from bench";
  log.Update();
}

// Seeds the fixture first so that the data source has its tables. It then prints three medians of
// 500 runs each: a bare connect and close, a row written on a fresh connection, and a row written
// on a connection kept open.
void Timings() {
  TestDatabase fixture;
  fixture.SeedFirstInstallation();
  constexpr int kRuns = 500;
  double connect = MedianMs(kRuns, [] {
    CDatabase db;
    db.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
    db.Close();
  });
  double insertFresh = MedianMs(kRuns, [] {
    CDatabase db;
    db.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
    AddEventRow(&db);
    db.Close();
  });
  // This one connection stays open across all 500 calls, so the third median leaves out connecting
  // and closing.
  CDatabase shared;
  shared.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
  double insertShared = MedianMs(kRuns, [&] { AddEventRow(&shared); });
  std::printf("median of %d runs (Threading = %d):\n", kRuns, TestDatabase::kDriverThreading);
  std::printf("  connect + disconnect                    %.3f ms\n", connect);
  std::printf("  event row on a fresh connection         %.3f ms\n", insertFresh);
  std::printf("  event row on an open connection         %.3f ms\n", insertShared);
}

// Helper mode started by MeasureThreading through popen. It opens an immediate transaction and
// writes a row so that it holds the write lock, reports "locked", then keeps the lock for the
// given milliseconds before it commits.
int HoldLock(int milliseconds) {
  CDatabase db;
  db.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
  ostrane::CImmediateTransaction transaction(db);
  AddEventRow(&db);
  std::printf("locked\n");
  // Stdout is a pipe here and so is not line-buffered. Without the flush, the parent's fgets would
  // wait until the child exits, not until the lock is taken.
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  transaction.Commit();
  return 0;
}

// Another program holds the write lock; thread A of this process waits for it
// inside an insert; meanwhile this thread connects and reads. Reports how long
// the read took.
int MeasureThreading(int level) {
  // The fixture is set up with the requested Threading level; a negative level is reported below
  // as "(unset)".
  TestDatabase fixture(TestDatabase::Schema::Current, level);
  fixture.SeedFirstInstallation();
  constexpr int kHoldMs = 600;
  // Runs this same executable again, found through /proc/<pid>/exe, as the separate program that
  // holds the lock for 600 ms.
  std::string command = "/proc/" + std::to_string(getpid()) + "/exe --hold-lock " + std::to_string(kHoldMs);
  FILE* locker = popen(command.c_str(), "r");
  char line[32] = {};
  // fgets returns only after the child has printed "locked", so the write lock is held from this
  // point on. If the child could not be started, or printed nothing, the measurement is given up.
  if (locker == nullptr || std::fgets(line, sizeof line, locker) == nullptr) {
    std::fprintf(stderr, "lock holder did not start\n");
    return 1;
  }
  double writerWait = 0;
  std::thread writer([&] {
    auto start = Clock::now();
    CDatabase db;
    db.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
    AddEventRow(&db);
    writerWait = Milliseconds(Clock::now() - start);
  });
  // A 50 ms head start lets the writer thread start waiting for the lock before the reader's
  // timing begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = Clock::now();
  CDatabase db;
  db.OpenEx(kSessionConnect, CDatabase::noOdbcDialog);
  ostrane::OsMailProps system(&db);
  system.Open();
  // The time measured covers connecting and opening the record set only.
  double readerWait = Milliseconds(Clock::now() - start);
  // Joining first means writerWait is final before it is printed. pclose then waits for the child,
  // which has already committed.
  writer.join();
  pclose(locker);
  std::printf("  Threading %-8s reader took %7.1f ms while a writer thread waited %6.1f ms for the lock\n",
              level < 0 ? "(unset)" : std::to_string(level).c_str(), readerWait, writerWait);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--hold-lock") return HoldLock(std::atoi(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--threading-level") return MeasureThreading(std::atoi(argv[2]));
    Timings();
    std::printf("a reader beside a thread that waits for another program's write lock:\n");
    std::fflush(stdout);
    // Each level is measured in its own child process. The first non-zero exit status stops the
    // loop and makes this run fail.
    for (int level : {-1, 0, 1, 2, 3}) {
      std::string command = "/proc/" + std::to_string(getpid()) + "/exe --threading-level " + std::to_string(level);
      if (std::system(command.c_str()) != 0) return 1;
    }
  } catch (const ostrane::CDBException& e) {
    std::fprintf(stderr, "database error: %s\n", e.what());
    return 1;
  }
  return 0;
}
