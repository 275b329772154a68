/*
 * Prepares input files for the service and reads its PDF answers through command line tools. The
 * helpers keep no state in memory, but PdfText and PdfPages both write answer.pdf into the folder
 * they are given, so each call replaces the file of the one before. SetupJson only builds text;
 * writing it is left to the caller.
 */
#include "ServiceSuite.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

std::string WriteTemp(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

std::string PdfText(const fs::path& folder, const std::string& pdf, int first, int last) {
    const std::string file = WriteTemp(folder, "answer.pdf", pdf);
    // Without a first page the last one is ignored too; 2 and 3 give " -f 2 -l 3".
    const std::string range = first > 0 ? " -f " + std::to_string(first) + " -l " + std::to_string(last) : "";
    return std::regex_replace(RunCommand("pdftotext -layout" + range + " '" + file + "' - 2>&1"), std::regex(" {2,}"), " ");
}

int PdfPages(const fs::path& folder, const std::string& pdf) {
    const std::string info = RunCommand("pdfinfo '" + WriteTemp(folder, "answer.pdf", pdf) + "'");
    std::smatch pages;
    return std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(pages[1]) : 0;
}

std::string SetupJson(const std::string& baseUrl, const fs::path& database, const std::string& server, int port,
                      const std::string& password, const std::string& extraMembers) {
    // Values are pasted in without JSON escaping, so they must hold no quote or backslash.
    return R"({"servidorCorvexa": ")" + server + R"(", "portaCorvexa": )" + std::to_string(port) +
           R"(, "bancoCorvexa": ")" + database.string() + R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": ")" +
           password + R"(", "urlBase": ")" + baseUrl + R"(")" + extraMembers + "}";
}

void CreateFixtureDatabase(const fs::path& file) {
    const std::string output =
        RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" + file.string() + "' --fixture 2>&1");
    if (!fs::exists(file)) throw std::runtime_error("the fixture database was not created: " + output);
}

}  // namespace testing_support
