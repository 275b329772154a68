#pragma once
// Test support (header only): a fresh folder removed with what is left in it,
// the files of a folder a process still holds open — removed ones too, which
// the folder itself no longer shows — and a file's bytes.
#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "corvexa_test_XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    bool Empty() const { return std::filesystem::is_empty(path_); }

private:
    std::string path_;
};

// Open files of process `pid` (0: this one) that are or were in `folder`.
inline int OpenFilesIn(const std::string& folder, pid_t pid = 0) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

// The whole content of a file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_support
