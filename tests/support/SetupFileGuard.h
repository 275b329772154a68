#pragma once
// The build's setup file, saved when the guard is made and put back when it
// goes (removed, when there was none), so that a test may rewrite it freely:
//
//   class MyTest : public ::testing::Test {
//   protected:
//       testing_support::SetupFileGuard setup_;   // one per test
//   };
//   TEST_F(MyTest, ...) { setup_.Write(R"({"urlBase": "http://127.0.0.1:9/"})"); ... }
//
// Tests that use it carry the CTest resource lock stage_setup_file, so that
// nothing else reads the file meanwhile.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "settings/Utils.IOUtils.h"

namespace testing_support {

class SetupFileGuard {
public:
    SetupFileGuard() : path_(TIOUtils::GetSetupDirectory()) {
        namespace fs = std::filesystem;
        if (fs::exists(path_)) {
            std::ifstream in(path_, std::ios::binary);
            original_.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        fs::create_directories(fs::path(path_).parent_path());
    }
    ~SetupFileGuard() {
        std::error_code ignored;
        if (original_)
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << *original_;
        else
            std::filesystem::remove(path_, ignored);
    }
    SetupFileGuard(const SetupFileGuard&) = delete;
    SetupFileGuard& operator=(const SetupFileGuard&) = delete;

    const std::string& Path() const { return path_; }

    // Replaces the file's whole content.
    void Write(const std::string& text) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + path_);
    }

private:
    std::string path_;
    std::optional<std::string> original_;
};

}  // namespace testing_support
