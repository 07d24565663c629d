/*
 * Keeps the error text, the SQL state and the native error number of a failed database call.
 */
#include "records/DBException.h"

#include <utility>

namespace ostrane {

CDBException::CDBException(std::string error, std::string sqlState, long nativeError)
    : m_strError(std::move(error)), m_strSqlState(std::move(sqlState)), m_nNativeError(nativeError) {}

}  // namespace ostrane
