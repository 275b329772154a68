/*
 * Builds, sends and reads one HTTP or HTTPS exchange at a time on top of Poco. RestRequest gathers
 * its settings unchecked; Execute joins them into an address, and ParseTarget refuses a bad one
 * before a connection opens. Execute and GetToStream both hand an Exchange to Transfer, which
 * opens a session, sends the request, copies the body into a stream and turns transport failures
 * into the client's own errors. Execute buffers that body for a RestResponse, while GetToStream
 * lets it flow straight to its caller. HTTPS sessions share one TLS context.
 */
#include "platform/http/RestClient.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/String.h>
#include <Poco/URI.h>

namespace http {
namespace {

bool SameName(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

// CR, LF or NUL in a header would let a value start a header of its own.
bool SafeHeaderText(const std::string& text) {
    // The explicit length of 3 keeps the NUL in the search set; a string built from the bare
    // literal would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The first match changes in place and keeps its position and spelling: "accept" set after
// "Accept" leaves one entry named "Accept".
void SetOrReplace(NameValueList& list, const std::string& name, const std::string& value) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return SameName(item.first, name); });
    if (it != list.end())
        it->second = value;
    else
        list.emplace_back(name, value);
}

// The TLS client context: peers must present a certificate that chains to the
// system's trusted roots and names the host. Built once, read-only afterwards.
Poco::Net::Context::Ptr ClientContext() {
    // The static's initialiser runs once, even when several threads make their first HTTPS request
    // together.
    static Poco::Net::Context::Ptr context = [] {
        Poco::Net::initializeSSL();
        return Poco::Net::Context::Ptr(new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "",
                                                              Poco::Net::Context::VERIFY_RELAXED, 9, true));
    }();
    return context;
}

// Scheme, host, port and path: what an error message may show of an address.
std::string DisplayAddress(const Poco::URI& uri) {
    // Query, fragment and user info are left out. Without an explicit port the scheme's usual one
    // shows: under https, "host/a?k=1" reads "host:443/a".
    std::string text = uri.getScheme() + "://" + uri.getHost();
    if (!uri.getHost().empty()) text += ":" + std::to_string(uri.getPort());
    return text + uri.getPath();
}

struct Target {
    Poco::URI uri;
    std::string display;
};

Target ParseTarget(const std::string& url) {
    Target target;
    try {
        target.uri = Poco::URI(url);
    } catch (const Poco::Exception&) {
        // Text that does not parse cannot have its query cut off, so the message leaves the
        // address out.
        throw ERESTClientError("Invalid address for a REST request");
    }
    const std::string scheme = Poco::toLower(target.uri.getScheme());
    // Filled before the check below, whose message quotes it.
    target.display = DisplayAddress(target.uri);
    if ((scheme != "http" && scheme != "https") || target.uri.getHost().empty())
        throw ERESTClientError("Invalid address for a REST request: \"" + target.display + "\"");
    return target;
}

// What Transfer needs beside the address. The two pointers borrow their pairs, which must outlive
// the call; null means no credentials or no body.
struct Exchange {
    std::string method = "GET";
    NameValueList headers;
    const std::pair<std::string, std::string>* basicAuth = nullptr;
    const std::pair<std::string, std::string>* body = nullptr;
    Milliseconds connectTimeout = kDefaultConnectTimeout;
    Milliseconds readTimeout = kDefaultReadTimeout;
};

// Copies at most `limit` bytes from `in` to `out`; more is an error.
void CopyLimited(std::istream& in, std::ostream& out, std::size_t limit, const std::string& display) {
    char buffer[16384];
    std::size_t total = 0;
    while (in) {
        // The last read may fill only part of the buffer and set the fail state; gcount still
        // tells how much came, so that part is written before the loop ends.
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
        // Tested before the write, so `out` never gets more than `limit` bytes. With a limit of
        // 20000 and full reads, 16384 bytes are written and the second read, making 32768, throws.
        if (total > limit) throw ERESTClientError("The answer of " + display + " is larger than the client accepts");
        out.write(buffer, got);
    }
}

