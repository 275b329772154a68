#pragma once
// The MVC engine of one web module: settings, middleware chain, router,
// controllers and exception handler.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/Controller.h"
#include "platform/web/Metrics.h"
#include "platform/web/Middleware.h"
#include "platform/web/WebContext.h"

namespace web {

using EngineConfig = std::map<std::string, std::string>;

// Called with the exception, the selected controller (may be null), the
// request context and a "handled" flag the handler sets when it answered.
using ExceptionHandler =
    std::function<void(const std::exception& error, Controller* selected, WebContext& context, bool& handled)>;

class Engine {
public:
    // The callback fills the settings at creation, as the web module wants them.
    explicit Engine(const std::function<void(EngineConfig&)>& configure);

    const EngineConfig& Config() const { return config_; }
    std::string ConfigValue(const std::string& key) const;
    // Largest request body accepted; bigger ones are refused with 413.
    std::size_t MaxRequestSize() const;

    Engine& AddMiddleware(std::shared_ptr<IMiddleware> middleware);
    Engine& AddController(ControllerDescriptor descriptor);
    Engine& ClearControllers();
    Engine& SetExceptionHandler(ExceptionHandler handler);
    const std::vector<ControllerDescriptor>& Controllers() const { return controllers_; }

    // Runs the pipeline for one request whose body is already within limits.
    void Handle(WebContext& context);

    // Parses a raw query string the engine's way (trimmed lower-case names,
    // URL-decoded values, a name without "=" present and empty, a name given
    // twice with "=" refused).
    static QueryParams ParseQueryString(const std::string& rawQuery);

private:
    struct Match {
        const ControllerDescriptor* controller = nullptr;
        const ActionDescriptor* action = nullptr;
        RouteMetrics* metrics = nullptr;
        std::map<std::string, std::string> pathParams;
    };
    Match Route(const Request& request) const;
    void RunPipeline(WebContext& context, std::unique_ptr<Controller>& controller);
    void ApplyDefaultContentType(Response& response) const;

    EngineConfig config_;
    std::vector<std::shared_ptr<IMiddleware>> middlewares_;
    std::vector<ControllerDescriptor> controllers_;
    // Path segments of every action, split once when its controller is added.
    std::vector<std::vector<std::vector<std::string>>> routeSegments_;
    // The metrics series of every action, by its route template.
    std::vector<std::vector<RouteMetrics*>> routeMetrics_;
    ExceptionHandler exceptionHandler_;
};

}  // namespace web
