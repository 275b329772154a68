#pragma once
// Test support: shell commands that read back what the code under test wrote
// (PDF and spreadsheet readers, database tools).
#include <string>

namespace testing_support {

// What `command` printed on its standard output, whatever its exit status
// (callers that want the errors too add 2>&1 to the command).
std::string RunCommand(const std::string& command);

// The same, for commands that must succeed: one that cannot start or exits
// with a failure throws, with what it printed.
std::string RunCommandChecked(const std::string& command);

}  // namespace testing_support
