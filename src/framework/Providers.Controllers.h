#pragma once
// The base of every report controller: owns the request's report service,
// hands it the query parameters and cookies, answers the SQL texts when the
// caller asks for them, and logs one execution line per report.
#include <functional>
#include <memory>
#include <string>

#include "framework/Providers.Connection.h"
#include "platform/web/Controller.h"

class TProviderController : public web::Controller {
public:
    static constexpr const char* kSqlMediaType = "application/vnd.norvale.sql";

    TProviderController() = default;
    ~TProviderController() override;

    void OnBeforeAction(const std::string& actionName, bool& handled) override;

protected:
    // Concrete controllers create their service here, then call the base.
    virtual std::unique_ptr<TProviderConnection> CreateService() = 0;

    // A service for one action only ("detalhado", "modelo"), with its own copy
    // of the query parameters and the cookies; freed when the action ends.
    template <class TService>
    std::unique_ptr<TService> CreateVariantService() {
        auto service = std::make_unique<TService>(Context());
        HandOver(*service);
        return service;
    }

    // Runs the report of `service` and renders it; writes the execution line.
    void RenderReport(TProviderConnection& service, report::Report& report, int id, db::Query& mainQuery);

    // Switch tests of the query string.
    bool IsDetailed();   // "detalhado" equal to "S"
    int Modelo();        // "modelo" as an integer, lowest 8 bits
    bool HasKey(const std::string& key);

    std::unique_ptr<TProviderConnection> FService;
    bool FDestroyService = true;

private:
    void HandOver(TProviderConnection& service);
};
