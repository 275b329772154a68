/*
 * Finds where an HTTP/1.x request head ends and turns it into a RequestHead, refusing malformed
 * input by throwing BadRequestHead. A caller appends bytes to a buffer and calls
 * FindRequestHeadEnd until it gives a length, then passes that prefix to ParseRequestHead. Both
 * walk the lines with NextLine and share the length and carriage-return checks, so limits apply
 * while bytes are still arriving and again at parsing. No state is kept between calls.
 */
#include "platform/web/RequestHead.h"

#include <limits>

#include "platform/base/Text.h"

namespace web {

namespace {

bool IsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// An empty text is no token, which refuses a field line such as ": x"; a blank is no token
// character, which refuses "Host : x".
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

// Field values: visible characters, blanks and bytes of other encodings; no controls.
bool IsFieldValueChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) { return corvexa::TrimView(text, corvexa::Blanks::SpaceAndTab); }

using corvexa::EqualsIgnoringCase;

[[noreturn]] void Refuse(int status, const std::string& message) { throw BadRequestHead(status, message); }

// The line at `start` without its CRLF or LF; `next` is set past the terminator.
// Answers false when no terminator has arrived.
bool NextLine(std::string_view bytes, std::size_t start, std::string_view& line, std::size_t& next) {
    std::size_t newline = bytes.find('\n', start);
    if (newline == std::string_view::npos) return false;
    std::size_t end = newline;
    // The `end > start` test keeps an empty line from looking at the byte before it, which belongs
    // to the previous line or lies before the buffer. Only one CR is removed: "a\r\r\n" leaves
    // "a\r", which CheckNoBareCarriageReturn then refuses.
    if (end > start && bytes[end - 1] == '\r') --end;
    line = bytes.substr(start, end - start);
    next = newline + 1;
    return true;
}

void CheckNoBareCarriageReturn(std::string_view line) {
    if (line.find('\r') != std::string_view::npos) Refuse(400, "Bare carriage return in the request head");
}

// Lengths exactly at a limit pass. The request line has its own status, 414, because its length
// comes mostly from the target.
void CheckLineLength(std::size_t length, bool requestLine, const RequestHeadLimits& limits) {
    if (requestLine && length > limits.maxRequestLine) Refuse(414, "Request line too long");
    if (!requestLine && length > limits.maxFieldLine) Refuse(431, "Request header field too long");
}

// Saturates instead of wrapping, since a wrapped length would look small and misplace the end of
// the body. After 1844674407370955161 a digit 5 still fits and gives exactly the largest value; a
// 6 exceeds the bound and saturates, and further digits leave it there. Signs, blanks and lists
// such as "5, 5" fail the digit test.
std::uint64_t ParseContentLength(std::string_view value) {
    if (value.empty()) Refuse(400, "Content-Length is not a decimal number");
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') Refuse(400, "Content-Length is not a decimal number");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // A length too large to count is over every limit anyway.
        if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            length = std::numeric_limits<std::uint64_t>::max();
        else
            length = length * 10 + digit;
    }
    return length;
}

}  // namespace

// "\r\n\nGET" gives 3. A lone CR at the end is not counted, as its LF may still come. `skipped`
// never passes the size, so compare cannot throw.
std::size_t LeadingBlankLines(std::string_view bytes) {
    std::size_t skipped = 0;
    for (;;) {
        if (bytes.compare(skipped, 2, "\r\n") == 0) skipped += 2;
        else if (bytes.compare(skipped, 1, "\n") == 0) skipped += 1;
        else return skipped;
    }
}

// Scans from the first byte on every call. "GET / HTTP/1.1\r\nHost: a\r\n\r\n" has lines ending at
// 16 and 25 and an empty one ending at 27, so the result is 27.
std::size_t FindRequestHeadEnd(std::string_view bytes, const RequestHeadLimits& limits) {
    std::size_t start = 0;
    std::size_t lines = 0;
    std::string_view line;
    std::size_t next = 0;
    while (NextLine(bytes, start, line, next)) {
        // Measured up to this line's end, terminators included, so body bytes already in the
        // buffer do not count against the head.
        if (next > limits.maxHead) Refuse(431, "Request head too large");
        CheckNoBareCarriageReturn(line);
        // An empty first line does not end the head; it counts as the request line, and
        // ParseRequestHead later refuses it. Callers that tolerate leading blank lines must drop
        // them first with LeadingBlankLines.
        if (line.empty() && lines > 0) return next;
        CheckLineLength(line.size(), lines == 0, limits);
        // The extra one is the request line: with maxFields at 100, 101 lines pass and the next
        // non-empty one is refused.
        if (++lines > limits.maxFields + 1) Refuse(431, "Too many request header fields");
        start = next;
    }
    // The line still arriving: over its limit already, or holding a bare CR
    // (a CR at the very end may yet be followed by its LF).
    std::string_view partial = bytes.substr(start);
    // No end was found, so everything received belongs to the head. Without this check a client
    // that never sends a line feed could make the buffer grow without bound.
    if (bytes.size() > limits.maxHead) Refuse(431, "Request head too large");
    CheckLineLength(partial.size(), lines == 0, limits);
    if (!partial.empty() && partial.back() == '\r') partial.remove_suffix(1);
    CheckNoBareCarriageReturn(partial);
    return std::string_view::npos;
}

