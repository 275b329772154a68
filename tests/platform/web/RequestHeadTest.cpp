// The strict request-head reader: what it accepts, what it refuses with which
// status, and that a head arriving in pieces is found exactly once complete.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/RequestHead.h"

using web::BadRequestHead;
using web::FindRequestHeadEnd;
using web::ParseRequestHead;
using web::RequestHead;

namespace {

// Passes the text on whole, without looking for the end of the head first, so callers give exactly
// one complete head with its closing blank line. A refusal leaves as an exception and fails the
// test that called it.
RequestHead Parse(const std::string& head) { return ParseRequestHead(head); }

// Runs both steps, finding the end and then parsing, and returns the status of whichever refuses.
// Zero means that both accepted the head, so it can never be mistaken for a refusal.
int RefusalStatus(const std::string& head) {
    try {
        // This step can refuse too, since it applies the length limits while it searches; that is
        // why it stands inside the try.
        std::size_t end = FindRequestHeadEnd(head);
        // A head whose end was not found still goes to the parser whole, so the parser has to
        // judge it as it stands.
        ParseRequestHead(end == std::string::npos ? head : head.substr(0, end));
    } catch (const BadRequestHead& refused) {
        return refused.Status();
    }
    return 0;
}

}  // namespace

TEST(RequestHead, ReadsMethodTargetVersionAndFields) {
    RequestHead head = Parse(
        "GET /analises/assuntos/1?fields=a,eq,1 HTTP/1.1\r\nHost: x\r\nX-Pad:   padded value \t\r\n"
        "Cookie: _token=abc\r\n\r\n");
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "/analises/assuntos/1?fields=a,eq,1");
    EXPECT_EQ(head.minorVersion, 1);
    // Stops the test here on a wrong count, because the lines below index into the fields.
    ASSERT_EQ(head.fields.size(), 3u);
    EXPECT_EQ(head.fields[1].first, "X-Pad");
    // The three blanks before the value and the blank and tab after it are dropped, while the
    // blank between the two words stays.
    EXPECT_EQ(head.fields[1].second, "padded value");
    EXPECT_TRUE(head.keepAlive);
    EXPECT_FALSE(head.HasBody());
}

TEST(RequestHead, FramingAndConnectionOptions) {
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told
    // Keep-Alive. Option and coding names match in any letter case, and "close" counts inside a
    // list such as "TE, close". The length 0042 is read as decimal 42, leading zeros and all, and
    // the Expect field has no effect in HTTP/1.0.
    struct Case {
        const char* head;
        bool keepAlive;
        bool chunked;
        // Zero could not stand for "none", since it is a length a request may really state.
        long long contentLength;  // -1: none
        bool expectContinue;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, false, -1, false},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: Close\r\n\r\n", false, false, -1, false},
        {"GET / HTTP/1.1\r\nConnection: TE, close\r\nHost: x\r\n\r\n", false, false, -1, false},
        {"GET / HTTP/1.0\r\n\r\n", false, false, -1, false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, false, -1, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n", true, true, -1, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0042\r\nExpect: 100-continue\r\n\r\n", true, false, 42, true},
        {"POST / HTTP/1.0\r\nContent-Length: 7\r\nExpect: 100-continue\r\n\r\n", false, false, 7, false},
        // Bare LF ends lines as well (RFC 9112 allows it); blank lines are not CR.
        {"GET /ping HTTP/1.1\nHost: x\n\n", true, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        RequestHead head = Parse(c.head);
        EXPECT_EQ(head.keepAlive, c.keepAlive);
        EXPECT_EQ(head.chunked, c.chunked);
        // The cast would turn UINT64_MAX into -1, the same as no length at all, so the saturating
        // case can't be a row of this table and is checked by itself below.
        EXPECT_EQ(head.contentLength ? static_cast<long long>(*head.contentLength) : -1, c.contentLength);
        EXPECT_EQ(head.expectContinue, c.expectContinue);
    }
    // A length too large to count saturates: the host refuses it as too large, not as malformed.
    EXPECT_EQ(*Parse("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n").contentLength,
              UINT64_MAX);
}

