#pragma once
// Internal: finds "!macros" and ":params" in SQL text, leaving string
// literals, quoted identifiers and comments alone.
#include <functional>
#include <string>
#include <vector>

namespace db {

enum class SqlMarker { Macro, Param };

// Calls `onMarker(kind, name)` for each marker in order and builds the text
// in which each marker is replaced by what `onMarker` returns.
std::string ScanSql(const std::string& sql,
                    const std::function<std::string(SqlMarker kind, const std::string& name)>& onMarker,
                    SqlMarker wanted);

}  // namespace db
