/*
 * Supplies the queries shared by the department reports that print one section per department.
 * Definition joins them to a variant's own detail query, and TServiceAnaliseMestreDetalhe builds
 * its queries and datasets from the result.
 */
#include "reports/Reports.Services.Analise.Departamento.Detalhe.h"

namespace TAnaliseDepartamentoDetalhe {
namespace {

// One row per distinct name. There is no null condition here, so a null NOME_ORG can still be a
// master row, one that finds no totals or detail rows.
const char* const kPrincipal =
    "select CVX.NOME_ORG\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 1";

// The totals of every department in one pass; the report shows those of the
// department printed (narrowed on NOME_ORG).
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO, CVX.NOME_ORG\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.NOME_ORG is not null\n"
    "!filters\n"
    "group by CVX.NOME_ORG";

// Without a condition on NOME_ORG, processes with a null name count here too.
const char* const kCountRelatorio =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

TMestreDetalheDefinition Definition(const char* ALayout, const char* ADetailQuery, const char* ADetailDataSet,
                                    const char* ADetailUserName, const char* ADetailSQL,
                                    std::vector<std::string> ADetailFields) {
    std::vector<std::string> count = TAnaliseSituacoes::TotalsAliases();
    // The name joins the aliases so that the report can read it from "Count" as well.
    count.push_back("NOME_ORG=NOME_ORG");
    // Positional: the values must keep the field order of TMestreDetalheDefinition.
    // situationShares is left at its default, true.
    return {ALayout, kPrincipal, "NOME_ORG", {"NOME_ORG=NOME_ORG"}, kCount, count, ADetailQuery, ADetailDataSet,
            ADetailUserName, ADetailSQL, TAnaliseSituacoes::SelfAliases(ADetailFields), kCountRelatorio,
            TAnaliseSituacoes::TotalsAliases()};
}

}  // namespace TAnaliseDepartamentoDetalhe
