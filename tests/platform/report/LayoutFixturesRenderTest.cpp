// Layout documents written for these tests (layouts/, made by
// tools/layouts/make-fixture-layouts.py), each showing one or a few things
// real layouts use. Each is rendered over sample data made from what the
// layout itself reads (report::SampleData). Each must load, prepare without
// errors into pages and export to a PDF that a PDF reader opens with that
// many pages; then what the fixture is there to show must be seen in it:
// words read back from the PDF, its pages, its pictures and fills, the
// warnings the engine gives and no others. A few are compared with a stored
// picture of page 1.
//
// A new fixture needs its line in kChecks (and in layouts/README.md).
// To refresh the stored pictures after a wanted change in the output:
//   CORVEXA_UPDATE_GOLDENS=1 ctest --test-dir build -R LayoutFixturesGolden
// and look at the new files in layouts/golden/ before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "Command.h"
#include "PdfReadBack.h"
#include "ScratchFolder.h"
#include "platform/report/Errors.h"
#include "platform/report/LayoutInheritance.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"

namespace report {
namespace {

namespace fs = std::filesystem;

const fs::path kLayouts = fs::path(REPORT_FIXTURES_DIR).parent_path() / "layouts";

using testing_support::ReadWholeFile;
using testing_support::RunCommand;

// What a fixture shows, as a reader of its PDF sees it.
struct FixtureCheck {
    const char* fixture;
    // Printed on one line, words in this order (each phrase somewhere).
    std::vector<std::string> phrases = {};
    // Printed nowhere.
    std::vector<std::string> absent = {};
    // Printed on every page.
    std::vector<std::string> everyPage = {};
    // Two phrases on one line, the first left of the second (columns).
    std::optional<std::pair<std::string, std::string>> sideBySide = {};
    int pages = 0;                       // 0: not checked
    // Each warning contains one of these, and each of these is in a warning.
    std::vector<std::string> warnings = {};
    int pictures = 0;                    // pictures the PDF draws (pdfimages); 0: not checked
    // Colours (0x00BBGGRR) rectangles of the PDF are filled with, give or
    // take kFillTolerance a component (a gradient's first band is near its
    // first colour).
    std::vector<Color> fills = {};
    double pageOneHeightAtLeastMm = 0, pageOneHeightAtMostMm = 0;  // endless pages; 0: not checked
    const char* refusalNames = nullptr;  // refused on loading, the error naming this
};

const FixtureCheck kChecks[] = {
    {.fixture = "script-globals-typecasts-with.fr3",
     .phrases = {"Parcela nº 1", "Parcela nº 4", "Parcelas contadas: 4"},
     .fills = {0x00FFFF}},  // clYellow behind the values above 300
    {.fixture = "groups-nested-new-page.fr3",
     .phrases = {"Região: REGIAO 1", "Cidade: Curitiba", "Região: REGIAO 2", "Cidade: Recife", "Vendas na região: 2",
                 "de março de 2024", "Página 2 de 2"},
     .everyPage = {"Vendas por região e cidade"},
     .pages = 2},
    {.fixture = "master-detail-subdetail.fr3",
     // The detail's footer adds up the first order's two items: 125,75 + 251,25.
     .phrases = {"Pedido de Ana Souza", "Itens do pedido", "PRODUTO 8", "LOTE 16 com vencimento em 15/04/2024",
                 "Quantidade do pedido: 377"},
     .pages = 1},
    {.fixture = "pictures.fr3",
     .phrases = {"Catálogo de produtos", "DESCRICAO 4"},
     .warnings = {"LoadFromFile"},
     .pictures = 1},
    {.fixture = "barcodes.fr3",
     .phrases = {"PEDIDO-2024-17", "CAIXA 7", "bcCodeEAN128", "bcCodeAztec"}},
    {.fixture = "rich-text.fr3",
     .phrases = {"Prezado cliente Ana Souza", "Obrigado pela preferência.", "Дякуємо"}},
    {.fixture = "band-columns-labels.fr3",
     .phrases = {"PRODUTO 4"},
     .sideBySide = std::pair<std::string, std::string>{"PRODUTO 1", "PRODUTO 3"}},
    {.fixture = "page-columns.fr3",
     .phrases = {"INSCRITO 4", "fim da coluna"},
     .sideBySide = std::pair<std::string, std::string>{"INSCRITO 1", "INSCRITO 3"}},
    {.fixture = "child-bands.fr3",
     .phrases = {"Filtros: somente pedidos abertos", "Prazo de entrega em dias úteis", "Observação do pedido 1002",
                 "Observação do pedido 1004"},
     .absent = {"Observação do pedido 1001", "Observação do pedido 1003"}},
    {.fixture = "vertical-bands.fr3",
     .phrases = {"SETOR 4"},
     .sideBySide = std::pair<std::string, std::string>{"MES 1", "MES 4"}},
    {.fixture = "subreport-on-parent.fr3",
     .phrases = {"Materiais usados", "MATERIAL 4", "Materiais listados no serviço acima"},
     .pages = 1},
    {.fixture = "gradients.fr3",
     .phrases = {"Ficha do cliente", "Nome: Ana Souza"},
     .fills = {16744448, 32768}},  // the first colours of the title strip and the side strip
    {.fixture = "cross-tab.fr3",
     // Two sellers, each with two months; the totals added up by hand.
     .phrases = {"Ana Souza 125,50 251,00 376,50", "Bruno Lima 376,50 502,00 878,50",
                 "Total do mês 125,50 251,00 376,50 502,00 1.255,00", "Total do vendedor"}},
    {.fixture = "check-boxes.fr3",
     .phrases = {"Acima de 300", "Conferido"}},
    {.fixture = "objects-outside-bands.fr3",
     .phrases = {"Lançamento 60"},
     .everyPage = {"RASCUNHO", "Uso interno"},
     .pages = 2},
    {.fixture = "property-block-variables-datasets.fr3",
     .phrases = {"Fechamento de caixa", "Operador: Turno da manhã", "HISTORICO 1 dentro do limite", "HISTORICO 4 acima do limite"}},
    {.fixture = "events-missing-from-script.fr3",
     .phrases = {"Linha 3"},
     .warnings = {"\"TituloOnBeforePrint\" is not in the script", "\"memTituloOnAfterData\" is not in the script",
                  "\"LinhasOnAfterPrint\" is not in the script"}},
    {.fixture = "cyrillic-windows-1251.fr3",
     .phrases = {"ГРАФІК ВІДПУСТОК НА РІК", "Підрозділ: бухгалтерія", "Начальник відділу кадрів"}},
    {.fixture = "encoding-misdeclared.fr3",
     .phrases = {"Остатки на складе", "Сводка по складу", "Relatório de estoque"}},
    {.fixture = "version-3x-memo-text.fr3",
     .phrases = {"Inventário anual", "PATRIMONIO 4", "Seção SECAO 1"}},
    {.fixture = "version-4x-decimal-points.fr3",
     .phrases = {"Medições da obra", "ETAPA 4"}},
    {.fixture = "version-2022-attributes.fr3",
     .phrases = {"Cadastro de fornecedores", "Folha 1"},
     .pages = 1},
    {.fixture = "receipt-endless-80mm.fr3",
     .phrases = {"Mercearia do Bairro", "Cupom sem valor fiscal", "Volte sempre"},
     .pages = 1,
     .pageOneHeightAtMostMm = 150},
    {.fixture = "label-endless-72mm.fr3",
     .phrases = {"DESTINATARIO 4", "FRÁGIL"},
     .pages = 1,
     .pageOneHeightAtLeastMm = 65},
    {.fixture = "inherited-parent.fr3",
     .phrases = {"Relatório base", "ITEM 1"}},
    // Only what it changes: the parent's title replaced, a summary added, the rest the parent's.
    {.fixture = "inherited-child.fr3",
     .phrases = {"Compras do mês", "Secretaria de Administração", "ITEM 1", "Itens comprados: 4", "Página 1"},
     .absent = {"Relatório base"}},
    // A chain: over the child's changes, its own (the item's text, a supplier, a variable).
    {.fixture = "inherited-grandchild.fr3",
     .phrases = {"Compras do mês", "Setor: Almoxarifado", "Item: ITEM 1 FORNECEDOR 1", "Itens comprados: 4"},
     .absent = {"Relatório base"}},
    {.fixture = "inherited-cycle-a.fr3", .refusalNames = "in a cycle"},
    {.fixture = "inherited-cycle-b.fr3", .refusalNames = "in a cycle"},
    // Sample data finds the fields only the script reads; a number where it is compared with one.
    {.fixture = "script-reads-fields.fr3",
     .phrases = {"Cliente: Ana Souza A entregar Frete fixo", "Cliente: Carla Mendes A entregar Frete por volume"}},
    // Sample rows: 125,50, 251,00 (first group), 376,50, 502,00 (second group); added up by hand.
    {.fixture = "script-aggregates.fr3",
     .phrases = {"Subtotal: 376,50 Na faixa: 376,50", "Subtotal: 878,50 Na faixa: 878,50",
                 "Itens: 4, total 1255,00, média 313,75, de 125,50 a 502,00"}},
    {.fixture = "unknown-functions.fr3",
     .phrases = {"Empresa: .", "DESCRICAO 4 Situação: .", "Fim do relatório"},
     .warnings = {"memEmpresa: unknown function \"NomeEmpresa\" prints as empty",
                  "Itens: unknown procedure \"RegistrarAcesso\" is skipped",
                  "Itens: unknown function \"SituacaoDoItem\" prints as empty"}},
    {.fixture = "form-rotated-texts-masks.fr3",
     .phrases = {"Título nº 1001", "CEP: 81234-567", "Assinatura do sacado"}},
};

const FixtureCheck* CheckOf(const std::string& fixture) {
    for (const FixtureCheck& c : kChecks)
        if (fixture == c.fixture) return &c;
    return nullptr;
}

// One preparation of a fixture over its sample data, bounded so that a
// layout that would print without end stops with an error instead.
struct Rendered {
    std::unique_ptr<Report> report;
    std::unique_ptr<SampleData> sample;
    PreparedReport pages;
    std::vector<std::string> warnings;  // the report's and those of merging an inherited layout
};

// An inherited fixture is merged over its parent, found beside it.
Rendered Render(const fs::path& file) {
    Rendered r;
    const std::string text = LoadLayoutFile(file, {}, r.warnings);
    r.report = std::make_unique<Report>();
    r.report->LoadFromXml(text);
    r.sample = std::make_unique<SampleData>(text, r.report->GetLayout());
    r.sample->BindTo(*r.report);
    PrepareLimits limits;
    limits.maxPages = 200;
    limits.maxSteps = 2'000'000;
    r.report->SetLimits(limits);
    r.pages = r.report->Prepare();
    r.warnings.insert(r.warnings.end(), r.report->Warnings().begin(), r.report->Warnings().end());
    return r;
}

std::vector<std::string> Fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kLayouts))
        if (entry.path().extension() == ".fr3") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fixture's name as a test name may spell it.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : fs::path(info.param).stem().string()) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

