// The inbox over real HTTP: the service with tokens from the suite stand-in,
// against the fixture database (eight processes, see tools/demo-db/FIXTURE.md),
// and the stand-in's file search with configured answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The workbook read back by an independent reader: one line per row, cells
// separated by tabs, then a line "bold:" with the bold state of the header cells.
std::string ReadWorkbook(const fs::path& folder, const std::string& xlsx) {
    // Leaves processos.xlsx and the script in the given folder under fixed names, so each call
    // works on the same two paths. The callers pass the installation's root.
    const std::string file = WriteTemp(folder, "processos.xlsx", xlsx);
    // An empty cell prints as nothing, so a "null" in the result is text that really stands in the
    // cell. The tabs let a test cut out the first column, and the "bold:" line marks where the
    // rows end.
    const std::string script =
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    print('\\t'.join('' if v is None else str(v) for v in row))\n"
        "print('bold:' + ''.join('1' if c.font.b else '0' for c in ws[1]))\n";
    const std::string scriptFile = WriteTemp(folder, "read_xlsx.py", script);
    // Joining the error stream to the output puts a Python traceback, such as a body that is no
    // workbook, into the returned text, where a failed comparison shows it.
    return RunCommand("/usr/bin/python3 '" + scriptFile + "' '" + file + "' 2>&1");
}

class InboxRouteTest : public ServiceSuite<InboxRouteTest> {
protected:
    // The keys under "fileSearches" are the "filter" values the file search test sends. "contrato"
    // mixes a usable row with one whose cod_pas_arq is no number, and "lento" waits 14 s so that
    // it outlasts the 13 s that test allows.
    static std::string StandInConfig() {
        return R"({
  "tokenKey": "inbox-test-user-token-key",
  "privateKeysUser": "chaves",
  "privateKeysPassword": "inbox-private-keys-password",
  "anonymous": [{"system": "101", "publicKey": "70d14a4f8e446880012e", "privateKey": "inbox-anonymous-private-key"}],
  "layoutsFolder": "layouts",
  "logoFile": "logo.png",
  "apiRequiresToken": true,
  "fileSearches": {
    "contrato": [{"cod_pas_arq": "300", "cod_arq": "9001"}, {"cod_pas_arq": "não-número", "cod_arq": "1"}],
    "nada": [],
    "quebrado": {"status": 500, "body": {"error": "indisponível"}},
    "lento": {"delayMs": 14000, "body": [{"cod_pas_arq": "300", "cod_arq": "9001"}]}
  }
})";
    }

    static void SetUpTestSuite() {
        StartStandIn(StandInConfig());
        CreateDatabase();
        // The argument is a JSON fragment that starts with a comma, as it continues an object
        // begun elsewhere. Its user and password must equal the private keys' user and password in
        // StandInConfig().
        StartService(R"(, "usuarioChavesPrivadas": "chaves", "senhaChavesPrivadas": "inbox-private-keys-password")");
        // Three of the tokens share sub 2 and differ only in "type" (0, absent, 1), so a different
        // list between them comes from the type and not from the user.
        joao_ = standIn_->MintToken("João Carlos Lima", "--claim sub=2 --claim type=0");
        maria_ = standIn_->MintToken("Maria Aparecida Souza", "--claim sub=1 --claim type=1");
        joaoWithoutType_ = standIn_->MintToken("João Carlos Lima", "--claim sub=2");
        joaoAsType1_ = standIn_->MintToken("João Carlos Lima", "--claim sub=2 --claim type=1");
    }

    // The default token is read at each call, after SetUpTestSuite() has filled it. The query goes
    // into the request line as it stands, so callers write blanks as %20 themselves.
    static HttpAnswer Inbox(const std::string& query, const std::string& token = joao_) {
        return Get(service_->Port(), "/inbox/-1?" + query, {{"Authorization", "Bearer " + token}});
    }
    // The printed list: the processes in their order (in the fixture a
    // process's number is its id) and the filter line of the first page.
    struct Listing {
        std::vector<int> ids;
        // Tells a missing filter line from one printed without text: "my-folders=false" expects an
        // empty phrase, which an empty default would also satisfy if the line were not there at
        // all.
        std::string filter = "<none>";
    };
    // Puts the sort by id in front, so "unread=true" is sent as "sort=cvx.id_cvx&unread=true" and
    // the ids can be compared with ascending literals. The status is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value; after a bad status the body is
    // still parsed.
    static Listing List(const std::string& query, const std::string& token = joao_) {
        HttpAnswer answer = Inbox("sort=cvx.id_cvx" + (query.empty() ? "" : "&" + query), token);
        EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
        const std::string text = PdfText(installation_->Root(), answer.body);
        Listing listing;
        // "2 / 2024 - Solicitação" gives 2, while a date such as 16/01/2024 has no blanks around
        // its slashes and does not match. The pattern is a named object because the iterators keep
        // a pointer to it.
        const std::regex process(R"((\d+) / 2024 - )");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), process); it != std::sregex_iterator(); ++it)
            listing.ids.push_back(std::stoi((*it)[1]));
        std::smatch line;
        // Takes the first match, up to the end of its line. The blank after the colon is optional
        // so that a line without a phrase still matches and gives an empty filter.
        if (std::regex_search(text, line, std::regex("Filtros aplicados ao relatório: ?([^\n]*)"))) listing.filter = line[1];
        return listing;
    }
    static std::vector<int> Ids(const std::string& query, const std::string& token = joao_) {
        return List(query, token).ids;
    }

    static inline std::string joao_, maria_, joaoWithoutType_, joaoAsType1_;
};

