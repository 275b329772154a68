/*
 * Reports the open, moving and closed processes of each neighbourhood, with kCount supplying the
 * totals over all of them. Both queries read the same procedure and join the subject as ASS, so
 * the same filters fit both.
 */
#include "reports/Reports.Services.Analise.Bairro.Detalhado.h"

namespace {

// The counters are the sums of the procedure's per-process situation flags.
const char* const kPrincipal =
    "select CVX.NOME_BAIRRO, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 1";

// Without a group by this returns one row even when nothing matches: TOTAL is then 0, but the
// three sums are null.
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

// Only NOME_BAIRRO and the three counters come from kPrincipal.
TServiceAnaliseBairroDetalhado::TServiceAnaliseBairroDetalhado(web::WebContext& AContext)
    : TServiceAnaliseDetalhado(
          AContext, {"AnaliseBairroDetalhado.fr3", kPrincipal,
                     TAnaliseSituacoes::SelfAliases({"ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS", "percentual_aberto",
                                                     "percentual_em_movimento", "percentual_encerradas", "total",
                                                     "NOME_BAIRRO"}),
                     kCount}) {}
