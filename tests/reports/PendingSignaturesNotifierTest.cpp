// The notification route over real HTTP: one notification per pending
// signature request, written in one transaction, read back with isql-fb.
// Runs on the embedded engine, and (tests named Server*) against the
// Firebird server given by CORVEXA_FB_SERVER_PORT over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "FollowupTestSupport.h"

using namespace testing_support;
using namespace followup_test;

namespace {

struct Notification {
    std::string user, text, processing, notified, type;
    bool operator<(const Notification& o) const { return std::tie(user, text) < std::tie(o.user, o.text); }
    bool operator==(const Notification&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Notification& n) {
    return out << "{" << n.user << ", " << n.text << ", " << n.processing << n.notified << n.type << "}";
}

// One notification per pending request of the fixture: process 3 step 33 to
// João (user 2); process 6 steps 63 to Maria (user 1) and 64 to João. Step 65
// is signed already. Every value is escaped for HTML.
const std::vector<Notification> kPending = {
    {"1", "<b>Secretaria de Saúde</b> solicitou sua assinatura no arquivo <b>&lt;img src=x onerror=alert(1)&gt;.pdf</b> "
          "do processo <b>6/2024 - Agendamento de consulta - Solicitação</b>", "0", "0", "0"},
    {"2", "<b>Secretaria de Obras</b> solicitou sua assinatura no arquivo <b>contrato-manutencao.pdf</b> "
          "do processo <b>3/2024 - Iluminação pública - Reclamação</b>", "0", "0", "0"},
    {"2", "<b>Secretaria de Saúde</b> solicitou sua assinatura no arquivo <b>parecer &quot;técnico&quot; &amp; "
          "anexo&#39;s.pdf</b> do processo <b>6/2024 - Agendamento de consulta - Solicitação</b>", "0", "0", "0"},
};

std::vector<Notification> Sorted(std::vector<Notification> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<Notification> Times(const std::vector<Notification>& rows, int times) {
    std::vector<Notification> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), rows.begin(), rows.end());
    return Sorted(all);
}

class NotifierTest : public ::testing::Test {
protected:
    // Embedded unless a server is asked for.
    void Start(bool server) {
        server_ = server;
        standIn_ = std::make_unique<SuiteStandIn>();
        database_ = standIn_->Folder() / "fixture.fdb";
        CreateFixtureDatabase(database_);
        std::string setup = SetupJson(standIn_->BaseUrl(), database_);
        if (server_) {
            const char* password = std::getenv("CORVEXA_FB_SERVER_PASSWORD");
            password_ = password ? password : "masterkey";
            port_ = std::atoi(std::getenv("CORVEXA_FB_SERVER_PORT"));
            setup = SetupJson(standIn_->BaseUrl(), database_, "127.0.0.1", port_, password_);
        }
        installation_ = std::make_unique<Installation>(setup);
        service_ = std::make_unique<ServiceProcess>(*installation_);
        authorization_ = "Bearer " + standIn_->MintToken("Ana Souza");
    }
    void TearDown() override {
        service_.reset();
        installation_.reset();
        standIn_.reset();
    }

    HttpAnswer Notify(const std::string& query = "") {
        return Get(service_->Port(), "/processos/pendencias/assinaturas/notificar" + query,
                   {{"Authorization", authorization_}});
    }

    // Runs a script with isql-fb. The embedded engine keeps the file to the
    // service's process, so the service stops meanwhile.
    std::string Isql(const std::string& script) {
        const fs::path file = standIn_->Folder() / "script.sql";
        std::ofstream(file) << script;
        std::string target = database_.string();
        std::string credentials = "-user SYSDBA";
        if (server_) {
            target = "127.0.0.1/" + std::to_string(port_) + ":" + target;
            credentials += " -password '" + password_ + "'";
        } else {
            service_.reset();
        }
        const std::string out =
            RunCommand("isql-fb -q -ch UTF8 " + credentials + " -i '" + file.string() + "' '" + target + "' 2>&1");
        if (!server_) service_ = std::make_unique<ServiceProcess>(*installation_);
        return out;
    }

