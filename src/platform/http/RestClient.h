#pragma once
// A small REST client for the suite's web services: a request names a base
// address and a resource, carries headers, query parameters, basic
// authentication and time limits, and answers status, content type and body.
//
// Transport failures (a name that does not resolve, a refused connection, an
// unreachable peer, a time-out, a TLS failure) raise ERESTClientError or one of
// its descendants. An HTTP error status is an answer like any other and is
// returned, never raised. Error messages name the address without its query
// string and never carry header values, so credentials stay out of them.
#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Dynamic/Var.h>

#include "platform/base/Exception.h"

namespace http {

CORVEXA_DECLARE_EXCEPTION(ERESTClientError, corvexa::Exception);
CORVEXA_DECLARE_EXCEPTION(ERESTHostNotFound, ERESTClientError);
CORVEXA_DECLARE_EXCEPTION(ERESTConnectionRefused, ERESTClientError);
CORVEXA_DECLARE_EXCEPTION(ERESTTimeout, ERESTClientError);
// The answer's body is not the JSON a caller asked for.
CORVEXA_DECLARE_EXCEPTION(ERESTInvalidJSON, ERESTClientError);

using Milliseconds = std::chrono::milliseconds;

// Time limits used when a request sets none.
inline constexpr Milliseconds kDefaultConnectTimeout{30000};
inline constexpr Milliseconds kDefaultReadTimeout{30000};
// Bodies above this size are refused rather than held in memory.
inline constexpr std::size_t kMaxResponseBody = 256u * 1024u * 1024u;

using NameValueList = std::vector<std::pair<std::string, std::string>>;

class RestResponse {
public:
    int StatusCode() const { return status_; }
    const std::string& StatusText() const { return reason_; }
    // The Content-Type header as received ("" when the peer sent none).
    const std::string& ContentType() const { return contentType_; }
    const std::string& Content() const { return content_; }
    const NameValueList& Headers() const { return headers_; }
    // First header of that name (case-insensitive), "" when absent.
    std::string Header(const std::string& name) const;
    // The body parsed as JSON; raises ERESTInvalidJSON when it is not JSON.
    Poco::Dynamic::Var JSONValue() const;

private:
    friend class RestRequest;
    int status_ = 0;
    std::string reason_;
    std::string contentType_;
    std::string content_;
    NameValueList headers_;
};

class RestRequest {
public:
    RestRequest() = default;
    explicit RestRequest(std::string baseURL, std::string resource = {});

    RestRequest& BaseURL(std::string url);
    RestRequest& Resource(std::string resource);
    RestRequest& Method(std::string method);  // "GET" unless set
    // Sets a header; a later value of the same name (case-insensitive) replaces it.
    RestRequest& AddHeader(const std::string& name, const std::string& value);
    RestRequest& AddParameter(std::string name, std::string value);  // query string
    RestRequest& Accept(const std::string& mediaType) { return AddHeader("Accept", mediaType); }
    RestRequest& BasicAuthentication(std::string user, std::string password);
    // One limit for connecting and for each wait on the peer.
    RestRequest& Timeout(Milliseconds limit);
    RestRequest& ConnectTimeout(Milliseconds limit);
    RestRequest& ReadTimeout(Milliseconds limit);
    RestRequest& Body(std::string content, std::string contentType);
    RestRequest& JSONBody(std::string json) { return Body(std::move(json), "application/json"); }

    const std::string& GetBaseURL() const { return baseURL_; }
    const std::string& GetResource() const { return resource_; }
    const std::string& GetMethod() const { return method_; }
    const NameValueList& GetHeaders() const { return headers_; }
    std::string GetHeader(const std::string& name) const;
    const NameValueList& GetParameters() const { return parameters_; }
    bool HasBasicAuthentication() const { return basicAuth_.has_value(); }
    Milliseconds GetConnectTimeout() const { return connectTimeout_; }
    Milliseconds GetReadTimeout() const { return readTimeout_; }

    // Base address and resource joined by one "/", followed by the query string.
    std::string FullURL() const;

    // Sends the request and reads the whole answer.
    RestResponse Execute() const;

private:
    std::string baseURL_;
    std::string resource_;
    std::string method_ = "GET";
    NameValueList headers_;
    NameValueList parameters_;
    std::optional<std::pair<std::string, std::string>> basicAuth_;
    Milliseconds connectTimeout_ = kDefaultConnectTimeout;
    Milliseconds readTimeout_ = kDefaultReadTimeout;
    std::optional<std::pair<std::string, std::string>> body_;  // content, content type
};

// A plain GET of `url` whose body is copied into `out`; answers the status.
// Without a time limit the client's defaults apply.
int GetToStream(const std::string& url, std::ostream& out, std::optional<Milliseconds> timeout = std::nullopt);

}  // namespace http
