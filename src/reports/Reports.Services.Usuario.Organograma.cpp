/*
 * Lists one row per placement of a user in the organisation chart for the UsuarioOrganograma.fr3
 * layout. The query delivers the raw flag ativo_usr, and a calculated field filled by
 * qryPrincipalCalcFields turns it into the text that the data set exposes.
 */
#include "reports/Reports.Services.Usuario.Organograma.h"

#include "reports/Reports.Layouts.h"

namespace {

// No where clause precedes the macro, so its value has to bring the keyword along. The inner joins
// drop a placement whose user, person, position or unit is not found.
const char* const kPrincipal =
    "select ous.id_ous, ous.id_usr_ous, ous.id_org_ous, ous.id_cgo_ous, org.nome_org, ous.data_expiracao_ous,\n"
    "       coalesce(pes.nome_social_pes, pes.nome_pes) as nome_pes, cgo.descricao_cgo, usr.ativo_usr\n"
    "  from doc_organograma_usuario ous\n"
    " inner join aut_usuario usr on usr.id_usr = ous.id_usr_ous\n"
    " inner join doc_pessoa pes on pes.id_pes = usr.id_pes_usr\n"
    " inner join doc_cargo cgo on cgo.id_cgo = ous.id_cgo_ous\n"
    " inner join doc_organograma org on org.id_org = ous.id_org_ous\n"
    "!filters";

}  // namespace

TServiceUsuarioOrganograma::TServiceUsuarioOrganograma(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"ID_USR_OUS=ID_USR_OUS", "NOME_PES=NOME_PES", "DESCRICAO_CGO=DESCRICAO_CGO",
                                    "situacao_usr=situacao_usr", "NOME_ORG=NOME_ORG",
                                    "DATA_EXPIRACAO_OUS=DATA_EXPIRACAO_OUS"})),
      frxReport(AddReport("frxReport", BuiltInLayout("UsuarioOrganograma.fr3"))) {
    // situacao_usr is not a column of the select; its 10 characters must hold the longest text
    // written to it, "Inativo" (7).
    qryPrincipal.AddCalculatedField({"situacao_usr", db::FieldType::String, 10});
    // The handler captures this, so it may only run while this object lives.
    qryPrincipal.SetOnCalcFields([this](db::DataSet& dataSet) { qryPrincipalCalcFields(dataSet); });
}

void TServiceUsuarioOrganograma::qryPrincipalCalcFields(db::DataSet& ADataSet) {
    // Exact comparison: a null or any other flag is inactive.
    const db::Field& ativo = ADataSet.FieldByName("ATIVO_USR");
    // The case counts too: "S" is active, "s" is not.
    const bool active = !ativo.IsNull() && ativo.AsString() == "S";
    ADataSet.FieldByName("situacao_usr").SetAsString(active ? "Ativo" : "Inativo");
}