// The PDF's lines, each its words joined by a blank, with their page.
struct PrintedLine {
    int page;
    std::string text;
};

std::vector<PrintedLine> PrintedLines(const std::string& pdf) {
    const std::vector<testing_support::PdfWord> words = testing_support::PdfWords(pdf);
    std::vector<PrintedLine> lines;
    for (const auto& line : testing_support::PdfLines(words)) {
        std::string text;
        for (const std::string& word : testing_support::LineTexts(line)) text += (text.empty() ? "" : " ") + word;
        lines.push_back({line.front()->page, text});
    }
    return lines;
}

bool PrintedOn(const std::vector<PrintedLine>& lines, const std::string& phrase, int page = 0) {
    return std::any_of(lines.begin(), lines.end(), [&](const PrintedLine& l) {
        return (page == 0 || l.page == page) && l.text.find(phrase) != std::string::npos;
    });
}

std::string Dump(const std::vector<PrintedLine>& lines) {
    std::string out;
    for (const PrintedLine& l : lines) out += "  p" + std::to_string(l.page) + ": " + l.text + "\n";
    return out;
}

void ExpectWarnings(const std::vector<std::string>& given, const std::vector<std::string>& expected) {
    for (const std::string& w : given) {
        const bool foreseen = std::any_of(expected.begin(), expected.end(),
                                          [&](const std::string& e) { return w.find(e) != std::string::npos; });
        EXPECT_TRUE(foreseen) << "unexpected warning: " << w;
    }
    for (const std::string& e : expected) {
        const bool named = std::any_of(given.begin(), given.end(), [&](const std::string& w) { return w.find(e) != std::string::npos; });
        EXPECT_TRUE(named) << "no warning names " << e;
    }
}

