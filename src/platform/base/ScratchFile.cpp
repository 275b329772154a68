/*
 * Keeps bulk data in a file that has no name in its folder and lives as long as its open handle.
 * The usual course is to write, rewind, then read, or to hand the file over to an input stream
 * that owns it. One stdio stream with one position serves both directions, so Rewind has to come
 * between writing and reading. A separate sweep recognises leftover files by the prefix and
 * process id that the constructor puts in their names.
 */
#include "platform/base/ScratchFile.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <vector>

namespace corvexa {

namespace {

// Reads errno, so it must be called before anything else can change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Letters, digits and "-" only: the purpose is ours, but keep the name plain.
std::string NamePart(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out += c;
    // A purpose with no usable characters still gives the name a middle part.
    return out.empty() ? "data" : out;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& folder, std::string_view purpose) {
    std::string path = folder.empty() ? "/tmp" : folder;
    if (path.back() != '/') path += '/';
    path += std::string(kScratchFilePrefix) + std::to_string(::getpid()) + "-" + NamePart(purpose) + "-XXXXXX";
    // mkstemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw ScratchFileError(SystemError("Cannot create a temporary file in " + folder));
    ::unlink(name.data());
    // From here the stream owns the descriptor, and fclose closes both. Until then a failure has
    // to close the descriptor by hand.
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        ::close(fd);
        throw ScratchFileError(SystemError("Cannot open a temporary file in " + folder));
    }
}

ScratchFile::~ScratchFile() {
    if (file_) std::fclose(file_);
}

// The source is left without a stream, so its destructor closes nothing. It may then be destroyed
// or assigned to, but not read or written.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept : file_(other.file_), size_(other.size_) {
    other.file_ = nullptr;
    other.size_ = 0;
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, which gives its space back.
        if (file_) std::fclose(file_);
        file_ = other.file_;
        size_ = other.size_;
        other.file_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// Bytes may stay in the stdio buffer, so an error such as a full disk can surface only when Rewind
// flushes.
void ScratchFile::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw ScratchFileError(SystemError("Cannot write a temporary file"));
    size_ += bytes.size();
}

void ScratchFile::Rewind() {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        throw ScratchFileError(SystemError("Cannot read back a temporary file"));
}

std::size_t ScratchFile::Read(char* into, std::size_t size) {
    const std::size_t got = std::fread(into, 1, size, file_);
    // A short count alone means the end of the file; the error flag tells a failed read from it.
    if (got < size && std::ferror(file_)) throw ScratchFileError(SystemError("Cannot read a temporary file"));
    return got;
}

void ScratchFile::ReadExactly(char* into, std::size_t size) {
    if (Read(into, size) != size) throw ScratchFileError("A temporary file ended early");
}

// The other file must be a different object and is left positioned at its end. The copy goes
// through one 64 KB block, so its memory use does not grow with the file.
void ScratchFile::Append(ScratchFile& other) {
    other.Rewind();
    std::vector<char> chunk(65536);
    while (const std::size_t got = other.Read(chunk.data(), chunk.size())) Write(std::string_view(chunk.data(), got));
}

// Reads the owned file in large blocks.
class ScratchFileBuffer final : public std::streambuf {
public:
    explicit ScratchFileBuffer(ScratchFile file) : file_(std::move(file)), buffer_(65536) {
        file_.Rewind();
        // An empty get area makes the first read call underflow.
        setg(buffer_.data(), buffer_.data(), buffer_.data());
    }

protected:
    // A ScratchFileError thrown here is caught by the istream's own read functions, which set
    // badbit unless the stream is told to throw. A reader has to check bad() to tell a failure
    // from the end.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::size_t got = file_.Read(buffer_.data(), buffer_.size());
        if (got == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        // The conversion keeps a 0xFF byte distinct from the end-of-file value.
        return traits_type::to_int_type(*gptr());
    }

private:
    ScratchFile file_;
    std::vector<char> buffer_;
};

namespace {

class ScratchFileStream final : public std::istream {
public:
    // The base is built before buffer_ exists, so it starts with no buffer. Calling rdbuf
    // afterwards attaches the buffer and also clears the error state that the null one caused.
    explicit ScratchFileStream(ScratchFile file) : std::istream(nullptr), buffer_(std::move(file)) { rdbuf(&buffer_); }

private:
    ScratchFileBuffer buffer_;
};

}  // namespace

std::unique_ptr<std::istream> ScratchFile::IntoStream(ScratchFile file) {
    return std::make_unique<ScratchFileStream>(std::move(file));
}

int RemoveScratchLeftovers(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    // A folder that cannot be opened counts as having no leftovers. An empty name ends here too,
    // so path.back() below has a character to look at.
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, kScratchFilePrefix.size()) != kScratchFilePrefix) continue;
        const std::string rest(name.substr(kScratchFilePrefix.size()));
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        // From "corvexa-scratch-4711-spool-ab12CD" strtol reads 4711 and stops at "-". Names of
        // another shape are left alone. Zero and negative ids are refused because kill would take
        // them for process groups.
        if (end == rest.c_str() || *end != '-' || pid <= 0) continue;
        // A file of our own process id is from an earlier run (ours are
        // removed from the folder as they are made); another process's only
        // when that process is gone.
        if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        std::string path = folder;
        if (path.back() != '/') path += '/';
        path += name;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace corvexa
