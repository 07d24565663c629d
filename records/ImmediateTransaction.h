#pragma once

namespace ostrane {

class CDatabase;

// A transaction for work that reads and then writes (check a limit, then add a
// row). It begins with BEGIN IMMEDIATE, taking the database's write lock before
// the first read, so two programs doing the same work one after the other never
// both read, then stall on each other's lock and fail. Everything done on the
// connection meanwhile, record sets included, belongs to it. Rolled back at
// destruction unless committed.
class CImmediateTransaction {
 public:
  explicit CImmediateTransaction(CDatabase& database);
  ~CImmediateTransaction();
  CImmediateTransaction(const CImmediateTransaction&) = delete;
  CImmediateTransaction& operator=(const CImmediateTransaction&) = delete;

  void Commit();

 private:
  CDatabase& m_database;
  bool m_active = true;
};

}  // namespace ostrane
