/*
 * Implements the header list and the request and response methods too long for the header. Headers
 * live in a vector, so lookups scan it in insertion order and the first name that matches, in
 * whatever case, wins.
 */
#include "platform/web/WebContext.h"

#include "platform/base/Text.h"

namespace web {

namespace {
// Header names compare without regard to case.
bool SameName(std::string_view a, std::string_view b) { return corvexa::EqualsIgnoringCase(a, b); }
}  // namespace

void HeaderList::Set(const std::string& name, const std::string& value) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!SameName(it->first, name)) continue;
        if (value.empty()) {
            // Erasing invalidates `it`, so the loop has to end here; the return below sees to
            // that.
            items_.erase(it);
        } else {
            it->second = value;
        }
        return;
    }
    if (!value.empty()) items_.emplace_back(name, value);
}

void HeaderList::Add(const std::string& name, const std::string& value) { items_.emplace_back(name, value); }

std::string HeaderList::Get(const std::string& name) const {
    for (const auto& [key, value] : items_)
        if (SameName(key, name)) return value;
    return {};
}

bool HeaderList::Has(const std::string& name) const {
    for (const auto& item : items_)
        if (SameName(item.first, name)) return true;
    return false;
}

std::string Request::Cookie(const std::string& name) const {
    auto it = cookies.find(name);
    return it == cookies.end() ? std::string() : it->second;
}

void Response::SetBodyStream(std::unique_ptr<std::istream> stream, std::streamsize length) {
    // A response has one kind of body: the text goes when a stream comes, just as SetBody drops
    // the stream.
    body_.clear();
    stream_ = std::move(stream);
    streamLength_ = length;
}

}  // namespace web
