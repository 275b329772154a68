// The page frame every built-in layout starts from, prepared with sample
// data and read back from the PDF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "Command.h"
#include "PdfReadBack.h"
#include "ScratchFolder.h"

namespace report {
namespace {

using testing_support::ReadWholeFile;
using testing_support::RunCommand;

// Loads the frame layout, adds a title, a master band and two datasets through the layout object,
// and leaves Prepare to each test. The band is built in code because the frame itself lists no
// rows.
struct FrameFixture : ::testing::Test {
    MemoryDataSet entidade{{{"ID_EMP", FieldType::Integer}, {"NOME_PES", FieldType::Text}, {"DOCUMENTO_PES", FieldType::Text},
                            {"NOME_TLO", FieldType::Text}, {"NOME_LOG", FieldType::Text}, {"NUMERO_ENR", FieldType::Text},
                            {"NOME_BAI", FieldType::Text}, {"TELEFONE", FieldType::Text}, {"logo_emp", FieldType::Blob}}};
    MemoryDataSet principal{{{"DESCRICAO", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    Report report;

    void SetUp() override {
        // The single row fills the header texts. The values follow the field order above, and the
        // logo is passed as a string of PNG bytes into the blob field.
        entidade.AddRow({Value::Integer(1), Value::Text("Município de Vale Verde"), Value::Text("12.345.678/0001-90"),
                         Value::Text("Rua"), Value::Text("São João"), Value::Text("100"), Value::Text("Centro"),
                         Value::Text("(11) 5555-0000"), Value::Text(*testing_support::SolidPng(20, 20, 0, 0.4, 0.4))});
        // 150 rows of 18.9 make 2835 pixels of list, enough for the three pages the first test
        // requires.
        for (int i = 1; i <= 150; ++i) principal.AddRow({Value::Text("Assunto " + std::to_string(i)), Value::Integer(i)});
        report.LoadFromXml(ReadWholeFile(CORVEXA_LAYOUTS_DIR "/Frame.fr3"));
        // What a catalogue layout adds inside the frame: its title and a list.
        Layout& layout = report.GetLayout();
        // GetLayout gives a reference, so these edits change the layout that is prepared later.
        // The view has to exist in the frame under this name, as the result is used without a
        // check.
        layout.FindView("lblTituloRelatorioBase")->text = "Relatório de processos por assunto";
        // The second name is the one that the band, its expressions and AddDataSet use below, and
        // the three have to agree.
        layout.dataSets.push_back({"dbPrincipal", "Principal"});
        Band master;
        master.kind = BandKind::MasterData;
        master.name = "MasterData1";
        master.top = 300;
        master.width = 718.11;
        master.height = 18.9;
        master.dataSetName = "Principal";
        View description;
        description.name = "memDescricao";
        description.width = 500;
        description.height = 18.9;
        description.text = "[Principal.\"DESCRICAO\"]";
        // Copied to take over the height. Name, position, width, alignment and text are then
        // replaced, and 500 + 218 = 718 keeps the column inside the band width of 718.11.
        View total = description;
        total.name = "memTotal";
        total.left = 500;
        total.width = 218;
        total.hAlign = HAlign::Right;
        total.text = "[Principal.\"TOTAL\"]";
        master.views = {description, total};
        // The band is copied into the page, so its views must be complete before this line.
        layout.pages[0].bands.push_back(master);
        report.AddDataSet("Entidade", entidade);
        report.AddDataSet("Principal", principal);
        report.SetGetValue([](std::string_view name, Value& v) {
            if (NamesEqual(name, "usuario")) v = Value::Text("ana.souza");
            if (NamesEqual(name, "filtros")) v = Value::Text("Situação igual a Não arquivado");
        });
    }
};

TEST_F(FrameFixture, EveryPageCarriesTheHeaderAndFooterAndPageOneTheFilters) {
    PreparedReport prepared = report.Prepare();
    ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    ASSERT_GE(prepared.pages.size(), 3u);
    const std::string total = std::to_string(prepared.pages.size());
    for (std::size_t p = 0; p < prepared.pages.size(); ++p) {
        const PreparedPage& page = prepared.pages[p];
        const PreparedBand& header = page.bands.front();
        ASSERT_EQ(header.name, "PageHeaderBase");
        std::vector<std::string> texts;
        // Reset for each page, so a logo found on page one cannot hide its absence on a later
        // page.
        bool logo = false;
        for (const PageObject& o : header.objects) {
            if (auto* t = std::get_if<TextObject>(&o)) texts.push_back(t->text);
            // The pointer is tested before use, and searching backwards from position 0 amounts to
            // a starts-with test for the PNG signature.
            if (auto* i = std::get_if<ImageObject>(&o)) logo = i->encoded && i->encoded->rfind("\x89PNG", 0) == 0;
        }
        EXPECT_TRUE(logo);
        EXPECT_EQ(texts, (std::vector<std::string>{"Município de Vale Verde", "CNPJ: 12.345.678/0001-90",
                                                   "Telefone: (11) 5555-0000", "Rua São João, 100 - Centro",
                                                   "Relatório de processos por assunto"}));
        // Comparing the two conditions checks both directions: the filter band must be second on
        // page one and must not be second on any other page.
        EXPECT_EQ(page.bands[1].name == "ChildNomeRelatorio", p == 0);
        const PreparedBand& footer = page.bands.back();
        ASSERT_EQ(footer.name, "PageFooterBase");
        // The line comes first in the footer, so the text with user and page number is at index 1.
        ASSERT_TRUE(std::holds_alternative<LineObject>(footer.objects[0]));
        const std::string& issued = std::get<TextObject>(footer.objects[1]).text;
        // The text between this beginning and the page part holds the time of issue, which differs
        // from run to run, so the two ends are checked separately.
        EXPECT_EQ(issued.rfind("Usuário: ana.souza - Emissão: ", 0), 0u) << issued;
        EXPECT_NE(issued.find(" - Página " + std::to_string(p + 1) + " de " + total), std::string::npos) << issued;
    }
    EXPECT_EQ(std::get<TextObject>(prepared.pages[0].bands[1].objects[0]).text,
              "Filtros aplicados ao relatório: Situação igual a Não arquivado");
}

TEST_F(FrameFixture, PdfReadsBackWithAccentsAndPageNumbers) {
    PreparedReport prepared = report.Prepare();
    ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    std::string pdf = Export(prepared, ExportFormat::Pdf);
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    // The process id keeps test processes running side by side from writing to the same file.
    auto path = std::filesystem::temp_directory_path() / ("frame-" + std::to_string(::getpid()) + ".pdf");
    // The temporary stream is closed at the end of this statement, so the PDF is fully written
    // before the tools below open it.
    std::ofstream(path, std::ios::binary) << pdf;
    std::string info = RunCommand("pdfinfo " + path.string());
    std::string text = RunCommand("pdftotext -layout " + path.string() + " -");
    // Removed before the expectations, so a failing one leaves no file behind.
    std::filesystem::remove(path);
    const std::string pages = std::to_string(prepared.pages.size());
    // The line break at the end matters: without it, an expected count of 3 would also match 30.
    EXPECT_NE(info.find("Pages:           " + pages + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Norvale\n"), std::string::npos) << info;
    // The last entry is the final row of the dataset, which shows that the list was printed to its
    // end.
    for (const char* expected : {"Município de Vale Verde", "Relatório de processos por assunto",
                                 "Filtros aplicados ao relatório: Situação igual a Não arquivado", "Assunto 150"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    for (std::size_t p = 1; p <= prepared.pages.size(); ++p)
        EXPECT_NE(text.find("Página " + std::to_string(p) + " de " + pages), std::string::npos) << p;
    // The filter line is printed once.
    EXPECT_EQ(text.find("Filtros aplicados", text.find("Filtros aplicados") + 1), std::string::npos);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

TEST(Renderer, PreparesCsvDataAndReportsErrorsByExitCode) {
    const std::string render = CORVEXA_RENDER_PATH;
    const std::string fixtures = REPORT_FIXTURES_DIR;
    auto out = std::filesystem::temp_directory_path() / ("render-" + std::to_string(::getpid()) + ".pdf");
    // The shell adds the error stream and a last line such as "exit=0" to the output, so one
    // string carries both messages and exit code. Each link names the detail field first and the
    // master field after the equals sign.
    std::string ok = RunCommand(render + " " + fixtures + "/master_detail.fr3 --data Processos=" + fixtures +
                                "/processos.csv --data Tramites=" + fixtures + "/tramites.csv --link Tramites.ID_CVX=Processos.ID" +
                                " --var Filtros=Nenhum --format pdf --out " + out.string() + " 2>&1; echo exit=$?");
    EXPECT_NE(ok.find("exit=0"), std::string::npos) << ok;
    std::string text = RunCommand("pdftotext -layout " + out.string() + " -");
    // Also needed by the next run, whose check that the file exists would otherwise be met by this
    // one.
    std::filesystem::remove(out);
    // Process 103 has no trâmites, so its master row and its whole group are left out.
    EXPECT_EQ(text.find("Poda de árvores"), std::string::npos) << text;
    for (const char* expected : {"Relatório de processos", "Filtros aplicados ao relatório: Nenhum", "101/2024",
                                 "Troca de lâmpada na Rua das Flores", "2. Enviado à Secretaria de Obras, setor de iluminação",
                                 "Total de processos: 2", "Página 1 de 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Datasets the report does not supply: their bands print nothing, the
    // rest renders, and the warnings are shown.
    std::string missing = RunCommand(render + " " + fixtures + "/master_detail.fr3 --format pdf --out " + out.string() +
                                     " 2>&1; echo exit=$?");
    EXPECT_NE(missing.find("warning: MasterData1: dataset \"Processos\" is not supplied"), std::string::npos) << missing;
    EXPECT_NE(missing.find("exit=0"), std::string::npos) << missing;
    // Fatal, because the text extraction that follows needs the file.
    ASSERT_TRUE(std::filesystem::exists(out));
    text = RunCommand("pdftotext -layout " + out.string() + " -");
    std::filesystem::remove(out);
    EXPECT_NE(text.find("Relatório de processos"), std::string::npos) << text;
    // Without the dataset the master rows are gone, while the title checked above is still
    // printed.
    EXPECT_EQ(text.find("101/2024"), std::string::npos) << text;
    // A layout that cannot be prepared still fails with exit code 1.
    const auto broken = std::filesystem::temp_directory_path() / ("broken-" + std::to_string(::getpid()) + ".fr3");
    // The temporary stream closes the layout file before the renderer reads it.
    std::ofstream(broken) << R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="20" RowCount="1">)"
                             R"(<TfrxMemoView Name="m" Text="[Outro.&#34;X&#34;]"/></TfrxMasterData></TfrxReportPage></TfrxReport>)";
    std::string failed = RunCommand(render + " " + broken.string() + " --format pdf --out " + out.string() + " 2>&1; echo exit=$?");
    std::filesystem::remove(broken);
    EXPECT_NE(failed.find("m: Unknown dataset \"Outro\""), std::string::npos) << failed;
    EXPECT_NE(failed.find("exit=1"), std::string::npos) << failed;
    // Meaningful only because the output of the previous run was removed: a failed run must not
    // create the file.
    EXPECT_FALSE(std::filesystem::exists(out));
    // No layout is named here, and this exit code, 2, is distinct from the 1 given for a layout
    // that fails.
    std::string usage = RunCommand(render + " --format doc 2>&1; echo exit=$?");
    EXPECT_NE(usage.find("exit=2"), std::string::npos) << usage;
}

// A list read row by row from its file and exported page by page: every row
// on its pages, with the page total; past --max-pages or --max-memory the
// render stops with an error naming the option and leaves no output.
TEST(Renderer, ReadsRowsAsItGoesWithinItsBounds) {
    const std::string render = CORVEXA_RENDER_PATH;
    const auto folder = std::filesystem::temp_directory_path() / ("render-bounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto data = folder / "principal.csv";
    {
        // The surrounding block closes the stream, so all 400 rows are on disk before the renderer
        // starts.
        std::ofstream csv(data);
        csv << "NUMERO;ANO;TIPO;ASSUNTO;TITULO;REMETENTE;DTA_INC\n";
        for (int row = 1; row <= 400; ++row)
            csv << row << ";2024;Requerimento;Assunto " << row << ";Processo número " << row << ";Remetente " << row
                << ";2024-03-01\n";
    }
    const std::string out = (folder / "out.pdf").string();
    // Kept without the redirection, so the cases below can append their options to the same
    // command.
    const std::string command = render + " " + REPORT_FIXTURES_DIR + "/process_list.fr3 --data Principal=" + data.string() +
                                " --format pdf --out " + out;
    std::string ok = RunCommand(command + " 2>&1; echo exit=$?");
    EXPECT_NE(ok.find("exit=0"), std::string::npos) << ok;
    const std::string info = RunCommand("pdfinfo " + out);
    const std::size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    // Skips the 6 characters of "Pages:". The blanks that follow are passed over by atoi, which
    // stops at the end of the number.
    const int pages = std::atoi(info.c_str() + pagesAt + 6);
    EXPECT_GT(pages, 2);
    const std::string text = RunCommand("pdftotext -layout " + out + " -");
    // Every row once, the last one too.
    int rowsPrinted = 0;
    // Each search starts one character after the previous match, so a row printed twice would
    // raise the count above 400.
    for (std::size_t at = text.find("Processo número "); at != std::string::npos; at = text.find("Processo número ", at + 1))
        ++rowsPrinted;
    EXPECT_EQ(rowsPrinted, 400);
    EXPECT_NE(text.find("Processo número 400"), std::string::npos);
    EXPECT_NE(text.find("Página " + std::to_string(pages) + " de " + std::to_string(pages)), std::string::npos) << text;
    // The good output has to go first, otherwise the checks below would find it and blame the
    // stopped runs.
    std::filesystem::remove(out);
    struct Case {
        const char* options;
        const char* error;
    } cases[] = {
        {" --max-pages 2", "--max-pages"},
        {" --max-memory 1", "more than --max-memory 1"},
        {" --max-pages 0", "--max-pages needs a whole number above 0"},
    };
    // The list is known to need more than 2 pages, so the first case must stop midway. The last
    // one is refused for its value, since zero is not accepted as a limit.
    for (const Case& c : cases) {
        std::string stopped = RunCommand(command + c.options + " 2>&1; echo exit=$?");
        EXPECT_NE(stopped.find(c.error), std::string::npos) << c.options << ": " << stopped;
        // Any exit code other than 0 is accepted here, as only the failure matters.
        EXPECT_EQ(stopped.find("exit=0"), std::string::npos) << c.options << ": " << stopped;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.options;
        // A stopped run must also clean up the partial file written next to the output.
        EXPECT_FALSE(std::filesystem::exists(out + ".part")) << c.options;
    }
    std::filesystem::remove_all(folder);
}

// A layout holding only what it changes of another one: merged over the
// parent --parent gives (the child, copied alone, names none beside it).
TEST(Renderer, MergesAnInheritedLayoutOverTheParentGiven) {
    const std::string render = CORVEXA_RENDER_PATH;
    // The layouts folder is a sibling of the fixtures folder. The macro must not end in a slash,
    // since parent_path would then remove only the slash.
    const auto layouts = std::filesystem::path(REPORT_FIXTURES_DIR).parent_path() / "layouts";
    const auto folder = std::filesystem::temp_directory_path() / ("render-inherited-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Copying only the child into an empty folder makes sure its parent cannot be found beside it.
    std::filesystem::copy_file(layouts / "inherited-child.fr3", folder / "filho.fr3");
    const std::string out = (folder / "out.pdf").string();
    const std::string command = render + " " + (folder / "filho.fr3").string() + " --sample-data --format pdf --out " + out;
    // Run first without the option: the parent cannot be resolved, and the renderer has to say so
    // and exit with 1.
    std::string alone = RunCommand(command + " 2>&1; echo exit=$?");
    EXPECT_NE(alone.find("which is not beside it"), std::string::npos) << alone;
    EXPECT_NE(alone.find("exit=1"), std::string::npos) << alone;
    // The same command with the parent named must succeed, which shows that the missing parent was
    // the only obstacle.
    std::string given = RunCommand(command + " --parent " + (layouts / "inherited-parent.fr3").string() + " 2>&1; echo exit=$?");
    EXPECT_NE(given.find("exit=0"), std::string::npos) << given;
    const std::string text = RunCommand("pdftotext -layout " + out + " -");
    // The text is already in memory, so the folder can go before the expectations run.
    std::filesystem::remove_all(folder);
    for (const char* expected : {"Compras do mês", "Secretaria de Administração", "Itens comprados: 4"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

}  // namespace
}  // namespace report
