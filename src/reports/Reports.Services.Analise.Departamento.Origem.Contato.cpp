/*
 * Breaks each department down by contact type, using the shared department definition and the base
 * class's narrowing and shares.
 */
#include "reports/Reports.Services.Analise.Departamento.Origem.Contato.h"

namespace {

// One line per description and department: the same description in two departments gives two rows,
// each shown in its own section.
const char* const kOrigemContato =
    "select CVX.DESCRICAO_ORC, CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as "
    "EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.NOME_ORG is not null\n"
    "!filters\n"
    "group by 1, 2";

}  // namespace

// The percentual_ fields and total are not in the SQL; the base adds them as calculated fields
// under these exact names.
TServiceAnaliseDepartamentoOrigemContato::TServiceAnaliseDepartamentoOrigemContato(web::WebContext& AContext)
    : TServiceAnaliseMestreDetalhe(
          AContext, TAnaliseDepartamentoDetalhe::Definition(
                        "AnaliseDepartamentoOrigemContato.fr3", "qryOrigemContato", "dbOrigemContato",
                        "OrigemContato", kOrigemContato,
                        {"ENCERRADAS", "EM_MOVIMENTACAO", "ABERTO", "percentual_aberto", "percentual_em_movimento",
                         "percentual_encerradas", "total", "NOME_ORG", "DESCRICAO_ORC"})),
      qryOrigemContato(qryDetalhe),
      dbOrigemContato(dbDetalhe) {}
