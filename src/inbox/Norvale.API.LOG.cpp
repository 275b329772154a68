/*
 * Finds the log files under a root folder, writes them as JSON and opens one of them as a
 * length-limited stream. Listing recurses through real folders and keeps a linked file only when
 * its target lies inside the resolved root. Opening judges the text of the path first, then the
 * path with its links followed, then the open descriptor itself, and a failed stage throws before
 * the next one runs. On success the descriptor passes to the returned stream, which closes it when
 * destroyed.
 */
#include "inbox/Norvale.API.LOG.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <streambuf>

#include "framework/Request.Params.h"
#include "platform/base/JsonText.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// Adds the separator only when it is missing: "/srv/logs" and "/srv/logs/" both give "/srv/logs/",
// and an empty folder gives the separator alone.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != kSeparator) folder += kSeparator;
    return folder;
}

// Reads at most `limit` bytes of an open file: the download stops at the
// length announced, however much a writer appends meanwhile.
class BoundedFileBuffer : public std::streambuf {
public:
    // Takes ownership of the descriptor, which the destructor closes. Copying is disabled because
    // two copies would close the same descriptor twice.
    BoundedFileBuffer(int fd, std::int64_t limit) : fd_(fd), left_(limit) {}
    ~BoundedFileBuffer() override { ::close(fd_); }
    BoundedFileBuffer(const BoundedFileBuffer&) = delete;
    BoundedFileBuffer& operator=(const BoundedFileBuffer&) = delete;

protected:
    // Refills the buffer once it is used up. With a limit of 100000 and full reads, the first call
    // asks for 65536 bytes, the second for 34464, and the third finds left_ at 0 and reports the
    // end without reading.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (left_ <= 0) return traits_type::eof();
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left_, sizeof buffer_));
        ssize_t got;
        // A signal can interrupt the read before a byte arrives; that is not the end of the file,
        // so the call is repeated.
        do {
            got = ::read(fd_, buffer_, want);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();  // the file shrank: send what there is
        // Only bytes really received count against the limit, so a short read merely leads to
        // another call.
        left_ -= got;
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::int64_t left_;
    char buffer_[64 * 1024];
};

class BoundedFileStream : public std::istream {
public:
    // The base class is built before buffer_, so it starts without a buffer. Calling rdbuf in the
    // body attaches the real one and also clears the error state that the null buffer had set.
    BoundedFileStream(int fd, std::int64_t limit) : std::istream(nullptr), buffer_(fd, limit) { rdbuf(&buffer_); }

private:
    BoundedFileBuffer buffer_;
};

bool Inside(const std::string& path, const std::string& root);

// `root` is the resolved root: a linked log file is listed only when it
// resolves inside the tree, as only then can it be downloaded.
void Walk(const std::string& folder, const std::string& root, std::vector<TLogFiles::TEntry>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;  // a folder that cannot be listed is skipped
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code statError;
        const bool isLink = entry.is_symlink(statError);
        // is_directory follows links, so the link test has to come first. A linked folder falls to
        // the next branch, where is_regular_file turns it away even if its name ends in ".log".
        if (!isLink && entry.is_directory(statError)) {
            Walk(WithSeparator(folder) + name, root, out);
        } else if (TLogFiles::HasLogExtension(name) && entry.is_regular_file(statError)) {
            if (isLink) {
                // The target needs the extension too: "a.log" pointing to "notes.txt" is left out
                // even inside the tree, since Open would refuse it once resolved.
                const fs::path target = fs::canonical(entry.path(), statError);
                if (statError || !Inside(target.string(), root) || !TLogFiles::HasLogExtension(target.filename().string()))
                    continue;
            }
            // A link is listed under its own name and folder, not its target's.
            out.push_back({name, WithSeparator(folder)});
        }
    }
}

// Never returns, so the code after a check in Open can count on that check having passed.
[[noreturn]] void Refuse(int status, const std::string& message) { throw ELogFileRefused(message, status); }

// The file's real path through the descriptor itself, so a link swapped in
// after the check cannot redirect the open.
std::string RealPathOf(int fd) {
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path, which Inside rejects.
    const ssize_t length = ::readlink(proc.c_str(), link, PATH_MAX);
    if (length <= 0) return {};
    return std::string(link, static_cast<std::size_t>(length));
}

