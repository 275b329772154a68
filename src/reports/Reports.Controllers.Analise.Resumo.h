#pragma once
// The controller shape of the summary analyses: one GetReport route whose
// service is the summary service; the subject and neighbourhood routes may
// switch to a detailed variant.
#include <memory>

#include "framework/Providers.Controllers.h"
#include "platform/base/Exception.h"

template <class TService, bool HasDetailedVariant = false>
class TAnaliseResumoController : public TProviderController {
public:
    void GetReport(int id) {
        if (HasDetailedVariant && IsDetailed()) {
            // The detailed analyses are answered by their own services, not built yet.
            throw corvexa::Exception("Not implemented");
        }
        auto& service = static_cast<TService&>(*FService);
        RenderReport(service, service.frxReport, id, service.qryPrincipal);
    }

protected:
    std::unique_ptr<TProviderConnection> CreateService() override { return std::make_unique<TService>(Context()); }
};
