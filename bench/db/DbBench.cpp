// Figures of the database layer (not a test: it prints, it never fails on a time).
//   corvexa_db_bench [--database FILE] [--processes N]
// Without --database it generates a database of N processes (default 100000)
// in a temporary folder.
//  (a) fetch of 1 000 000 rows of a wide process query into memory, next to
//      isql-fb fetching the same statement to /dev/null;
//  (b) array DML of 10 000 rows against one execute (and commit) per row;
//  (c) pooled one-row query round trip, p50 / p99.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "DemoDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// steady_clock does not jump when the system time is adjusted, so a difference taken here cannot
// come out negative.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Wide process rows; the cross join repeats every process so that the fetch
// reaches the wanted row count from a smaller database.
std::string WideQuery(std::int64_t processes, std::int64_t rows) {
    // Rounds up, so the repeated processes cover the wanted rows: 300000 processes and 1000000
    // rows give 1299999 / 300000 = 4. With more processes than rows the quotient is already 1,
    // which leaves the join without effect.
    std::int64_t repeat = std::max<std::int64_t>(1, (rows + processes - 1) / processes);
    // The closing "rows" clause cuts the surplus of the rounding: 4 x 300000 would be 1200000
    // rows, of which 1000000 are returned. "first N" yields at most the rows DOC_BAIRRO has, so a
    // small table there limits the repeat.
    return "select cvx.ID_CVX, cvx.NUMERO_CVX, cvx.ANO_CVX, cvx.SIGILOSO_CVX, ass.DESCRICAO_ASS, tfx.NOME_TFX, "
           "cvx.TITULO_CVX, cvx.DTA_INC_CVX, cvx.DATATRAMITE_CVX, cvx.ARQUIVADO_CVX, orc.DESCRICAO_ORC, "
           "cvx.CODIGO_ACESSO_CVX, cvx.LOGIN_INC_CVX, cvx.QTDTRAMITE_CVX, cvx.ID_ENR_CVX, cvx.AVALIACAO_CVX "
           "from DOC_CORVEXA cvx "
           "inner join DOC_ASSUNTO ass on ass.ID_ASS = cvx.ID_ASS_CVX "
           "inner join DOC_TIPOCORVEXA tfx on tfx.ID_TFX = ass.ID_TFX_ASS "
           "inner join DOC_ORIGEM_CONTATO orc on orc.ID_ORC = cvx.ID_ORC_CVX "
           "cross join (select first " + std::to_string(repeat) + " ID_BAI from DOC_BAIRRO) rep "
           "rows " + std::to_string(rows);
}

// Both sides run the identical SQL text, and each keeps its fastest of three rounds, which leaves
// out rounds slowed by a cold cache or other load.
void FetchBench(const std::string& file, std::int64_t processes) {
    const std::int64_t rows = 1000000;
    std::string sql = WideQuery(processes, rows);
    auto params = demo::EmbeddedParams(file);
    // Starts above any real time, so the first round replaces it.
    double ours = 1e9;
    std::size_t fetched = 0;
    // Each round gets a fresh connection and query, so no result or statement object is carried
    // over from the round before.
    for (int round = 0; round < 3; ++round) {
        db::Connection connection;
        connection.SetParams(params);
        db::Query q(&connection);
        q.SQL().SetText(sql);
        auto start = Clock::now();
        q.Open();
        ours = std::min(ours, Seconds(start));
        fetched = q.RecordCount();
    }
    // The process id in the name keeps two benches running at once from overwriting each other's
    // script.
    fs::path script = fs::temp_directory_path() / ("corvexa-bench-" + std::to_string(getpid()) + ".sql");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before isql-fb opens it. isql needs the closing semicolon to run the statement.
    std::ofstream(script) << "set heading off;\n" << sql << ";\n";
    double isql = 1e9;
    for (int round = 0; round < 3; ++round) {
        // This time includes starting the shell and isql-fb and attaching to the database, not the
        // fetch alone.
        auto start = Clock::now();
        std::string command = "isql-fb -q -ch UTF8 -user SYSDBA -i '" + script.string() + "' '" + file + "' > /dev/null";
        if (std::system(command.c_str()) != 0) std::cerr << "isql-fb failed\n";
        isql = std::min(isql, Seconds(start));
    }
    fs::remove(script);
    // The ratio is our time over isql's, so below 1 we are faster: 2 s against 4 s prints 0.50x.
    std::printf("(a) fetch %zu wide rows into memory: %.2f s (%.0f rows/s); isql-fb to /dev/null: %.2f s; ratio %.2fx\n",
                fetched, ours, fetched / ours, isql, ours / isql);
}