// Ascending, to agree with the sort that List() adds. As an expected result it means that the key
// did not narrow the list.
const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

TEST_F(InboxRouteTest, EveryKeyNarrowsTheListAndPrintsItsPhrase) {
    // Hand-computed from the fixture for user 2 (type 0: every box unless asked).
    struct Case {
        // Sent percent-encoded: "%20TRUE%20" shows that blanks and case do not matter for a flag,
        // while "favorite=1" does not count as true. An entry of "fields" is column, operator and
        // value, with ";" between entries.
        const char* query;
        // Several keys narrow together: "read=true" gives 3 and "unread=true" the other seven, so
        // both at once give no process.
        std::vector<int> ids;
        // The whole filter line, compared exactly. The phrases keep the service's order, not the
        // query's: "read=true&unread=true" prints the unread phrase first. Descriptions of
        // "fields" entries come last, and in these cases they appear with
        // x-generate-filter-description.
        const char* phrase;
    } cases[] = {
        {"", kAll, "todas as caixas"},
        {"unread=true", {1, 2, 4, 5, 6, 7, 8}, "corvexas não lidos, todas as caixas"},
        {"read=true", {3}, "corvexas lidos, todas as caixas"},
        {"read=true&unread=true", {}, "corvexas não lidos, corvexas lidos, todas as caixas"},
        {"favorite=%20TRUE%20", {6}, "favoritos, todas as caixas"},
        {"favorite=1", kAll, "todas as caixas"},
        {"deadline=01/03/2024", {3}, "data fim igual à 01/03/2024, todas as caixas"},
        {"bairro=jardim", {2, 6, 8}, "nome do bairro igual à jardim, todas as caixas"},
        {"logradouro=BRASIL", {1, 3, 4}, "nome do logradouro igual à BRASIL, todas as caixas"},
        {"days_busy=1", {3}, "dias em atraso maior ou igual à 1, todas as caixas"},
        {"from=Maria", {2, 8}, "remetente igual à Maria, todas as caixas"},
        {"to=Obras", {2}, "destinatário igual à Obras, todas as caixas"},
        {"from=Secretaria&to=Secretaria", {1, 3, 4, 6, 7},
         "remetente igual à Secretaria, destinatário igual à Secretaria, todas as caixas"},
        {"from=Secretaria&to=Secretaria&from-abertura=S", {},
         "remetente igual à Secretaria, destinatário igual à Secretaria, todas as caixas"},
        {"from=Secretaria&to=Secretaria&from-abertura=s", {1, 3, 4, 6, 7},
         "remetente igual à Secretaria, destinatário igual à Secretaria, todas as caixas"},
        {"content=tapado", {1}, "conteúdo tenha \"tapado\", todas as caixas"},
        {"bookmark=1,%202", {2}, "marcador igual à 1, 2, todas as caixas"},
        {"interested=2", {2}, "interessado igual à 2, todas as caixas"},
        {"folder=3", {5, 8}, "pasta igual à 3"},
        {"document_recipient=987.654.321-00", {8}, "cpf/cnpj destinatário igual à 987.654.321-00, todas as caixas"},
        {"document_sender=123.456.789-00", {2, 8}, "cpf/cnpj remetente igual à 123.456.789-00, todas as caixas"},
        // Two documents, each compared with its own person.
        {"document_recipient=987.654.321-00&document_sender=123.456.789-00", {8},
         "cpf/cnpj destinatário igual à 987.654.321-00, cpf/cnpj remetente igual à 123.456.789-00, todas as caixas"},
        {"document_recipient=123.456.789-00&document_sender=987.654.321-00", {},
         "cpf/cnpj destinatário igual à 123.456.789-00, cpf/cnpj remetente igual à 987.654.321-00, todas as caixas"},
        {"status_tramite=1", {2, 3, 5, 6, 8}, "status do trâmite igual à 1, todas as caixas"},
        {"id_setor=1", {3, 4, 8}, "id do setor igual à 1, todas as caixas"},
        {"my-folders=true", {2, 3, 6}, "todas as minhas caixas"},
        {"my-folders=false", kAll, ""},
        // The subject entry becomes the join on the subject and its sub-subjects ...
        {"fields=id_ass_cvx,eq,1", {1, 2, 3, 4, 7}, "todas as caixas"},
        {"fields=id_ass_cvx,eq,3;cvx.arquivado_cvx,eq,S&x-generate-filter-description", {4},
         "todas as caixas, Arquivado igual a S"},
        // ... written with the alias it is an ordinary column filter, applied once.
        {"fields=cvx.id_ass_cvx,eq,5&x-generate-filter-description", {5, 6, 8}, "todas as caixas, Assunto igual a 5"},
        {"unread=true&folder=1&fields=cvx.dta_inc_cvx,ge,01/04/2024&x-generate-filter-description", {6},
         "corvexas não lidos, pasta igual à 1, Data de abertura maior ou igual a 01/04/2024"},
    };
    // One request serves both checks. They are EXPECTs, so a wrong case is reported with its query
    // and the remaining cases still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Listing listing = List(c.query);
        EXPECT_EQ(listing.ids, c.ids);
        EXPECT_EQ(listing.filter, c.phrase);
    }
}

