#pragma once
// The inbox as a report: the processes a user sees in the product's boxes,
// found by the inbox search, printed as a list with the answered requirements
// of each process, or answered as an XLSX workbook.
#include <cstdint>
#include <string>

#include "framework/Providers.Connection.h"

class TServiceInbox : public TProviderConnection {
public:
    explicit TServiceInbox(web::WebContext& AContext);

    // Runs the inbox search on qryPrincipal with the request's keys and the
    // logged user; its description becomes the report's filter text, and the
    // report pipeline no longer applies the query string a second time.
    void FindAll();

    // The logged user as the search sees it: custom data "sub" and "type",
    // 0 when missing or not a whole number.
    std::int64_t UserId() const;
    int UserType() const;

    // Queries first: the datasets below read them. Callers see queries and
    // datasets each in this order (dbPrincipal, then dbRequisitos).
    db::Query& qryPrincipal;
    db::Query& qryRequisitos;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    TReportDataSet& dbRequisitos;

    static constexpr const char* kRequisitosSQL =
        "select rer.id_rer, ftr.id_cvx_ftr, tre.descricao_tre, rer.resposta_rer, rer.justificativa_rer\n"
        "  from doc_requisito_resposta rer\n"
        " inner join doc_tramite_requisito tre on tre.id_tre = rer.id_tre_rer\n"
        " inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre\n"
        " where ftr.id_cvx_ftr = :id_cvx";

private:
    // The caller's own token, handed on to the file-storage search.
    std::string FBearerToken;
};
