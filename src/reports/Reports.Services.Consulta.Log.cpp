/*
 * Lists the audit log and adds a readable name for each action code. The name is not in the SQL:
 * the constructor declares descricao_acao as a calculated field, and a callback fills it from
 * ACAO_LOG through DescricaoAcao.
 */
#include "reports/Reports.Services.Consulta.Log.h"

#include <array>

#include "reports/Reports.Layouts.h"

namespace {

const char* const kPrincipal =
    "select log.id_log, log.data_log, log.hora_log, log.usuario_log, log.acao_log, log.tabela_log\n"
    "  from doc_log log\n"
    "!filters";

// The log-action type, in code order.
constexpr std::array<const char*, 12> kAcoes = {"Inserção", "Alteração", "Exclusão", "Execução",
                                               "Login",    "Logout",    "Comando SQL", "Erro",
                                               "Mensagem", "Todos",     "Cálculo",  "Relatório"};

// Wide enough for the longest name whole.
constexpr int kDescricaoAcaoSize = 20;

}  // namespace

// The dataset maps descricao_acao beside the six selected columns, so the layout can use it like
// any of them.
TServiceConsultaLog::TServiceConsultaLog(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      frxReport(AddReport("frxReport", BuiltInLayout("ConsultaLog.fr3"))),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"ID_LOG=ID_LOG", "DATA_LOG=DATA_LOG", "HORA_LOG=HORA_LOG", "USUARIO_LOG=USUARIO_LOG",
                                    "ACAO_LOG=ACAO_LOG", "TABELA_LOG=TABELA_LOG", "descricao_acao=descricao_acao"})) {
    qryPrincipal.AddCalculatedField({"descricao_acao", db::FieldType::String, kDescricaoAcaoSize});
    // The callback captures this, so the service must live as long as the query can still
    // calculate fields.
    qryPrincipal.SetOnCalcFields([this](db::DataSet& dataSet) { qryPrincipalCalcFields(dataSet); });
}

std::string TServiceConsultaLog::DescricaoAcao(std::int32_t ACodigo) {
    // Code 0 gives "Inserção" and 11 gives "Relatório"; -1 and 12 give an empty string. The
    // negative test comes first because the cast to an unsigned index would turn -1 into a huge
    // number.
    if (ACodigo < 0 || ACodigo >= static_cast<std::int32_t>(kAcoes.size())) return {};
    return kAcoes[static_cast<std::size_t>(ACodigo)];
}

// A row without an action code is shown as "Inserção", the name at position 0.
void TServiceConsultaLog::qryPrincipalCalcFields(db::DataSet& ADataSet) {
    const db::Field& acao = ADataSet.FieldByName("ACAO_LOG");
    // A null code reads as 0.
    ADataSet.FieldByName("descricao_acao").SetAsString(DescricaoAcao(acao.IsNull() ? 0 : acao.AsInteger()));
}
