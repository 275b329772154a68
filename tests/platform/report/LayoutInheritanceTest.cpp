// Documents that hold only what they change of a parent document, merged
// before the reader reads them. The fixtures in layouts/ show the same on
// rendered pages; these cases pin down what each kind of change does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/report/Errors.h"
#include "platform/report/LayoutInheritance.h"
#include "platform/report/LayoutXml.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// Base document for the cases below. Its counts are what the expectations start from: one page,
// two bands (two memos in the first, one in the second), two variables and one dataset. A case
// that adds one band therefore expects three.
const char* kParent = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="2023.3.1" ReportOptions.Name="Base" ScriptText.Text="begin&#13;&#10;end.">
  <Datasets><item DataSet="dbA" DataSetName="A"/></Datasets>
  <Variables><item Name="Ano" Value="2023"/><item Name="Setor" Value="'Compras'"/></Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
    <TfrxPageHeader Name="Cabecalho" Height="30">
      <TfrxMemoView Name="memTitulo" Left="10" Width="300" Height="20" Font.Name="Arial" Text="Base"/>
      <TfrxMemoView Name="memData" Left="400" Width="100" Height="20" Text="[Date]"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="Linhas" Height="20" DataSet="dbA" DataSetName="A">
      <TfrxMemoView Name="memItem" Width="300" Height="20" Text="[A.&#34;ITEM&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

// The attributes are pasted straight after the closing quote of Version, so a non-empty argument
// has to begin with a space, as the callers' raw strings do.
std::string Child(const std::string& attributes, const std::string& body) {
    return "<inherited Version=\"2023.3.1\"" + attributes + ">" + body + "</inherited>";
}

// The caller's vector gets the messages of the merge alone. What the reader says about the merged
// text goes to a local vector and is dropped, so the warning counts in the tests measure merging
// and nothing else.
Layout MergedLayout(const std::string& child, std::vector<std::string>& warnings) {
    const std::string merged = MergeInheritedLayout(kParent, child, warnings);
    std::vector<std::string> readWarnings;
    return ReadLayoutXml(merged, readWarnings);
}

// Lets a test compare which views a band holds and their order in one expectation.
std::vector<std::string> ViewNames(const Band& band) {
    std::vector<std::string> names;
    for (const View& v : band.views) names.push_back(v.name);
    return names;
}

TEST(LayoutInheritance, ChangesAndAdditionsMergeIntoTheParent) {
    std::vector<std::string> warnings;
    const Layout layout = MergedLayout(
        Child(R"( ParentReport="base.fr3" ReportOptions.Name="Filho" ScriptText.Text="var X: Integer;&#13;&#10;begin&#13;&#10;end.")",
              R"(<Variables><item Name="Setor" Value="'Obras'"/><item Name="Mes" Value="3"/></Variables>
                 <Datasets><item DataSet="dbB" DataSetName="B"/></Datasets>
                 <inherited Name="Page1">
                   <inherited Name="Cabecalho">
                     <inherited Name="memTitulo" Text="Filho"/>
                     <TfrxMemoView Name="memNovo" Left="600" Width="50" Height="20" Text="novo"/>
                     <TfrxMemoView Name="memOutro" Left="650" Width="50" Height="20" Text="outro"/>
                   </inherited>
                   <inherited Name="Linhas"><inherited Name="memData" Top="2"/></inherited>
                   <TfrxReportSummary Name="Resumo" Height="20"/>
                 </inherited>)"),
        warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(layout.name, "Filho");
    // The script is replaced as a whole, not joined to the parent's.
    EXPECT_EQ(layout.scriptText, "var X: Integer;\r\nbegin\r\nend.");
    ASSERT_EQ(layout.pages.size(), 1u);
    const Page& page = layout.pages[0];
    // Two bands from the parent plus the summary the child adds. The assertion stops the test here
    // if the count is off, before the indexing below could run past the end.
    ASSERT_EQ(page.bands.size(), 3u);
    // The changed attribute replaced, the others kept.
    const View& title = page.bands[0].views[0];
    EXPECT_EQ(title.text, "Filho");
    EXPECT_EQ(title.left, 10);
    EXPECT_EQ(title.font.name, "Arial");
    // Added objects come after the parent's own, in the child's order; an
    // object the child writes inside another owner moves there.
    EXPECT_EQ(ViewNames(page.bands[0]), (std::vector<std::string>{"memTitulo", "memNovo", "memOutro"}));
    // memData sits under the header band in the parent. The child names it inside Linhas, so it
    // leaves the first band and lands after memItem, with its new Top applied.
    EXPECT_EQ(ViewNames(page.bands[1]), (std::vector<std::string>{"memItem", "memData"}));
    EXPECT_EQ(page.bands[1].views[1].top, 2);
    EXPECT_EQ(page.bands[2].name, "Resumo");
    // Variables and datasets by name: the child's value wins, new ones are added.
    ASSERT_EQ(layout.variables.size(), 3u);
    EXPECT_EQ(layout.variables[0].value, "2023");
    // Setor keeps the parent's second place although the child lists it first; Mes, which is new,
    // goes to the end.
    EXPECT_EQ(layout.variables[1].value, "'Obras'");
    EXPECT_EQ(layout.variables[2].name, "Mes");
    ASSERT_EQ(layout.dataSets.size(), 2u);
    EXPECT_EQ(layout.dataSets[1].userName, "B");
}

// A change to a missing object takes everything inside it along: memPerdido is a complete new
// memo, but its owner Sumido does not exist, so it is dropped without a warning of its own. A
// missing object inside a newly added band costs only itself, and the band stays.
TEST(LayoutInheritance, ChangesToObjectsTheParentLacksAreWarnedAndLeftOut) {
    std::vector<std::string> warnings;
    Layout layout = MergedLayout(
        Child("", R"(<inherited Name="Page1"><inherited Name="Sumido" Height="99">
                       <TfrxMemoView Name="memPerdido" Text="x"/></inherited>
                     <TfrxReportTitle Name="Titulo"><inherited Name="memFantasma"/></TfrxReportTitle>
                   </inherited>)"),
        warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"Sumido\" is not in the parent document"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"memFantasma\""), std::string::npos) << warnings[1];
    EXPECT_EQ(layout.pages[0].bands.size(), 3u);  // the title added, empty
    EXPECT_EQ(layout.FindView("memPerdido"), nullptr);
}