TEST_F(InboxRouteTest, EachUserSeesTheirOwnBoxes) {
    EXPECT_EQ(Ids("", maria_), std::vector<int>({7}));                  // type 1: own boxes only
    // The same three processes that type 0 gets with "my-folders=true": for type 1 that limit
    // applies without being asked for.
    EXPECT_EQ(Ids("", joaoAsType1_), std::vector<int>({2, 3, 6}));
    // Two phrases appear here: the first from the limit that type 1 brings, the second because the
    // query names no folder and no "my-folders". With "my-folders=true" asked by type 0, only the
    // first is printed.
    EXPECT_EQ(List("", maria_).filter, "todas as minhas caixas, todas as caixas");
    EXPECT_EQ(Ids("", joaoWithoutType_), kAll);                          // no "type": type 0
    EXPECT_EQ(Ids("my-folders=true", maria_), std::vector<int>({7}));
    EXPECT_EQ(Ids("favorite=true", maria_), std::vector<int>({}));       // her favourite is not in her boxes
    EXPECT_EQ(Ids("favorite=true&my-folders=false", joao_), std::vector<int>({6}));
}

TEST_F(InboxRouteTest, AnAnonymousCallerSeesNoProcess) {
    const std::string anonymous =
        RunCommand((StageModuleDir() / "corvexa-suite-standin").string() + " mint-token --config '" +
                   (standIn_->Folder() / "config.json").string() + "' --anonymous --ttl 600");
    // Cuts the program's output at its first line break, which would otherwise end the Cookie
    // header early. Without a line break the whole output is taken.
    const std::string cookie = "_token=" + anonymous.substr(0, anonymous.find_first_of("\r\n"));
    // "folder=3" holds processes 5 and 8 for user 2, so an empty list here is due to the caller
    // and not to the folder.
    for (const char* query : {"", "my-folders=true", "folder=3"}) {
        SCOPED_TRACE(query);
        HttpAnswer answer = Get(service_->Port(), std::string("/inbox/-1?") + query, {{"Cookie", cookie}});
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string text = PdfText(installation_->Root(), answer.body);
        EXPECT_NE(text.find("Relação de processos"), std::string::npos) << text;
        // Every process heading in the fixture contains this text, so its absence means that no
        // process was printed. The title checked above shows that the report itself was still
        // produced.
        EXPECT_EQ(text.find(" / 2024"), std::string::npos) << text;
        EXPECT_EQ(text.find("Total de processos"), std::string::npos) << text;
    }
}

