#pragma once
// Cross-origin headers on every answer, and the browsers' preflight answered
// before routing.
//
// Without a list of allowed origins the request's Origin is echoed, whatever
// it is, with credentials allowed (what the product's pages rely on). With a
// list (setup key origensPermitidas), only an Origin on the list is echoed;
// any other gets no cross-origin header at all, so a browser refuses to hand
// the answer to that page.
#include <optional>
#include <string>
#include <vector>

#include "platform/web/Middleware.h"

class TCORSMiddleware : public web::IMiddleware {
public:
    TCORSMiddleware() : FAllowHeaders("*") {}
    explicit TCORSMiddleware(std::string allowHeaders) : FAllowHeaders(std::move(allowHeaders)) {}
    // Origins compare exactly as the browser sends them ("https://host:port").
    TCORSMiddleware(std::string allowHeaders, std::optional<std::vector<std::string>> allowedOrigins)
        : FAllowHeaders(std::move(allowHeaders)), FAllowedOrigins(std::move(allowedOrigins)) {}

    // The setup key origensPermitidas: nothing when absent (any origin).
    static std::optional<std::vector<std::string>> AllowedOriginsFromSetup();

    void OnBeforeRouting(web::WebContext& context, bool& handled) override;

private:
    bool OriginAllowed(const std::string& origin) const;

    const std::string FAllowHeaders;
    const std::optional<std::vector<std::string>> FAllowedOrigins;
};
