// What the inbox reads beside the processes, for the generated demo: senders
// and recipients, favourites, bookmarks, read marks, interested users, answered
// requirements, and one user whose own folder holds every other process (the
// inbox benchmark's user). Rows are derived from the processes already written,
// in the database itself.
#include "DemoDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace demo {

void AddInboxRows(db::Connection& connection) {
    // Staff users (department members) take the favourites and read marks.
    db::Query staff(&connection);
    staff.Open("select min(ID_USR) as FIRST_USR, count(*) as STAFF from AUT_USUARIO where ID_ORGSETOR_USR is not null");
    const std::string first = staff.FieldByName("FIRST_USR").AsString();
    const std::string count = staff.FieldByName("STAFF").AsString();
    staff.Close();
    if (first.empty() || count == "0") return;

    const char* const statements[] = {
        "insert into DOC_CORVEXA_REMETENTES (ID_FRE, ID_CVX_FRE, ID_UTR_FRE) "
        "select ID_CVX, ID_CVX, ID_UTRDE_CVX from DOC_CORVEXA where ID_UTRDE_CVX is not null",
        "insert into DOC_CORVEXA_DESTINATARIOS (ID_FDE, ID_CVX_FDE, ID_UTR_FDE) "
        "select ftr.ID_CVX_FTR, ftr.ID_CVX_FTR, fto.ID_UTRPARA_FTO from DOC_CORVEXA_TRAMITE ftr "
        "inner join DOC_CORVEXA_TRAMITACAO fto on fto.ID_FTR_FTO = ftr.ID_FTR where ftr.NUM_FTR = 1",
        "insert into DOC_CORVEXA_MARCADOR (ID_DFM, ID_CVX_DFM, ID_MAR_DFM) "
        "select ID_CVX, ID_CVX, 1 + mod(ID_CVX, 5) from DOC_CORVEXA where mod(ID_CVX, 5) = 0",
        "insert into DOC_TRAMITE_REQUISITO (ID_TRE, ID_FTR_TRE, TIPOREQUISITO_TRE, DESCRICAO_TRE) "
        "select ID_FTR, ID_FTR, 1, 'Anexar documento de identificação' from DOC_CORVEXA_TRAMITE "
        "where NUM_FTR = 1 and mod(ID_CVX_FTR, 10) = 0",
        "insert into DOC_REQUISITO_RESPOSTA (ID_RER, ID_TRE_RER, RESPOSTA_RER, JUSTIFICATIVA_RER) "
        "select ID_TRE, ID_TRE, 'Documento anexado', 'Conferido pelo atendimento' from DOC_TRAMITE_REQUISITO "
        "where mod(ID_TRE, 2) = 0",
    };
    for (const char* sql : statements) connection.ExecSQL(sql);
    // Ids far above the generator's own, so that other additions never collide.
    connection.ExecSQL("insert into DOC_CORVEXA_FAVORITO (ID_FIF, ID_CVX_FIF, ID_USR_FIF) "
                       "select 800000000 + ID_CVX, ID_CVX, " + first + " + mod(ID_CVX, " + count + ") "
                       "from DOC_CORVEXA where mod(ID_CVX, 7) = 0");
    connection.ExecSQL("insert into DOC_CIENTIFICOU_TRAMITE (ID_CTR, ID_FTR_CTR, ID_USR_CTR, QTD_CTR, DTA_INC_CTR) "
                       "select 800000000 + ID_FTR, ID_FTR, " + first + " + mod(ID_FTR, " + count + "), 1, DTA_INC_FTR "
                       "from DOC_CORVEXA_TRAMITE where mod(ID_FTR, 3) = 0");
    connection.ExecSQL("insert into DOC_CORVEXA_INTERESSADO (ID_FIN, ID_FTR_FIN, ID_USR_FIN) "
                       "select 800000000 + ID_FTR, ID_FTR, " + first + " + mod(ID_FTR, " + count + ") "
                       "from DOC_CORVEXA_TRAMITE where NUM_FTR = 1 and mod(ID_CVX_FTR, 9) = 0");

    // The benchmark's user 900000 ("sub" 900000, type 1): his folder holds the
    // opening step of every process with an odd id.
    const char* const benchUser[] = {
        "insert into DOC_PESSOA (ID_PES, NOME_PES, NOME_SOCIAL_PES, DOCUMENTO_PES, TIPO_PES) "
        "values (900000, 'Caixa de Testes de Carga', null, '000.000.000-00', 0)",
        "insert into AUT_USUARIO (ID_USR, ID_PES_USR, TIPO_USR, ATIVO_USR, ID_ORGSETOR_USR) "
        "values (900000, 900000, 1, 'S', null)",
        "insert into DOC_UNIDADE_TRAMITACAO (ID_UTR, ID_USR_UTR, ID_ORG_UTR, NOME_UTR, TIPO_UTR, CODIGO_UTR) "
        "values (900000, 900000, null, null, 0, 900000)",
        "insert into DOC_PASTAS (ID_PAS, ID_UTR_PAS, DESCRICAO_PAS) values (900000, 900000, 'Entrada')",
        "insert into DOC_CAIXAS (ID_CAI, ID_FTR_CAI, ID_PAS_CAI) "
        "select 900000000 + ID_FTR, ID_FTR, 900000 from DOC_CORVEXA_TRAMITE where NUM_FTR = 1 and mod(ID_CVX_FTR, 2) = 1",
    };
    for (const char* sql : benchUser) connection.ExecSQL(sql);

    // The indexes were made on empty tables: their selectivity is recomputed
    // now that the rows are in, or the optimizer scans whole tables (a list's
    // requirements, one look-up per process, took 130 ms instead of 1 ms).
    connection.ExecSQL(
        "execute block as declare variable idx varchar(63); begin "
        "for select rdb$index_name from rdb$indices where coalesce(rdb$system_flag, 0) = 0 into :idx do "
        "execute statement 'set statistics index ' || trim(:idx); end");
}

}  // namespace demo
