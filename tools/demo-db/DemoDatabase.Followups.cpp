/*
 * Adds pending signature requests and audit-log rows to a database that already holds processes,
 * steps, dispatches and staff. The highest ids and the block of staff units are read first; each
 * request then becomes a file, a step and a dispatch, written by three insert-selects that share
 * one filter and compute matching ids from the process id. Nothing passes through memory between
 * them, so the id formulas must stay alike in all three.
 */
#include "DemoDatabase.Followups.h"

#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace demo {
namespace {

// Reads the first column of the first row; no row and a null both give 0, so max() on an empty
// table still yields a usable base for new ids.
std::int64_t One(db::Connection& connection, const std::string& sql) {
    db::Query query(&connection);
    query.Open(sql);
    return query.Eof() || query.Fields(0).IsNull() ? 0 : query.Fields(0).AsLargeInt();
}

}  // namespace

std::int64_t AddFollowupRows(db::Connection& connection) {
    // Processes in motion (dispatched by a unit other than the opening one),
    // so that no process changes situation.
    const std::string inMotion =
        "cvx.ARQUIVADO_CVX = 'N' and exists(select 1 from DOC_CORVEXA_TRAMITACAO a "
        "inner join DOC_CORVEXA_TRAMITE b on a.ID_FTR_FTO = b.ID_FTR "
        "where b.ID_CVX_FTR = cvx.ID_CVX and a.ID_UTRDE_FTO <> cvx.ID_UTRDE_CVX)";
    const std::int64_t step = One(connection, "select max(ID_FTR) from DOC_CORVEXA_TRAMITE");
    const std::int64_t dispatch = One(connection, "select max(ID_FTO) from DOC_CORVEXA_TRAMITACAO");
    const std::int64_t file = One(connection, "select max(ID_FTA) from DOC_CORVEXA_TRAMITE_ARQUIVO");
    // Staff users' units are one block of ids.
    const std::string staff =
        " from DOC_UNIDADE_TRAMITACAO utr inner join AUT_USUARIO usr on usr.ID_USR = utr.ID_USR_UTR where usr.TIPO_USR = 0";
    const std::int64_t firstStaff = One(connection, "select min(utr.ID_UTR)" + staff);
    const std::int64_t staffCount = One(connection, "select count(*)" + staff);
    // With no staff the mod() below would divide by zero; returning here skips the log rows too.
    if (staffCount == 0) return 0;

    std::int64_t added = 0;
    // One request on every 8th process in motion, a second one (to another
    // user) on every 24th.
    struct Request {
        // Ids advance by two per process and `offset` (0 or 1) picks the slot: process 24 gets
        // step + 49 and step + 50. A third request would need a wider stride.
        int every, offset;
        const char* text;
    };
    for (const Request& r : {Request{8, 0, "Assinar o parecer técnico"}, Request{24, 1, "Assinar o termo de aceite"}}) {
        const std::string n = std::to_string(r.offset);
        const std::string chosen = " from DOC_CORVEXA cvx where mod(cvx.ID_CVX, " + std::to_string(r.every) + ") = 0 and " + inMotion;
        const std::string stepId = std::to_string(step + 1) + " + cvx.ID_CVX * 2 + " + n;
        const std::string fileId = std::to_string(3000000 + r.offset) + " + cvx.ID_CVX * 2";
        connection.ExecSQL("insert into DOC_CORVEXA_TRAMITE_ARQUIVO (ID_FTA, ID_ARQ_FTA, ARQUIVO_FTA) select " +
                           std::to_string(file + 1) + " + cvx.ID_CVX * 2 + " + n + ", " + fileId +
                           ", 'documento-' || cvx.NUMERO_CVX || '-' || cvx.ANO_CVX || '" + (r.offset ? "-aceite" : "") +
                           ".pdf'" + chosen);
        connection.ExecSQL("insert into DOC_CORVEXA_TRAMITE (ID_FTR, ID_CVX_FTR, NUM_FTR, TIPO_FTR, ID_DST_FTR, ID_ORG_FTR, "
                           "TEXTO_FTR, DISPONIVELASS_FTR, ID_ARQ_FTR, DTA_INC_FTR) select " + stepId +
                           ", cvx.ID_CVX, coalesce(cvx.QTDTRAMITE_CVX, 0) + 1 + " + n + ", 7, 1, cvx.ID_SETOR, '" + r.text +
                           "', 1, " + fileId + ", cvx.DATATRAMITE_CVX" + chosen);
        // With 20 staff units, process 24 goes to firstStaff + 8 and its second request to
        // firstStaff + 9. Only dispatches are counted, one per request.
        added += connection.ExecSQL(
            "insert into DOC_CORVEXA_TRAMITACAO (ID_FTO, ID_FTR_FTO, ID_UTRDE_FTO, ID_UTRPARA_FTO) select " +
            std::to_string(dispatch + 1) + " + cvx.ID_CVX * 2 + " + n + ", " + stepId + ", cvx.ID_SETOR, " +
            std::to_string(firstStaff) + " + mod(cvx.ID_CVX * 7 + " + n + ", " + std::to_string(staffCount) + ")" + chosen);
    }

    // The audit log with every action code, 13 (no name) included.
    const std::int64_t log = One(connection, "select max(ID_LOG) from DOC_LOG");
    // Code 7 is logged at 10:07:00, its id following the highest one already there.
    for (int code = 0; code <= 12; ++code)
        connection.ExecSQL("insert into DOC_LOG values (" + std::to_string(log + 1 + code) + ", date '2024-06-03', time '10:" +
                           (code < 10 ? "0" : "") + std::to_string(code) + ":00', 'admin', " + std::to_string(code) +
                           ", 'DOC_CORVEXA')");
    return added;
}

}  // namespace demo