// Sends one request and streams the answer's body into `sink`. Translates the
// transport failures into the client's own errors.
void Transfer(const Target& target, const Exchange& exchange, Poco::Net::HTTPResponse& response, std::ostream& sink) {
    const std::string& display = target.display;
    try {
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (Poco::toLower(target.uri.getScheme()) == "https")
            session = std::make_unique<Poco::Net::HTTPSClientSession>(target.uri.getHost(), target.uri.getPort(),
                                                                      ClientContext());
        else
            session = std::make_unique<Poco::Net::HTTPClientSession>(target.uri.getHost(), target.uri.getPort());
        // Timespan counts microseconds, so 30000 ms become 30000000. The three limits are for
        // connecting, sending and receiving; the read limit serves the last two.
        session->setTimeout(Poco::Timespan(exchange.connectTimeout.count() * 1000),
                            Poco::Timespan(exchange.readTimeout.count() * 1000),
                            Poco::Timespan(exchange.readTimeout.count() * 1000));
        session->setKeepAlive(false);

        std::string pathAndQuery = target.uri.getPathAndQuery();
        // The request line needs a path, which an address of a host alone lacks.
        if (pathAndQuery.empty()) pathAndQuery = "/";
        Poco::Net::HTTPRequest request(exchange.method, pathAndQuery, Poco::Net::HTTPMessage::HTTP_1_1);
        for (const auto& [name, value] : exchange.headers) {
            if (name.empty() || !SafeHeaderText(name) || !SafeHeaderText(value))
                throw ERESTClientError("A header of the request to " + display + " holds a line break");
            request.set(name, value);
        }
        if (exchange.basicAuth) {
            if (!SafeHeaderText(exchange.basicAuth->first) || !SafeHeaderText(exchange.basicAuth->second))
                throw ERESTClientError("The credentials of the request to " + display + " hold a line break");
            // Comes after the caller's headers, so it replaces an Authorization header set through
            // AddHeader.
            Poco::Net::HTTPBasicCredentials(exchange.basicAuth->first, exchange.basicAuth->second).authenticate(request);
        }
        if (exchange.body) {
            // Type and length override the caller's headers of those names, and must be set before
            // sendRequest writes the headers out. The length counts bytes, not characters.
            request.setContentType(exchange.body->second);
            request.setContentLength(static_cast<std::streamsize>(exchange.body->first.size()));
        }
        std::ostream& requestBody = session->sendRequest(request);
        if (exchange.body) requestBody << exchange.body->first;
        // The stream belongs to the session, so the body is copied while `session` lives. The
        // status is not looked at: a 404's body is copied like a 200's.
        std::istream& answer = session->receiveResponse(response);
        CopyLimited(answer, sink, kMaxResponseBody, display);
    } catch (const ERESTClientError&) {
        // Handlers are tried from the top, so derived types stand before their bases: the two host
        // errors before DNSException, the certificate error before SSLException,
        // NoMessageException before MessageException, and Poco::Exception after them all.
        throw;
    } catch (const Poco::Net::HostNotFoundException&) {
        throw ERESTHostNotFound("Host not found: " + display);
    } catch (const Poco::Net::NoAddressFoundException&) {
        throw ERESTHostNotFound("Host not found: " + display);
    } catch (const Poco::Net::DNSException&) {
        throw ERESTHostNotFound("Host name could not be resolved: " + display);
    } catch (const Poco::Net::ConnectionRefusedException&) {
        throw ERESTConnectionRefused("Connection refused: " + display);
    } catch (const Poco::TimeoutException&) {
        throw ERESTTimeout("No answer within the time limit from " + display);
    } catch (const Poco::Net::CertificateValidationException&) {
        throw ERESTClientError("The certificate of " + display + " was not accepted");
    } catch (const Poco::Net::SSLException& e) {
        throw ERESTClientError("Secure connection to " + display + " failed: " + e.message());
    } catch (const Poco::Net::NoMessageException&) {
        throw ERESTClientError("No answer from " + display + ": the connection was closed");
    } catch (const Poco::Net::MessageException&) {
        throw ERESTClientError("The answer of " + display + " is not a valid HTTP message");
    } catch (const Poco::Exception& e) {
        throw ERESTClientError("REST request to " + display + " failed: " + e.displayText());
    } catch (const std::ios_base::failure&) {
        // A standard library type, which the Poco handler above does not catch.
        throw ERESTClientError("REST request to " + display + " failed while reading the answer");
    }
}

}  // namespace

std::string RestResponse::Header(const std::string& name) const {
    for (const auto& [key, value] : headers_)
        if (SameName(key, name)) return value;
    return {};
}

// Parses anew on each call. The status plays no part, so an error answer's JSON body can be read
// too.
Poco::Dynamic::Var RestResponse::JSONValue() const {
    try {
        Poco::JSON::Parser parser;
        return parser.parse(content_);
    } catch (const Poco::Exception&) {
        throw ERESTInvalidJSON("The answer's body is not valid JSON");
    }
}

RestRequest::RestRequest(std::string baseURL, std::string resource)
    : baseURL_(std::move(baseURL)), resource_(std::move(resource)) {}