constexpr int kFillTolerance = 4;

bool NearColour(Color a, Color b) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kFillTolerance) return false;
    return true;
}

class LayoutFixturesRender : public testing::TestWithParam<std::string> {};

TEST_P(LayoutFixturesRender, ShowsWhatItIsForInAReadablePdf) {
    const FixtureCheck* check = CheckOf(GetParam());
    ASSERT_NE(check, nullptr) << GetParam() << " has no line in kChecks saying what it shows";
    const fs::path file = kLayouts / GetParam();
    if (check->refusalNames) {
        try {
            Render(file);
            FAIL() << GetParam() << " was expected to be refused";
        } catch (const LayoutException& e) {
            EXPECT_NE(std::string(e.what()).find(check->refusalNames), std::string::npos) << e.what();
        }
        return;
    }

    Rendered r = Render(file);
    ASSERT_TRUE(r.report->Errors().empty()) << r.report->ErrorText();
    ASSERT_GE(r.pages.pages.size(), 1u);
    ExpectWarnings(r.warnings, check->warnings);
    if (check->pages) {
        EXPECT_EQ(static_cast<int>(r.pages.pages.size()), check->pages);
    }
    const double heightMm = r.pages.pages[0].paperHeightMm;
    if (check->pageOneHeightAtLeastMm) {
        EXPECT_GE(heightMm, check->pageOneHeightAtLeastMm);
    }
    if (check->pageOneHeightAtMostMm) {
        EXPECT_LE(heightMm, check->pageOneHeightAtMostMm);
    }

    const std::string pdf = Export(r.pages, ExportFormat::Pdf);
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    ASSERT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
    testing_support::ScratchFolder folder;
    const fs::path pdfFile = fs::path(folder.Path()) / "out.pdf";
    std::ofstream(pdfFile, std::ios::binary) << pdf;
    const std::string info = RunCommand("pdfinfo " + pdfFile.string() + " 2>&1");
    const std::size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), static_cast<int>(r.pages.pages.size())) << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;

    const std::vector<PrintedLine> lines = PrintedLines(pdf);
    for (const std::string& phrase : check->phrases) EXPECT_TRUE(PrintedOn(lines, phrase)) << phrase << " not in\n" << Dump(lines);
    for (const std::string& phrase : check->absent) EXPECT_FALSE(PrintedOn(lines, phrase)) << phrase << " printed in\n" << Dump(lines);
    for (const std::string& phrase : check->everyPage)
        for (int page = 1; page <= static_cast<int>(r.pages.pages.size()); ++page)
            EXPECT_TRUE(PrintedOn(lines, phrase, page)) << phrase << " not on page " << page << " of\n" << Dump(lines);
    if (check->sideBySide) {
        const auto& [left, right] = *check->sideBySide;
        const bool together = std::any_of(lines.begin(), lines.end(), [&](const PrintedLine& l) {
            const std::size_t at = l.text.find(left);
            return at != std::string::npos && l.text.find(right, at + left.size()) != std::string::npos;
        });
        EXPECT_TRUE(together) << left << " and then " << right << " not on one line of\n" << Dump(lines);
    }
    if (check->pictures) {
        // pdfimages lists a header of two lines, then one line a picture.
        const std::string list = RunCommand("pdfimages -list " + pdfFile.string() + " 2>&1");
        std::istringstream in(list);
        std::string line;
        int pictures = -2;
        while (std::getline(in, line))
            if (!line.empty()) ++pictures;
        EXPECT_EQ(pictures, check->pictures) << list;
    }
    const auto filled = testing_support::FilledRectangles(pdf);
    for (Color colour : check->fills)
        EXPECT_TRUE(std::any_of(filled.begin(), filled.end(), [&](const testing_support::FilledRect& f) { return NearColour(f.fill, colour); }))
            << "no rectangle filled with colour " << colour;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutFixturesRender, testing::ValuesIn(Fixtures()), TestName);

