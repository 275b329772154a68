/*
 * Runs a shell command through popen, collects its standard output and either returns it whatever
 * the exit status or throws when the status is not zero.
 */
#include "Command.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

struct CommandResult {
    std::string output;
    // The wait status from pclose, so exit code 1 appears as 256.
    int status = 0;
};

CommandResult Run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    CommandResult result;
    std::array<char, 4096> buffer;
    std::size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) result.output.append(buffer.data(), read);
    // release() leaves the closing to this call alone; otherwise the unique_ptr would close the
    // stream a second time.
    result.status = pclose(pipe.release());
    return result;
}

}  // namespace

std::string RunCommand(const std::string& command) { return Run(command).output; }

std::string RunCommandChecked(const std::string& command) {
    CommandResult result = Run(command);
    if (result.status != 0)
        throw std::runtime_error(command + " failed (" + std::to_string(result.status) + "):\n" + result.output);
    return std::move(result.output);
}

}  // namespace testing_support