RestRequest& RestRequest::BaseURL(std::string url) {
    baseURL_ = std::move(url);
    return *this;
}
RestRequest& RestRequest::Resource(std::string resource) {
    resource_ = std::move(resource);
    return *this;
}
RestRequest& RestRequest::Method(std::string method) {
    // HTTP methods are case-sensitive, so "post" is stored and sent as "POST".
    method_ = Poco::toUpper(method);
    return *this;
}
RestRequest& RestRequest::AddHeader(const std::string& name, const std::string& value) {
    SetOrReplace(headers_, name, value);
    return *this;
}
// Unlike a header, a repeated name is kept: both values reach the query string in the order added.
// Values are given unencoded; FullURL encodes them.
RestRequest& RestRequest::AddParameter(std::string name, std::string value) {
    parameters_.emplace_back(std::move(name), std::move(value));
    return *this;
}
RestRequest& RestRequest::BasicAuthentication(std::string user, std::string password) {
    basicAuth_.emplace(std::move(user), std::move(password));
    return *this;
}
RestRequest& RestRequest::Timeout(Milliseconds limit) {
    // Overwrites both limits, so a separate ConnectTimeout or ReadTimeout has to be set after this
    // call.
    connectTimeout_ = readTimeout_ = limit;
    return *this;
}
RestRequest& RestRequest::ConnectTimeout(Milliseconds limit) {
    connectTimeout_ = limit;
    return *this;
}
RestRequest& RestRequest::ReadTimeout(Milliseconds limit) {
    readTimeout_ = limit;
    return *this;
}
// Replaces an earlier body but leaves the method alone, so a POST needs its own call to Method.
RestRequest& RestRequest::Body(std::string content, std::string contentType) {
    body_.emplace(std::move(content), std::move(contentType));
    return *this;
}

// Sees the headers set through AddHeader, not those Transfer adds for credentials and body.
std::string RestRequest::GetHeader(const std::string& name) const {
    for (const auto& [key, value] : headers_)
        if (SameName(key, name)) return value;
    return {};
}

std::string RestRequest::FullURL() const {
    std::string url = baseURL_;
    if (!resource_.empty()) {
        // "api" with "users" and "api/" with "/users" both give "api/users"; when just one side
        // has the slash, the two are simply joined.
        const bool baseSlash = !url.empty() && url.back() == '/';
        const bool resourceSlash = resource_.front() == '/';
        if (baseSlash && resourceSlash)
            url += resource_.substr(1);
        else if (!baseSlash && !resourceSlash)
            url += "/" + resource_;
        else
            url += resource_;
    }
    // Without parameters the text goes back unparsed; a malformed address then fails in
    // ParseTarget.
    if (parameters_.empty()) return url;
    Poco::URI uri;
    try {
        uri = Poco::URI(url);
    } catch (const Poco::Exception&) {
        throw ERESTClientError("Invalid address for a REST request");
    }
    // Each pair is percent-encoded and appended to a query the address already has: "?x=1" with y
    // set to "a b" gives "?x=1&y=a%20b".
    for (const auto& [name, value] : parameters_) uri.addQueryParameter(name, value);
    return uri.toString();
}

RestResponse RestRequest::Execute() const {
    const Target target = ParseTarget(FullURL());
    Exchange exchange;
    exchange.method = method_;
    exchange.headers = headers_;
    // Points into this request's own members, which stay put while Transfer runs.
    exchange.basicAuth = basicAuth_ ? &*basicAuth_ : nullptr;
    exchange.body = body_ ? &*body_ : nullptr;
    exchange.connectTimeout = connectTimeout_;
    exchange.readTimeout = readTimeout_;

    Poco::Net::HTTPResponse answer;
    std::ostringstream body;
    Transfer(target, exchange, answer, body);

    RestResponse response;
    response.status_ = static_cast<int>(answer.getStatus());
    response.reason_ = answer.getReason();
    // Poco's get throws for a missing header, hence the test first.
    response.contentType_ = answer.has("Content-Type") ? answer.get("Content-Type") : std::string();
    response.content_ = std::move(body).str();
    // Repeated headers such as Set-Cookie keep an entry each.
    for (const auto& [name, value] : answer) response.headers_.emplace_back(name, value);
    return response;
}

// If the transfer fails midway, `out` may already hold part of the body. An error status writes
// its body there too, so check the returned status before using the output.
int GetToStream(const std::string& url, std::ostream& out, std::optional<Milliseconds> timeout) {
    const Target target = ParseTarget(url);
    Exchange exchange;
    if (timeout) exchange.connectTimeout = exchange.readTimeout = *timeout;
    Poco::Net::HTTPResponse answer;
    Transfer(target, exchange, answer, out);
    return static_cast<int>(answer.getStatus());
}

}  // namespace http
