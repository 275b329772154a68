/*
 * Names a summary and a detailed service; the second argument is what compiles the IsDetailed()
 * branch into GetReport.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Bairro.Detalhado.h"
#include "reports/Reports.Services.Analise.Bairro.h"

class TAnaliseBairroController : public TAnaliseResumoController<TServiceAnaliseBairro, TServiceAnaliseBairroDetalhado> {
public:
    static web::ControllerDescriptor Describe();
};