// Every line of the table has its fixture: a fixture renamed or removed
// leaves no check behind that silently tests nothing.
TEST(LayoutFixtures, EveryCheckHasItsFixture) {
    const std::vector<std::string> fixtures = Fixtures();
    for (const FixtureCheck& c : kChecks)
        EXPECT_NE(std::find(fixtures.begin(), fixtures.end(), c.fixture), fixtures.end()) << c.fixture << " is not in " << kLayouts;
}

// ---- page 1 against a stored picture ------------------------------------------

// A PNG as grey levels, averaged over blocks of kBlock × kBlock pixels, so
// that a glyph drawn a pixel aside or hinted otherwise changes a block a
// little and a missing or moved text changes it a lot.
constexpr int kBlock = 4;

struct GreyBlocks {
    int width = 0, height = 0;
    std::vector<double> grey;
};

GreyBlocks ReadBlocks(const std::string& png) {
    const testing_support::Pixels pixels(png);
    GreyBlocks blocks;
    blocks.width = pixels.Width() / kBlock;
    blocks.height = pixels.Height() / kBlock;
    blocks.grey.assign(static_cast<std::size_t>(blocks.width) * static_cast<std::size_t>(blocks.height), 0);
    for (int y = 0; y < blocks.height * kBlock; ++y)
        for (int x = 0; x < blocks.width * kBlock; ++x) {
            const std::uint32_t p = pixels.At(x, y);
            double grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
            blocks.grey[static_cast<std::size_t>(y / kBlock * blocks.width + x / kBlock)] += grey / (kBlock * kBlock);
        }
    return blocks;
}

