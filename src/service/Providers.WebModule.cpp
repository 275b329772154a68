#include "service/Providers.WebModule.h"

#include <filesystem>

#include "platform/db/ClientLibrary.h"
#include "framework/Providers.Funcoes.h"
#include "platform/db/Json.h"
#include "service/Middleware.CORS.h"
#include "service/Middleware.JWT.h"
#include "service/Providers.AuthHandler.h"
#include "service/Providers.ErrorHandler.h"
#include "service/Providers.Routes.h"
#include "settings/Base.URL.h"
#include "settings/Utils.IOUtils.h"

TDriverLinkConfiguration::TDriverLinkConfiguration() {
    const std::string candidate = TIOUtils::GetApplicationPath() + kClientLibraryName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) return;  // the system's client is used
    FFBDriverLink = candidate;
    // Loaded by full path, the client finds the libraries it loads itself
    // next to it, the way a library search path would.
    db::SetPreferredClientLibrary(candidate);
}

void TMainWebModule::ConfigureEngine(web::EngineConfig& config) {
    config["default_content_type"] = "application/octet-stream";
    config["default_content_charset"] = "UTF-8";
    config["allow_unhandled_action"] = "false";
    config["default_view_file_extension"] = "html";
    config["view_path"] = "templates";
    config["server_signature"] = "true";  // never sent: the host adds no server header
    config["max_request_size"] = std::to_string(0x500000);
}

TMainWebModule::TMainWebModule(std::shared_ptr<TAdmission> AAdmission) {
    FDriverLinkConfiguration = std::make_unique<TDriverLinkConfiguration>();
    // Every JSON made from a dataset names its members in lower case.
    db::SetJsonNameCase(db::JsonNameCase::Lower);
    // The layouts' script functions (registered once per process).
    RegisterReportFunctions();
    FMVC = std::make_unique<web::Engine>(&TMainWebModule::ConfigureEngine);
    FMVC->ClearControllers();
    const std::string authAddress = TBaseURL::Auth(true, false);
    FMVC->AddMiddleware(std::make_shared<TJWTMiddleware>(authAddress, std::make_shared<TCustomAuth>()));
    FMVC->AddMiddleware(
        std::make_shared<TCORSMiddleware>(kAllowedHeaders, TCORSMiddleware::AllowedOriginsFromSetup()));
    // After the token middleware: a refused token takes no place, and the user is known.
    FMVC->AddMiddleware(std::make_shared<TAdmissionMiddleware>(std::move(AAdmission)));
    FMVC->SetExceptionHandler(&HandleServiceException);
    for (auto& controller : ServiceControllers()) FMVC->AddController(std::move(controller));
}

TMainWebModule::~TMainWebModule() {
    FMVC.reset();
    FDriverLinkConfiguration.reset();
}
