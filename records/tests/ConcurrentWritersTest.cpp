// Several programs adding rows at once, each on a fresh connection per row.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/DBException.h"

#include "records/LogProps.h"
#include "testing/TestDatabase.h"

// The process environment, handed to posix_spawn so that each writer child sees the same variables
// as the test.
extern char** environ;

namespace ostrane {
namespace {

// One spawned writer: its process id and the read end of the pipe that carries its stdout. -1
// marks a field that is not set.
struct Writer {
  pid_t pid = -1;
  int output = -1;
};

// The child's stdout is duplicated onto the pipe's write end, and both original pipe ends are
// closed in the child. The parent then closes its own write end, so reading the pipe ends at EOF
// once the child exits.
Writer StartWriter(int rows, const std::string& tag) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::string program = (testing::TestBinDir() / "records_event_writer").string();
  std::string count = std::to_string(rows);
  // posix_spawn takes non-const char pointers. program and count are writable strings; the tag is
  // cast because the call does not write to it.
  char* argv[] = {program.data(), count.data(), const_cast<char*>(tag.c_str()), nullptr};
  Writer writer;
  int rc = posix_spawn(&writer.pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  writer.output = pipeEnds[0];
  return writer;
}

// Reads until read returns 0 at end of file or -1 on error, then closes the descriptor in both
// cases.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Eight child programs each write 40 rows and print an "ID Info" pair for each row. Every ID must
// be reported once only, and the reported pairs must equal the table's contents exactly.
TEST(ConcurrentWriters, EveryRowArrivesAndEachWriterLearnsItsOwnKey) {
  testing::TestDatabase fixture;
  constexpr int kWriters = 8;
  constexpr int kRows = 40;
  std::vector<Writer> writers;
  for (int w = 0; w < kWriters; ++w) writers.push_back(StartWriter(kRows, "w" + std::to_string(w)));

  std::map<long, std::string> reported;  // ID -> Info, as each writer learned it
  for (Writer& writer : writers) {
    std::istringstream lines(ReadAll(writer.output));
    long id;
    std::string info;
    while (lines >> id >> info) EXPECT_TRUE(reported.emplace(id, info).second) << "ID " << id << " reported twice";
    int status = 0;
    // The output is read to EOF before waitpid, so a child is never stuck writing to a full pipe
    // while the parent waits for it.
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";
  }
  // 8 writers × 40 rows gives 320 distinct IDs.
  EXPECT_EQ(reported.size(), static_cast<std::size_t>(kWriters * kRows));

  CDatabase db;
  db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  CLogProps log(&db, {"ID", "Info"});
  log.Open();
  std::map<long, std::string> stored;
  for (; !log.IsEOF(); log.MoveNext()) stored.emplace(log.m_ID, log.m_Info);
  EXPECT_EQ(stored, reported);
}

TEST(ConcurrentWriters, ThreadsOfOneProgramEachWithItsOwnConnection) {
  testing::TestDatabase fixture;
  constexpr int kThreads = 8;
  constexpr int kRows = 40;
  std::vector<std::vector<long>> keys(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only to keys[t] and errors[t]. Both vectors were sized before any thread
    // started, so they are never reallocated and need no lock.
    threads.emplace_back([t, &keys, &errors] {
      try {
        for (int i = 0; i < kRows; ++i) {
          CDatabase db;
          db.OpenEx("DSN=Ostrane;UID=;PWD=;", CDatabase::noOdbcDialog);
          CLogProps log(&db);
          log.AddNew();
          log.m_Action = "POP3";
          log.m_Info = "t" + std::to_string(t);
          // A key is recorded only when Update reports success. A thread's first CDBException ends
          // its loop and keeps the error text.
          if (log.Update()) keys[t].push_back(log.m_ID);
        }
      } catch (const CDBException& e) {
        errors[t] = e.m_strError;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  CDatabase db;
  db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  CLogProps log(&db, {"ID", "Info"});
  log.Open();
  std::map<long, std::string> stored;
  for (; !log.IsEOF(); log.MoveNext()) stored.emplace(log.m_ID, log.m_Info);
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kThreads * kRows));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "");
    EXPECT_EQ(keys[t].size(), static_cast<std::size_t>(kRows));
    // Each key a thread learned must hold that thread's tag. operator[] gives an empty string for
    // a missing key, so a key with no row fails too.
    for (long key : keys[t]) EXPECT_EQ(stored[key], "t" + std::to_string(t));
  }
}

}  // namespace
}  // namespace ostrane
