// The notification run's insert (not a test: it prints, it never fails on a time).
//   corvexa_notify_bench [--database FILE] [--processes N] [--rounds R]
// Without --database it generates a demo database of N processes (default
// 100000) in a temporary folder. The pending signature requests of that
// database become notification rows (the route's texts), which are inserted
//   (a) as array DML: TDataSetUtils::ExecutarArrayDML, one call;
//   (b) as the fair baseline: the same prepared statement executed once per
//       row, all rows in one transaction;
// on the embedded engine, and over TCP when CORVEXA_FB_SERVER_PORT names a
// Firebird server (scripts/firebird-server) that can open the same file.
// The inserted rows are deleted between runs; the best of R rounds counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoDatabase.h"
#include "framework/Utils.DataSetUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "reports/Reports.Services.Processo.Pendencia.Assinatura.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using TService = TServiceProcessoPendenciaAssinatura;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Row {
    std::int32_t user;
    std::string text;
};

// The pending requests as the route selects them (processes with a type-7
// step still available for signing, one row per such step), with its texts.
std::vector<Row> PendingRequests(db::Connection& connection) {
    db::Query q(&connection);
    q.Open(
        "select utr.id_usr_utr, utrde.nome_utr, fta.arquivo_fta, cvx.numero_cvx, cvx.ano_cvx, ass.descricao_ass, "
        "tfx.nome_tfx "
        "from doc_corvexa cvx "
        "inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx "
        "inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass "
        "inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.tipo_ftr = 7 and ftr.disponivelass_ftr = 1 "
        "inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr "
        "inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto "
        "inner join prc_unidade_tramitacao(fto.id_utrde_fto) utrde on 1 = 1 "
        "inner join doc_corvexa_tramite_arquivo fta on fta.id_arq_fta = ftr.id_arq_ftr "
        "where utr.id_usr_utr is not null");
    std::vector<Row> rows;
    for (; !q.Eof(); q.Next())
        rows.push_back({q.Fields(0).AsInteger(),
                        TService::TextoNotificacao(q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                                                   q.Fields(4).AsString(), q.Fields(5).AsString(), q.Fields(6).AsString())});
    return rows;
}

double ArrayDml(db::Connection& connection, const std::vector<Row>& rows) {
    db::Query insert(&connection);
    insert.SQL().SetText(TService::kNotificacaoSQL);
    insert.SetArraySize(0);
    for (const Row& row : rows) {
        const std::size_t at = TDataSetUtils::IncArraySize(insert, 1);
        insert.ParamByName("id_usr_ntu").SetValue(at, db::Value{row.user});
        insert.ParamByName("descricao_ntu").SetValue(at, db::Value{row.text});
    }
    const auto start = Clock::now();
    if (!TDataSetUtils::ExecutarArrayDML(insert, "array DML")) std::fprintf(stderr, "array DML: row count differs\n");
    return Seconds(start);
}

double OneExecutePerRow(db::Connection& connection, const std::vector<Row>& rows) {
    db::Query insert(&connection);
    insert.SQL().SetText(TService::kNotificacaoSQL);
    const auto start = Clock::now();
    connection.StartTransaction();
    for (const Row& row : rows) {
        insert.ParamByName("id_usr_ntu").SetAsInteger(row.user);
        insert.ParamByName("descricao_ntu").SetAsString(row.text);
        insert.ExecSQL();
    }
    connection.Commit();
    return Seconds(start);
}

void Measure(const char* where, const std::vector<std::string>& params, int rounds) {
    db::Connection connection;
    connection.SetParams(params);
    connection.ExecSQL("delete from aut_notificacoes");
    const std::vector<Row> rows = PendingRequests(connection);
    double array = 1e9, single = 1e9;
    for (int round = 0; round < rounds; ++round) {
        array = std::min(array, ArrayDml(connection, rows));
        connection.ExecSQL("delete from aut_notificacoes");
        single = std::min(single, OneExecutePerRow(connection, rows));
        connection.ExecSQL("delete from aut_notificacoes");
    }
    const double n = static_cast<double>(rows.size());
    std::printf("%-9s %zu notifications: array DML %.3f s (%.0f rows/s); one execute per row %.3f s (%.0f rows/s); "
                "ratio %.1fx\n",
                where, rows.size(), array, n / array, single, n / single, single / array);
}

}  // namespace

int main(int argc, char** argv) {
    std::string database;
    std::int64_t processes = 100000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--database" && i + 1 < argc) database = argv[++i];
        else if (arg == "--processes" && i + 1 < argc) processes = std::stoll(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--database FILE] [--processes N] [--rounds R]\n", argv[0]);
            return 2;
        }
    }
    fs::path folder;
    if (database.empty()) {
        folder = fs::temp_directory_path() / ("corvexa-notify-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        database = (folder / "demo.fdb").string();
        const auto start = Clock::now();
        demo::CreateGeneratedDatabase(demo::EmbeddedParams(database), processes, 7);
        std::printf("generated %lld processes in %.1f s\n", static_cast<long long>(processes), Seconds(start));
    }
    Measure("embedded", demo::EmbeddedParams(database), rounds);
    if (const char* port = std::getenv("CORVEXA_FB_SERVER_PORT"); port && *port) {
        const char* password = std::getenv("CORVEXA_FB_SERVER_PASSWORD");
        Measure("TCP", {"DriverID=FB", "Server=127.0.0.1", std::string("Port=") + port, "Database=" + database,
                        "User_Name=SYSDBA", std::string("Password=") + (password ? password : "masterkey"),
                        "CharacterSet=utf8"},
                rounds);
    }
    if (!folder.empty()) fs::remove_all(folder);
    return 0;
}
