#pragma once
// "/analises/departamentos/($id)": "modelo" chooses the report. The service
// made before the action is the department summary, so the SQL texts are
// always its queries; a variant's service lives only inside GetReport.
#include <memory>

#include "framework/Providers.Controllers.h"
#include "reports/Reports.Services.Analise.Departamento.h"

class TAnaliseDepartamentoController : public TProviderController {
public:
    static web::ControllerDescriptor Describe();

    void GetReport(int id);

protected:
    std::unique_ptr<TProviderConnection> CreateService() override;

private:
    template <class TVariant>
    void RenderVariant(int id);
};
