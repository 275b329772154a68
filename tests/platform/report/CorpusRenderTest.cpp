// Layout documents written by other people's applications (corpus/, with
// their sources in corpus/SOURCES.md), each rendered over sample data made
// from what the layout itself reads. Each must load, prepare without errors
// into at least one page and export to a PDF that a PDF reader opens with
// that many pages; warnings are printed, not failed. A few are compared with
// a stored picture of page 1.
//
// To refresh the stored pictures after a wanted change in the output:
//   CORVEXA_UPDATE_GOLDENS=1 ctest --test-dir build -R CorpusGolden
// and look at the new files in corpus/golden/ before committing them.
#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Command.h"
#include "PdfReadBack.h"
#include "ScratchFolder.h"
#include "platform/report/Errors.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"

namespace report {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(REPORT_FIXTURES_DIR).parent_path() / "corpus";

using testing_support::ReadWholeFile;
using testing_support::RunCommand;

// Documents that are refused on purpose, with a word the error must name.
struct Refusal {
    const char* fixture;
    const char* errorNames;
};
constexpr Refusal kRefused[] = {
    // Its root is `inherited`: it holds only what differs from a parent
    // document the application keeps elsewhere.
    {"gestaoestoque-RelCompras.fr3", "inherited"},
};

const Refusal* RefusalOf(const std::string& fixture) {
    for (const Refusal& r : kRefused)
        if (fixture == r.fixture) return &r;
    return nullptr;
}

// One preparation of a corpus layout over its sample data, bounded so that a
// layout that would print without end stops with an error instead.
struct Rendered {
    std::unique_ptr<Report> report;
    std::unique_ptr<SampleData> sample;
    PreparedReport pages;
};

Rendered Render(const std::string& text) {
    Rendered r;
    r.report = std::make_unique<Report>();
    r.report->LoadFromXml(text);
    r.sample = std::make_unique<SampleData>(text, r.report->GetLayout());
    r.sample->BindTo(*r.report);
    PrepareLimits limits;
    limits.maxPages = 200;
    limits.maxSteps = 2'000'000;
    r.report->SetLimits(limits);
    r.pages = r.report->Prepare();
    return r;
}

std::vector<std::string> CorpusFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCorpus))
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

class CorpusRender : public testing::TestWithParam<std::string> {};

TEST_P(CorpusRender, RendersOverSampleDataToAReadablePdf) {
    const std::string text = ReadWholeFile(kCorpus / GetParam());
    ASSERT_FALSE(text.empty());
    if (const Refusal* refusal = RefusalOf(GetParam())) {
        try {
            Render(text);
            FAIL() << GetParam() << " was expected to be refused";
        } catch (const LayoutException& e) {
            EXPECT_NE(std::string(e.what()).find(refusal->errorNames), std::string::npos) << e.what();
        }
        return;
    }

    Rendered r = Render(text);
    for (const std::string& w : r.report->Warnings()) std::printf("  warning: %s\n", w.c_str());
    ASSERT_TRUE(r.report->Errors().empty()) << r.report->ErrorText();
    ASSERT_GE(r.pages.pages.size(), 1u);

    std::string pdf = Export(r.pages, ExportFormat::Pdf);
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    ASSERT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
    testing_support::ScratchFolder folder;
    fs::path file = fs::path(folder.Path()) / "out.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    std::string info = RunCommand("pdfinfo " + file.string() + " 2>&1");
    std::size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), static_cast<int>(r.pages.pages.size())) << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRender, testing::ValuesIn(CorpusFixtures()), TestName);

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

class CorpusGolden : public testing::TestWithParam<std::string> {};

TEST_P(CorpusGolden, PageOneLooksAsStored) {
    Rendered r = Render(ReadWholeFile(kCorpus / (GetParam() + ".fr3")));
    ASSERT_TRUE(r.report->Errors().empty()) << r.report->ErrorText();
    ASSERT_GE(r.pages.pages.size(), 1u);
    std::string png = Export(r.pages, ExportFormat::Png, 0);
    const fs::path golden = kCorpus / "golden" / (GetParam() + ".png");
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

// Layouts without the date or time of printing, one per kind of page: a
// master/detail/subdetail list, a list in groups with counts, a form with
// rotated texts and masks, a Cyrillic table with groups and a script.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusGolden,
                         testing::Values("caiman-comissoes_vendedor", "etec-relatorio_CidadeClientes_OrderByNome", "caiman-Duplicata",
                                         "fmas-HolidayGraphic"),
                         TestName);

}  // namespace
}  // namespace report
