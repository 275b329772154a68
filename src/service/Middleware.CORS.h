#pragma once
// Cross-origin headers on every answer, and the browsers' preflight answered
// before routing.
#include <string>

#include "platform/web/Middleware.h"

class TCORSMiddleware : public web::IMiddleware {
public:
    TCORSMiddleware() : FAllowHeaders("*") {}
    explicit TCORSMiddleware(std::string allowHeaders) : FAllowHeaders(std::move(allowHeaders)) {}

    void OnBeforeRouting(web::WebContext& context, bool& handled) override;

private:
    const std::string FAllowHeaders;
};