// The share of blocks whose grey level differs by more than a fifth of the
// scale.
double DifferingShare(const GreyBlocks& a, const GreyBlocks& b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.grey.size(); ++i)
        if (std::abs(a.grey[i] - b.grey[i]) > 51) ++differing;
    return static_cast<double>(differing) / static_cast<double>(a.grey.size());
}

class LayoutFixturesGolden : public testing::TestWithParam<std::string> {};

TEST_P(LayoutFixturesGolden, PageOneLooksAsStored) {
    Rendered r = Render(kLayouts / (GetParam() + ".fr3"));
    ASSERT_TRUE(r.report->Errors().empty()) << r.report->ErrorText();
    ASSERT_GE(r.pages.pages.size(), 1u);
    std::string png = Export(r.pages, ExportFormat::Png, 0);
    const fs::path golden = kLayouts / "golden" / (GetParam() + ".png");
    if (std::getenv("CORVEXA_UPDATE_GOLDENS")) {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << png;
        GTEST_SKIP() << "stored " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; CORVEXA_UPDATE_GOLDENS=1 writes it";
    GreyBlocks now = ReadBlocks(png), stored = ReadBlocks(ReadWholeFile(golden));
    ASSERT_GT(now.grey.size(), 0u);
    ASSERT_EQ(now.width, stored.width) << "page size changed";
    ASSERT_EQ(now.height, stored.height) << "page size changed";
    double share = DifferingShare(now, stored);
    EXPECT_LT(share, 0.005) << GetParam() << ": " << share * 100
                            << " % of page 1 differs from " << golden
                            << "; if the change is wanted, refresh with CORVEXA_UPDATE_GOLDENS=1";
}

// Pages without the date or time of printing whose look words cannot tell:
// the bars of every barcode family, the marks of check boxes, gradients
// behind rotated texts, a form of rotated texts and rounded frames, a
// master/detail/subdetail list.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutFixturesGolden,
                         testing::Values("barcodes", "check-boxes", "gradients", "form-rotated-texts-masks",
                                         "master-detail-subdetail"),
                         TestName);

}  // namespace
}  // namespace report
