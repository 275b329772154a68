/*
 * Reports, per department, the reasons for which its archived processes were closed. kPrincipal
 * lists the departments, kConclusao gives the reason lines and kCount the total per department,
 * while kCountRelatorio totals the whole report. DetailCalcFields joins the last stage together:
 * it divides a reason line by the total of the department that qryCount currently stands on.
 */
#include "reports/Reports.Services.Analise.Departamento.Conclusao.h"

namespace {

// Asks only that a process is archived, not that it has a type 5 step. A department can thus be
// listed here without a row in kCount or any reason lines.
const char* const kPrincipal =
    "select CVX.NOME_ORG\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.ARQUIVADO_CVX = 'S'\n"
    "!filters\n"
    "group by 1";

// Archived processes whose most recent archiving step (type 5) exists.
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, CVX.NOME_ORG\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR\n"
    "where CVX.ARQUIVADO_CVX = 'S' and\n"
    "      FTR.ID_FTR = (select first 1 A.ID_FTR\n"
    "                    from DOC_CORVEXA_TRAMITE A\n"
    "                    where A.TIPO_FTR = 5 and\n"
    "                          A.ID_CVX_FTR = CVX.ID_CVX\n"
    "                    order by A.ID_FTR desc)\n"
    "!filters\n"
    "group by CVX.NOME_ORG";

// Uses the same step condition as kCount, so that a department's reason lines and its total cover
// the same processes. If the two differed, the shares would no longer relate to the right total.
const char* const kConclusao =
    "select\n"
    "       case\n"
    "         when FTR.ID_MOT_FTR is null then 'Não informado'\n"
    "         else MOT.DESCRICAO_MOT\n"
    "       end as MOTIVO,\n"
    "       CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR\n"
    "where CVX.ARQUIVADO_CVX = 'S' and\n"
    "      FTR.ID_FTR = (select first 1 A.ID_FTR\n"
    "                    from DOC_CORVEXA_TRAMITE A\n"
    "                    where A.TIPO_FTR = 5 and\n"
    "                          A.ID_CVX_FTR = CVX.ID_CVX\n"
    "                    order by A.ID_FTR desc)\n"
    "!filters\n"
    "group by 1, 2";

// The same selection as kCount without the department, giving one row for the whole report.
const char* const kCountRelatorio =
    "select count(CVX.ID_CVX) as TOTAL\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR\n"
    "where CVX.ARQUIVADO_CVX = 'S' and\n"
    "      FTR.ID_FTR = (select first 1 A.ID_FTR\n"
    "                    from DOC_CORVEXA_TRAMITE A\n"
    "                    where A.TIPO_FTR = 5 and\n"
    "                          A.ID_CVX_FTR = CVX.ID_CVX\n"
    "                    order by A.ID_FTR desc)\n"
    "!filters";

// Compares department names with null as a value of its own: two nulls match, but a null and an
// empty name do not. The queries do not exclude a null NOME_ORG, so that group needs to find its
// own total.
bool SameName(const db::Field& a, const db::Field& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    return a.AsString() == b.AsString();
}

}  // namespace

// NOME_ORG appears in the master, the count and the detail because it is the key that holds the
// three together.
TServiceAnaliseDepartamentoConclusao::TServiceAnaliseDepartamentoConclusao(web::WebContext& AContext)
    : TServiceAnaliseMestreDetalhe(AContext, {"AnaliseDepartamentoConclusao.fr3",
                                              kPrincipal,
                                              "NOME_ORG",
                                              {"NOME_ORG=NOME_ORG"},
                                              kCount,
                                              {"TOTAL=TOTAL", "NOME_ORG=NOME_ORG"},
                                              "qryConclusao",
                                              "dbConclusao",
                                              "Conclusao",
                                              kConclusao,
                                              {"ENCERRADAS=ENCERRADAS", "percentual_encerradas=percentual_encerradas",
                                               "NOME_ORG=NOME_ORG", "MOTIVO=MOTIVO"},
                                              kCountRelatorio,
                                              {"TOTAL=TOTAL"},
                                              false}),
      qryConclusao(qryDetalhe),
      dbConclusao(dbDetalhe) {
    // The SQL does not select the share; it is a calculated field that DetailCalcFields fills in.
    // The name must be the same here, there and in the alias list above.
    qryConclusao.AddCalculatedField({"percentual_encerradas", db::FieldType::Decimal, 0, 4});
}

// Works out the share of one reason line within its department. A line with ENCERRADAS 3 in a
// department whose TOTAL is 12 gets Share(3, 12).
void TServiceAnaliseDepartamentoConclusao::DetailCalcFields(db::DataSet& ADataSet) {
    db::Field& share = ADataSet.FieldByName("percentual_encerradas");
    // Set first, so that the early return below leaves a defined 0 instead of an unset value.
    share.SetAsFloat(0);
    // The fields may be calculated before the totals have been opened, and the checks below need a
    // current row.
    if (!qryCount.Active()) qryCount.Open();
    // The totals show the current department only; a reason line of another
    // department gets its share when its own department comes up.
    if (qryCount.Eof() || !SameName(qryCount.FieldByName("NOME_ORG"), ADataSet.FieldByName("NOME_ORG"))) return;
    // Reached only when both rows belong to the same department, so the count is never divided by
    // another department's total.
    share.SetAsFloat(TAnaliseSituacoes::Share(ADataSet.FieldByName("ENCERRADAS").AsLargeInt(),
                                              qryCount.FieldByName("TOTAL").AsLargeInt()));
}
