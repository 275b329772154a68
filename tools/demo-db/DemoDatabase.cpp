/*
 * Builds a database from nothing: the schema alone, the schema with a fixed script of rows, or the
 * schema with a generated municipality of any size. The generator writes catalogues, then people,
 * users and units, then processes with their steps, and finally ratings and logs, each table
 * through a batching inserter that is flushed parents first. Ids are computed rather than read
 * back, so later stages rely on the id ranges laid down by earlier ones. One seeded random source
 * feeds the draws, so adding, removing or reordering a draw changes the rows generated after it.
 * The helpers called at the end derive more rows from what is already in the tables, so they need
 * the batches finished.
 */
#include "DemoDatabase.h"
#include "DemoDatabase.Followups.h"

#include <algorithm>
#include <array>
#include <random>

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace demo {
namespace {

// Statements run one at a time in script order, so a row must come after the rows it refers to.
void RunScript(db::Connection& connection, const std::string& script) {
    for (const std::string& statement : db::SplitScript(script)) connection.ExecSQL(statement);
}

// Appends rows to one table through array DML, a few thousand rows per call.
class BatchInsert {
public:
    // Builds one parameterised insert whose parameters are named by position: columns ID_BAI and
    // NOME_BAI give "insert into DOC_BAIRRO (ID_BAI, NOME_BAI) values (:p0, :p1)". `expected` is
    // only an estimate for the progress reports and limits nothing.
    BatchInsert(db::Connection& connection, const std::string& table, const std::vector<std::string>& columns,
                std::int64_t expected, const Progress& progress)
        : query_(&connection, "qry" + table), table_(table), expected_(expected), progress_(progress) {
        std::string sql = "insert into " + table + " (";
        std::string values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columns[i];
            values += (i ? ", :p" : ":p") + std::to_string(i);
        }
        query_.SQL().Add(sql + ") values (" + values + ")");
        // The parameter arrays are sized once for a full batch; Flush sends just the rows filled
        // so far and the slots are then used again from row 0.
        query_.SetArraySize(kBatch);
        columns_ = columns.size();
    }
    // Destruction writes nothing: rows still pending are lost unless Finish or Flush ran before.
    ~BatchInsert() = default;

    // Puts one row into slot `pending_` of the parameter arrays. The values must come in the order
    // of the constructor's columns, one for each, since they are matched by position alone. The
    // row that fills the batch also sends it, whatever the state of the other tables.
    void Add(std::initializer_list<db::Value> values) {
        std::size_t i = 0;
        for (const db::Value& v : values) query_.Params(i++).SetValue(pending_, v);
        if (++pending_ == kBatch) Flush();
    }

    // Writes the pending rows (callers flush tables in the order their
    // references need).
    void Flush() {
        // An empty batch is neither executed nor reported, so flushing a table that got no rows
        // since the last time costs nothing.
        if (pending_ == 0) return;
        query_.Execute(pending_);
        done_ += static_cast<std::int64_t>(pending_);
        pending_ = 0;
        // The total is raised to the rows written when the estimate was too low, so a report never
        // shows more done than expected: 45 rows against an estimate of 40 are reported as 45 of
        // 45.
        if (progress_) progress_(table_, done_, std::max(expected_, done_));
    }

    // Reports once more after the flush, so that a table with no rows left over, or none at all,
    // still gets a closing report. The last count may therefore be reported twice.
    void Finish() {
        Flush();
        if (progress_) progress_(table_, done_, std::max(expected_, done_));
    }

    std::int64_t Done() const { return done_ + static_cast<std::int64_t>(pending_); }

private:
    // Both the size of the parameter arrays and the point at which Add flushes by itself; the
    // process loop counts on its tables staying below it between two flushes.
    static constexpr std::size_t kBatch = 20000;

    db::Query query_;
    std::string table_;
    std::size_t columns_ = 0;
    std::size_t pending_ = 0;
    // `done_` counts rows already executed; those waiting in the arrays are in `pending_`.
    std::int64_t done_ = 0, expected_;
    Progress progress_;
};

// The sizes of these lists follow from their contents and enter the random draws, so one more name
// changes the data a seed gives.
const std::array kFirstNames{"Ana",      "Maria",    "João",     "José",    "Francisca", "Antônio", "Carlos",
                             "Paulo",    "Pedro",    "Lucas",    "Luiz",    "Marcos",    "Luís",    "Gabriel",
                             "Rafael",   "Daniel",   "Marcelo",  "Bruno",   "Eduardo",   "Felipe",  "Juliana",
                             "Adriana",  "Márcia",   "Fernanda", "Patrícia", "Aline",    "Sandra",  "Camila",
                             "Amanda",   "Bruna",    "Jéssica",  "Letícia", "Júlia",     "Luciana", "Vanessa",
                             "Mariana",  "Gabriela", "Beatriz",  "Larissa", "Sebastião", "Raimundo", "Conceição"};
const std::array kSurnames{"Silva",   "Santos",   "Oliveira", "Souza",   "Rodrigues", "Ferreira", "Alves",
                           "Pereira", "Lima",     "Gomes",    "Costa",   "Ribeiro",   "Martins",  "Carvalho",
                           "Almeida", "Lopes",    "Soares",   "Fernandes", "Vieira",  "Barbosa",  "Rocha",
                           "Dias",    "Nascimento", "Andrade", "Moreira", "Nunes",    "Marques",  "Machado",
                           "Mendes",  "Freitas",  "Cardoso",  "Ramos",   "Gonçalves", "Santana",  "Teixeira"};
// The position plus 1 becomes the row's id in DOC_BAIRRO, and addresses draw an id between 1 and
// the size of the list.
const std::array kNeighbourhoods{"Centro",          "Jardim América",   "Vila Nova",        "Jardim Paulista",
                                 "Vila Industrial", "Parque das Árvores", "Jardim Europa",  "Vila Maria",
                                 "São José",        "Santa Cecília",    "Bela Vista",       "Boa Vista",
                                 "Jardim Primavera", "Vila Rica",       "Nova Esperança",   "Parque São Jorge",
                                 "Jardim das Flores", "Cidade Jardim",  "Vila Operária",    "Recanto Verde",
                                 "Jardim Santa Rita", "Vila São Paulo", "Residencial Ipê",  "Conjunto Habitacional Sol",
                                 "Jardim Imperial", "Vila Carvalho",    "Alto da Serra",    "Morada do Sol",
                                 "Jardim Bandeirantes", "Distrito Industrial"};
const std::array kStreets{"Sete de Setembro", "Quinze de Novembro", "Tiradentes",        "Dom Pedro II",
                          "Rui Barbosa",      "Marechal Deodoro",  "Santos Dumont",      "Getúlio Vargas",
                          "das Palmeiras",    "dos Ipês",          "Brasil",             "São Paulo",
                          "Presidente Vargas", "Castro Alves",     "Monteiro Lobato",    "Machado de Assis",
                          "José Bonifácio",   "Princesa Isabel",   "Barão do Rio Branco", "das Acácias"};
const std::array kStreetTypes{"Rua", "Avenida", "Travessa", "Alameda", "Praça"};

// A top-level subject with the subjects under it. `department` counts from 0, while the rows
// written for departments and their units count from 1.
struct SubjectGroup {
    const char* name;
    int department;   // index into kDepartments
    std::vector<const char*> children;
};
// The position in this list ties several things together: the abbreviations below,
// SubjectGroup::department, and the ids of the department's row, routing unit and folder, which
// are all the position plus 1.
const std::array kDepartments{"Secretaria de Obras",      "Secretaria de Saúde",        "Secretaria de Educação",
                              "Secretaria de Meio Ambiente", "Secretaria de Trânsito",  "Secretaria de Finanças",
                              "Secretaria de Assistência Social", "Ouvidoria Geral"};
// Must keep the order and length of kDepartments, as one loop reads both with the same index.
const std::array kDepartmentAbbrev{"SEOB", "SESA", "SEED", "SEMA", "SETR", "SEFI", "SEAS", "OUVI"};
const std::vector<SubjectGroup> kSubjects{
    {"Infraestrutura", 0, {"Buraco na via", "Iluminação pública", "Calçada danificada", "Bueiro entupido"}},
    {"Saúde", 1, {"Agendamento de consulta", "Falta de medicamento", "Atendimento em UBS"}},
    {"Educação", 2, {"Vaga em creche", "Transporte escolar", "Merenda escolar"}},
    {"Meio Ambiente", 3, {"Poda de árvore", "Descarte irregular de lixo", "Poluição sonora", "Maus-tratos a animais"}},
    {"Trânsito", 4, {"Sinalização", "Semáforo com defeito", "Estacionamento irregular"}},
    {"Tributos", 5, {"IPTU", "Certidão negativa", "Alvará de funcionamento"}},
    {"Assistência Social", 6, {"Cadastro único", "Cesta básica"}},
    {"Ouvidoria", 7, {"Elogio", "Sugestão", "Denúncia"}},
};
const std::array kOrigins{"Internet", "Telefone", "Presencial", "Aplicativo", "E-mail", "Ouvidoria"};
// Chances of the entries of kOrigins, in the same order. They add up to 100, so each reads as a
// percentage.
const std::array kOriginWeights{40, 20, 20, 12, 5, 3};
const std::array kReasons{"Atendido", "Improcedente", "Duplicado", "Desistência do solicitante", "Fora da competência"};
const std::array kTypes{"Solicitação", "Reclamação", "Denúncia", "Sugestão", "Elogio", "Informação"};

// The random source of the generator. The standard fixes the sequence of mt19937_64 but not the
// results of its distribution classes, so the numbers are taken by plain remainder, which does not
// depend on the library.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // Gives 0 to n - 1. `n` must be positive, as 0 would divide by zero; the callers pass sizes of
    // non-empty lists, constants, or group sizes with a lower bound of 20.
    std::int64_t Below(std::int64_t n) { return static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n)); }
    // Below(100) gives 0 to 99, so Chance(5) holds for 0 to 4. One number is drawn whatever the
    // percentage.
    bool Chance(int percent) { return Below(100) < percent; }
    template <class A> auto Pick(const A& items) { return items[static_cast<std::size_t>(Below(static_cast<std::int64_t>(items.size())))]; }
    // Draws a point below the sum of the weights and walks through them until it falls inside one.
    // With kOriginWeights a draw of 65 passes 40 (25 left) and 20 (5 left) and stops at index 2,
    // "Presencial".
    int Weighted(const std::array<int, 6>& weights) {
        int total = 0;
        for (int w : weights) total += w;
        int r = static_cast<int>(Below(total));
        for (int i = 0; i < 6; ++i) {
            if (r < weights[static_cast<std::size_t>(i)]) return i;
            r -= weights[static_cast<std::size_t>(i)];
        }
        // Not reached with non-negative weights, since the draw is below their sum.
        return 0;
    }
    std::string PersonName() {
        return std::string(Pick(kFirstNames)) + " " + Pick(kSurnames) + " " + Pick(kSurnames);
    }
    // Kept as text so that leading zeros survive, as in "007".
    std::string Digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + Below(10));
        return s;
    }

