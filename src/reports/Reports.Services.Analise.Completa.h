#pragma once
// The complete analysis: a dashboard of the processes in ten sections of bar
// charts (per month, department, type of request, requester type, channel,
// requester types per channel, the ten most requested subjects, the ten
// leading neighbourhoods, every neighbourhood, and one section of six charts
// per department). Every query carries the request's filters, and every
// section prints the period those filters select.
//
// The channel and department sections walk their master query while the
// report prints; the detail queries, run once for every channel and
// department, follow them on ID_ORC and ID_ORG (ID_ORG_ASS of the details).
#include "framework/Providers.Connection.h"

class TServicesAnaliseCompleta : public TProviderConnection {
public:
    explicit TServicesAnaliseCompleta(web::WebContext& AContext);

    report::Report& frxReport;
    db::Query& qryQuadroGeral;
    TReportDataSet& dbQuadroGeral;
    db::Query& qrySecretarias;
    TReportDataSet& dbSecretarias;
    db::Query& qryTipoSolicitacao;
    TReportDataSet& dbTipoSolicitacao;
    db::Query& qryTipoManifestante;
    TReportDataSet& dbTipoManifestante;
    db::Query& qryCanaisEntrada;
    TReportDataSet& dbCanaisEntrada;
    db::Query& qryMaisSolicitados;
    TReportDataSet& dbMaisSolicitados;
    db::Query& qryBairros;
    TReportDataSet& dbBairros;
    db::Query& qryMensalOrg;
    TReportDataSet& dbMensalOrg;
    db::Query& qryTipoSolicitacaoOrg;
    TReportDataSet& dbTipoSolicitacaoOrg;
    db::Query& qryTipoManifestanteOrg;
    TReportDataSet& dbTipoManifestanteOrg;
    db::Query& qryCanaisEntradaOrg;
    TReportDataSet& dbCanaisEntradaOrg;
    db::Query& qryServicosOrg;
    TReportDataSet& dbServicosOrg;
    db::Query& qryBairrosOrg;
    TReportDataSet& dbBairrosOrg;
    db::Query& qryOrganogramas;
    TReportDataSet& dbOrganogramas;
    db::Query& qryBairrosLista;
    TReportDataSet& dbBairrosLista;
    db::Query& qryTipoManifestanteCanais;
    TReportDataSet& dbTipoManifestanteCanais;

protected:
    void BeforePrepareReport(report::Report& AReport) override;
};
