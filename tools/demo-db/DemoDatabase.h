#pragma once
// Builds the product database for tests and the demo: the schema, then either
// the small deterministic fixture or a large generated data set.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace demo {

extern const char* const kSchemaSql;
extern const char* const kFixtureSql;

// Connection parameters ("Database=...", "User_Name=SYSDBA", ...) of a local
// file opened by the embedded engine.
std::vector<std::string> EmbeddedParams(const std::string& file);

// Creates the database and its schema (the file must not exist).
void CreateSchema(const std::vector<std::string>& params);
// Schema plus the fixture rows of fixture.sql.
void CreateFixtureDatabase(const std::vector<std::string>& params);

// Progress of the generator: rows of one table done out of the total.
using Progress = std::function<void(const std::string& table, std::int64_t done, std::int64_t total)>;

struct GeneratedCounts {
    std::int64_t processes = 0, steps = 0, dispatches = 0, archived = 0, inMotion = 0, open = 0;
};

// Schema plus a realistic data set of `processes` processes, reproducible for
// a given seed.
GeneratedCounts CreateGeneratedDatabase(const std::vector<std::string>& params, std::int64_t processes,
                                        std::uint64_t seed, const Progress& progress = {});

// The inbox's rows of a generated data set (DemoDatabase.Inbox.cpp); needs
// the processes, steps and users already written.
void AddInboxRows(db::Connection& connection);

// The rating times of the service charter (DemoDatabase.Evaluations.cpp);
// needs the ratings already written.
void AddEvaluationRows(db::Connection& connection);

}  // namespace demo
