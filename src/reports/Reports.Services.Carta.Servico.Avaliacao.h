#pragma once
// Ratings of the services of the service charter: how many ratings each
// service has, the average grade, the answers to the closed questions as
// charts and the written answers. Every answer query joins the ratings, so
// that filters on the ratings (their date) apply to all pages; the counts of
// the answer charts are therefore multiplied by the service's number of
// ratings, as the product's own statements count them.
#include "reports/Reports.Services.Avaliacao.h"

class TServiceAvaliacaoCartaServico : public TServiceAvaliacao {
public:
    explicit TServiceAvaliacaoCartaServico(web::WebContext& AContext);

    db::Query& qryMedia;
    db::Query& qryServicos;
};
