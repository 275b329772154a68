#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Assunto.h"

class TAnaliseAssuntoController : public TAnaliseResumoController<TServiceAnaliseAssunto, true> {
public:
    static web::ControllerDescriptor Describe();
};
