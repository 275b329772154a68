#pragma once
// The controller shape of the plain list reports: one GetReport route that
// runs the service's main query through the report pipeline.
#include <memory>

#include "framework/Providers.Controllers.h"

template <class TService>
class TRelatorioController : public TProviderController {
public:
    void GetReport(int id) {
        auto& service = static_cast<TService&>(*FService);
        RenderReport(service, service.frxReport, id, service.qryPrincipal);
    }

protected:
    std::unique_ptr<TProviderConnection> CreateService() override { return std::make_unique<TService>(Context()); }
};

// The same for the chart reports, whose main query is the overview of
// counts ("qryQuadroGeral"): the filter description comes from it.
template <class TService>
class TQuadroGeralController : public TProviderController {
public:
    void GetReport(int id) {
        auto& service = static_cast<TService&>(*FService);
        RenderReport(service, service.frxReport, id, service.qryQuadroGeral);
    }

protected:
    std::unique_ptr<TProviderConnection> CreateService() override { return std::make_unique<TService>(Context()); }
};
