#include "service/Middleware.CORS.h"

#include <algorithm>

#include "settings/Utils.IOUtils.h"

std::optional<std::vector<std::string>> TCORSMiddleware::AllowedOriginsFromSetup() {
    return TIOUtils::ReadSetupTextList("origensPermitidas");
}

bool TCORSMiddleware::OriginAllowed(const std::string& origin) const {
    if (!FAllowedOrigins) return true;
    return std::find(FAllowedOrigins->begin(), FAllowedOrigins->end(), origin) != FAllowedOrigins->end();
}

void TCORSMiddleware::OnBeforeRouting(web::WebContext& context, bool& handled) {
    web::Request& request = context.GetRequest();
    web::Response& response = context.GetResponse();
    const std::string origin = request.Header("origin");
    if (OriginAllowed(origin)) {
        response.headers.Set("Access-Control-Allow-Origin", origin);  // none sent without an origin
        response.headers.Set("Access-Control-Allow-Methods", "POST,GET,OPTIONS,PUT,PATCH,DELETE");
        response.headers.Set("Access-Control-Allow-Headers", FAllowHeaders);
        response.headers.Set("Access-Control-Allow-Credentials", "true");
    }
    response.headers.Set("Access-Control-Expose-Headers", "");  // empty: never sent
    // The cross-origin headers depend on the request's Origin: a cache must
    // not hand one origin's answer (or one without the headers) to another.
    response.headers.Set("Vary", "Origin");
    if (request.method == "OPTIONS") {
        response.status = 200;
        handled = true;
    }
}
