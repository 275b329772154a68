#pragma once
// Where a preparation says what went wrong: errors end it (Fail throws
// Abort, which the walk catches), warnings are kept once each and never
// fail a report.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace report::engine {

// Thrown by Fail once the error is listed: the preparation stops.
struct Abort {};

class Diagnostics {
public:
    Diagnostics(std::vector<std::string>& errors, std::vector<std::string>& warnings)
        : errors_(errors), warnings_(warnings) {}

    void Error(std::string message) { errors_.push_back(std::move(message)); }
    void Warn(std::string message) {
        if (std::find(warnings_.begin(), warnings_.end(), message) == warnings_.end()) warnings_.push_back(std::move(message));
    }
    [[noreturn]] void Fail(std::string message) {
        Error(std::move(message));
        throw Abort{};
    }
    std::size_t ErrorCount() const { return errors_.size(); }

private:
    std::vector<std::string>& errors_;
    std::vector<std::string>& warnings_;
};

}  // namespace report::engine
