#include "reports/Reports.Services.Bairro.h"

#include "reports/Reports.Layouts.h"

namespace {

// No macro and no where: request filters become new last lines.
const char* const kPrincipal =
    "select bai.id_bai, bai.nome_bai\n"
    "  from doc_bairro bai";

}  // namespace

TServiceBairro::TServiceBairro(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal, {"ID_BAI=ID_BAI", "NOME_BAI=NOME_BAI"})),
      frxReport(AddReport("frxReport", BuiltInLayout("Bairro.fr3"))) {}
