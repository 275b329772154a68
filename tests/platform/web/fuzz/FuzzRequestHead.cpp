// libFuzzer target: the request-head reader never crashes, reads past its
// input or runs long, and whatever it accepts frames the message one way only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/web/RequestHead.h"

namespace {

// Aborting makes libFuzzer report the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Accepts 0x21 to 0x7E. The parameter is unsigned so that bytes from 0x80 up don't turn negative
// where char is signed.
bool IsPlainTargetChar(unsigned char c) { return c > 0x20 && c < 0x7F; }

}  // namespace

// Any exception other than BadRequestHead escapes from here and counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    web::RequestHeadLimits limits;
    limits.maxRequestLine = 512;  // small limits reach the limit paths with short inputs
    limits.maxFieldLine = 128;
    limits.maxFields = 8;
    limits.maxHead = 2048;
    // Blank lines go first, so the search and its limits start at the request line.
    bytes.remove_prefix(web::LeadingBlankLines(bytes));
    std::size_t end = std::string_view::npos;
    try {
        end = web::FindRequestHeadEnd(bytes, limits);
    } catch (const web::BadRequestHead& refused) {
        Check(refused.Status() == 400 || refused.Status() == 414 || refused.Status() == 431);
        return 0;
    }
    if (end == std::string_view::npos) return 0;
    // The end is an offset just past the head, so the byte before it must be the LF of the closing
    // blank line.
    Check(end <= bytes.size() && end <= limits.maxHead);
    Check(bytes[end - 1] == '\n');
    try {
        // Finding an end doesn't mean that the head is well formed, so the parser may still refuse
        // it.
        web::RequestHead head = web::ParseRequestHead(bytes.substr(0, end), limits);
        Check(!head.method.empty() && !head.target.empty());
        for (unsigned char c : head.target) Check(IsPlainTargetChar(c));
        Check(head.minorVersion == 0 || head.minorVersion == 1);
        // Chunked coding and a length together would give the body two possible ends.
        Check(!(head.chunked && head.contentLength));
        Check(!(head.chunked && head.minorVersion == 0));
        Check(head.fields.size() <= limits.maxFields);
        for (const auto& [name, value] : head.fields) {
            Check(!name.empty());
            Check(value.find('\r') == std::string::npos && value.find('\n') == std::string::npos);
        }
    } catch (const web::BadRequestHead& refused) {
        Check(refused.Status() == 400 || refused.Status() == 414 || refused.Status() == 431);
    }
    return 0;
}