// A comparison of text only, so callers pass paths already resolved or normalised. The separator
// at the end of the prefix keeps "/srv/app2/x.log" out of "/srv/app", and the strict size test
// leaves out the root itself.
bool Inside(const std::string& path, const std::string& root) {
    const std::string prefix = WithSeparator(root);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Only the last four characters of the trimmed text count, so a full path works as well as a bare
// name. The match is case-sensitive: "a.LOG" fails.
bool TLogFiles::HasLogExtension(const std::string& AName) {
    const std::string name = RequestParams::Trim(AName);
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// The resolved root serves only the link test; the walk starts from ARoot, so entries carry the
// caller's spelling of the folder. A root that cannot be resolved gives an empty list, not an
// error.
std::vector<TLogFiles::TEntry> TLogFiles::List(const std::string& ARoot) {
    std::vector<TEntry> entries;
    std::error_code ec;
    const std::string root = fs::canonical(ARoot, ec).string();
    if (ec) return entries;
    Walk(ARoot, root, entries);
    return entries;
}

std::string TLogFiles::ToJson(const std::vector<TEntry>& AEntries) {
    std::string json = "[";
    for (std::size_t i = 0; i < AEntries.size(); ++i) {
        if (i) json += ",";
        json += "{\"name\":\"" + corvexa::JsonEscape(AEntries[i].Name) + "\",\"path\":\"" +
                corvexa::JsonEscape(AEntries[i].Path) + "\"}";
    }
    return json + "]";
}

TLogFiles::TOpenLog TLogFiles::Open(const std::string& ARoot, const std::string& AFullPath) {
    if (AFullPath.empty()) Refuse(400, "The \"file\" parameter must name a log file");
    // System calls stop at a NUL while the string tests see the whole text, so "notes.txt", NUL,
    // ".log" would pass the extension test yet name another file.
    if (AFullPath.find('\0') != std::string::npos) Refuse(400, "The \"file\" parameter holds a NUL character");
    // PATH_MAX counts the terminating zero and NAME_MAX does not, hence >= here and > for the
    // single names below.
    if (AFullPath.size() >= PATH_MAX) Refuse(400, "The \"file\" parameter is longer than a path may be");
    const fs::path requested(AFullPath);
    for (const fs::path& part : requested)
        if (part.native().size() > NAME_MAX) Refuse(400, "The \"file\" parameter holds a name longer than allowed");
    if (!requested.is_absolute()) Refuse(400, "The \"file\" parameter must be the full path of a log file");
    if (!HasLogExtension(requested.filename().string())) Refuse(403, "Only the service's .log files can be read");

    std::error_code ec;
    const std::string root = fs::canonical(ARoot, ec).string();
    if (ec) throw corvexa::Exception("The service folder cannot be resolved");
    // Outside the tree by its very text: refused without looking at the disk,
    // so that the answer tells nothing about files elsewhere.
    const std::string normal = requested.lexically_normal().string();
    // Both spellings of the root are accepted, because List gives paths under ARoot as passed, and
    // that may itself contain a link.
    if (!Inside(normal, root) && !Inside(normal, fs::path(ARoot).lexically_normal().string()))
        Refuse(403, "Only the service's .log files can be read");
    const fs::path resolved = fs::canonical(requested, ec);
    if (ec) Refuse(404, "Log file not found");
    // The text check cannot see where a link leads, so folder and extension are tested again on
    // the resolved path.
    if (!Inside(resolved.string(), root) || !HasLogExtension(resolved.filename().string()))
        Refuse(403, "Only the service's .log files can be read");

    // Read-only, shared with the writers; no link is followed at the last step.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw corvexa::Exception("The log file cannot be opened");
    struct stat info {};
    const std::string real = RealPathOf(fd);
    // The path may have changed since it was resolved, so the open descriptor is judged instead.
    // O_NONBLOCK kept the open from waiting on a pipe; it is dropped once the file is known to be
    // regular.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Inside(real, root) || !HasLogExtension(real)) {
        ::close(fd);
        Refuse(403, "Only the service's .log files can be read");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    TOpenLog log;
    // Size and stream limit come from the same fstat, so the stream never gives more than the
    // announced length while the log grows.
    log.Size = info.st_size;
    log.Stream = std::make_unique<BoundedFileStream>(fd, info.st_size);
    return log;
}
