#pragma once

// The fixture of the tests that run the real `dunmere` program: a private run
// directory and configuration directory, a private database seeded as a first
// installation (domain "example.test" with "postmaster" and "root", the
// administrator "postmaster"/"lorvex"), the server started and listening, and
// the database's rows readable for checks.

#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::dunmere::testing {

class DunmereTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static std::filesystem::path Dunmere() { return ostrane::testing::BinDir() / "dunmere"; }

  // Starts dunmere as a program and waits until it listens on 998.
  void StartDunmere(const std::vector<std::string>& args = {});

  // The rows `select` returns, each as its columns joined by '|'.
  std::vector<std::string> Rows(const std::string& select) const;
  // The single value of a one-row, one-column select ("" without a row).
  std::string Value(const std::string& select) const;
  void Sql(const std::string& statements) const { db_.RunScript(statements); }

  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::TestDatabase db_;
  std::unique_ptr<ostrane::testing::ServerProcess> dunmere_;
};

}  // namespace ostrane::dunmere::testing
