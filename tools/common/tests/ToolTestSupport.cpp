/*
 * Test helpers: one builds durations of a few milliseconds; the other opens the "Ostrane" data
 * source, runs the given SQL and flattens each fetched row into a string.
 */
#include "tools/common/tests/ToolTestSupport.h"

#include "records/Database.h"
#include "records/OdbcStatement.h"

namespace ostrane::tools::testsupport {

gui::Durations ShortDurations() {
  using std::chrono::milliseconds;
  // Fields not set here keep the defaults of gui::Durations.
  gui::Durations d;
  d.reportStep = milliseconds(2);
  d.shortPause = milliseconds(2);
  d.installStart = milliseconds(5);
  d.consoleNotifyDelay = milliseconds(50);
  d.animationFrame = milliseconds(5);
  return d;
}

std::vector<std::string> QueryRows(const std::string& sql, int columns) {
  CDatabase database;
  database.OpenEx("DSN=Ostrane");
  OdbcStatement statement(database);
  statement.ExecuteDirect(sql);
  std::vector<std::string> rows;
  while (statement.Fetch()) {
    std::string row;
    // Column numbers start at 1. A row (7, NULL) read with columns 2 gives "7|NULL".
    for (int column = 1; column <= columns; ++column) {
      if (column > 1) row += '|';
      // GetText gives an empty optional for NULL, which becomes the text "NULL".
      row += statement.GetText(column).value_or("NULL");
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ostrane::tools::testsupport
