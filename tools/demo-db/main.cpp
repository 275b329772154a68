// corvexa-demo-db: builds the product database for the demo and the tests.
//   corvexa-demo-db create FILE --processes N [--seed S]
//   corvexa-demo-db create FILE --fixture
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "DemoDatabase.h"
#include "platform/db/Errors.h"

namespace {

// Exit status 2 means a bad command line; failures after parsing return 1.
int Usage() {
    std::cerr << "usage: corvexa-demo-db create FILE --processes N [--seed S]\n"
                 "       corvexa-demo-db create FILE --fixture\n";
    return 2;
}

// std::stoll stops at the first character it can't use, so comparing used with the length rejects
// "10x". Empty or overflowing text throws and gives false. out may already be overwritten when the
// result is false, as with "-5".
bool ParseCount(const std::string& text, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "create") return Usage();
    std::string file = argv[2];
    bool fixture = false;
    // -1 marks --processes as not given; ParseCount refuses negatives, so no argument can produce
    // it.
    long long processes = -1, seed = 20240101;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--fixture") fixture = true;
        else if (arg == "--processes" && i + 1 < argc) { if (!ParseCount(argv[++i], processes)) return Usage(); }
        else if (arg == "--seed" && i + 1 < argc) { if (!ParseCount(argv[++i], seed)) return Usage(); }
        else return Usage();
    }
    // Exactly one mode must be chosen: both sides are equal when neither or both are given.
    // "--processes 0" counts as given.
    if (fixture == (processes >= 0)) return Usage();
    // Must come before the try block, whose handler deletes the file: a database that was already
    // there must not reach it.
    if (std::filesystem::exists(file)) {
        std::cerr << "corvexa-demo-db: " << file << " already exists\n";
        return 1;
    }
    file = std::filesystem::absolute(file).string();
    auto started = std::chrono::steady_clock::now();
    try {
        auto params = demo::EmbeddedParams(file);
        if (fixture) {
            demo::CreateFixtureDatabase(params);
            std::cout << "fixture database created: " << file << "\n";
        } else {
            std::string lastTable;
            auto counts = demo::CreateGeneratedDatabase(
                params, processes, static_cast<std::uint64_t>(seed),
                [&](const std::string& table, std::int64_t done, std::int64_t total) {
                    // Each update redraws its line through "\r", so a change of table first needs
                    // a newline to keep the finished line.
                    if (table != lastTable && !lastTable.empty()) std::cerr << "\n";
                    lastTable = table;
                    // Multiplying first keeps the integer division useful: 1 of 3 gives 33. An
                    // empty table shows 100, and a done beyond total is capped when printed.
                    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
                    std::fprintf(stderr, "\r%-28s %10lld / %lld (%3d%%)", table.c_str(), static_cast<long long>(done),
                                 static_cast<long long>(total), percent > 100 ? 100 : percent);
                    std::fflush(stderr);
                });
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::cerr << "\n";
            std::cout << "database created: " << file << "\n"
                      << "  processes " << counts.processes << " (archived " << counts.archived << ", in motion "
                      << counts.inMotion << ", open " << counts.open << "), steps " << counts.steps << ", dispatches "
                      << counts.dispatches << ", in " << seconds << " s\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "\ncorvexa-demo-db: " << e.what() << "\n";
        // With an error_code, remove reports failure without throwing, so the exit status stays 1.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return 1;
    }
    return 0;
}
