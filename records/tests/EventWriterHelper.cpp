// Adds event rows the way a session's event writer does: a fresh connection for
// every row. Prints "<ID> <Info>" for each row, the ID being the one the record
// layer reported for this process's own insert.
//   records_event_writer <rows> <tag>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/DBException.h"
#include "records/LogProps.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: records_event_writer <rows> <tag>\n");
    return 2;
  }
  int rows = std::atoi(argv[1]);
  std::string tag = argv[2];
  try {
    for (int i = 0; i < rows; ++i) {
      ostrane::CLogProps log(nullptr);  // opens "ODBC;DSN=Ostrane" itself
      log.AddNew();
      log.m_Domain = "writer";
      log.m_IP = "127.0.0.1";
      log.m_Action = "SMTP";
      log.m_Info = tag + ":" + std::to_string(i);
      if (!log.Update()) {
        std::fprintf(stderr, "row %d not added\n", i);
        return 1;
      }
      std::printf("%ld %s\n", log.m_ID, log.m_Info.c_str());
      log.Close();
    }
  } catch (const ostrane::CDBException& e) {
    std::fprintf(stderr, "database error: %s\n", e.what());
    return 1;
  }
  return 0;
}