// Repeats the line checks, so it does not depend on FindRequestHeadEnd having run with the same
// limits. Rules about a single field are applied as it is read; rules that combine fields wait
// until after the loop, because fields may come in any order.
RequestHead ParseRequestHead(std::string_view head, const RequestHeadLimits& limits) {
    RequestHead result;
    std::string_view line;
    std::size_t next = 0;
    if (!NextLine(head, 0, line, next) || line.empty()) Refuse(400, "Missing request line");
    CheckNoBareCarriageReturn(line);
    CheckLineLength(line.size(), true, limits);

    // request-line = method SP request-target SP HTTP-version, single spaces.
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos) Refuse(400, "Malformed request line");
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) Refuse(400, "Malformed request line");
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Takes all that follows the second space, so a third space ends up here: "GET /a b HTTP/1.1"
    // gives "b HTTP/1.1", which matches no version. A doubled space gives an empty target instead.
    const std::string_view version = line.substr(secondSpace + 1);
    if (!IsToken(method)) Refuse(400, "Malformed request method");
    if (target.empty()) Refuse(400, "Malformed request target");
    // Controls, DEL and bytes from 0x80 up must arrive percent-encoded.
    for (unsigned char c : target)
        if (c <= 0x20 || c >= 0x7F) Refuse(400, "Malformed request target");
    // Accepts a path, "*" or an absolute http or https URL; the scheme is compared in lower case
    // only. A bare "host:443" is refused.
    if (target.front() != '/' && target != "*" && target.rfind("http://", 0) != 0 && target.rfind("https://", 0) != 0)
        Refuse(400, "Malformed request target");
    if (version == "HTTP/1.1") result.minorVersion = 1;
    else if (version == "HTTP/1.0") result.minorVersion = 0;
    else Refuse(400, "Unsupported HTTP version");  // never echoed: it is the client's text
    result.method = std::string(method);
    result.target = std::string(target);

    // Gathered over all Connection fields, since that field may be repeated and its options spread
    // across several lines.
    bool closeAsked = false;
    bool keepAliveAsked = false;
    bool transferEncodingSeen = false;
    int hostFields = 0;
    std::size_t start = next;
    while (NextLine(head, start, line, next)) {
        start = next;
        if (line.empty()) break;
        CheckNoBareCarriageReturn(line);
        CheckLineLength(line.size(), false, limits);
        // A leading blank would continue the previous field's value, which readers may join
        // differently. The line is not empty here, so front() is valid.
        if (IsBlank(line.front())) Refuse(400, "Folded request header line");
        if (result.fields.size() >= limits.maxFields) Refuse(431, "Too many request header fields");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) Refuse(400, "Malformed request header field");
        const std::string_view name = line.substr(0, colon);
        if (!IsToken(name)) Refuse(400, "Malformed request header field name");
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        for (unsigned char c : value)
            if (!IsFieldValueChar(c)) Refuse(400, "Malformed request header field value");

        if (EqualsIgnoringCase(name, "Content-Length")) {
            // Tests presence, not value, so a second field is refused even when it repeats the
            // same number or the first was 0.
            if (result.contentLength) Refuse(400, "Content-Length given more than once");
            result.contentLength = ParseContentLength(value);
        } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            if (transferEncodingSeen) Refuse(400, "Transfer-Encoding given more than once");
            transferEncodingSeen = true;
            // The whole value is compared, so a list such as "gzip, chunked" is refused too.
            if (!EqualsIgnoringCase(value, "chunked")) Refuse(400, "Unsupported transfer coding");
            result.chunked = true;
        } else if (EqualsIgnoringCase(name, "Connection")) {
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                // Without a comma, substr takes the rest and the loop then ends. "close, x" yields
                // "close" and "x"; options other than close and keep-alive are ignored.
                const std::string_view option = TrimBlanks(rest.substr(0, comma));
                if (EqualsIgnoringCase(option, "close")) closeAsked = true;
                if (EqualsIgnoringCase(option, "keep-alive")) keepAliveAsked = true;
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        } else if (EqualsIgnoringCase(name, "Host")) {
            ++hostFields;
        } else if (EqualsIgnoringCase(name, "Expect")) {
            result.expectContinue = EqualsIgnoringCase(value, "100-continue");
        }
        // Fields interpreted above are stored as well, in order of arrival and with repeats kept.
        result.fields.emplace_back(std::string(name), std::string(value));
    }
    if (result.contentLength && transferEncodingSeen) Refuse(400, "Content-Length together with Transfer-Encoding");
    // An HTTP/1.0 message with a transfer coding has no framing we can trust.
    if (transferEncodingSeen && result.minorVersion == 0) Refuse(400, "Transfer-Encoding in an HTTP/1.0 request");
    // Every HTTP/1.1 request names exactly one host; two may name different ones.
    if (hostFields > 1) Refuse(400, "Host given more than once");
    if (hostFields == 0 && result.minorVersion == 1) Refuse(400, "Missing Host header");
    // HTTP/1.1 stays open unless close was asked; HTTP/1.0 closes unless keep-alive was asked.
    // When both options appear, close wins.
    result.keepAlive = !closeAsked && (result.minorVersion == 1 || keepAliveAsked);
    // HTTP/1.0 has no interim 100 answer, so such a client must not be sent one even if it asked.
    if (result.minorVersion == 0) result.expectContinue = false;
    return result;
}

}  // namespace web