// Works in a database of its own inside the given folder, so a file named with --database gets no
// test table or rows.
void ArrayDmlBench(const fs::path& folder) {
    auto params = demo::EmbeddedParams((folder / "dml.fdb").string());
    db::CreateDatabase(params, 16384, true);   // forced writes, as a production database
    db::Connection connection;
    connection.SetParams(params);
    connection.ExecSQL("create table T (ID integer not null primary key, NOME varchar(100), VALOR numeric(18,2), QUANDO timestamp)");
    const std::size_t rows = 10000;
    // Writes one row into position index of the parameter arrays. All values but the date derive
    // from id: id 3 gives the text ending in 3 and the decimal pair 21 and 2.
    auto fill = [&](db::Query& q, std::size_t index, std::size_t id) {
        q.ParamByName("ID").SetValue(index, db::Value{static_cast<std::int32_t>(id)});
        q.ParamByName("NOME").SetValue(index, db::Value{"Notificação número " + std::to_string(id)});
        q.ParamByName("VALOR").SetValue(index, db::Value{db::Decimal{static_cast<std::int64_t>(id) * 7, 2}});
        q.ParamByName("QUANDO").SetValue(index, db::Value{db::DateTime{{2024, 5, 1}, {12, 0, 0, 0}}});
    };
    db::Query batch(&connection);
    batch.SQL().SetText("insert into T values (:ID, :NOME, :VALOR, :QUANDO)");
    batch.SetArraySize(rows);
    // Positions count from 0 and ids from 1. Filling happens before the clock starts, so the array
    // figure is the execute alone.
    for (std::size_t i = 0; i < rows; ++i) fill(batch, i, i + 1);
    auto start = Clock::now();
    std::int64_t affected = batch.Execute(rows);
    double arrayTime = Seconds(start);

    db::Query single(&connection);
    single.SQL().SetText("insert into T values (:ID, :NOME, :VALOR, :QUANDO)");
    start = Clock::now();
    for (std::size_t i = 0; i < rows; ++i) {
        // Ids go on at 10001, since 1 to 10000 are already in the table and the primary key would
        // reject them. Here the filling is inside the timed loop.
        fill(single, 0, rows + i + 1);
        // A transaction opened around this loop would take the commit per row out of the
        // measurement.
        single.ExecSQL();
    }
    double singleTime = Seconds(start);
    // The 10000 in the text is written out by hand and must follow the rows constant.
    std::printf("(b) insert 10000 rows: array DML %.3f s (%lld affected); one execute per row %.3f s; %.1fx faster\n",
                arrayTime, static_cast<long long>(affected), singleTime, singleTime / arrayTime);
}

void RoundTripBench(const std::string& file, std::int64_t processes) {
    std::vector<std::string> lines = demo::EmbeddedParams(file);
    lines.insert(lines.end(), {"Pooled=True", "POOL_MaximumItems=1000", "POOL_ExpireTimeout=60000", "POOL_CleanupTimeout=60000"});
    // The pool settings belong to a named definition, and the connections below find it by that
    // name, so it has to be registered before the loop.
    db::ConnectionManager::Instance().AddDefinition("BENCH_POOLED", "FB", lines);
    const int rounds = 20000;
    std::vector<double> micros;
    micros.reserve(rounds);
    for (int i = 0; i < rounds; ++i) {
        // The clock covers the whole trip: constructing the connection, preparing the query,
        // fetching and closing.
        auto start = Clock::now();
        db::Connection connection("BENCH_POOLED");
        db::Query q(&connection);
        q.SQL().SetText("select cvx.ID_CVX, cvx.TITULO_CVX, cvx.DTA_INC_CVX from DOC_CORVEXA cvx where cvx.ID_CVX = :id");
        // Cycles through ids 1 to processes: with 5 processes, rounds 0 to 5 ask for 1, 2, 3, 4,
        // 5, 1. This expects ids without gaps; a missing one shows up as the message below.
        q.ParamByName("id").SetAsLargeInt(1 + i % processes);
        q.Open();
        if (q.RecordCount() != 1) std::cerr << "unexpected row count\n";
        // Closed explicitly, so that giving the connection back is timed too instead of happening
        // in the destructor after the sample is taken.
        connection.Close();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The percentiles are read by position, which needs sorted samples: of 20000, p50 is element
    // 10000 and p99 element 19800.
    std::sort(micros.begin(), micros.end());
    std::printf("(c) pooled 1-row query round trip (%d rounds): p50 %.1f us, p99 %.1f us\n", rounds,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    db::ConnectionManager::Instance().RemoveDefinition("BENCH_POOLED");
}

}  // namespace

int main(int argc, char** argv) {
    std::string database;
    std::int64_t processes = 100000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last without its value fails the i + 1 test and ends in the usage
        // message.
        if (arg == "--database" && i + 1 < argc) database = argv[++i];
        else if (arg == "--processes" && i + 1 < argc) processes = std::stoll(argv[++i]);
        else {
            std::cerr << "usage: corvexa_db_bench [--database FILE] [--processes N]\n";
            return 2;
        }
    }
    std::string pattern = (fs::temp_directory_path() / "corvexa-db-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call. The folder is needed even with --database, because the array DML bench creates
    // its file there.
    if (!mkdtemp(pattern.data())) return 1;
    fs::path folder = pattern;
    try {
        if (database.empty()) {
            database = (folder / "bench.fdb").string();
            auto start = Clock::now();
            demo::CreateGeneratedDatabase(demo::EmbeddedParams(database), processes, 7);
            std::printf("generated %lld processes in %.1f s\n", static_cast<long long>(processes), Seconds(start));
        } else {
            // The existing database decides the process count, overriding --processes, because the
            // benches derive ids and the repeat factor from it. The block's end destroys this
            // connection before they start.
            db::Connection connection;
            connection.SetParams(demo::EmbeddedParams(database));
            db::Query q(&connection);
            q.Open("select count(*) from DOC_CORVEXA");
            processes = q.Fields(0).AsLargeInt();
        }
        RoundTripBench(database, processes);
        // Closes the pooled connections left idle by the round trips before the fetch is timed.
        db::ConnectionManager::Instance().CloseIdleConnections();
        FetchBench(database, processes);
        ArrayDmlBench(folder);
    } catch (const std::exception& e) {
        std::cerr << "corvexa_db_bench: " << e.what() << "\n";
        // The folder is removed on this path as well as on success, so a failed run leaves no
        // generated database behind.
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