private:
    std::mt19937_64 engine_;
};

// Moves a time by minutes, forwards or back, over day, month and year borders. The seconds are
// kept and the last field of the time is set to 0. The shift is split into whole days, added to
// the date, and a minute of the day from 0 to 1439.
db::DateTime AddMinutes(db::DateTime t, std::int64_t minutes) {
    std::int64_t total = t.time.hour * 60 + t.time.minute + minutes;
    // Rounds down for negative totals too, where plain division would round towards zero. Half an
    // hour before midnight, -30, gives (30 + 1439) / 1440 = 1, so one day back, and the next line
    // leaves 1410 minutes, 23:30.
    std::int64_t days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
    total -= days * 1440;
    // Calendar arithmetic through a day count.
    static const auto toDays = [](const db::Date& d) {
        // Years are counted from March, which puts the leap day at the very end: January and
        // February belong to the year before. 2022-01-03 thus falls in year 2021, month index 10.
        std::int64_t y = d.year - (d.month <= 2);
        // The calendar repeats every 400 years, or 146097 days. The division truncates, so the
        // count holds for years from 0 on, well below the dates used here.
        std::int64_t era = y / 400;
        std::int64_t yoe = y - era * 400;
        // (153 * m + 2) / 5 is the number of days before month m counted from March. For
        // 2022-01-03 it gives 306, plus 3 - 1 makes day 308 of the year, and the whole date
        // becomes day 738463.
        std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    // The inverse of toDays, for day counts that are not negative. Day 738463 lies 7978 days into
    // era 5; that is year 21 of the era, day 308, month index 10, and so 2022-01-03 again.
    static const auto fromDays = [](std::int64_t z) {
        std::int64_t era = z / 146097;
        std::int64_t doe = z - era * 146097;
        // Takes the leap days out before dividing by 365: one for each 1460 days, given back at
        // each 36524 (a century without one), with the era's last day, 146096, corrected apart.
        // Without this the last days of a cycle would land in the next year.
        std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        std::int64_t mp = (5 * doy + 2) / 153;
        int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        int m = static_cast<int>(mp + (mp < 10 ? 3 : -9));
        // January and February get back the year that toDays took from them.
        return db::Date{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
    };
    db::DateTime result;
    result.date = fromDays(toDays(t.date) + days);
    result.time = db::Time{static_cast<int>(total / 60), static_cast<int>(total % 60), t.time.second, 0};
    return result;
}

}  // namespace

std::vector<std::string> EmbeddedParams(const std::string& file) {
    return {"DriverID=FB", "Server=", "Database=" + file, "User_Name=SYSDBA", "CharacterSet=utf8"};
}

// The database has to exist before a connection can attach to it. The connection made here ends
// with the function, so the callers open their own to fill the tables.
void CreateSchema(const std::vector<std::string>& params) {
    db::CreateDatabase(params, 16384, false);
    db::Connection connection;
    connection.SetParams(params);
    RunScript(connection, kSchemaSql);
}

// The whole fixture goes in under one transaction, so a script that fails half way never reaches
// the commit.
void CreateFixtureDatabase(const std::vector<std::string>& params) {
    CreateSchema(params);
    db::Connection connection;
    connection.SetParams(params);
    connection.StartTransaction();
    RunScript(connection, kFixtureSql);
    connection.Commit();
}

// Fills a new database for `processes` processes and answers how many were archived, in motion or
// open, with their steps and dispatches. Group sizes have lower bounds, so even a tiny request
// gets citizens, staff, companies, ratings and log rows.
GeneratedCounts CreateGeneratedDatabase(const std::vector<std::string>& params, std::int64_t processes,
                                        std::uint64_t seed, const Progress& progress) {
    CreateSchema(params);
    db::Connection connection;
    connection.SetParams(params);
    Random rnd(seed);
    GeneratedCounts counts;
    using db::Value;
    auto text = [](const std::string& s) { return Value{s}; };
    // Narrows to 32 bits without a check, so it suits only ids and counts known to be small; ids
    // that grow with the number of processes mostly go through i64.
    auto i32 = [](std::int64_t v) { return Value{static_cast<std::int32_t>(v)}; };
    auto i64 = [](std::int64_t v) { return Value{v}; };
    // Makes a 32-bit value just as i32 does, despite its name.
    auto i16 = [](int v) { return Value{static_cast<std::int32_t>(v)}; };
    const Value null{};

    // Places, the entity and catalogues.
    connection.ExecSQL("insert into DOC_ESTADO values (1, 'São Paulo', 'SP')");
    // Town 1 is the entity's own; towns 2 and 3 serve the addresses outside it. A town added here
    // is not drawn until the address code below widens its range.
    connection.ExecSQL("insert into DOC_MUNICIPIO values (1, 'Vila Serena', 1)");
    connection.ExecSQL("insert into DOC_MUNICIPIO values (2, 'Campo Alegre', 1)");
    connection.ExecSQL("insert into DOC_MUNICIPIO values (3, 'Rio Claro do Norte', 1)");
    {
        // Catalogue ids run without gaps from 1, since the process loop picks references by
        // drawing a number up to the list's size. The empty progress argument keeps these small
        // tables out of the reports.
        BatchInsert bai(connection, "DOC_BAIRRO", {"ID_BAI", "NOME_BAI"}, kNeighbourhoods.size(), {});
        for (std::size_t i = 0; i < kNeighbourhoods.size(); ++i) bai.Add({i32(i + 1), text(kNeighbourhoods[i])});
        bai.Finish();
        BatchInsert tlo(connection, "DOC_TIPOLOGRADOURO", {"ID_TLO", "NOME_TLO"}, kStreetTypes.size(), {});
        for (std::size_t i = 0; i < kStreetTypes.size(); ++i) tlo.Add({i32(i + 1), text(kStreetTypes[i])});
        tlo.Finish();
        BatchInsert log(connection, "DOC_LOGRADOURO", {"ID_LOG", "NOME_LOG", "ID_TLO_LOG"}, kStreets.size(), {});
        // The street types are dealt out in turn: "Santos Dumont", at index 6, gets 1 + 6 % 5 = 2,
        // "Avenida".
        for (std::size_t i = 0; i < kStreets.size(); ++i) log.Add({i32(i + 1), text(kStreets[i]), i32(1 + i % kStreetTypes.size())});
        log.Finish();
        BatchInsert org(connection, "DOC_ORGANOGRAMA", {"ID_ORG", "NOME_ORG", "NOMEABREV_ORG"}, kDepartments.size(), {});
        for (std::size_t i = 0; i < kDepartments.size(); ++i) org.Add({i32(i + 1), text(kDepartments[i]), text(kDepartmentAbbrev[i])});
        org.Finish();
        BatchInsert tfx(connection, "DOC_TIPOCORVEXA", {"ID_TFX", "NOME_TFX", "DESCRICAO_TFX"}, kTypes.size(), {});
        for (std::size_t i = 0; i < kTypes.size(); ++i) tfx.Add({i32(i + 1), text(kTypes[i]), text(std::string(kTypes[i]) + " do cidadão")});
        tfx.Finish();
        BatchInsert orc(connection, "DOC_ORIGEM_CONTATO", {"ID_ORC", "DESCRICAO_ORC"}, kOrigins.size(), {});
        for (std::size_t i = 0; i < kOrigins.size(); ++i) orc.Add({i32(i + 1), text(kOrigins[i])});
        orc.Finish();
        BatchInsert mot(connection, "DOC_MOTIVO", {"ID_MOT", "DESCRICAO_MOT", "TIPO_MOT"}, kReasons.size(), {});
        for (std::size_t i = 0; i < kReasons.size(); ++i) mot.Add({i32(i + 1), text(kReasons[i]), i16(static_cast<int>(i % 3))});
        mot.Finish();
    }
    RunScript(connection,
              "insert into DOC_STATUS_TRAMITE values (1, 1, 'Em andamento', 'fa-clock', '#FFC107', '#000000');"
              "insert into DOC_STATUS_TRAMITE values (2, 2, 'Concluído', 'fa-check', '#28A745', '#FFFFFF');"
              "insert into DOC_STATUS_TRAMITE values (3, 3, 'Cancelado', 'fa-ban', '#DC3545', '#FFFFFF');"
              "insert into DOC_TIPO_CONTATO values (1, 'Telefone', 0);"
              "insert into DOC_TIPO_CONTATO values (2, 'E-mail', 1);"
              "insert into DOC_TIPO_CONTATO values (3, 'Celular', 3);"
              "insert into DOC_CARGO values (1, 'Analista');"
              "insert into DOC_CARGO values (2, 'Coordenador');"
              "insert into DOC_CARGO values (3, 'Secretário');");

    // Subjects: groups (one per department) and their children.
    struct Leaf { int id; int department; };
    // Only child subjects are collected, so no process is filed directly under a group.
    std::vector<Leaf> leaves;
    {
        BatchInsert ass(connection, "DOC_ASSUNTO",
                        {"ID_ASS", "DESCRICAO_ASS", "IDSUP_ASS", "GRUPO_ASS", "ID_TFX_ASS", "ID_ORG_ASS", "TIPOCONTROLE_ASS"}, 40, {});
        int id = 1;
        for (const SubjectGroup& group : kSubjects) {
            // Groups and children share one sequence: the first group is 1 with children 2 to 5,
            // and the second group is 6. The group's row is added before its children, which refer
            // to it.
            int groupId = id++;
            ass.Add({i32(groupId), text(group.name), null, text("S"), i32(1), i32(group.department + 1), i16(0)});
            for (const char* child : group.children) {
                leaves.push_back({id, group.department});
                ass.Add({i32(id), text(child), i32(groupId), text("N"), i32(1 + rnd.Below(kTypes.size())),
                         i32(group.department + 1), i16(static_cast<int>(rnd.Below(3)))});
                ++id;
            }
        }
        ass.Finish();
    }

    // People, users and routing units: one unit per department, one per user.
    const std::int64_t citizens = std::max<std::int64_t>(200, processes / 20);
    // Grows with the processes, but between 20 and 500. For 10000 processes there are 500
    // citizens, 50 staff and 50 companies.
    const std::int64_t staff = std::max<std::int64_t>(20, std::min<std::int64_t>(500, processes / 200));
    const std::int64_t companies = std::max<std::int64_t>(20, processes / 200);
    // Person 1 is the entity, followed by citizens, staff and companies, each a block of
    // consecutive ids. With 10000 processes that is 2 to 501, 502 to 551 and 552 to 601.
    const std::int64_t people = 1 + citizens + staff + companies;
    {
        BatchInsert pes(connection, "DOC_PESSOA", {"ID_PES", "NOME_PES", "NOME_SOCIAL_PES", "DOCUMENTO_PES", "TIPO_PES"}, people, progress);
        pes.Add({i64(1), text("Prefeitura Municipal de Vila Serena"), null, text("12.345.678/0001-90"), i16(1)});
        for (std::int64_t p = 2; p <= people; ++p) {
            bool company = p > 1 + citizens + staff;
            std::string name = company ? std::string(rnd.Pick(kSurnames)) + " & " + rnd.Pick(kSurnames) + " Ltda" : rnd.PersonName();
            std::string document = company ? rnd.Digits(2) + "." + rnd.Digits(3) + "." + rnd.Digits(3) + "/0001-" + rnd.Digits(2)
                                           : rnd.Digits(3) + "." + rnd.Digits(3) + "." + rnd.Digits(3) + "-" + rnd.Digits(2);
            // Companies take no draw here, as the condition stops before Chance.
            Value social = (!company && rnd.Chance(3)) ? text(std::string(rnd.Pick(kFirstNames)) + " " + rnd.Pick(kSurnames)) : null;
            pes.Add({i64(p), text(name), social, text(document), i16(company ? 1 : (rnd.Chance(5) ? 2 : 0))});
        }
        pes.Finish();
        BatchInsert usr(connection, "AUT_USUARIO", {"ID_USR", "ID_PES_USR", "TIPO_USR", "ATIVO_USR", "ID_ORGSETOR_USR"}, people - 1, progress);
        // The entity has no user, so user u is person u + 1. Staff users stay one unbroken block
        // with type 0 and a department; the follow-up and inbox helpers pick staff by adding an
        // offset to the first id and would hit other users if the block had gaps.
        for (std::int64_t u = 1; u < people; ++u) {
            bool isStaff = u > citizens && u <= citizens + staff;
            usr.Add({i32(u), i64(u + 1), i16(isStaff ? 0 : 1), text(rnd.Chance(95) ? "S" : "N"),
                     isStaff ? i32(1 + rnd.Below(kDepartments.size())) : null});
        }
        usr.Finish();
        BatchInsert ous(connection, "DOC_ORGANOGRAMA_USUARIO", {"ID_OUS", "ID_USR_OUS", "ID_ORG_OUS", "ID_CGO_OUS", "DATA_EXPIRACAO_OUS"}, staff, {});
        // Staff are spread over the departments in turn. About four in five positions run until
        // the end of 2030; the others expired in June 2023, inside the generated period.
        for (std::int64_t s = 0; s < staff; ++s)
            ous.Add({i32(s + 1), i32(citizens + 1 + s), i32(1 + s % static_cast<std::int64_t>(kDepartments.size())), i32(1 + rnd.Below(3)),
                     rnd.Chance(80) ? Value{db::DateTime{{2030, 12, 31}, {23, 59, 59, 0}}} : Value{db::DateTime{{2023, 6, 30}, {23, 59, 59, 0}}}});
        ous.Finish();
        BatchInsert utr(connection, "DOC_UNIDADE_TRAMITACAO", {"ID_UTR", "ID_USR_UTR", "ID_ORG_UTR", "NOME_UTR", "TIPO_UTR", "CODIGO_UTR"},
                        static_cast<std::int64_t>(kDepartments.size()) + people - 1, progress);
        for (std::size_t d = 0; d < kDepartments.size(); ++d)
            utr.Add({i32(d + 1), null, i32(d + 1), text(kDepartments[d]), i16(1), i32(d + 1)});
        // User units start at 101, clear of the department units from 1. The offset of 100 leaves
        // room for up to 100 departments and is repeated wherever a unit is computed from a user.
        for (std::int64_t u = 1; u < people; ++u)
            utr.Add({i32(100 + u), i32(u), null, null, i16(0), i32(u)});
        utr.Finish();
        BatchInsert pas(connection, "DOC_PASTAS", {"ID_PAS", "ID_UTR_PAS", "DESCRICAO_PAS"}, 0, {});
        for (std::size_t d = 0; d < kDepartments.size(); ++d) pas.Add({i32(d + 1), i32(d + 1), text("Entrada")});
        // Only departments and staff have a folder. Staff member s has folder 100 + s for unit 100
        // + citizens + 1 + s, a relation the process loop inverts to find a holder's folder.
        for (std::int64_t s = 0; s < staff; ++s) pas.Add({i32(100 + s), i32(100 + citizens + 1 + s), text("Entrada")});
        pas.Finish();
    }
    // The entity's address and contacts.
    RunScript(connection,
              "insert into DOC_ENDERECO values (1, 1, 1, 1, '100', 'Paço Municipal', '13000-000', null, null);"
              "insert into DOC_PESSOA_ENDERECO values (1, 1, 1, 2);"
              "insert into DOC_PESSOA_CONTATO values (1, 1, 1, '(19) 3333-4444');"
              "insert into DOC_PESSOA_CONTATO values (2, 1, 3, '(19) 98888-7777');"
              "insert into DOC_PESSOA_CONTATO values (3, 1, 2, 'contato@vilaserena.sp.gov.br');"
              "insert into DOC_EMPRESA values (1, 1);");

    // Processes with their steps and dispatches.
    BatchInsert enr(connection, "DOC_ENDERECO",
                    {"ID_ENR", "ID_MUN_ENR", "ID_BAI_ENR", "ID_LOG_ENR", "NUMERO_ENR", "COMPLEMENTO_ENR", "CEP_ENR", "NOME_BAI_ENR", "NOME_LOG_ENR"},
                    processes, {});
    // cvx.Add at the end of the loop gives its values in exactly this order, so a column added
    // here needs its value at the same place there.
    BatchInsert cvx(connection, "DOC_CORVEXA",
                    {"ID_CVX", "ID_ARQ_CVX", "NUMERO_CVX", "ANO_CVX", "SIGILOSO_CVX", "STATUS_CVX", "DATATRAMITE_CVX", "TEMANEXO_CVX",
                     "QTDTRAMITE_CVX", "ID_ORC_CVX", "ID_ASS_CVX", "TITULO_CVX", "CODIGO_ACESSO_CVX", "CODIGO_ACESSO_CURTO_CVX",
                     "ARQUIVADO_CVX", "AVALIACAO_CVX", "AVALIADO_CVX", "ID_MOT_CVX", "ID_ENR_CVX", "ID_UTRDE_CVX", "ID_DST_CVX",
                     "ID_SETOR", "DATA_CVX", "ABERTO_ANONIMO_CVX", "BLOQUEADO_CVX", "LOGIN_INC_CVX", "DTA_INC_CVX", "LOGIN_ALT_CVX", "DTA_ALT_CVX"},
                    processes, progress);
    BatchInsert ftr(connection, "DOC_CORVEXA_TRAMITE",
                    {"ID_FTR", "ID_CVX_FTR", "NUM_FTR", "TIPO_FTR", "ID_MOT_FTR", "ID_DST_FTR", "ID_ORG_FTR", "TEXTO_FTR",
                     "DISPONIVELASS_FTR", "ID_ARQ_FTR", "DTA_INC_FTR"},
                    processes * 2, {});
    BatchInsert fto(connection, "DOC_CORVEXA_TRAMITACAO", {"ID_FTO", "ID_FTR_FTO", "ID_UTRDE_FTO", "ID_UTRPARA_FTO"}, processes * 2, {});
    BatchInsert cai(connection, "DOC_CAIXAS", {"ID_CAI", "ID_FTR_CAI", "ID_PAS_CAI"}, processes / 2, {});
    BatchInsert fro(connection, "DOC_CORVEXA_ROTEIRO", {"ID_FRO", "ID_CVX_FRO", "STATUS_FRO", "DATAPRAZO_FRO"}, processes / 8, {});
    BatchInsert fru(connection, "DOC_CORVEXA_ROTEIROUNIDADE", {"ID_FRU", "ID_FRO_FRU", "DATAPRAZO_FRU"}, processes / 8, {});
    BatchInsert frl(connection, "DOC_CORVEXA_ROTEIROLOG", {"ID_FRL", "ID_FRU_FRL", "DATADESPACHO_FRL"}, processes / 8, {});
    BatchInsert frq(connection, "DOC_CORVEXA_RESPOSTA_QUESTAO",
                    {"ID_FRQ", "ID_CVX_FRQ", "TIPO_FRQ", "QUESTAO_FRQ", "RESPOSTA_FRQ", "DTA_INC_FRQ"}, processes / 5, {});
    BatchInsert fta(connection, "DOC_CORVEXA_TRAMITE_ARQUIVO", {"ID_FTA", "ID_ARQ_FTA", "ARQUIVO_FTA"}, processes / 50, {});

    const std::array kSteps{"Encaminhado para análise", "Vistoria agendada", "Aguardando documentação",
                            "Encaminhado ao setor responsável", "Em execução"};
    const std::array kQuestions{"O atendimento foi rápido?", "O problema foi resolvido?", "Recomendaria o serviço?"};
    const std::array kAnswers{"Sim", "Não", "Parcialmente"};
    // Each counter is the next id of its table, so after the loop one less than the counter is the
    // number of rows.
    std::int64_t nextStep = 1, nextDispatch = 1, nextBox = 1, nextRoute = 1, nextAnswer = 1, nextFile = 1;
    const db::DateTime start{{2022, 1, 3}, {0, 0, 0, 0}};
    const std::int64_t spanMinutes = 3LL * 365 * 1440;
    // One running number per year, the first slot being 2022. The openings span 1095 days from
    // 2022-01-03 and end on 2025-01-01, so four of the ten slots are used; a longer span must stay
    // within 2031.
    std::vector<int> numberPerYear(10, 0);
    for (std::int64_t p = 1; p <= processes; ++p) {
        const Leaf& leaf = leaves[static_cast<std::size_t>(rnd.Below(static_cast<std::int64_t>(leaves.size())))];
        const int department = leaf.department + 1;
        // Opening time: spread over three years, mostly in office hours.
        std::int64_t minute = rnd.Below(spanMinutes);
        // Dropping the remainder of a day leaves midnight of the drawn day; the time of day is
        // drawn separately below.
        db::DateTime opened = AddMinutes(start, minute - minute % 1440);
        // 85 in 100 fall between 7:00 and 17:59, the others at any hour of the day.
        int hour = rnd.Chance(85) ? static_cast<int>(7 + rnd.Below(11)) : static_cast<int>(rnd.Below(24));
        opened.time = db::Time{hour, static_cast<int>(rnd.Below(60)), static_cast<int>(rnd.Below(60)), 0};
        const int year = opened.date.year;
        // Numbers follow the order of generation, not the opening date, and start again from 1 for
        // each year.
        const int number = ++numberPerYear[static_cast<std::size_t>(year - 2022)];

        // Who opened it: a citizen, a company, or staff.
        std::int64_t opener;
        int kind = static_cast<int>(rnd.Below(100));
        // Unit ids are 100 plus the user id. With 500 citizens, 50 staff and 50 companies,
        // citizens are 101 to 600, staff 601 to 650 and companies 651 to 700, chosen in 70, 15 and
        // 15 of 100 cases.
        if (kind < 70) opener = 100 + 1 + rnd.Below(citizens);
        else if (kind < 85) opener = 100 + 1 + citizens + staff + rnd.Below(companies);
        else opener = 100 + 1 + citizens + rnd.Below(staff);
        const std::string login = "usuario" + std::to_string(opener - 100);

        Value address = null;
        int where = static_cast<int>(rnd.Below(100));
        if (where < 90) {
            // Of 100 processes about 10 have no address and 5 lie in another town. Those, having
            // no catalogue entries, carry neighbourhood and street as text; a few addresses in
            // town do so for the neighbourhood only.
            bool otherTown = where >= 85;
            bool freeText = !otherTown && rnd.Chance(5);
            enr.Add({i64(p + 1), i32(otherTown ? 2 + rnd.Below(2) : 1),
                     (otherTown || freeText) ? null : i32(1 + rnd.Below(kNeighbourhoods.size())),
                     otherTown ? null : i32(1 + rnd.Below(kStreets.size())), text(std::to_string(1 + rnd.Below(2000))),
                     rnd.Chance(20) ? text("Apto " + std::to_string(1 + rnd.Below(300))) : null,
                     text("13" + rnd.Digits(3) + "-" + rnd.Digits(3)),
                     (otherTown || freeText) ? text(std::string("Bairro ") + rnd.Pick(kSurnames)) : null,
                     otherTown ? text(std::string("Estrada ") + rnd.Pick(kStreets)) : null});
            // Shifted by one because address 1 is the entity's own.
            address = i64(p + 1);
        }

        // Fate: archived, in motion or open.
        int fate = static_cast<int>(rnd.Below(100));
        bool archived = fate < 55;
        bool moving = !archived && fate < 85;
        std::int64_t stepNumber = 0;
        db::DateTime when = opened;
        std::int64_t deptUnit = department;
        // Writes a step and the dispatch that carries it from one unit to another, and answers the
        // step's id. It takes the date from `when` and advances `stepNumber`, both shared with the
        // loop, so `when` has to be moved before the call. The step's department stays the
        // subject's, whichever unit holds the process.
        auto addStep = [&](int type, Value reason, int status, std::int64_t from, std::int64_t to, const std::string& note,
                           int signable = 0, Value file = Value{}) {
            std::int64_t id = nextStep++;
            ftr.Add({i64(id), i64(p), i32(++stepNumber), i16(type), reason, i32(status), i32(department), text(note), i16(signable),
                     file, Value{when}});
            fto.Add({i64(nextDispatch++), i64(id), i32(from), i32(to)});
            return id;
        };
        // Each process starts with this step, sent by the opener to the subject's department. The
        // inbox helper recognises openings by step number 1.
        std::int64_t lastStep = addStep(1, null, 2, opener, deptUnit, "Abertura do processo");
        std::int64_t holder = deptUnit;
        if (moving) {
            int hops = static_cast<int>(1 + rnd.Below(3));
            for (int h = 0; h < hops; ++h) {
                // Each hop comes between an hour and about five days after the one before, so the
                // steps stay in time order.
                when = AddMinutes(when, 60 + rnd.Below(5 * 1440));
                std::int64_t to = rnd.Chance(50) ? 1 + rnd.Below(kDepartments.size()) : 100 + 1 + citizens + rnd.Below(staff);
                // Avoids a dispatch from a unit to itself. From the home department it moves on to
                // the next one, wrapping round (unit 8 gives 8 % 8 + 1 = 1); from elsewhere it
                // goes back home.
                if (to == holder) to = holder == deptUnit ? (deptUnit % static_cast<std::int64_t>(kDepartments.size())) + 1 : deptUnit;
                lastStep = addStep(2, null, 1, holder, to, rnd.Pick(kSteps));
                holder = to;
            }
            if (rnd.Chance(3)) {
                when = AddMinutes(when, 30);
                std::int64_t signer = 100 + 1 + citizens + rnd.Below(staff);
                // Computed before nextFile advances in the next line, so the file row and the step
                // carry the same number: the first file has id 1 and number 1000001.
                std::int64_t file = 1000000 + nextFile;
                fta.Add({i64(nextFile++), i64(file), text("documento-" + std::to_string(p) + ".pdf")});
                lastStep = addStep(7, null, 1, holder, signer, "Solicitação de assinatura", 1, i64(file));
                holder = signer;
            }
        }
        Value reason = null;
        if (archived) {
            when = AddMinutes(when, 60 + rnd.Below(20 * 1440));
            reason = rnd.Chance(90) ? i32(1 + rnd.Below(kReasons.size())) : null;
            // Archived processes skip the hops above, so the holder is still the home department
            // and they end with two steps, the opening and this one.
            lastStep = addStep(5, reason, 2, holder, holder, "Processo arquivado");
        } else {
            // The recipient's inbox folder holds the latest step.
            std::int64_t folder = holder <= static_cast<std::int64_t>(kDepartments.size()) ? holder
                                  : (holder > 100 + citizens && holder <= 100 + citizens + staff) ? holder - 1 - citizens : 0;
            // Department units share their folder's id, while a staff unit maps by subtracting 1 +
            // citizens: with 500 citizens unit 601 gives folder 100. A unit of neither kind gives
            // 0 and gets no entry.
            if (folder > 0) cai.Add({i64(nextBox++), i64(lastStep), i32(folder)});
            if (rnd.Chance(30)) {
                // From 20 days before the latest step to 39 after it, so that some deadlines have
                // already passed.
                db::DateTime deadline = AddMinutes(when, (rnd.Below(60) - 20) * 1440);
                std::int64_t id = nextRoute++;
                // Route, its unit and its log entry are one to one here and share the id. The log
                // has no dispatch date.
                fro.Add({i32(id), i64(p), i16(1), Value{deadline}});
                fru.Add({i32(id), i32(id), Value{deadline}});
                frl.Add({i32(id), i32(id), null});
            }
        }
        int evaluated = 0;
        Value grade = null;
        if (archived && rnd.Chance(20)) {
            evaluated = 2;
            grade = i16(static_cast<int>(1 + rnd.Below(5)));
            // The limit is drawn again at each test: the first question is always asked, the
            // second in half the cases, and the third is out of reach.
            for (int q = 0; q < 1 + rnd.Below(2); ++q)
                frq.Add({i64(nextAnswer++), i64(p), i16(0), text(kQuestions[static_cast<std::size_t>(q)]), text(rnd.Pick(kAnswers)),
                         Value{AddMinutes(when, 1440)}});
            if (rnd.Chance(30))
                frq.Add({i64(nextAnswer++), i64(p), i16(1), text("Comentários"), text("Atendimento muito bom"), Value{AddMinutes(when, 1441)}});
        }
        const std::string code = rnd.Digits(8);
        // Added last because step count, latest date, grade and reason are settled only now. Steps
        // already queued refer to this row, which works because the flush below sends processes
        // before steps. The fields for the last change stay null when the opening is the only
        // step.
        cvx.Add({i64(p), null, i32(number), i32(year), text(rnd.Chance(5) ? "S" : "N"), i16(1), Value{when}, text(rnd.Chance(20) ? "S" : "N"),
                 i32(stepNumber), i32(1 + rnd.Weighted(kOriginWeights)), i32(leaf.id),
                 text(std::string(rnd.Pick(kSteps)) + " - protocolo " + std::to_string(number) + "/" + std::to_string(year)), text(code),
                 text(code.substr(0, 6)), text(archived ? "S" : "N"), grade, i16(evaluated), reason, address, i32(opener),
                 i32(archived ? 2 : 1), i32(department), Value{opened.date}, text(rnd.Chance(2) ? "S" : "N"), text("N"), text(login),
                 Value{opened}, stepNumber > 1 ? text("servidor") : null, stepNumber > 1 ? Value{when} : null});
        counts.processes++;
        // Sends parents before the rows that refer to them: addresses, processes, then steps and
        // what hangs on them. A process makes at most five steps, so 1000 of them queue 5000 at
        // most, and no table reaches the 20000 at which Add would flush by itself and break this
        // order.
        if (p % 1000 == 0)
            for (BatchInsert* table : {&enr, &cvx, &ftr, &fto, &cai, &fro, &fru, &frl, &frq, &fta}) table->Flush();
        if (archived) counts.archived++;
        else if (moving) counts.inMotion++;
        else counts.open++;
    }
    // Writes what is left after the last full thousand, in the same order as the periodic flush.
    enr.Finish();
    cvx.Finish();
    ftr.Finish();
    fto.Finish();
    cai.Finish();
    fro.Finish();
    fru.Finish();
    frl.Finish();
    frq.Finish();
    fta.Finish();
    // Taken before the helpers run, so the signature requests they add are not counted.
    counts.steps = nextStep - 1;
    counts.dispatches = nextDispatch - 1;

    // Service charter evaluations, audit log and the data dictionary.
    {
        const std::array kServices{"Coleta de lixo", "Emissão de alvará", "Matrícula escolar", "Vacinação", "Poda de árvores",
                                   "Iluminação pública", "Transporte coletivo", "Limpeza urbana", "Atendimento em UBS", "Emissão de IPTU"};
        BatchInsert car(connection, "DOC_CARTASERVICO", {"ID_CAR", "NOME_CAR"}, kServices.size(), {});
        for (std::size_t i = 0; i < kServices.size(); ++i) car.Add({i32(i + 1), text(kServices[i])});
        car.Finish();
        std::int64_t grades = std::max<std::int64_t>(50, processes / 10);
        BatchInsert can(connection, "DOC_CARTASERVICO_NOTA", {"ID_CAN", "ID_CAR_CAN", "NOTA_CAN"}, grades, {});
        BatchInsert crq(connection, "DOC_CARTASERVICO_RESPOSTA",
                        {"ID_CRQ", "ID_CAR_CRQ", "TIPO_CRQ", "QUESTAO_CRQ", "RESPOSTA_CRQ", "DTA_INC_CRQ"}, grades / 2, {});
        std::int64_t answer = 1;
        for (std::int64_t g = 1; g <= grades; ++g) {
            std::int64_t service = 1 + rnd.Below(kServices.size());
            // The time of the rating is left out here; AddEvaluationRows sets it once the rows are
            // in the database.
            can.Add({i32(g), i32(service), i32(1 + rnd.Below(5))});
            if (rnd.Chance(50))
                crq.Add({i32(answer++), i32(service), i16(rnd.Chance(80) ? 0 : 1), text(rnd.Pick(kQuestions)), text(rnd.Pick(kAnswers)),
                         Value{AddMinutes(start, rnd.Below(spanMinutes))}});
        }
        can.Finish();
        crq.Finish();
        // Ids run from 1 to `logs`, and only actions 1 to 3 occur here; AddFollowupRows continues
        // after the highest id with the other codes.
        std::int64_t logs = std::max<std::int64_t>(100, processes / 10);
        BatchInsert log(connection, "DOC_LOG", {"ID_LOG", "DATA_LOG", "HORA_LOG", "USUARIO_LOG", "ACAO_LOG", "TABELA_LOG"}, logs, {});
        const std::array kTables{"DOC_CORVEXA", "DOC_CORVEXA_TRAMITE", "DOC_ASSUNTO", "AUT_USUARIO"};
        for (std::int64_t l = 1; l <= logs; ++l) {
            db::DateTime t = AddMinutes(start, rnd.Below(spanMinutes));
            log.Add({i64(l), Value{t.date}, Value{t.time}, text("usuario" + std::to_string(1 + rnd.Below(people - 1))),
                     i16(static_cast<int>(1 + rnd.Below(3))), text(rnd.Pick(kTables))});
        }
        log.Finish();
    }
    // The second value of each filter row is the id of the dictionary attribute it works on:
    // filter 1 points to attribute 4, ID_ASS_CVX.
    RunScript(connection,
              "insert into DOC_DICIONARIO_TABELA values (1, 'DOC_CORVEXA');"
              "insert into DOC_DICIONARIO_TABELA values (2, 'DOC_CORVEXA_TRAMITE');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (1, 1, 'ID_SETOR', 'Setor');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (2, 1, 'TITULO_CVX', 'Título');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (3, 1, 'DATA_CVX', 'Data de abertura');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (4, 1, 'ID_ASS_CVX', 'Assunto');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (5, 1, 'DTA_INC_CVX', 'Data de abertura');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (6, 1, 'ARQUIVADO_CVX', 'Arquivado');"
              "insert into DOC_DICIONARIO_ATRIBUTO values (7, 2, 'ID_ORG_FTR', 'Departamento do trâmite');"
              "insert into DOC_FILTRO_ATRIBUTO values (1, 4, 'Assunto do processo', 'cvx.id_ass_cvx ?');"
              "insert into DOC_FILTRO_ATRIBUTO values (2, 6, 'Somente arquivados', 'cvx.arquivado_cvx = ''S''');"
              "insert into DOC_FILTRO_ATRIBUTO values (3, 7, 'Passou pelo departamento', "
              "'exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr ?)');");
    // These read the tables, so the batches have to be finished first. Follow-ups go before the
    // inbox rows, which derive read marks from all steps, the new requests included, and then
    // recompute the index statistics.
    AddFollowupRows(connection);
    AddInboxRows(connection);
    AddEvaluationRows(connection);
    return counts;
}

}  // namespace demo
