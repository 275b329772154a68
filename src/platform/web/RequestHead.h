#pragma once
// A strict reader of HTTP/1.x request heads (request line and header fields).
//
//   std::size_t end = web::FindRequestHeadEnd(buffer);          // npos: not complete yet
//   if (end != std::string::npos) {
//       web::RequestHead head = web::ParseRequestHead(std::string_view(buffer).substr(0, end));
//       // head.method, head.target, head.contentLength, head.chunked, head.keepAlive …
//   }
//
// Anything that could frame the message two ways is refused with a
// BadRequestHead carrying the status to answer: repeated Content-Length,
// Content-Length with Transfer-Encoding, a transfer coding other than chunked,
// a length that is not a plain decimal number, a version other than HTTP/1.0 or
// HTTP/1.1, bare CR, folded lines, blanks before the colon; also an HTTP/1.1
// request without a Host field, and any request with two. The connection
// must be closed after such an answer: its later bytes cannot be trusted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"

namespace web {

// A request head refused; `Status()` is the HTTP status to answer (400, 414, 431).
class BadRequestHead : public corvexa::Exception {
public:
    BadRequestHead(int status, const std::string& message) : corvexa::Exception(message), status_(status) {}
    const char* ClassName() const noexcept override { return "EMVCException"; }
    int Status() const noexcept { return status_; }

private:
    int status_;
};

struct RequestHeadLimits {
    std::size_t maxRequestLine = 64 * 1024;  // long filter lists travel in the query string
    std::size_t maxFieldLine = 8 * 1024;
    std::size_t maxFields = 100;
    std::size_t maxHead = 128 * 1024;  // request line and fields together
};

struct RequestHead {
    std::string method;  // as sent (methods are case-sensitive)
    std::string target;  // as sent, not decoded
    int minorVersion = 1;  // HTTP/1.<minorVersion>
    std::vector<std::pair<std::string, std::string>> fields;  // names as sent, values trimmed
    std::optional<std::uint64_t> contentLength;  // saturates at the largest value
    bool chunked = false;
    bool keepAlive = true;      // what the client asked for by version and Connection
    bool expectContinue = false;

    bool HasBody() const { return chunked || (contentLength && *contentLength > 0); }
};

// Number of leading bytes that are blank lines (CRLF or LF), which a server
// skips before a request line.
std::size_t LeadingBlankLines(std::string_view bytes);

// Length of the complete head at the start of `bytes` (through the empty line
// that ends it), or npos when it has not all arrived. Throws BadRequestHead
// when what has arrived is already over the limits or holds a bare CR.
std::size_t FindRequestHeadEnd(std::string_view bytes, const RequestHeadLimits& limits = {});

// Parses one complete head as FindRequestHeadEnd delimits it.
RequestHead ParseRequestHead(std::string_view head, const RequestHeadLimits& limits = {});

}  // namespace web
