#include "platform/web/Controller.h"

#include <charconv>

#include "platform/web/Exceptions.h"

namespace web {

int PathArgumentToInt(const Request& request, const std::string& name) {
    auto it = request.pathParams.find(name);
    if (it == request.pathParams.end()) throw EMVCException("Missing path parameter \"" + name + "\"", 500);
    const std::string& text = it->second;
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last)
        throw EMVCException("Invalid value for path parameter \"" + name + "\": '" + text + "' is not a valid integer value",
                            500);
    return value;
}

}  // namespace web