// A folder of layout files, removed at the end.
class LayoutFiles {
public:
    // The process id keeps test programs running side by side out of each other's folder. Two
    // instances within one process would share a folder, and the first one destroyed would delete
    // the other's files.
    LayoutFiles() : folder_(fs::temp_directory_path() / ("inheritance-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
    }
    ~LayoutFiles() { fs::remove_all(folder_); }
    // The name may hold a subfolder, which is created first. Binary mode keeps the bytes as given,
    // and the temporary stream closes at the end of its statement, so the file is complete when
    // the path is returned.
    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    fs::path folder_;
};

TEST(LayoutInheritance, FilesFindTheirParentBesideThemOrAsGiven) {
    LayoutFiles files;
    files.Write("base.fr3", kParent);
    // The percent sign marks where each case puts its own title, so that the merged text shows
    // which document had the last word.
    const std::string changeTitle = R"(<inherited Name="Page1"><inherited Name="Cabecalho"><inherited Name="memTitulo" Text="%"/></inherited></inherited>)";
    const auto child = [&](const std::string& parentAttribute, const std::string& title) {
        std::string body = changeTitle;
        body.replace(body.find('%'), 1, title);
        return Child(parentAttribute, body);
    };
    // Placed in a subfolder so that looking beside the child cannot find it; it is reached only
    // when passed as the explicit parent.
    const fs::path other = files.Write("elsewhere/outro.fr3", std::string(kParent));
    // Rows without an error leave it null through the default and must load. In the chain, c.fr3
    // changes a.fr3, which changes base.fr3, and the title "C" nearest the loaded file wins. A
    // folder in ParentReport, with either kind of slash, is ignored: "../../base.fr3" still finds
    // the base.fr3 next to the child.
    struct Case {
        const char* label;
        std::string file;           // the child, under the folder
        std::string text;
        fs::path explicitParent;
        const char* title;          // the merged title, or null when refused
        const char* error = nullptr;
    } cases[] = {
        {"named beside", "a.fr3", child(R"( ParentReport="base.fr3")", "A"), {}, "A"},
        {"saved from another machine's folder", "b.fr3", child(R"( ParentReport="C:\Relatorios\base.fr3")", "B"), {}, "B"},
        {"a chain of two", "c.fr3", child(R"( ParentReport="a.fr3")", "C"), {}, "C"},
        {"given, the document naming none", "d.fr3", child("", "D"), other, "D"},
        {"given over the named one", "e.fr3", child(R"( ParentReport="nada.fr3")", "E"), other, "E"},
        {"named none", "f.fr3", child("", "F"), {}, nullptr, "inherited from the parent document \"(not named)\""},
        {"only the file name counts", "g.fr3", child(R"( ParentReport="../../base.fr3")", "G"), {}, "G"},
        {"not beside", "i.fr3", child(R"( ParentReport="ausente.fr3")", "I"), {}, nullptr, "which is not beside it"},
        {"itself", "h.fr3", child(R"( ParentReport="h.fr3")", "H"), {}, nullptr, "in a cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written in order, so that c.fr3 finds a.fr3.
        const fs::path path = files.Write(c.file, c.text);
        std::vector<std::string> warnings;
        if (c.error) {
            try {
                // Returning normally is the failure here; the message is then checked for the part
                // that tells one refusal from another.
                LoadLayoutFile(path, c.explicitParent, warnings);
                ADD_FAILURE() << "not refused";
            } catch (const LayoutException& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        // Loading and reading append to the same vector, so the check below covers both steps.
        Layout layout = ReadLayoutXml(LoadLayoutFile(path, c.explicitParent, warnings), warnings);
        EXPECT_TRUE(warnings.empty());
        const View* title = layout.FindView("memTitulo");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text, c.title);
    }
    // Not inherited: the file as it is.
    std::vector<std::string> warnings;
    EXPECT_EQ(LoadLayoutFile(files.Write("plain.fr3", kParent), {}, warnings), kParent);
}

}  // namespace
}  // namespace report