    // The notifications written, sorted; `clear` deletes them after reading.
    std::vector<Notification> Rows(bool clear = false) {
        const std::string out = Isql(
            "set list on;\n"
            "select id_usr_ntu, descricao_ntu, statusprocessamento_ntu, statusnotificacao_ntu, tipo_ntu "
            "from aut_notificacoes order by id_ntu;\n" +
            std::string(clear ? "delete from aut_notificacoes;\ncommit;\n" : ""));
        std::vector<Notification> rows;
        std::istringstream lines(out);
        std::string line;
        Notification current;
        auto value = [](const std::string& l) {
            const auto blank = l.find(' ');
            const auto start = l.find_first_not_of(' ', blank);
            return start == std::string::npos ? std::string() : l.substr(start);
        };
        while (std::getline(lines, line)) {
            if (line.rfind("ID_USR_NTU", 0) == 0) current = Notification{value(line), "", "", "", ""};
            else if (line.rfind("DESCRICAO_NTU", 0) == 0) current.text = value(line);
            else if (line.rfind("STATUSPROCESSAMENTO_NTU", 0) == 0) current.processing = value(line);
            else if (line.rfind("STATUSNOTIFICACAO_NTU", 0) == 0) current.notified = value(line);
            else if (line.rfind("TIPO_NTU", 0) == 0) {
                current.type = value(line);
                rows.push_back(current);
            } else if (line.find("Statement failed") != std::string::npos || line.find("error") != std::string::npos) {
                ADD_FAILURE() << out;
            }
        }
        return Sorted(rows);
    }

    void ExpectNoContent(const HttpAnswer& answer) {
        EXPECT_EQ(answer.status, 204) << answer.body;
        EXPECT_TRUE(answer.body.empty()) << answer.body;
    }

    // What every backend must do.
    void WritesOneNotificationPerPendingRequest() {
        ExpectNoContent(Notify());
        EXPECT_EQ(Rows(), Sorted(kPending));
        // Every call notifies again.
        ExpectNoContent(Notify());
        EXPECT_EQ(Rows(), Times(kPending, 2));
        // Two calls at the same time each write their own rows.
        HttpAnswer first, second;
        std::thread other([&] { second = Notify(); });
        first = Notify();
        other.join();
        ExpectNoContent(first);
        ExpectNoContent(second);
        EXPECT_EQ(Rows(), Times(kPending, 4));
    }

    void KeysNarrowTheRequests() {
        struct Case {
            std::string query;
            std::vector<Notification> written;
        } cases[] = {
            {"?id_usr=2", {kPending[1], kPending[2]}},
            {"?id_usr=%201%20", {kPending[0]}},
            {"?id_usr=3", {}},                           // nothing pending for the company
            {"?organograma=1", kPending},                // João is placed in Obras: every step of his processes
            {"?organograma=2", {}},                      // Saúde's user has nothing pending
            {"?organograma=1&id_usr=1", {}},             // Maria is placed in no unit
            {"?organograma=1&id_usr=2", {kPending[1], kPending[2]}},
            {"?fields=cvx.id_cvx,eq,3", {kPending[1]}},  // request filters narrow the processes too
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query);
            ExpectNoContent(Notify(c.query));
            EXPECT_EQ(Rows(true), Sorted(c.written));
        }
    }

    void AFailingRunWritesNothing() {
        for (const char* query : {"?id_usr=abc", "?organograma=1x"}) {
            HttpAnswer answer = Notify(query);
            EXPECT_EQ(answer.status, 500) << query;
            EXPECT_NE(answer.body.find("is not a valid integer value"), std::string::npos) << answer.body;
            EXPECT_NE(answer.body.find("\"type\""), std::string::npos) << answer.body;
        }
        EXPECT_TRUE(Rows().empty());
        // A row the database refuses: the rows before it go too.
        Isql("alter table aut_notificacoes add constraint sem_parecer check (descricao_ntu not containing 'parecer');\n"
             "commit;\n");
        HttpAnswer answer = Notify();
        EXPECT_EQ(answer.status, 500) << answer.body;
        EXPECT_NE(answer.body.find("gravar as notifica"), std::string::npos) << answer.body;
        EXPECT_TRUE(Rows().empty());
    }

    // The worst case of escaping: a file name of 250 "<" is 1 000 characters
    // escaped, more than the column holds with the rest of the text. The name
    // is shortened, never in the middle of an entity, and every request is
    // notified.
    void AnOverlongTextIsShortenedToFit() {
        Isql("update doc_corvexa_tramite_arquivo set arquivo_fta = rpad('', 250, '<') where id_fta = 3;\ncommit;\n");
        ExpectNoContent(Notify());
        const std::vector<Notification> rows = Rows();
        ASSERT_EQ(rows.size(), kPending.size());
        EXPECT_EQ(rows[0], kPending[0]);
        EXPECT_EQ(rows[1], kPending[1]);
        const std::string& text = rows[2].text;
        EXPECT_EQ(rows[2].user, "2");
        const std::string head = "<b>Secretaria de Saúde</b> solicitou sua assinatura no arquivo <b>";
        const std::string tail = "\u2026</b> do processo <b>6/2024 - Agendamento de consulta - Solicitação</b>";
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        ASSERT_GE(text.size(), head.size() + tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        // Between them only whole "&lt;", as many as fit.
        const std::string name = text.substr(head.size(), text.size() - head.size() - tail.size());
        EXPECT_EQ(std::regex_replace(name, std::regex("&lt;"), ""), "") << name;
        std::size_t characters = 0;
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        EXPECT_LE(characters, 1000u);
        EXPECT_GT(characters, 1000u - 4) << "shortened more than an entity needs";
    }

    bool server_ = false;
    int port_ = 0;
    std::string password_;
    std::unique_ptr<SuiteStandIn> standIn_;
    fs::path database_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<ServiceProcess> service_;
    std::string authorization_;
};

class ServerNotifierTest : public NotifierTest {
protected:
    void SetUp() override {
        const char* port = std::getenv("CORVEXA_FB_SERVER_PORT");
        if (!port || !*port) GTEST_SKIP() << "CORVEXA_FB_SERVER_PORT is not set";
        Start(true);
    }
};

class EmbeddedNotifierTest : public NotifierTest {
protected:
    void SetUp() override { Start(false); }
};

}  // namespace

