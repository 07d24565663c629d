#pragma once

// The [System] and [Admin] tables hold a single row that several pages write.

namespace ostrane {
class CDatabase;
class CRecordset;
}

namespace ostrane::console {

// Reads `row` again with an empty filter. When its table holds no row, one is
// added first with every column at its default, so that the caller can Edit
// it: a save then writes a row whatever its values (an added row of defaults
// alone would write nothing). `db` runs the insert; with nullptr a connection
// of its own does. Returns true when the row was added.
bool RequerySingleRow(CRecordset& row, CDatabase* db);

}  // namespace ostrane::console
