// corvexa-suite-standin: a local stand-in of the suite services the reports
// service calls (authentication, product API, file service, logo), for the
// demo and the tests. It serves plain HTTP on 127.0.0.1 only.
//
//   corvexa-suite-standin serve --config FILE [--port N]     (N = 0: a free port)
//   corvexa-suite-standin mint-token --config FILE --user NAME [--roles "a;b"]
//                         [--ttl SECONDS] [--claim NAME=VALUE]...
//   corvexa-suite-standin mint-token --config FILE --anonymous [--ttl SECONDS]
//
// "serve" prints the port it listens on as the first line of its output and
// runs until SIGINT or SIGTERM. It never prints tokens, keys or passwords.
// See README.md next to this file for the configuration and the routes.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Base64Encoder.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include "platform/http/JsonWebToken.h"

namespace fs = std::filesystem;
namespace jwt = http::jwt;
using Poco::JSON::Object;

namespace {

// Set when the server is asked to stop; long-running handlers give up.
std::atomic<bool> stopping{false};

// One entry of the "anonymous" array. Login finds it by publicKey and system together, and
// privateKey is the HS512 key that signs its tokens and that ApiCallAllowed checks them against.
struct AnonymousKey {
    std::string system;
    std::string publicKey;
    std::string privateKey;
};

// Filled once by LoadConfig and const from then on. The handler threads read it through a shared
// reference without a lock, so nothing may change it once the server runs.
struct Config {
    std::string tokenKey;
    std::string privateKeysUser;
    std::string privateKeysPassword;
    std::vector<AnonymousKey> anonymous;
    // In seconds; MintAnonymous adds it to the current time to get "exp".
    long anonymousTtl = 3600;
    fs::path layoutsFolder;
    fs::path logoFile;
    // The file search's answer per search text: status, delay and body.
    struct FileSearch {
        int status = 200;
        long delayMs = 0;
        std::string body;
    };
    // Keyed by the exact search text; Files answers a text that is not in here with 200 and an
    // empty array.
    std::map<std::string, FileSearch> fileSearches;
    bool apiRequiresToken = true;
    std::set<std::string> brokenLayoutIds;  // layouts whose request is cut off without an answer
};

// Ends the process with exit code 2 and never returns, so callers need no return after it. It is
// meant for start-up and command code; handlers throw instead, which costs one request and not the
// whole server.
[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "corvexa-suite-standin: " << message << "\n";
    std::exit(2);
}

// Reads in binary mode because the logo and the layouts must go out byte for byte. A file that
// cannot be opened throws: LoadConfig turns that into Fail, handleRequest into a 500 answer.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing member and an explicit null both give the fallback. Other values are converted to
// text, and a failed conversion throws a Poco exception that LoadConfig reports.
std::string Text(const Object::Ptr& object, const std::string& name, const std::string& fallback = {}) {
    if (!object->has(name) || object->isNull(name)) return fallback;
    return object->getValue<std::string>(name);
}

Config LoadConfig(const std::string& file) {
    Config config;
    Object::Ptr root;
    try {
        // A top-level value that is not an object makes extract throw, so it ends in the same
        // message as a missing file or a syntax error.
        root = Poco::JSON::Parser().parse(ReadFile(file)).extract<Object::Ptr>();
    } catch (const std::exception&) {
        Fail("the configuration " + file + " is not a readable JSON object");
    }
    const fs::path folder = fs::absolute(file).parent_path();
    // Paths count from the configuration file's folder, not the working directory: with
    // /a/b/conf.json, "layouts" becomes /a/b/layouts, while an absolute path stays as it is. An
    // empty text must stay an empty path, because folder / "" would name the folder itself and the
    // empty() checks in Layout and Logo would no longer see an unset option.
    auto relative = [&](const std::string& path) { return path.empty() ? fs::path() : folder / path; };
    try {
        config.tokenKey = Text(root, "tokenKey");
        config.privateKeysUser = Text(root, "privateKeysUser");
        config.privateKeysPassword = Text(root, "privateKeysPassword");
        config.anonymousTtl = root->optValue<long>("anonymousTtl", 3600);
        config.layoutsFolder = relative(Text(root, "layoutsFolder"));
        config.logoFile = relative(Text(root, "logoFile"));
        config.apiRequiresToken = root->optValue<bool>("apiRequiresToken", true);
        // getArray gives a null pointer when the member is absent, which leaves the set empty.
        // Elements are read as text, so 17 and "17" name the same layout.
        if (auto broken = root->getArray("brokenLayoutIds"))
            for (std::size_t i = 0; i < broken->size(); ++i)
                config.brokenLayoutIds.insert(broken->getElement<std::string>(static_cast<unsigned>(i)));
        if (auto keys = root->getArray("anonymous")) {
            for (std::size_t i = 0; i < keys->size(); ++i) {
                auto key = keys->getObject(static_cast<unsigned>(i));
                if (!key) Fail("\"anonymous\" must hold objects");
                config.anonymous.push_back({Text(key, "system"), Text(key, "publicKey"), Text(key, "privateKey")});
            }
        }
        if (auto searches = root->getObject("fileSearches")) {
            // An array is answered as it is; an object {"status", "delayMs", "body"}
            // makes a failing or slow file service.
            for (const auto& [search, results] : *searches) {
                Config::FileSearch answer;
                Poco::Dynamic::Var body = results;
                // Only an object is taken as a specification. Any other value, normally an array,
                // becomes the body itself and keeps status 200 and no delay.
                if (results.type() == typeid(Poco::JSON::Object::Ptr)) {
                    auto spec = results.extract<Poco::JSON::Object::Ptr>();
                    answer.status = spec->optValue<int>("status", 200);
                    // Kept between 0 and 60000 ms: 90000 becomes 60000 and -5 becomes 0.
                    answer.delayMs = std::clamp(spec->optValue<long>("delayMs", 0L), 0L, 60000L);
                    // Without a "body" the answer is an empty array, the same body an unknown
                    // search text gets.
                    body = spec->has("body") ? spec->get("body") : Poco::Dynamic::Var(Poco::JSON::Array::Ptr(new Poco::JSON::Array));
                }
                std::ostringstream json;
                // Turned into text once at load time, so the handler threads share a plain string
                // and no JSON objects.
                Poco::JSON::Stringifier::stringify(body, json);
                answer.body = json.str();
                config.fileSearches[search] = answer;
            }
        }
    } catch (const Poco::Exception& e) {
        Fail("the configuration " + file + " has a member of the wrong type: " + e.displayText());
    }
    // Required for both commands: serve checks user tokens with this key and mint-token signs them
    // with it.
    if (config.tokenKey.empty()) Fail("the configuration needs a \"tokenKey\"");
    return config;
}

// Wall-clock seconds since the epoch, the unit of the iat, nbf and exp claims. The delays in the
// handlers use the steady clock instead, so a clock change does not stretch them.
long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Compact(const Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

// The token of an "Authorization" value, with a leading "bearer " removed.
std::string WithoutScheme(const std::string& authorization) {
    // Trimming comes first, so "Bearer abc" gives "abc" and a bare "abc" stays as it is. A lone
    // "Bearer " shrinks to six characters, no longer matches the prefix and is returned as the
    // text "Bearer", which Authorize then rejects as invalid rather than missing.
    std::string value = Poco::trim(authorization);
    if (value.size() >= 7 && Poco::icompare(value.substr(0, 7), "bearer ") == 0) value = Poco::trim(value.substr(7));
    return value;
}

// The stand-in's rule for user tokens: the last dot-separated part is the
// HS512 signature, under the configured key, of everything before it. A
// standard token has three parts; other shapes pass too, so that tests can
// hand the service malformed tokens that the suite has accepted.
bool SignedWithKey(const std::string& token, const std::string& key) {
    const auto lastDot = token.rfind('.');
    // A token without a dot has no signature part, and one whose only dot comes first has nothing
    // that could be signed.
    if (lastDot == std::string::npos || lastDot == 0) return false;
    // For "a.b.c" the signed text is "a.b" and the signature "c". The computed signature is
    // encoded and compared as text, so the token's own part is never decoded.
    const std::string expected = jwt::Base64UrlEncode(jwt::HmacSha512(key, std::string_view(token).substr(0, lastDot)));
    return jwt::ConstantTimeEquals(expected, std::string_view(token).substr(lastDot + 1));
}

// The payload of a token as a JSON object, when it is one.
Object::Ptr Payload(const std::string& token) {
    const auto parts = jwt::SplitParts(token);
    if (parts.size() < 2) return nullptr;
    const auto bytes = jwt::Base64UrlDecode(parts[1]);
    if (!bytes) return nullptr;
    try {
        // Text that is not JSON, or JSON that is not an object, throws here and gives null like
        // the checks above. Callers must expect null even for a correctly signed token.
        return Poco::JSON::Parser().parse(*bytes).extract<Object::Ptr>();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

// Expiry and not-before, when the payload carries them.
bool TimesHold(const Object::Ptr& payload) {
    // No payload means no times to break. This is what lets Authorize accept a correctly signed
    // token whose content is malformed.
    if (!payload) return true;
    const long long now = Now();
    try {
        // Both limits are inclusive: with exp 1000 the token still holds at second 1000 and fails
        // at 1001, and with nbf 1000 it holds from 1000 on. Reading as double also admits
        // fractional times.
        if (payload->has("exp") && payload->getValue<double>("exp") < static_cast<double>(now)) return false;
        if (payload->has("nbf") && payload->getValue<double>("nbf") > static_cast<double>(now)) return false;
    } catch (const Poco::Exception&) {
        // An exp or nbf that cannot be read as a number makes the token fail instead of being
        // skipped.
        return false;
    }
    return true;
}

// Calls seen since start (or the last reset): path and whether an
// "Authorization" header came with it. Values are never kept.
class CallLog {
public:
    // Handler threads run in parallel and share one log, so each access to the list takes the
    // mutex. The list grows until Reset.
    void Add(const std::string& path, bool hadAuthorization) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(path, hadAuthorization);
    }
    std::string Json() {
        std::lock_guard lock(mutex_);
        Poco::JSON::Array list;
        for (const auto& [path, authorization] : calls_) {
            Object call;
            call.set("path", path);
            call.set("authorization", authorization);
            list.add(call);
        }
        std::ostringstream out;
        list.stringify(out);
        return out.str();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, bool>> calls_;
};

// Answers one request. The objects behind its two references belong to Serve and must outlive
// every handler.
class Handler : public Poco::Net::HTTPRequestHandler {
public:
    Handler(const Config& config, CallLog& log) : config_(config), log_(log) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        try {
            Route(request, response);
        } catch (const std::exception&) {
            // Once the headers are out a second answer is impossible, so the 500 is sent only
            // before that. A request such as /standin/slow?ms=abc ends here, because std::stol
            // throws.
            if (!response.sent()) Json(response, 500, R"({"error":"stand-in failure"})");
        }
    }

private:
    void Route(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
        const Poco::URI uri(request.getURI());
        std::string path = uri.getPath();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const auto query = uri.getQueryParameters();
        // Returns the first value of a repeated name. An absent parameter gives nullopt but one
        // without a value gives an empty string, so a plain "?reset" is enough to clear the log.
        auto parameter = [&](const std::string& name) -> std::optional<std::string> {
            for (const auto& [key, value] : query)
                if (key == name) return value;
            return std::nullopt;
        };

        // Handled before the call is logged and before the method check, so reading the log leaves
        // no trace in it and works with any method. With "reset" the log is cleared first, so the
        // answer no longer holds the earlier calls.
        if (path == "/standin/calls") {
            if (parameter("reset")) log_.Reset();
            return Json(response, 200, log_.Json());
        }
        // Logged before any check, so refused methods and unknown paths are recorded too. The path
        // is stored without its query and trailing slashes.
        log_.Add(path, request.has("Authorization"));

        if (request.getMethod() != "GET") return Json(response, 405, R"({"error":"method not allowed"})");
        if (path == "/api/auth/authorize") return Authorize(request, response);
        if (path == "/api/auth/login") return Login(request, response);
        if (path == "/api/auth/login/keys/private") return PrivateKey(request, response, parameter("public_key"));
        if (path.rfind("/api/corvexa/relatorios/", 0) == 0)
            return Layout(request, response, path.substr(std::string("/api/corvexa/relatorios/").size()));
        if (path == "/api/files/arquivos") return Files(request, response, parameter("search").value_or(""));
        if (path == "/corvexa/img/logo.png") return Logo(response);
        if (path == "/standin/slow") {
            // A missing "ms" counts as 0, and larger values are cut to one minute.
            const long ms = std::clamp(std::stol(parameter("ms").value_or("0")), 0L, 60000L);
            // Sleeps in slices, so that a stopping server does not wait for it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!stopping.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return Json(response, 200, R"({"slow":true})");
        }
        Json(response, 404, R"({"error":"not found"})");
    }

    static void Json(Poco::Net::HTTPServerResponse& response, int status, const std::string& body) {
        // The cast lets any number through, since the status may come from the configuration or
        // from a "status-NNN" user.
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
        // A 204 answer must not carry a body, so the given text is dropped.
        if (status == 204) {
            response.setContentLength(0);
            response.send();
            return;
        }
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(body.size()));
        response.send() << body;
    }

    // 204 for a token signed with the configured key whose times hold; 401
    // otherwise. A token whose "user" is "status-NNN" is answered with NNN.
    void Authorize(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
        const std::string token = WithoutScheme(request.get("Authorization", ""));
        if (token.empty()) return Json(response, 401, R"({"error":"missing token"})");
        // The signature is checked before the payload is looked at, so the claims below take
        // effect only for tokens signed with the configured key.
        if (!SignedWithKey(token, config_.tokenKey)) return Json(response, 401, R"({"error":"invalid token"})");
        const Object::Ptr payload = Payload(token);
        if (!TimesHold(payload)) return Json(response, 401, R"({"error":"expired token"})");
        if (payload && payload->has("user") && payload->get("user").isString()) {
            const std::string user = payload->getValue<std::string>("user");
            // "status-" has 7 characters, so a size of 10 leaves exactly three for the number:
            // "status-503" is answered with 503. For "status-abc" atoi gives 0, which is out of
            // range, and the token gets the normal 204.
            if (user.rfind("status-", 0) == 0 && user.size() == 10) {
                const int status = std::atoi(user.c_str() + 7);
                if (status >= 100 && status <= 599) {
                    Object answer;
                    answer.set("status", status);
                    answer.set("user", user);
                    return Json(response, status, Compact(answer));
                }
            }
        }
        Json(response, 204, "");
    }

    // Here the "Authorization" header holds the public key itself, so no "bearer " is removed. On
    // a match the answer carries a freshly signed token in "access".
    void Login(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
        const std::string publicKey = Poco::trim(request.get("Authorization", ""));
        const std::string system = Poco::trim(request.get("x-system", ""));
        for (const auto& key : config_.anonymous) {
            // Key and system must both match, so one public key may be listed for several systems.
            // Entries with an empty public key are skipped, otherwise a request without the header
            // could match them.
            if (key.publicKey.empty() || key.publicKey != publicKey || key.system != system) continue;
            Object answer;
            answer.set("access", MintAnonymous(key, config_.anonymousTtl));
            return Json(response, 200, Compact(answer));
        }
        Json(response, 401, R"({"error":"unknown public key or system"})");
    }

    void PrivateKey(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                    const std::optional<std::string>& publicKey) {
        bool allowed = false;
        if (request.hasCredentials()) {
            try {
                const Poco::Net::HTTPBasicCredentials credentials(request);
                // An empty configured user closes this route altogether, even for a request with
                // empty credentials.
                allowed = !config_.privateKeysUser.empty() &&
                          jwt::ConstantTimeEquals(credentials.getUsername(), config_.privateKeysUser) &&
                          jwt::ConstantTimeEquals(credentials.getPassword(), config_.privateKeysPassword);
            } catch (const Poco::Exception&) {
                allowed = false;
            }
        }
        if (!allowed) {
            // Must be set before Json, which sends the headers.
            response.set("WWW-Authenticate", "Basic realm=\"keys\"");
            return Json(response, 401, R"({"error":"unauthorized"})");
        }
        for (const auto& key : config_.anonymous) {
            // Looks at the public key alone, unlike Login, so the first entry wins when a key is
            // listed for several systems. A missing parameter ends in the 404 below.
            if (publicKey && key.publicKey == *publicKey) {
                Object answer;
                answer.set("privateKey", key.privateKey);
                return Json(response, 200, Compact(answer));
            }
        }
        Json(response, 404, R"({"error":"unknown public key"})");
    }

    // The product API and the file service take a user token or an anonymous one.
    bool ApiCallAllowed(Poco::Net::HTTPServerRequest& request) const {
        if (!config_.apiRequiresToken) return true;
        const std::string token = WithoutScheme(request.get("Authorization", ""));
        if (token.empty()) return false;
        // The user key is tried first, then each anonymous key. The first key that verifies
        // decides, and only the times can still refuse the token; later keys are not tried.
        if (jwt::VerifyHS512Signature(token, config_.tokenKey)) return TimesHold(Payload(token));
        for (const auto& key : config_.anonymous)
            if (!key.privateKey.empty() && jwt::VerifyHS512Signature(token, key.privateKey))
                return TimesHold(Payload(token));
        return false;
    }

    void Layout(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                const std::string& id) {
        if (!ApiCallAllowed(request)) return Json(response, 401, R"({"error":"unauthorized"})");
        // Checked before the id is tested for being numeric, so any text can be listed as broken.
        if (config_.brokenLayoutIds.count(id)) {
            // A product API that fails mid-way: the connection ends without an answer.
            if (auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request)) impl->socket().shutdown();
            response.setKeepAlive(false);
            return;
        }
        // Accepts digits with an optional leading minus, 11 characters at most: "-12" passes,
        // "1-2" does not. A lone "-" needs its own test because the search from position 1 finds
        // nothing wrong. As the id becomes part of a file name, this also keeps slashes and dots
        // out of the path.
        const bool numeric = !id.empty() && id.size() < 12 &&
                             id.find_first_not_of("0123456789", id[0] == '-' ? 1 : 0) == std::string::npos &&
                             id != "-";
        // "<id>.json" is the whole answer as it stands: a product API that
        // answers something malformed.
        const fs::path answerFile = config_.layoutsFolder / (id + ".json");
        // The .json file wins when a .fr3 with the same id exists as well.
        if (numeric && !config_.layoutsFolder.empty() && fs::is_regular_file(answerFile))
            return Json(response, 200, ReadFile(answerFile));
        const fs::path file = config_.layoutsFolder / (id + ".fr3");
        if (!numeric || config_.layoutsFolder.empty() || !fs::is_regular_file(file))
            return Json(response, 404, R"({"error":"layout not found"})");
        std::ostringstream encoded;
        Poco::Base64Encoder encoder(encoded);
        // Turns off the encoder's line breaks, so the JSON member holds one unbroken base64 text.
        encoder.rdbuf()->setLineLength(0);
        encoder << ReadFile(file);
        // Writes the last incomplete group and its padding; without it encoded.str() could lack
        // the end of the layout.
        encoder.close();
        Object answer;
        answer.set("layout_tpr", encoded.str());
        Json(response, 200, Compact(answer));
    }

    void Files(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
               const std::string& search) {
        if (!ApiCallAllowed(request)) return Json(response, 401, R"({"error":"unauthorized"})");
        const auto found = config_.fileSearches.find(search);
        if (found == config_.fileSearches.end()) return Json(response, 200, "[]");
        // The wait is checked every 10 ms so that a stopping server can cut it short; the
        // configured answer is then sent early. Meanwhile the request occupies one of the pool's
        // threads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(found->second.delayMs);
        while (!stopping.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Json(response, found->second.status, found->second.body);
    }

    // Needs no token, unlike Layout and Files. It writes the answer itself because Json would
    // label the bytes as JSON.
    void Logo(Poco::Net::HTTPServerResponse& response) {
        if (config_.logoFile.empty() || !fs::is_regular_file(config_.logoFile))
            return Json(response, 404, R"({"error":"no logo"})");
        const std::string bytes = ReadFile(config_.logoFile);
        response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
        response.setContentType("image/png");
        response.setContentLength(static_cast<std::streamsize>(bytes.size()));
        response.send() << bytes;
    }

public:
    // Static and public because MintToken calls it without a handler. At second 1000 a ttl of 3600
    // gives iat and nbf 1000 and exp 4600; a negative ttl gives a token that has already expired.
    static std::string MintAnonymous(const AnonymousKey& key, long ttl) {
        const long long now = Now();
        Object payload;
        payload.set("access_key", key.publicKey);
        payload.set("iat", now);
        payload.set("nbf", now);
        payload.set("exp", now + ttl);
        return jwt::SignHS512(Compact(payload), key.privateKey);
    }

private:
    const Config& config_;
    CallLog& log_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(const Config& config, CallLog& log) : config_(config), log_(log) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        // The server deletes the handler after the request, so each call must return a new object.
        return new Handler(config_, log_);
    }

private:
    const Config& config_;
    CallLog& log_;
};

// Options are stored without their leading dashes and the last one given wins. Claims have their
// own list because --claim may be repeated.
struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;
    std::vector<std::string> claims;
    bool anonymous = false;
};