TEST_F(EmbeddedNotifierTest, WritesOneNotificationPerPendingRequest) { WritesOneNotificationPerPendingRequest(); }
TEST_F(EmbeddedNotifierTest, KeysNarrowTheRequests) { KeysNarrowTheRequests(); }
TEST_F(EmbeddedNotifierTest, AFailingRunWritesNothing) { AFailingRunWritesNothing(); }
TEST_F(EmbeddedNotifierTest, AnOverlongTextIsShortenedToFit) { AnOverlongTextIsShortenedToFit(); }

TEST_F(ServerNotifierTest, WritesOneNotificationPerPendingRequest) { WritesOneNotificationPerPendingRequest(); }
TEST_F(ServerNotifierTest, KeysNarrowTheRequests) { KeysNarrowTheRequests(); }
TEST_F(ServerNotifierTest, AFailingRunWritesNothing) { AFailingRunWritesNothing(); }
TEST_F(ServerNotifierTest, AnOverlongTextIsShortenedToFit) { AnOverlongTextIsShortenedToFit(); }

// The server drops the service's attachment while the rows are being
// inserted: the run writes no row, or - when the service takes a fresh
// attachment and runs the insert again - every row once; never a part.
// A trigger on the notifications marks (in a transaction of its own) that the
// insert has begun, then holds it until the test lets it go, so that the drop
// always falls inside the insert.
TEST_F(ServerNotifierTest, AConnectionLostDuringTheInsertWritesAllOrNothing) {
    const std::string created = Isql(
        "create table notification_gate (phase varchar(10));\n"
        "set term ^ ;\n"
        "create trigger hold_notification for aut_notificacoes before insert as\n"
        "declare i integer = 0;\n"
        "begin\n"
        "  in autonomous transaction do insert into notification_gate values ('started');\n"
        "  while (i < 5000000 and not exists(select 1 from notification_gate where phase = 'release')) do\n"
        "    i = i + 1;\n"
        "end^\n"
        "set term ; ^\n"
        "commit;\n");
    ASSERT_EQ(created.find("Statement failed"), std::string::npos) << created;

    HttpAnswer answer;
    std::thread caller([&] { answer = Notify(); });
    bool started = false;
    for (int attempt = 0; attempt < 600 && !started; ++attempt) {
        started = Isql("select 'gate:' || count(*) from notification_gate;\n").find("gate:0") == std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The service's attachments, dropped; the gate opens once they are gone.
    const char* const others = "mon$attachment_id <> current_connection and mon$system_flag = 0";
    std::string ids;
    std::istringstream listed(Isql(std::string("select 'att:' || mon$attachment_id from mon$attachments where ") +
                                   others + ";\n"));
    for (std::string line; std::getline(listed, line);)
        if (line.rfind("att:", 0) == 0) ids += (ids.empty() ? "" : ", ") + line.substr(4);
    std::string dropped = "no attachment to drop";
    if (!ids.empty()) {
        dropped = Isql("delete from mon$attachments where mon$attachment_id in (" + ids + ");\ncommit;\n");
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::string left =
                Isql("select 'left:' || count(*) from mon$attachments where mon$attachment_id in (" + ids + ");\n");
            if (left.find("left:0") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    Isql("insert into notification_gate values ('release');\ncommit;\n");
    caller.join();
    ASSERT_FALSE(ids.empty()) << "the service held no attachment";
    ASSERT_TRUE(started) << "the insert never began: " << answer.status << " " << answer.body;

    // Each row's insert marks the gate once: a run that answers 204 began
    // again on a fresh attachment (the first row of the lost run, then all).
    const std::string marks = Isql("select 'marks:' || count(*) from notification_gate where phase = 'started';\n");
    const std::vector<Notification> rows = Rows();
    if (answer.status == 204) {
        EXPECT_EQ(rows, Sorted(kPending)) << dropped;
        EXPECT_NE(marks.find("marks:" + std::to_string(kPending.size() + 1)), std::string::npos) << marks;
    } else {
        EXPECT_EQ(answer.status, 500) << answer.body;
        EXPECT_TRUE(rows.empty()) << answer.body;
    }
}
