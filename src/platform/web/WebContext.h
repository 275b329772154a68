#pragma once
// What one request carries through the engine: request, response, logged user.
#include <chrono>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Cancellation.h"

namespace web {

class EngineLog;
class RouteMetrics;

// Query parameters: names trimmed and lower-cased, values URL-decoded.
using QueryParams = std::map<std::string, std::string>;

// Case-insensitive header storage that keeps the first spelling of a name.
class HeaderList {
public:
    // Sets a header once: a later value replaces an earlier one, an empty
    // value removes it.
    void Set(const std::string& name, const std::string& value);
    void Add(const std::string& name, const std::string& value);  // allows repeats (Set-Cookie)
    std::string Get(const std::string& name) const;                // "" when absent
    bool Has(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }
    std::size_t Count() const { return items_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

class Request {
public:
    std::string method;        // upper case: GET, POST, OPTIONS …
    std::string path;          // decoded path, without query string
    std::string rawQuery;      // as received, after "?"
    std::string remoteAddress;
    HeaderList headers;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> pathParams;  // from "($name)" segments
    std::string body;
    // The metrics series of the route the engine chose (its template, never
    // the concrete path); null when the request was answered before routing.
    RouteMetrics* route = nullptr;
    // Raised by the host when the client goes away before its answer; the
    // request's long work looks at it and stops. Null when nothing watches.
    std::shared_ptr<const corvexa::Cancellation> cancellation;

    const QueryParams& QueryParameters() const { return query_; }
    void SetQueryParameters(QueryParams params) { query_ = std::move(params); }
    std::string Header(const std::string& name) const { return headers.Get(name); }
    std::string Cookie(const std::string& name) const;
    std::string Accept() const { return headers.Get("Accept"); }

private:
    QueryParams query_;
};

class Response {
public:
    int status = 200;
    std::string reason;           // empty: the standard reason of the status
    std::string contentType;      // empty: the engine's default
    HeaderList headers;
    std::vector<std::string> setCookies;  // full Set-Cookie header values

    void SetBody(std::string text) { body_ = std::move(text); stream_.reset(); }
    // A body read from a stream (large files); `length` is sent as Content-Length.
    void SetBodyStream(std::unique_ptr<std::istream> stream, std::streamsize length);
    const std::string& Body() const { return body_; }
    std::istream* BodyStream() const { return stream_.get(); }
    std::streamsize BodyStreamLength() const { return streamLength_; }
    bool HasBodyStream() const { return stream_ != nullptr; }
    std::size_t BodySize() const { return stream_ ? static_cast<std::size_t>(streamLength_) : body_.size(); }

private:
    std::string body_;
    std::unique_ptr<std::istream> stream_;
    std::streamsize streamLength_ = 0;
};

// The logged user of a request; empty unless the token middleware fills it.
class TUser {
public:
    std::string UserName;
    std::vector<std::string> Roles;
    std::optional<std::chrono::system_clock::time_point> LoggedSince;  // UTC
    std::map<std::string, std::string> CustomData;

    bool IsValid() const { return !UserName.empty(); }
    void Clear() { *this = TUser{}; }
};

class WebContext {
public:
    WebContext(Request& request, Response& response, EngineLog* log)
        : request_(request), response_(response), log_(log) {}

    Request& GetRequest() { return request_; }
    Response& GetResponse() { return response_; }
    TUser& LoggedUser() { return user_; }
    EngineLog* Log() const { return log_; }
    // Milliseconds spent in named phases of this request ("authentication" is
    // measured by the engine), for the execution line of the log.
    std::vector<std::pair<std::string, double>>& PhaseTimings() { return phases_; }
    // Keeps `resource` until the request's context ends (its work is done):
    // a place taken for the request is given back then, whatever happened.
    void Hold(std::shared_ptr<void> resource) { held_.push_back(std::move(resource)); }
    double PhaseMilliseconds(const std::string& phase) const {
        for (const auto& [name, ms] : phases_)
            if (name == phase) return ms;
        return 0;
    }

private:
    Request& request_;
    Response& response_;
    EngineLog* log_;
    TUser user_;
    std::vector<std::pair<std::string, double>> phases_;
    std::vector<std::shared_ptr<void>> held_;
};

}  // namespace web