Arguments Parse(int argc, char** argv) {
    Arguments args;
    if (argc < 2) Fail("usage: corvexa-suite-standin serve|mint-token --config FILE [options]");
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // The only option without a value, so it must be handled before the check that demands
        // one.
        if (option == "--anonymous") {
            args.anonymous = true;
            continue;
        }
        // Every other option takes the next argument as its value, so a trailing "--port" is
        // refused.
        if (option.rfind("--", 0) != 0 || i + 1 >= argc) Fail("unexpected argument " + option);
        const std::string value = argv[++i];
        if (option == "--claim")
            args.claims.push_back(value);
        else
            args.options[option.substr(2)] = value;
    }
    return args;
}

int Serve(const Arguments& args) {
    const auto configFile = args.options.find("config");
    if (configFile == args.options.end()) Fail("serve needs --config FILE");
    const Config config = LoadConfig(configFile->second);
    int port = 0;
    // Text that is no number makes std::stoi throw, which main reports with exit code 2.
    if (auto given = args.options.find("port"); given != args.options.end()) port = std::stoi(given->second);
    if (port < 0 || port > 65535) Fail("--port must be between 0 and 65535");

    // Signals are taken by sigwait below, not by the server threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must happen before the pool and the server create threads, because threads inherit the mask.
    // With the signals left unblocked, a SIGTERM could end the process at once instead of reaching
    // sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the pool and the server, and therefore destroyed after them, since the
    // handlers keep references to it and to config.
    CallLog log;
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
    auto params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(16);
    params->setKeepAlive(false);
    // An own pool, so that every handler thread has ended before the program does.
    Poco::ThreadPool threads(2, 16);
    // The server takes ownership of the factory and the parameters, so neither is deleted here.
    Poco::Net::HTTPServer server(new Factory(config, log), threads, socket, params);
    server.start();
    // The port is read back from the socket because with port 0 the system has chosen it.
    // std::endl flushes, so a program reading this output through a pipe gets the number at once.
    std::cout << socket.address().port() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    // Set before the server is stopped, so that sleeping handlers leave their loops within about
    // 10 ms. Otherwise joinAll could wait for a delay of up to a minute.
    stopping = true;
    server.stopAll(true);
    threads.joinAll();
    return 0;
}