TEST(RequestHead, RefusesWhatCouldBeFramedTwoWaysOrIsMalformed) {
    // The control byte row splits its literal after \x01 because the b that follows would
    // otherwise be read as another hex digit.
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, because one row holds a NUL that would end a C
        // string early. That row gives its length, 28, explicitly: 16 bytes of request line, 8 of
        // field and 4 of line ends.
        std::string head;
        // Malformed or ambiguous heads get 400, a request line over its limit 414, and a field
        // over its limit 431.
        int status;
    } cases[] = {
        {"two Content-Length", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 400},
        {"Content-Length list", "POST / HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", 400},
        {"Content-Length and Transfer-Encoding",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"Transfer-Encoding then Content-Length",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400},
        {"gzip coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 400},
        {"chunked twice in one field", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", 400},
        {"Transfer-Encoding twice", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"identity coding", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", 400},
        {"chunked in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"signed length", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
        {"hex length", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", 400},
        {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"length with inner blank", "POST / HTTP/1.1\r\nContent-Length: 1 0\r\n\r\n", 400},
        {"unknown version", "GET /ping FOO/9.9\r\n\r\n", 400},
        {"HTTP/2.0", "GET /ping HTTP/2.0\r\n\r\n", 400},
        {"HTTP/1.2", "GET /ping HTTP/1.2\r\n\r\n", 400},
        {"lower-case version", "GET /ping http/1.1\r\n\r\n", 400},
        {"no version", "GET /ping\r\n\r\n", 400},
        {"two spaces", "GET  /ping HTTP/1.1\r\n\r\n", 400},
        {"method with a slash", "GE/T /ping HTTP/1.1\r\n\r\n", 400},
        {"target not a path", "GET ping HTTP/1.1\r\n\r\n", 400},
        {"folded field", "GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", 400},
        {"blank before colon", "GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 400},
        {"no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"bare CR in a field", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400},
        {"control byte in a value", "GET / HTTP/1.1\r\nX-A: a\x01" "b\r\n\r\n", 400},
        {"NUL in a value", std::string("GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n", 28), 400},
        {"request line too long", "GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"field too long", "GET / HTTP/1.1\r\nX-A: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        // An HTTP/1.1 request names one host: none, or two that may differ, is refused.
        {"HTTP/1.1 without Host", "GET /ping HTTP/1.1\r\nX-A: a\r\n\r\n", 400},
        {"two Host fields", "GET /ping HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", 400},
        {"two Host fields in HTTP/1.0", "GET /ping HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        // The trace shows the row's name, not its head, which may be thousands of bytes long or
        // hold a NUL.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefusalStatus(c.head), c.status);
    }
    // With 101 short fields the head comes to 918 bytes, so it is the number of fields that is
    // refused here, not the length of a line.
    std::string manyFields = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) manyFields += "X-" + std::to_string(i) + ": v\r\n";
    EXPECT_EQ(RefusalStatus(manyFields + "\r\n"), 431);
}

TEST(RequestHead, TheRefusalNeverEchoesTheClientsVersion) {
    try {
        Parse("GET /ping FOO/9.9\r\n\r\n");
        // Without this, a head that was wrongly accepted would leave the try block quietly and the
        // test would pass.
        FAIL() << "accepted";
    } catch (const BadRequestHead& refused) {
        EXPECT_EQ(std::string(refused.what()).find("FOO"), std::string::npos) << refused.what();
    }
}

TEST(RequestHead, AHeadArrivingInPiecesIsFoundWhenComplete) {
    // The head is 341 bytes long, so the loop below tries the sizes 0 to 340; the last of them
    // lacks just the final LF.
    const std::string head = "GET /ping HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(300, 'v') + "\r\n\r\n";
    const std::string stream = head + "GET /next HTTP/1.1\r\n\r\n";  // a pipelined second request
    for (std::size_t size = 0; size < head.size(); ++size)
        ASSERT_EQ(FindRequestHeadEnd(std::string_view(stream).substr(0, size)), std::string::npos) << size;
    // With a second head behind it, the search must stop at the end of the first one.
    EXPECT_EQ(FindRequestHeadEnd(stream), head.size());
    // The end is also found when nothing follows, so the reader need not wait for another byte.
    EXPECT_EQ(FindRequestHeadEnd(std::string_view(stream).substr(0, head.size())), head.size());
    // The result counts bytes, not lines: CRLF, LF and CRLF make 2 + 1 + 2 = 5.
    EXPECT_EQ(web::LeadingBlankLines("\r\n\n\r\nGET"), 5u);

    // Limits hold before the head is complete: a client cannot make us buffer without end.
    web::RequestHeadLimits limits;
    // Neither this line nor the field below has a line end yet. Each is built from the default
    // limit and passes it by the few bytes in front of the filling, so the test follows when a
    // default changes.
    EXPECT_THROW(FindRequestHeadEnd("GET /" + std::string(limits.maxRequestLine, 'a'), limits), BadRequestHead);
    EXPECT_THROW(FindRequestHeadEnd("GET / HTTP/1.1\r\nX: " + std::string(limits.maxFieldLine, 'a'), limits),
                 BadRequestHead);
    // A CR followed by another byte can no longer become a line end, so it is refused at once; a
    // CR that is the last byte so far stays undecided.
    EXPECT_THROW(FindRequestHeadEnd("GET / HTTP/1.1\r\nX: a\rb"), BadRequestHead);
    EXPECT_EQ(FindRequestHeadEnd("GET / HTTP/1.1\r\nX: a\r"), std::string::npos) << "its LF may follow";
}
