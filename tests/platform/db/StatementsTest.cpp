// Every statement the service runs is prepared and run against the fixture
// database, so the test schema cannot drift from the SQL.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "DbTestSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using namespace db;

namespace {

// One block of statements.sql. The macros map a macro name to its replacement text, and sql
// collects the block's lines, each ending in a newline.
struct Statement {
    std::string name;
    std::map<std::string, std::string> macros;
    std::string sql;
};

// A header line opens a new block and the lines after it fill the last block, so anything before
// the first header is dropped. A file that cannot be opened gives an empty list, not an error.
std::vector<Statement> LoadStatements() {
    std::ifstream in(std::string(CORVEXA_SOURCE_DIR) + "/tests/platform/db/statements.sql");
    std::vector<Statement> statements;
    std::string line;
    while (std::getline(in, line)) {
        // Searching with rfind from position 0 can match only at the start of the line, so this is
        // a prefix test. The prefix is 14 characters long, and the rest is the name.
        if (line.rfind("-- statement: ", 0) == 0) {
            statements.push_back({line.substr(14), {}, {}});
        } else if (line.rfind("-- macro ", 0) == 0 && !statements.empty()) {
            // The first colon ends the name, and one space must follow it: "-- macro ORDER: NAME"
            // has its colon at 14, giving "ORDER" from 9 and "NAME" from 16.
            auto colon = line.find(':');
            statements.back().macros[line.substr(9, colon - 9)] = line.substr(colon + 2);
        } else if (!statements.empty() && line.rfind("--", 0) != 0) {
            statements.back().sql += line + "\n";
        }
    }
    return statements;
}

// A value for each parameter name the statements use.
Value ValueFor(const std::string& name) {
    std::string n;
    // Keys below are lower case, so names match in any case. The unsigned char cast matters
    // because tolower is undefined for negative char values.
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, Value> values{
        {"nome_bairro", Value{std::string("Centro")}},
        {"nome_org", Value{std::string("Secretaria de Obras")}},
        {"questao_crq", Value{std::string("Recomendaria o serviço?")}},
        {"questao_frq", Value{std::string("O atendimento foi rápido?")}},
        {"nome_bai", Value{std::string("%centro%")}},
        {"nome_log", Value{std::string("%")}},
        {"from", Value{std::string("%")}},
        {"to", Value{std::string("%")}},
        {"content", Value{std::string("%")}},
        {"documento_pes", Value{std::string("987.654.321-00")}},
        {"documento_destinatario", Value{std::string("987.654.321-00")}},
        {"documento_remetente", Value{std::string("123.456.789-00")}},
        {"nome_atr", Value{std::string("ID_SETOR")}},
        {"nome_coluna", Value{std::string("DTA_INC_CVX")}},
        {"deadline", Value{Date{2024, 3, 1}}},
        {"id_ass", Value{std::int32_t{2}}},
        {"id_cvx", Value{std::int64_t{3}}},
        {"id_cvx_ftr", Value{std::int64_t{3}}},
        {"interested", Value{std::int64_t{2}}},
        {"descricao_ntu", Value{std::string("Aviso")}},
    };
    auto found = values.find(n);
    // An unlisted name gets the integer 1, so a parameter that needs another type or value must
    // have an entry above.
    return found != values.end() ? found->second : Value{std::int32_t{1}};
}

TEST(Statements, EveryStatementRunsOnTheTestSchema) {
    auto statements = LoadStatements();
    // Stops the test when the file was not found or lost many of its blocks.
    ASSERT_GT(statements.size(), 100u);
    Connection connection;
    connection.SetParams(dbtest::FixtureParams());
    int withRows = 0;
    for (const Statement& s : statements) {
        Query q(&connection, "statement " + s.name);
        q.SQL().SetText(s.sql);
        for (std::size_t i = 0; i < q.MacroCount(); ++i) {
            auto macro = s.macros.find(q.Macros(i).Name());
            if (macro != s.macros.end()) q.Macros(i).SetValue(macro->second);
        }
        for (std::size_t i = 0; i < q.ParamCount(); ++i) q.Params(i).SetValue(ValueFor(q.Params(i).Name()));
        try {
            // The test is case-sensitive and looks at the block's first character, so an insert
            // must start there in lower case. Its row is rolled back to keep the fixture the same
            // for later statements.
            if (s.sql.rfind("insert", 0) == 0) {
                connection.StartTransaction();
                EXPECT_EQ(q.ExecSQL(), 1) << s.name;
                connection.Rollback();
            } else {
                q.Open();
                if (!q.IsEmpty()) ++withRows;
            }
        } catch (const std::exception& e) {
            // A throwing insert skips the rollback above, so its transaction is ended here. The
            // loop then goes on, and one run reports every failing statement.
            if (connection.InTransaction()) connection.Rollback();
            ADD_FAILURE() << "statement " << s.name << " failed: " << e.what() << "\n" << q.ExpandedSQL();
        }
    }
    // The fixture gives most statements something to show.
    EXPECT_GT(withRows, 80);
}

}  // namespace
