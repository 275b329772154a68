#pragma once
// The web module: one MVC engine with its settings, middlewares, exception
// handler and controllers, serving one request at a time.
#include <memory>
#include <optional>
#include <string>

#include "platform/web/Engine.h"
#include "platform/web/WebModule.h"
#include "service/Middleware.Admission.h"

// Where the Firebird client library is: one next to the service library is
// preferred to the system's.
class TDriverLinkConfiguration {
public:
    TDriverLinkConfiguration();
    // The client library found next to the service, if any.
    const std::optional<std::string>& FBDriverLink() const { return FFBDriverLink; }
    static constexpr const char* kClientLibraryName = "libfbclient.so";

private:
    std::optional<std::string> FFBDriverLink;
};

class TMainWebModule : public web::WebModule {
public:
    // `AAdmission` counts the reports of every web module of the process.
    explicit TMainWebModule(std::shared_ptr<TAdmission> AAdmission);   // WebModuleCreate
    ~TMainWebModule() override;  // WebModuleDestroy
    web::Engine& GetEngine() override { return *FMVC; }

    static constexpr const char* kAllowedHeaders =
        "Accept, Authorization, Origin, Content-Type, Accept-Language, Content-Language, sec-ch-ua-platform, "
        "x-system, x-headers, x-public-key, x-hostip, x-exercicio, x-hostusername, x-hostname, x-srv-route, "
        "x-skip-interceptor";
    // The engine settings, in the order they are set.
    static void ConfigureEngine(web::EngineConfig& config);

private:
    std::unique_ptr<web::Engine> FMVC;
    std::unique_ptr<TDriverLinkConfiguration> FDriverLinkConfiguration;
};