TEST_F(InboxRouteTest, PagingGivesTheAskedWindow) {
    // Read from the workbook's "Id" column too: the same window.
    HttpAnswer workbook = Inbox("export-excel&sort=cvx.id_cvx&limit=3&offset=2");
    ASSERT_EQ(workbook.status, 200);
    std::istringstream rows(ReadWorkbook(installation_->Root(), workbook.body));
    std::string line, ids;
    // Drops the header row. The loop then keeps the text before the first tab of each row, the
    // "Id" column, and stops at the "bold:" line.
    std::getline(rows, line);
    while (std::getline(rows, line) && line.rfind("bold:", 0) != 0) ids += line.substr(0, line.find('\t')) + ";";
    EXPECT_EQ(ids, "3;4;5;");
    EXPECT_EQ(Ids("limit=3&offset=2"), std::vector<int>({3, 4, 5}));
    EXPECT_EQ(Ids("limit=3"), std::vector<int>({1, 2, 3}));
    // An offset without a limit skips 1 to 6 and gives the rest.
    EXPECT_EQ(Ids("offset=6"), std::vector<int>({7, 8}));
    EXPECT_EQ(Ids("limit=abc"), kAll);  // 50 rows
    // Empty values behave like absent ones: no row is skipped, and the default limit is larger
    // than the fixture's eight processes.
    EXPECT_EQ(Ids("limit=&offset="), kAll);
}

