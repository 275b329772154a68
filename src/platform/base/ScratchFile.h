#pragma once
// A temporary file for data too large to keep in memory: spooled pages, an
// export being written, the answer streamed to the client.
//
//   corvexa::ScratchFile file(folder, "spool");   // ScratchFileError if it cannot be made
//   file.Write(bytes);                             // appends
//   file.Rewind();                                 // reads from the start from here on
//   std::size_t got = file.Read(buffer, size);
//   auto stream = corvexa::ScratchFile::IntoStream(std::move(file));  // the answer's body
//
// The file is created in `folder` and removed from the folder at once: its
// space is given back when the object (or the stream made of it) is
// destroyed, whether the work succeeded, failed or the client went away,
// and a process killed meanwhile leaves nothing behind. Only a kill in the
// instant between creating and removing could leave a file; such leftovers
// carry the process id in their names and RemoveScratchLeftovers clears them
// at start.
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"

namespace corvexa {

CORVEXA_DECLARE_EXCEPTION(ScratchFileError, Exception);

class ScratchFile {
public:
    // `purpose` becomes part of the file's name ("spool", "export").
    ScratchFile(const std::string& folder, std::string_view purpose);
    ~ScratchFile();
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(std::string_view bytes);
    // Flushes what was written and reads from the first byte on.
    void Rewind();
    // Up to `size` bytes; 0 at the end of the file.
    std::size_t Read(char* into, std::size_t size);
    // Exactly `size` bytes, or ScratchFileError.
    void ReadExactly(char* into, std::size_t size);
    // Bytes written so far.
    std::uint64_t Size() const { return size_; }
    // Appends the whole content of `other` (read from its start).
    void Append(ScratchFile& other);

    // An input stream over the whole file that owns it: the file's space is
    // given back when the stream is destroyed.
    static std::unique_ptr<std::istream> IntoStream(ScratchFile file);

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    friend class ScratchFileBuffer;
};

// The prefix of every scratch file's name.
inline constexpr std::string_view kScratchFilePrefix = "corvexa-scratch-";

// Removes from `folder` the scratch files of processes that no longer run;
// answers how many were removed. Files of running processes are left alone.
int RemoveScratchLeftovers(const std::string& folder);

}  // namespace corvexa
