/*
 * Reports the processes of each subject split into open, in movement and closed. kPrincipal yields
 * the printed rows and kCount a single row of grand totals; the constructor hands both to
 * TServiceAnaliseDetalhado with the layout name and the field aliases. Both texts carry the
 * !filters marker and expose the aliases CVX and ASS, so the same conditions can narrow rows and
 * totals alike. In kPrincipal, ASS is the same row as B, which keeps that alias available;
 * dropping the join would break a filter written on ASS.
 */
#include "reports/Reports.Services.Analise.Assunto.Detalhado.h"

namespace {

// One grouped pass over the processes: each subject's counters are counts of
// its processes per situation, under the filters that select the subjects.
// Subjects are grouped by id first, so that two subjects with the same
// description stay two rows unless their counters are equal too (distinct).
const char* const kPrincipal =
    "select distinct\n"
    "       case\n"
    "         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '\n"
    "         else ''\n"
    "       end || B.DESCRICAO_ASS AS DESCRICAO_ASS,\n"
    "       count(case\n"
    "               when CVX.ARQUIVADO_CVX <> 'S' and\n"
    "                    not exists(select 1\n"
    "                               from DOC_CORVEXA_TRAMITACAO FTO\n"
    "                               inner join DOC_CORVEXA_TRAMITE FTR on FTO.ID_FTR_FTO = FTR.ID_FTR\n"
    "                               where FTO.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                                     FTR.ID_CVX_FTR = CVX.ID_CVX) then 1\n"
    "             end) as ABERTO,\n"
    "       count(case\n"
    "               when CVX.ARQUIVADO_CVX <> 'S' and\n"
    "                    exists(select 1\n"
    "                           from DOC_CORVEXA_TRAMITACAO FTO\n"
    "                           inner join DOC_CORVEXA_TRAMITE FTR on FTO.ID_FTR_FTO = FTR.ID_FTR\n"
    "                           where FTO.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                                 FTR.ID_CVX_FTR = CVX.ID_CVX) then 1\n"
    "             end) as EM_MOVIMENTACAO,\n"
    "       count(case when CVX.ARQUIVADO_CVX = 'S' then 1 end) as ENCERRADAS\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO B on CVX.ID_ASS_CVX = B.ID_ASS\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = B.ID_ASS\n"
    "left join DOC_ASSUNTO SUP on B.IDSUP_ASS = SUP.ID_ASS\n"
    "where B.GRUPO_ASS = 'N'\n"
    "!filters\n"
    "group by B.ID_ASS, SUP.DESCRICAO_ASS, B.DESCRICAO_ASS";

// The situation rules here must match those of kPrincipal, or the totals stop agreeing with the
// rows. With 10 processes, 3 archived and 5 of the other 7 having a movement from a unit other
// than their own, the row is TOTAL 10, ABERTO 2, EM_MOVIMENTACAO 5, ENCERRADAS 3. Each sub-select
// stands alone and so repeats the !filters marker and the aliases. A null ARQUIVADO_CVX fails both
// the <> 'S' and the = 'S' test, so such a process would count in TOTAL only. B is a step here,
// not the subject as above.
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, (select count(ID_CVX)\n"
    "        from DOC_CORVEXA CVX\n"
    "        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "        where CVX.ARQUIVADO_CVX <> 'S' and\n"
    "              ASS.GRUPO_ASS = 'N' and\n"
    "              not exists(select 1\n"
    "                         from DOC_CORVEXA_TRAMITACAO A\n"
    "                         inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "                         where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                               B.ID_CVX_FTR = CVX.ID_CVX)\n"
    "              !filters\n"
    "       ) as ABERTO,\n"
    "       (select count(ID_CVX)\n"
    "        from DOC_CORVEXA CVX\n"
    "        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "        where CVX.ARQUIVADO_CVX <> 'S' and\n"
    "              ASS.GRUPO_ASS = 'N' and\n"
    "              exists(select 1\n"
    "                     from DOC_CORVEXA_TRAMITACAO A\n"
    "                     inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "                     where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                           B.ID_CVX_FTR = CVX.ID_CVX)\n"
    "              !filters\n"
    "       ) as EM_MOVIMENTACAO,\n"
    "       (select count(ID_CVX)\n"
    "        from DOC_CORVEXA CVX\n"
    "        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "        where CVX.ARQUIVADO_CVX = 'S' and\n"
    "              ASS.GRUPO_ASS = 'N'\n"
    "              !filters\n"
    "       ) as ENCERRADAS\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where ASS.GRUPO_ASS = 'N'\n"
    "!filters";

}  // namespace

// The percentual_ fields and total are not columns of kPrincipal, so they depend on fields defined
// outside the SQL. The other names must match the column aliases of the query.
TServiceAnaliseAssuntoDetalhado::TServiceAnaliseAssuntoDetalhado(web::WebContext& AContext)
    : TServiceAnaliseDetalhado(
          AContext, {"AnaliseAssuntoDetalhado.fr3", kPrincipal,
                     TAnaliseSituacoes::SelfAliases({"DESCRICAO_ASS", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS",
                                                     "percentual_aberto", "percentual_em_movimento",
                                                     "percentual_encerradas", "total"}),
                     kCount}) {}
