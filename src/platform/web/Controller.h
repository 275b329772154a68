#pragma once
// Controllers and their action tables. A controller class describes itself
// with a ControllerDescriptor; the engine creates one instance per request.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"

namespace web {

class Controller {
public:
    virtual ~Controller() = default;

    // Runs after the middlewares' before-action steps; `handled` skips the action.
    virtual void OnBeforeAction(const std::string& actionName, bool& handled) { (void)actionName; (void)handled; }
    virtual void OnAfterAction(const std::string& actionName) { (void)actionName; }

    void AttachContext(WebContext& context) { context_ = &context; }
    WebContext& Context() { return *context_; }

protected:
    void SetContentType(const std::string& contentType) { context_->GetResponse().contentType = contentType; }
    void Render(int status, std::string body) {
        context_->GetResponse().status = status;
        context_->GetResponse().SetBody(std::move(body));
    }
    void RenderStream(std::unique_ptr<std::istream> stream, std::streamsize length, int status = 200) {
        context_->GetResponse().status = status;
        context_->GetResponse().SetBodyStream(std::move(stream), length);
    }

private:
    WebContext* context_ = nullptr;
};

// Arguments of an action taken from its path template.
using ActionInvoker = std::function<void(Controller&, const Request&)>;

struct ActionDescriptor {
    std::string name;                        // e.g. "GetReport"
    std::string path;                        // e.g. "/analises/assuntos/($id)"
    std::vector<std::string> methods{"GET"};
    ActionInvoker invoke;
};

struct ControllerDescriptor {
    std::string qualifiedClassName;          // e.g. "Reports.Controllers.Ping.TPingController"
    std::string path = "/";                  // class-level path the actions are mounted under
    std::function<std::unique_ptr<Controller>()> create;
    std::vector<ActionDescriptor> actions;   // in declaration order
};

// Converts a path argument to the action's integer; fails with a clear message.
int PathArgumentToInt(const Request& request, const std::string& name);

template <class C>
ActionDescriptor Action(std::string name, std::string path, void (C::*method)()) {
    return {std::move(name), std::move(path), {"GET"},
            [method](Controller& c, const Request&) { (static_cast<C&>(c).*method)(); }};
}

// An action whose path holds "($id)": the segment is converted to an integer.
template <class C>
ActionDescriptor Action(std::string name, std::string path, void (C::*method)(int)) {
    return {std::move(name), std::move(path), {"GET"}, [method](Controller& c, const Request& r) {
                (static_cast<C&>(c).*method)(PathArgumentToInt(r, "id"));
            }};
}

template <class C>
ControllerDescriptor DescribeController(std::string qualifiedClassName, std::vector<ActionDescriptor> actions) {
    return {std::move(qualifiedClassName), "/", [] { return std::make_unique<C>(); }, std::move(actions)};
}

}  // namespace web
