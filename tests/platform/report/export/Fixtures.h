#pragma once
// Hand-built prepared pages and helpers to read exports back with outside tools.
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/report/PreparedPages.h"

namespace report::testing {

inline TextObject Text(double left, double top, double width, double height, std::string text) {
    TextObject t;
    t.bounds = {left, top, width, height};
    t.text = std::move(text);
    return t;
}

inline TextObject Number(double left, double top, double width, double number, std::string printed,
                         std::string format = {}) {
    TextObject t = Text(left, top, width, 18, std::move(printed));
    t.value.kind = CellValue::Kind::Number;
    t.value.number = number;
    t.displayFormat = std::move(format);
    t.hAlign = HAlign::Right;
    return t;
}

inline PreparedBand Band(BandKind kind, double top, double height, std::vector<PageObject> objects) {
    PreparedBand band;
    band.kind = kind;
    band.top = top;
    band.height = height;
    band.objects = std::move(objects);
    return band;
}

// A temporary file removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& suffix, const std::string& content = {}) {
        char name[] = "/tmp/corvexa_export_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        close(fd);
        std::remove(name);
        path_ = std::string(name) + suffix;
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Standard output of a shell command; throws when it fails.
inline std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    const int status = pclose(pipe.release());
    if (status != 0) throw std::runtime_error(command + " failed (" + std::to_string(status) + "):\n" + out);
    return out;
}

}  // namespace report::testing
