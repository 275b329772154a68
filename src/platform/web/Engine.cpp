/*
 * Takes a request through middlewares, routing and a controller action, and turns exceptions into
 * an answer. Handle wraps RunPipeline, which lets middlewares act before routing, parses the
 * query, finds the action with Route, creates the controller and runs the steps around the action.
 * Routes are prepared when a controller is added, as segments and metrics stored in vectors
 * parallel to the controllers. A shared `handled` flag lets a middleware or the controller's
 * before step skip the action.
 */
#include "platform/web/Engine.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/web/Exceptions.h"

namespace web {

namespace {

using corvexa::Lower;
using corvexa::Trim;

// A broken "%XX" escape is the client's fault.
std::string UrlDecode(const std::string& text, bool plusIsBlank) {
    auto decoded = corvexa::PercentDecode(text, {.plusIsBlank = plusIsBlank});
    if (!decoded) throw EMVCException("Malformed percent-encoding in the request", 400);
    return std::move(*decoded);
}

// Empty segments are dropped, so "/a//b/" gives "a" and "b", and "/" gives none; a trailing slash
// therefore makes no difference to routing.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// Needs at least one character of name: "($id)" is a parameter, "($)" is literal text.
bool IsParameterSegment(const std::string& segment) {
    return segment.size() > 3 && segment.compare(0, 2, "($") == 0 && segment.back() == ')';
}

}  // namespace

Engine::Engine(const std::function<void(EngineConfig&)>& configure) {
    if (configure) configure(config_);
}

std::string Engine::ConfigValue(const std::string& key) const {
    auto it = config_.find(key);
    return it == config_.end() ? std::string() : it->second;
}

std::size_t Engine::MaxRequestSize() const {
    std::string text = ConfigValue("max_request_size");
    // The default, 5 MiB, applies when the setting is missing or cannot be read as a whole number.
    return corvexa::ReadWholeNumber<std::size_t>(text).value_or(5242880);
}

Engine& Engine::AddMiddleware(std::shared_ptr<IMiddleware> middleware) {
    middlewares_.push_back(std::move(middleware));
    return *this;
}

// Splits the templates once, so that Route need not do it per request. The three vectors share
// their indexes: controller first, then action. They must grow together.
Engine& Engine::AddController(ControllerDescriptor descriptor) {
    std::vector<std::vector<std::string>> actions;
    std::vector<RouteMetrics*> metrics;
    for (const ActionDescriptor& action : descriptor.actions) {
        std::vector<std::string> segments = SplitPath(descriptor.path);
        for (auto& segment : SplitPath(action.path)) segments.push_back(std::move(segment));
        std::string routeTemplate;
        for (const std::string& segment : segments) routeTemplate += "/" + segment;
        // Metrics are looked up by template, not by request path, so requests for different ids
        // count under one route.
        metrics.push_back(&Metrics::Instance().Route(routeTemplate.empty() ? "/" : routeTemplate));
        actions.push_back(std::move(segments));
    }
    routeSegments_.push_back(std::move(actions));
    routeMetrics_.push_back(std::move(metrics));
    controllers_.push_back(std::move(descriptor));
    return *this;
}

// All three are emptied together, because Route uses one index for them all.
Engine& Engine::ClearControllers() {
    controllers_.clear();
    routeSegments_.clear();
    routeMetrics_.clear();
    return *this;
}

Engine& Engine::SetExceptionHandler(ExceptionHandler handler) {
    exceptionHandler_ = std::move(handler);
    return *this;
}

// Names are decoded, trimmed and lowercased before they are compared, so "A=1&a=2" is a duplicate
// and fails with 400. A name without "=" may repeat and has an empty value.
QueryParams Engine::ParseQueryString(const std::string& rawQuery) {
    QueryParams params;
    std::vector<std::string> withValue;  // names already given with "="
    std::size_t start = 0;
    while (start <= rawQuery.size()) {
        std::size_t end = rawQuery.find('&', start);
        if (end == std::string::npos) end = rawQuery.size();
        std::string piece = rawQuery.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Splits at the first "=", so "a=b=c" gives the value "b=c". Decoding comes after the
        // split, so an escaped "&" or "=" stays part of the text.
        std::size_t equals = piece.find('=');
        bool hasValue = equals != std::string::npos;
        std::string name = Lower(Trim(UrlDecode(hasValue ? piece.substr(0, equals) : piece, true)));
        std::string value = hasValue ? UrlDecode(piece.substr(equals + 1), true) : std::string();
        if (name.empty()) continue;
        if (hasValue) {
            if (std::find(withValue.begin(), withValue.end(), name) != withValue.end())
                throw EMVCException("Duplicate query parameter \"" + name + "\"", 400);
            withValue.push_back(name);
            // Overwrites the empty value left by an earlier bare name: "a&a=1" gives "1".
            params[name] = value;
        } else {
            params.emplace(name, std::string());  // keeps a value given elsewhere with "="
        }
    }
    return params;
}

// The first match in order of registration wins, so a literal path must be added before a
// parameter path that would also fit it. The method and the number of segments are checked before
// the segments themselves. Without a match the result has no action.
Engine::Match Engine::Route(const Request& request) const {
    const std::vector<std::string> pathSegments = SplitPath(request.path);
    for (std::size_t c = 0; c < controllers_.size(); ++c) {
        const ControllerDescriptor& controller = controllers_[c];
        for (std::size_t a = 0; a < controller.actions.size(); ++a) {
            const ActionDescriptor& action = controller.actions[a];
            if (std::find(action.methods.begin(), action.methods.end(), request.method) == action.methods.end())
                continue;
            const std::vector<std::string>& templateSegments = routeSegments_[c][a];
            if (templateSegments.size() != pathSegments.size()) continue;
            Match match;
            bool matches = true;
            for (std::size_t i = 0; i < templateSegments.size() && matches; ++i) {
                const std::string& part = templateSegments[i];
                if (IsParameterSegment(part)) {
                    // Cuts off "($" and ")": for "($id)", 5 characters long, it takes 2 characters
                    // from position 2, "id".
                    match.pathParams[part.substr(2, part.size() - 3)] = UrlDecode(pathSegments[i], false);
                } else {
                    // Literal segments are compared without regard to case and, unlike parameters,
                    // without decoding.
                    matches = corvexa::EqualsIgnoringCase(part, pathSegments[i]);
                }
            }
            if (!matches) continue;
            match.controller = &controller;
            match.action = &action;
            match.metrics = routeMetrics_[c][a];
            return match;
        }
    }
    return {};
}

// "text/html" with charset "UTF-8" gives "text/html;charset=utf-8"; without a charset the type
// stands alone.
void Engine::ApplyDefaultContentType(Response& response) const {
    std::string type = ConfigValue("default_content_type");
    std::string charset = Lower(ConfigValue("default_content_charset"));
    response.contentType = charset.empty() ? type : type + ";charset=" + charset;
}

// The controller is handed back through the parameter, so that Handle can still pass it to the
// exception handler when a later step throws.
void Engine::RunPipeline(WebContext& context, std::unique_ptr<Controller>& controller) {
    Request& request = context.GetRequest();
    Response& response = context.GetResponse();

    bool handled = false;
    for (auto& middleware : middlewares_) {
        middleware->OnBeforeRouting(context, handled);
        // Ends the request at once: no routing takes place and no after steps run.
        if (handled) return;
    }

    request.SetQueryParameters(ParseQueryString(request.rawQuery));

    Match match = Route(request);
    if (match.action == nullptr) {
        // Unmatched requests share one metrics entry, so unknown paths do not each create their
        // own.
        request.route = &Metrics::Instance().Unmatched();
        response.status = 404;
        response.reason = "Not Found";
        response.contentType = "text/plain;charset=utf-8";
        response.SetBody("Not Found");
        return;
    }
    request.pathParams = std::move(match.pathParams);
    request.route = match.metrics;
    const std::string& className = match.controller->qualifiedClassName;
    const std::string& actionName = match.action->name;

    controller = match.controller->create();
    controller->AttachContext(context);
    const auto authenticationStart = std::chrono::steady_clock::now();
    for (auto& middleware : middlewares_) {
        middleware->OnBeforeControllerAction(context, className, actionName, handled);
        if (handled) break;
    }
    // Covers the before-action steps of the middlewares, and is recorded also when one of them
    // handled the request.
    context.PhaseTimings().emplace_back(
        "authentication",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - authenticationStart).count());
    if (!handled) {
        // Set before the controller's own steps, so that they can replace the content type.
        ApplyDefaultContentType(response);
        controller->OnBeforeAction(actionName, handled);
        if (!handled) {
            match.action->invoke(*controller, request);
            controller->OnAfterAction(actionName);
        }
    }
    // The after steps run in the order of registration, also when the action was skipped; an
    // exception in an earlier step passes them by.
    for (auto& middleware : middlewares_) middleware->OnAfterControllerAction(context, className, actionName, handled);
    for (auto& middleware : middlewares_) middleware->OnAfterRouting(context, handled);
}

void Engine::Handle(WebContext& context) {
    std::unique_ptr<Controller> controller;
    try {
        RunPipeline(context, controller);
    } catch (const std::exception& error) {
        bool handled = false;
        if (exceptionHandler_) {
            try {
                // The controller is null here if the exception came before one was created.
                exceptionHandler_(error, controller.get(), context, handled);
            } catch (...) {
                // The handler may have set the flag before it threw; resetting it makes sure the
                // plain 500 answer is given.
                handled = false;
            }
        }
        if (!handled) {
            Response& response = context.GetResponse();
            response.status = 500;
            response.contentType = "text/plain;charset=utf-8";
            response.SetBody("Internal Server Error");
        }
    }
    // The controller (and whatever it owns) goes before the answer is sent.
    controller.reset();
}

}  // namespace web
