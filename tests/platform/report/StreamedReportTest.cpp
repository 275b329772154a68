// A report prepared and exported page by page: the same bytes as preparing
// every page first, whether the page total is known at once, filled in from
// the spool, or counted in a first pass; temporary files gone afterwards.
#include <gtest/gtest.h>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "ScratchFolder.h"

namespace report {
namespace {

// The scratch folder, and the files of it this process still holds open.
class Folder : public testing_support::ScratchFolder {
public:
    int OpenFiles() const { return testing_support::OpenFilesIn(Path()); }
};

// Both arguments go into the XML attributes as they are, so callers must escape them first, as the
// quotes around field names are. The 100 mm paper less two 10 mm margins gives about 302 px; page
// header and footer take 40, which leaves room for 13 rows of 20 px.
std::string Layout(const std::string& footer, const std::string& rowText) {
    return R"(<TfrxReport ReportOptions.Name="Lista" ReportOptions.Author="Equipe"><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="100" TopMargin="10" BottomMargin="10">
      <TfrxPageHeader Name="H" Height="20"><TfrxMemoView Name="h" Width="300" Height="18" Text="Relação de processos"/></TfrxPageHeader>
      <TfrxMasterData Name="M" Height="20" DataSetName="Linhas">
        <TfrxMemoView Name="a" Width="200" Height="18" Text=")" + rowText + R"("/>
        <TfrxMemoView Name="b" Left="210" Width="100" Height="18" Text="[Linhas.&#34;VALOR&#34;]"/>
      </TfrxMasterData>
      <TfrxPageFooter Name="F" Height="20"><TfrxMemoView Name="f" Left="300" Width="200" Height="18" Text=")" +
           footer + R"("/></TfrxPageFooter>
    </TfrxReportPage></TfrxReport>)";
}

struct Rows {
    MemoryDataSet lines{{{"NOME", FieldType::Text}, {"VALOR", FieldType::Integer}}};
    explicit Rows(int count) {
        for (int i = 1; i <= count; ++i) lines.AddRow({Value::Text("Linha " + std::to_string(i)), Value::Integer(i * 7)});
    }
};

// Consumes the file: it moves into a stream that ends with this function, so nothing of it is
// still open when the caller counts open files.
std::string ReadAll(corvexa::ScratchFile file) {
    auto stream = corvexa::ScratchFile::IntoStream(std::move(file));
    return std::string((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
}

TEST(StreamedReport, SameBytesAsPreparingEveryPageFirst) {
    // The variants differ in where the total is asked for: nowhere, in the page footer, or in the
    // text of a data row.
    const struct {
        const char* name;
        std::string layout;
    } layouts[] = {
        {"no page total", Layout("Página [PAGE#]", "[Linhas.&#34;NOME&#34;]")},
        {"page total filled in from the spool", Layout("Página [PAGE#] de [TOTALPAGES#]", "[Linhas.&#34;NOME&#34;]")},
        {"page total from a first pass", Layout("Página [PAGE#]", "[Linhas.&#34;NOME&#34;] de [TOTALPAGES#]")},
    };
    Rows rows(60);
    Folder folder;
    for (const auto& l : layouts) {
        for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::XmlSpreadsheet}) {
            SCOPED_TRACE(std::string(l.name) + ", format " + std::to_string(static_cast<int>(format)));
            Report whole;
            whole.LoadFromXml(l.layout);
            whole.AddDataSet("Linhas", rows.lines);
            const PreparedReport pages = whole.Prepare();
            ASSERT_TRUE(whole.Errors().empty()) << whole.ErrorText();
            // Keeps the comparison meaningful: 60 rows at 13 a page make 5 pages, so there are
            // real page breaks and page numbers to get right.
            ASSERT_GT(pages.pages.size(), 3u);

            Report streamed;
            streamed.LoadFromXml(l.layout);
            streamed.AddDataSet("Linhas", rows.lines);
            PreparedSummary summary;
            corvexa::ScratchFile file = PrepareAndExport(streamed, format, folder.Path(), summary);
            ASSERT_TRUE(streamed.Errors().empty()) << streamed.ErrorText();
            EXPECT_EQ(summary.pages, static_cast<int>(pages.pages.size()));
            EXPECT_EQ(summary.title, "Lista");
            // Checked while the file is still alive: the finished export must have no entry in the
            // folder, although it can still be read below.
            EXPECT_TRUE(folder.Empty());
            EXPECT_EQ(ReadAll(std::move(file)), Export(pages, format));
            // Holds only after ReadAll, which has taken the file over and let it go.
            EXPECT_EQ(folder.OpenFiles(), 0);
        }
    }
}

TEST(StreamedReport, AFailedPreparationLeavesNoFileAndNoPages) {
    Rows rows(200);
    Folder folder;
    for (const std::string footer : {"Página [PAGE#]", "Página [PAGE#] de [TOTALPAGES#]"}) {
        SCOPED_TRACE(footer);
        Report r;
        r.LoadFromXml(Layout(footer, "[Linhas.&#34;NOME&#34;]"));
        r.AddDataSet("Linhas", rows.lines);
        PrepareLimits limits;
        // 200 rows would need 16 pages, so the preparation has to stop partway with either footer.
        limits.maxPages = 3;
        r.SetLimits(limits);
        PreparedSummary summary;
        {
            // The inner block ends the file's life before the checks below; were it still in
            // scope, the last count would be 1, not 0.
            corvexa::ScratchFile file = PrepareAndExport(r, ExportFormat::Pdf, folder.Path(), summary);
            EXPECT_EQ(folder.OpenFiles(), 1);  // the export's own file, until it goes
        }
        ASSERT_FALSE(r.Errors().empty());
        EXPECT_NE(r.ErrorText().find("more than 3 pages"), std::string::npos) << r.ErrorText();
        // Pages laid out before the limit was hit do not count: a failed run reports 0, not 3.
        EXPECT_EQ(summary.pages, 0);
        EXPECT_TRUE(folder.Empty());
        EXPECT_EQ(folder.OpenFiles(), 0);
    }
}

}  // namespace
}  // namespace report
