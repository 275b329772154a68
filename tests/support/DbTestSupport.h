#pragma once
// Databases for the database tests: the fixture (built once per test run into
// a temporary folder) and empty-schema scratch databases; embedded by default,
// on the test server when CORVEXA_FB_SERVER_PORT is set.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dbtest {

// A folder removed with the test process.
const std::filesystem::path& TempFolder();

// Parameters of the fixture database, opened by the embedded engine (built on
// first use with the demo-db fixture).
const std::vector<std::string>& FixtureParams();

// A fresh database with the schema and no rows (embedded).
std::vector<std::string> NewScratchDatabase(const std::string& name);

// The test server ("127.0.0.1", port) or nothing.
bool ServerConfigured();
// Server parameters for a database file on the test server (created there).
std::vector<std::string> ServerParams(const std::string& file);

// Registers a pooled definition under a unique name for these parameters.
std::string RegisterPooled(const std::vector<std::string>& params, const std::string& prefix,
                           int maximum = 1000, int expireMs = 60000, int cleanupMs = 60000);

}  // namespace dbtest

#define SKIP_WITHOUT_SERVER()                                                                 \
    do {                                                                                      \
        if (!dbtest::ServerConfigured()) GTEST_SKIP() << "CORVEXA_FB_SERVER_PORT is not set"; \
    } while (0)
