#include "service/Middleware.CORS.h"

void TCORSMiddleware::OnBeforeRouting(web::WebContext& context, bool& handled) {
    web::Request& request = context.GetRequest();
    web::Response& response = context.GetResponse();
    const std::string origin = request.Header("origin");
    response.headers.Set("Access-Control-Allow-Origin", origin);  // none sent without an origin
    response.headers.Set("Access-Control-Allow-Methods", "POST,GET,OPTIONS,PUT,PATCH,DELETE");
    response.headers.Set("Access-Control-Allow-Headers", FAllowHeaders);
    response.headers.Set("Access-Control-Allow-Credentials", "true");
    response.headers.Set("Access-Control-Expose-Headers", "");  // empty: never sent
    if (request.method == "OPTIONS") {
        response.status = 200;
        handled = true;
    }
}
