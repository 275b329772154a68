#pragma once
// Shared by the follow-up list and pending-signature tests: the fixture
// database, the service started on it with a token of the suite stand-in,
// PDF text, and day counts relative to today.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "ServiceProcess.h"
#include "SuiteStandIn.h"

namespace followup_test {

namespace fs = std::filesystem;

inline std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

// The words of a PDF as pdftotext lays them out, blanks squeezed.
inline std::string PdfText(const fs::path& folder, const std::string& pdf) {
    const fs::path file = folder / "answer.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    std::string text = RunCommand("pdftotext -layout '" + file.string() + "' - 2>&1");
    return std::regex_replace(text, std::regex(" {2,}"), " ");
}

// Whole days from a date to today (local time), as the database counts them
// with datediff(day, ..., current_date): the time of day does not count.
inline long DaysSince(int year, int month, int day) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const sys_days today = year_month_day{std::chrono::year{local.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    const sys_days then = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<long>((today - then).count());
}

// The service's setup for a database file (embedded) or a server.
inline std::string SetupJson(const std::string& baseUrl, const fs::path& database, const std::string& server = "",
                         int port = 3050, const std::string& password = "masterkey") {
    return R"({"servidorCorvexa": ")" + server + R"(", "portaCorvexa": )" + std::to_string(port) +
           R"(, "bancoCorvexa": ")" + database.string() + R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": ")" +
           password + R"(", "urlBase": ")" + baseUrl + R"("})";
}

// Builds the fixture database at `file`; answers the tool's output.
inline std::string CreateFixture(const fs::path& file) {
    return RunCommand((testing_support::StageModuleDir() / "corvexa-demo-db").string() + " create '" + file.string() +
                      "' --fixture 2>&1");
}

}  // namespace followup_test
