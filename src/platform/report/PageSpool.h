#pragma once
// Prepared pages kept in a compact binary form in a temporary file, for a
// preparation that must see every page before any can be exported (page
// totals filled in after the last page).
//
//   report::PageSpool spool(folder);        // folder "" keeps the pages in memory
//   spool.Add(page);                         // while preparing
//   spool.ForEach([&](PreparedPage page, int index) { ... });  // in order, once
//
// Pictures stay in memory, shared by the pages that show them as before: a
// report has few distinct pictures. Everything else goes to the file.
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/ScratchFile.h"
#include "platform/report/PreparedPages.h"

namespace report {

// The pictures of spooled pages, each once, by number.
struct PictureTable {
    std::vector<std::shared_ptr<const std::string>> pictures;
    std::unordered_map<const std::string*, std::uint32_t> numbers;
};

// A page in the spool's binary form (appended to `out`), and back. Exposed
// for the tests.
void EncodePage(const PreparedPage& page, PictureTable& pictures, std::string& out);
PreparedPage DecodePage(std::string_view bytes, const PictureTable& pictures);

// One text in the same form (the grid exports keep texts this way).
void EncodeTextObject(const TextObject& text, std::string& out);
// Reads the text at `at` in `bytes`, moving `at` past it.
TextObject DecodeTextObject(std::string_view bytes, std::size_t& at);

class PageSpool final : public PageSink {
public:
    explicit PageSpool(const std::string& folder);
    ~PageSpool() override;

    void AddPage(PreparedPage page) override;
    int PageCount() const { return count_; }
    // Bytes the pages take in the file (0 when kept in memory).
    std::uint64_t FileBytes() const { return file_ ? file_->Size() : 0; }
    // Hands every page out, in order; the spool is empty afterwards.
    void ForEach(const std::function<void(PreparedPage page, int index)>& visit);

private:
    std::unique_ptr<corvexa::ScratchFile> file_;
    std::vector<PreparedPage> memory_;
    PictureTable pictures_;
    std::string buffer_;
    int count_ = 0;
};

}  // namespace report
