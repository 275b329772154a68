#pragma once
// Evaluations of concluded processes, by subject: how many were evaluated,
// the average grade, the answers to the closed questions as charts and the
// written answers. Only evaluated processes count.
#include "reports/Reports.Services.Avaliacao.h"

class TServiceProcessoAvaliacao : public TServiceAvaliacao {
public:
    explicit TServiceProcessoAvaliacao(web::WebContext& AContext);

    db::Query& qryMediaAssunto;
    db::Query& qryAssuntos;
};
