#pragma once
// The controller shape of the summary analyses: one GetReport route whose
// service is the summary service; the subject and neighbourhood routes switch
// to a detailed service when "detalhado" is "S".
#include <memory>
#include <type_traits>

#include "framework/Providers.Controllers.h"

template <class TService, class TDetailedService = void>
class TAnaliseResumoController : public TProviderController {
public:
    void GetReport(int id) {
        if constexpr (!std::is_void_v<TDetailedService>) {
            if (IsDetailed()) {
                // Created for this action only and freed when it ends, also on failure.
                std::unique_ptr<TDetailedService> detailed = CreateVariantService<TDetailedService>();
                RenderReport(*detailed, detailed->frxReport, id, detailed->qryPrincipal);
                return;
            }
        }
        auto& service = static_cast<TService&>(*FService);
        RenderReport(service, service.frxReport, id, service.qryPrincipal);
    }

protected:
    std::unique_ptr<TProviderConnection> CreateService() override { return std::make_unique<TService>(Context()); }
};