int MintToken(const Arguments& args) {
    const auto configFile = args.options.find("config");
    if (configFile == args.options.end()) Fail("mint-token needs --config FILE");
    const Config config = LoadConfig(configFile->second);
    long ttl = 3600;
    if (auto given = args.options.find("ttl"); given != args.options.end()) ttl = std::stol(given->second);

    if (args.anonymous) {
        if (config.anonymous.empty()) Fail("the configuration has no anonymous key");
        // Uses the first configured key only, and the lifetime comes from --ttl, not from
        // anonymousTtl.
        std::cout << Handler::MintAnonymous(config.anonymous.front(), ttl) << std::endl;
        return 0;
    }
    const auto user = args.options.find("user");
    if (user == args.options.end()) Fail("mint-token needs --user NAME (or --anonymous)");
    const long long now = Now();
    Object payload;
    payload.set("user", user->second);
    if (auto roles = args.options.find("roles"); roles != args.options.end()) payload.set("roles", roles->second);
    payload.set("iat", now);
    payload.set("exp", now + ttl);
    // Set after the standard claims, so they can replace them: --claim exp=1 makes a correctly
    // signed but expired token.
    for (const auto& claim : args.claims) {
        const auto equals = claim.find('=');
        // Only the first equals sign splits: "a=b=c" gives the name "a" and the value "b=c". An
        // empty value is allowed, an empty name is not.
        if (equals == std::string::npos || equals == 0) Fail("--claim wants NAME=VALUE");
        const std::string name = claim.substr(0, equals), value = claim.substr(equals + 1);
        // At most 18 digits, which always fit into a long long, so std::stoll cannot overflow.
        // "42" becomes a JSON number, while "-5" and "1.5" stay strings.
        const bool number = !value.empty() && value.size() < 19 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            payload.set(name, std::stoll(value));
        else
            payload.set(name, value);
    }
    std::cout << jwt::SignHS512(Compact(payload), config.tokenKey) << std::endl;
    return 0;
}

}  // namespace

// Poco::Exception is caught first because it derives from std::exception and only displayText
// gives its full message. Each path either returns a command's result or ends in Fail.
int main(int argc, char** argv) {
    try {
        const Arguments args = Parse(argc, argv);
        if (args.command == "serve") return Serve(args);
        if (args.command == "mint-token") return MintToken(args);
        Fail("unknown command " + args.command + " (serve or mint-token)");
    } catch (const Poco::Exception& e) {
        Fail(e.displayText());
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}