TEST_F(InboxRouteTest, WorkbookHasBoldLabelledVisibleColumnsAndTextValues) {
    // Both modes are asked for, and the workbook wins over "export=3". The id filter leaves one
    // row, so no sort is needed.
    HttpAnswer answer = Inbox("export-excel&export=3&fields=cvx.id_cvx,eq,5");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.Header("content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(answer.Header("content-disposition"), "attachment; filename=processos.xlsx;");
    const std::string sheet = ReadWorkbook(installation_->Root(), answer.body);
    // The header has 17 labels, and the last line one digit for each. "Avaliação" and "Prazo" hold
    // the word null as text, since ReadWorkbook() prints an empty cell as nothing.
    const std::string expected =
        "Id\tNúmero\tAno\tSigiloso\tTem Anexo\tQtde. Trâmites\tTipo do Processo\tAssunto\tTítulo\tCódigo Acesso\t"
        "Arquivado\tAvaliação\tData Abertura\tRemetente\tDestinatário Atual\tPrazo\tBloqueado\n"
        "5\t5\t2024\tN\tN\t1\tSolicitação\tAgendamento de consulta\tConsulta com clínico geral\tE1F2G3H4\tN\tnull\t"
        "2024-03-10 16:20:00.000\tANÔNIMO\tSecretaria de Saúde (Entrada)\tnull\tN\n"
        "bold:11111111111111111\n";
    EXPECT_EQ(sheet, expected);

    // A list without rows keeps its header.
    HttpAnswer empty = Inbox("export-excel&fields=cvx.id_cvx,eq,999");
    const std::string emptySheet = ReadWorkbook(installation_->Root(), empty.body);
    // Two line breaks are the header row and the "bold:" line; a data row would add a third.
    EXPECT_EQ(std::count(emptySheet.begin(), emptySheet.end(), '\n'), 2) << emptySheet;
    // Both workbooks have been answered by now, so a file still in this folder would be one that a
    // request left behind. The folder must exist too, as is_empty throws for a missing path.
    EXPECT_TRUE(fs::is_empty(installation_->ModuleDir() / "temp"));
}

TEST_F(InboxRouteTest, ListPrintsProcessesRequirementsAndTotal) {
    // Own boxes give processes 2, 3 and 6, which is where the total of 3 comes from. The sort
    // fixes their order for the position checks at the end.
    HttpAnswer answer = Inbox("my-folders=true&sort=cvx.id_cvx");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.Header("content-type"), "application/octet-stream;charset=utf-8");
    const std::string text = PdfText(installation_->Root(), answer.body);
    for (const char* expected :
         {"Relação de processos", "Filtros aplicados ao relatório: todas as minhas caixas",
          "2 / 2024 - Solicitação - Buraco na via", "Cratera na Rua das Flores",
          "Remetente: Maria Aparecida Souza | Destinatário atual: Secretaria de Obras (Entrada)",
          "Data de abertura: 16/01/2024 09:10", "3 / 2024 - Reclamação - Iluminação pública", "Requisitos",
          "Anexar a foto do local", "Foto anexada", "Apresentar documento de identidade", "Documento apresentado",
          "Total de processos: 3", "Usuário: João Carlos Lima", "Página 1 de 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Bold markup has to take effect as formatting; a tag found here would have been printed as
    // plain text.
    EXPECT_EQ(text.find("</b>"), std::string::npos) << text;
    // Requirements stand under their own process.
    EXPECT_LT(text.find("Anexar a foto do local"), text.find("6 / 2024"));
    // The loop above has already found this text, so the comparison cannot pass merely because
    // find() returned npos, the largest value.
    EXPECT_GT(text.find("Documento apresentado"), text.find("6 / 2024"));
}

TEST_F(InboxRouteTest, ModesDatasetsAndSqlTexts) {
    HttpAnswer datasets = Inbox("export=4");
    ASSERT_EQ(datasets.status, 200) << datasets.body;
    // The pattern also fixes the order of the three datasets. As "." does not match a line break,
    // the answer has to be on one line.
    EXPECT_TRUE(std::regex_search(datasets.body, std::regex(R"(^\[\{"name":"dbEntidade","user_name":"Entidade".*)"
                                                            R"(\{"name":"dbPrincipal","user_name":"Principal".*)"
                                                            R"(\{"name":"dbRequisitos","user_name":"Requisitos","field_aliases":\["ID_RER=ID_RER")")))
        << datasets.body;

    // The SQL texts are chosen by the Accept header and not by a query key, so the request is
    // built here instead of through Inbox(). The texts come back with !filters, !sort and :id_cvx
    // still unfilled.
    HttpAnswer sql = Get(service_->Port(), "/inbox/-1",
                         {{"Authorization", "Bearer " + joao_}, {"Accept", "application/vnd.norvale.sql"}});
    ASSERT_EQ(sql.status, 200) << sql.body;
    EXPECT_EQ(sql.Header("content-type"), "application/json");
    EXPECT_TRUE(std::regex_search(sql.body, std::regex(R"(^\{"qryEntidade":"select .*","qryPrincipal":"select cvx\.id_cvx, cvx\.numero_cvx.*!filters !sort","qryRequisitos":"select rer\.id_rer.*where ftr\.id_cvx_ftr = :id_cvx"\}$)")))
        << sql.body;

    // With "default=S" the same "export=3" answers the layout, whose texts can be searched in the
    // body directly, without PdfText().
    HttpAnswer layout = Inbox("export=3&default=S");
    EXPECT_NE(layout.body.find("Relação de processos"), std::string::npos);
    EXPECT_NE(layout.body.find("imgAtrasado"), std::string::npos);
}

TEST_F(InboxRouteTest, BadKeysAnswerClearErrors) {
    struct Case {
        const char* query;
        // Just the name of the faulty key is looked for, so the wording of the error may change.
        // "31/02/2024" has the right form but is no calendar date; "2024-03-01" already has the
        // wrong form.
        const char* message;
    } cases[] = {
        {"bookmark=1;2", "bookmark"},
        {"bookmark=", "bookmark"},
        {"deadline=2024-03-01", "deadline"},
        {"deadline=31/02/2024", "deadline"},
        {"days_busy=muitos", "days_busy"},
        {"folder=1.5", "folder"},
        {"fields=id_ass_cvx,eq,abc", "id_ass_cvx"},
        {"fields=id_ass_cvx,eq", "id_ass_cvx"},
        {"sort=cvx.id_cvx;drop%20table%20doc_corvexa", "sort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        HttpAnswer answer = Inbox(c.query);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
    }
    // Values are bound, never SQL: a quote is just text to look for.
    EXPECT_EQ(Ids("content=x'%20or%20'1'='1"), std::vector<int>({}));
    // Decoded, the value is ') or 1=1 --. If it ended the text literal, the condition would hold
    // for every row and give all eight ids instead of none.
    EXPECT_EQ(Ids("bairro=%27)%20or%201=1%20--"), std::vector<int>({}));
}

TEST_F(InboxRouteTest, FileSearchFeedsTheListOrStopsTheRequest) {
    // Found: only processes whose steps carry a found file (process 3, file 300).
    EXPECT_EQ(Ids("ocr=true&filter=contrato"), std::vector<int>({3}));
    // Nothing found, or no "ocr": the list is not narrowed.
    EXPECT_EQ(Ids("ocr=true&filter=nada"), kAll);
    EXPECT_EQ(Ids("ocr=false&filter=contrato"), kAll);
    // The file search narrows the list without adding a phrase of its own to the filter line.
    EXPECT_EQ(List("ocr=true&filter=contrato").filter, "todas as caixas");

    HttpAnswer failed = Inbox("ocr=true&filter=quebrado");
    EXPECT_EQ(failed.status, 500);
    EXPECT_NE(failed.body.find("500"), std::string::npos) << failed.body;

    // The search carried the caller's token to the file service.
    HttpAnswer calls = Get(standIn_->Port(), "/standin/calls");
    // Two alternatives, because the order of the keys in the recorded call does not matter. The
    // record says only whether a token came along, not which one.
    EXPECT_TRUE(std::regex_search(calls.body, std::regex(R"(\{"authorization":true,"path":"/api/files/arquivos"\}|)"
                                                         R"(\{"path":"/api/files/arquivos","authorization":true\})")))
        << calls.body;

    // A slow file service: the request ends at the search's time limit, not the service's.
    const auto start = std::chrono::steady_clock::now();
    // The client waits up to 30 s, longer than the 14 s delay of "lento", so its own limit does
    // not end the request first.
    HttpAnswer slow = SendRaw(service_->Port(),
                              "GET /inbox/-1?ocr=true&filter=lento HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Authorization: Bearer " + joao_ + "\r\n\r\n",
                              std::chrono::seconds(30));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(slow.status, 500) << slow.body;
    // The file service answers after 14 s at the earliest, so an answer within 13 s cannot have
    // waited for it.
    EXPECT_LT(seconds, 13.0);
    // The worker is free again.
    EXPECT_EQ(Get(service_->Port(), "/ping").status, 200);
}

// Paging on a generated data set large enough for the window asked by the
// front end: 10 rows after the first 20.
TEST(InboxPagingTest, LimitTenWithOffsetTwentyGivesRowsTwentyOneToThirty) {
    SuiteStandIn standIn;
    const fs::path database = standIn.Folder() / "generated.fdb";
    // The fixed seed repeats the same data in each run. Success is judged by the file's existence,
    // and the program's output is kept for the failure message.
    const std::string created = RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" +
                                           database.string() + "' --processes 45 --seed 3 2>&1");
    ASSERT_TRUE(fs::exists(database)) << created;
    Installation installation(SetupJson(standIn.BaseUrl(), database));
    ServiceProcess service(installation);
    // Type 0 sees every box, so the window is cut from all 45 processes.
    const std::string token = standIn.MintToken("Ana", "--claim sub=1 --claim type=0");
    HttpAnswer answer = Get(service.Port(), "/inbox/-1?export-excel&sort=cvx.id_cvx&limit=10&offset=20",
                            {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    std::istringstream rows(ReadWorkbook(installation.Root(), answer.body));
    std::string line, ids;
    std::getline(rows, line);
    while (std::getline(rows, line) && line.rfind("bold:", 0) != 0) ids += line.substr(0, line.find('\t')) + " ";
    // The offset skips 1 to 20 and the limit stops after 30. Fifteen processes follow, so it is
    // the limit that ends the window and not the end of the data.
    EXPECT_EQ(ids, "21 22 23 24 25 26 27 28 29 30 ");
}
