#pragma once
// Open processes with signature requests still pending (steps of type 7
// available for signing): a report of the processes with their requesting
// steps, and the notification run that writes one notification per pending
// request for its recipient.
//
//   TServiceProcessoPendenciaAssinatura service(context);
//   service.SetQueryParams(params);            // "id_usr", "organograma", filters
//   service.NotificarPendenciasAssinaturas();  // all rows or none
//
// "id_usr" keeps only requests addressed to that user (processes and steps);
// "organograma" keeps the processes with a request to a user placed in that
// unit of the organisation chart (every pending step of such a process counts).
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/Providers.Connection.h"

class TServiceProcessoPendenciaAssinatura : public TProviderConnection {
public:
    explicit TServiceProcessoPendenciaAssinatura(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    db::Query& qryTramites;
    TReportDataSet& dbTramites;

    static constexpr const char* kNotificacaoSQL =
        "insert into aut_notificacoes (id_usr_ntu, descricao_ntu, statusprocessamento_ntu, statusnotificacao_ntu, "
        "tipo_ntu) values (:id_usr_ntu, :descricao_ntu, 0, 0, 0)";

    // Writes one notification per pending request in one array execution
    // (one transaction): a failure anywhere writes nothing.
    void NotificarPendenciasAssinaturas();

    // The selection of the notification run: applies the keys and the request
    // filters, opens the queries and adds one parameter row per pending
    // request to `AStatement` (a statement of kNotificacaoSQL). Answers the
    // rows added.
    std::size_t PrepararNotificacoes(db::Query& AStatement);

    // The characters the notification table holds in a text.
    static constexpr std::size_t kDescricaoNotificacaoSize = 1000;

    // The notification text; every value is escaped for HTML, since the
    // product shows the text as HTML and the values come from users. A text
    // that would pass kDescricaoNotificacaoSize has its longest values
    // shortened (after escaping, never inside an entity) and ended with "…".
    static std::string TextoNotificacao(std::string_view ANomeUnidade, std::string_view AArquivo,
                                        std::string_view ANumero, std::string_view AAno, std::string_view AAssunto,
                                        std::string_view ATipo);
    static std::string EscapeHtml(std::string_view AText);

protected:
    void BeforePrepareReport(report::Report& AReport) override;

private:
    // The "id_usr" and "organograma" keys: macros, bound values, description.
    void AplicarChaves();
};
