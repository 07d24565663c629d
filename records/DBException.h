#pragma once

#include <exception>
#include <string>

namespace ostrane {

// The one exception of the record layer: a failed connect, query, move, update or
// statement. m_strError carries the driver's text, for example
// "[SQLite]near \"x\": syntax error (1)"; m_nNativeError is SQLite's result code
// (5 = database locked, 19 = constraint failed) or 0 when the record layer itself
// refused the operation.
class CDBException : public std::exception {
 public:
  explicit CDBException(std::string error, std::string sqlState = {}, long nativeError = 0);

  const char* what() const noexcept override { return m_strError.c_str(); }

  std::string m_strError;
  std::string m_strSqlState;
  long m_nNativeError = 0;
};

}  // namespace ostrane
