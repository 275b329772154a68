#pragma once
// Creating and dropping database files (tools and tests).
#include <string>
#include <vector>

namespace db {

// Creates the database named by the "Name=Value" parameters (Server, Port,
// Database, User_Name, Password; empty Server: embedded) with dialect 3,
// UTF8 as its default character set and the given page size. Without forced
// writes the engine leaves flushing to the operating system (fast bulk loads of
// throw-away databases). Fails with EDatabaseError when the file exists or
// cannot be made.
void CreateDatabase(const std::vector<std::string>& params, int pageSize = 16384, bool forcedWrites = true);

// Drops the database (it must not be in use by other attachments).
void DropDatabase(const std::vector<std::string>& params);

// Splits a script into statements: ";" ends a statement outside literals and
// comments, and "SET TERM x ;" changes the terminator (for procedure bodies).
std::vector<std::string> SplitScript(const std::string& script);

}  // namespace db
