/*
 * Reads a path parameter as an integer for an action, throwing EMVCException with status 500 if it
 * is absent or not a whole number.
 */
#include "platform/web/Controller.h"

#include "platform/base/WholeNumber.h"
#include "platform/web/Exceptions.h"

namespace web {

int PathArgumentToInt(const Request& request, const std::string& name) {
    auto it = request.pathParams.find(name);
    // Routing fills pathParams from the template, so a missing name points to the action's path.
    if (it == request.pathParams.end()) throw EMVCException("Missing path parameter \"" + name + "\"", 500);
    const std::string& text = it->second;
    const std::optional<int> value = corvexa::ReadWholeNumber<int>(text, {.plus = true});
    if (!value)
        throw EMVCException("Invalid value for path parameter \"" + name + "\": '" + text + "' is not a valid integer value",
                            500);
    return *value;
}

}  // namespace web
