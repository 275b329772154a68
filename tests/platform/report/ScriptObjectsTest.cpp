#include <gtest/gtest.h>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"

namespace report {
namespace {

std::string EscapedAttribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\n': out += "&#10;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// A layout as authors write them: a title whose script reaches for objects
// through chains, casts and the report's variables; a query and its
// connection kept in the layout's data page; a band shown by the script.
const char* kScript = R"(
procedure TitleOnBeforePrint(Sender: TfrxComponent);
var N: Integer;
begin
  Memo1.Font.Style := [fsBold, fsItalic];
  Memo1.HAlign := haRight;
  Memo1.VAlign := vaBottom;
  Page1.FindObject('Memo2').Visible := False;
  Report.Variables['Titulo'] := '''Geral''';
  Report.Variables['Quantos'] := MasterData1.DataSet.RecordCount;
  Memo3.Lines.Add('linha 2');
  Consulta.Close;
  Consulta.SQL.Text := 'select * from PROCESSOS';
  Consulta.ParamByName('ANO').AsInteger := 2024;
  Consulta.Open;
  N := 0;
  while not Consulta.Eof do begin N := N + 1; Consulta.Next; end;
  Report.Variables['Vazia'] := Consulta.RecordCount + N + Length(Consulta.FieldByName('X').AsString);
  Set('Dobro', Get('Quantos') * 2);
  Memo1.Font.Shadow := 3;
end;

procedure Memo5OnBeforePrint(Sender: TfrxComponent);
begin
  if <Processos."NUMERO"> mod 2 = 0 then TfrxMemoView(Sender).Frame.Typ := [ftLeft, ftBottom]
  else (Sender as TfrxMemoView).Frame.Typ := [];
  TfrxMemoView(Sender).Memo.Text := Processos.FieldByName('TITULO').AsString + ' de ' + IntToStr(Report.Variables['Quantos']);
end;

procedure SummaryOnAfterPrint(Sender: TfrxComponent);
begin
  if Engine.FreeSpace > 0 then Engine.ShowBand(Anexo);
end;

begin
end.
)";

std::string Layout() {
    return std::string(R"(<TfrxReport ScriptText.Text=")") + EscapedAttribute(kScript) + R"(">
  <TfrxDataPage Name="Data">
    <TfrxIBXQuery Name="Consulta" UserName="Consulta" SQL.Text="select * from X"/>
    <TfrxIBXDatabase Name="Banco" DatabaseName="servidor:/dados.fdb" Params.Text="password=segredo"/>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1">
    <TfrxReportTitle Name="Titulo1" Height="100" OnBeforePrint="TitleOnBeforePrint">
      <TfrxMemoView Name="Memo1" Width="300" Height="20" Text="negrito"/>
      <TfrxMemoView Name="Memo2" Top="20" Width="300" Height="20" Text="escondido"/>
      <TfrxMemoView Name="Memo3" Top="40" Width="300" Height="40" Text="linha 1"/>
      <TfrxMemoView Name="Memo4" Top="80" Width="300" Height="20" Text="[Titulo]|[Quantos]|[Vazia]|[1234.5 #n#,##0.00]|[Dobro]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Top="120" Height="20" DataSetName="Processos">
      <TfrxMemoView Name="Memo5" Width="300" Height="20" Text="[Processos.&quot;NUMERO&quot;]" OnBeforePrint="Memo5OnBeforePrint"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="Resumo" Top="160" Height="20" OnAfterPrint="SummaryOnAfterPrint">
      <TfrxMemoView Name="Memo6" Width="300" Height="20" Text="fim"/>
    </TfrxReportSummary>
    <TfrxChild Name="Anexo" Top="200" Height="20">
      <TfrxMemoView Name="Memo7" Width="300" Height="20" Text="anexo"/>
    </TfrxChild>
  </TfrxReportPage>
</TfrxReport>)";
}

TEST(ScriptObjects, ChainsCastsVariablesAndLayoutQueriesWorkAsAuthorsWriteThem) {
    MemoryDataSet processos{{{"NUMERO", FieldType::Integer}, {"TITULO", FieldType::Text}}};
    processos.AddRow({Value::Integer(1), Value::Text("Poda")});
    processos.AddRow({Value::Integer(2), Value::Text("Iluminação")});
    processos.AddRow({Value::Integer(3), Value::Text("Esgoto")});
    Report r;
    r.LoadFromXml(Layout());
    r.AddDataSet("Processos", processos);
    PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(prepared.pages.size(), 1u);

    std::vector<const TextObject*> texts;
    for (const PreparedBand& band : prepared.pages[0].bands)
        for (const PageObject& o : band.objects)
            if (auto* t = std::get_if<TextObject>(&o)) texts.push_back(t);
    std::vector<std::string> printed;
    for (const TextObject* t : texts) printed.push_back(t->text);
    const std::vector<std::string> expected{"negrito",  "linha 1\r\nlinha 2", "Geral|3|0|1.234,50|6", "Poda de 3",
                                            "Iluminação de 3", "Esgoto de 3", "fim", "anexo"};
    ASSERT_EQ(printed, expected);
    EXPECT_EQ(texts[0]->font.style, kBold | kItalic);
    EXPECT_EQ(texts[0]->hAlign, HAlign::Right);
    EXPECT_EQ(texts[0]->vAlign, VAlign::Bottom);
    EXPECT_EQ(texts[3]->frame.lines, 0u);
    EXPECT_EQ(texts[4]->frame.lines, kFrameLeft | kFrameBottom);

    std::string warnings;
    for (const std::string& w : r.Warnings()) warnings += w + "\n";
    for (const char* warning : {"Database component \"Consulta\" (TfrxIBXQuery) defined in the layout is not run here",
                                "\"Memo1.Font.Shadow\" is not available in this service"})
        EXPECT_NE(warnings.find(warning), std::string::npos) << warnings;
    // The connection stays out of every message, with its password.
    EXPECT_EQ(warnings.find("segredo"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("Banco"), std::string::npos) << warnings;
}

// What a script cannot mean stays an error: an object that does not exist,
// a member of a plain value, a band shown while the page frame prints.
TEST(ScriptObjects, NamesThatAreNoObjectsStillFail) {
    struct Case {
        const char* statement;
        const char* expected;
    } cases[] = {
        {"Nada.Visible := False", "Cannot assign to unknown name \"Nada.Visible\""},
        {"Memo1.Text := IntToStr(Length('x').Foo)", "\"Foo\" is no member of the value \"1\""},
        {"Page1.FindObject('Nada').Visible := False", "Cannot assign to \"Visible\" of a value that is no report object"},
        {"Engine.ShowBand(Nenhuma)", "Unknown identifier \"Nenhuma\""},
        {"Engine.ShowBand('Nenhuma')", "Engine.ShowBand: unknown band \"Nenhuma\""},
        {"Engine.ShowBand(T)", "Engine.ShowBand is only possible while bands print"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("procedure P(Sender: TfrxComponent);\nbegin\n  ") + c.statement + ";\nend;\nbegin end.";
        Report r;
        r.LoadFromXml(std::string(R"(<TfrxReport ScriptText.Text=")") + EscapedAttribute(script) +
                      R"("><TfrxReportPage Name="Page1"><TfrxReportTitle Name="T" Height="20" OnBeforePrint="P">)"
                      R"(<TfrxMemoView Name="Memo1" Width="100" Height="20" Text="x"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
        r.Prepare();
        EXPECT_NE(r.ErrorText().find(c.expected), std::string::npos) << c.statement << ": " << r.ErrorText();
    }
}

// The report's start event runs before the first band, so what it sets
// prints everywhere; a start or stop handler missing from the script is a
// warning.
TEST(ScriptObjects, ReportStartEventRunsBeforeTheFirstBand) {
    const std::string script =
        "procedure Start(Sender: TfrxComponent);\nbegin\n  Report.Variables['Cidade'] := QuotedStr('Porto Alegre');\nend;\nbegin end.";
    Report r;
    r.LoadFromXml(std::string(R"(<TfrxReport OnStartReport="Start" OnStopReport="Fim" ScriptText.Text=")") + EscapedAttribute(script) +
                  R"("><TfrxReportPage Name="Page1"><TfrxReportTitle Name="T" Height="20">)"
                  R"(<TfrxMemoView Name="Memo1" Width="200" Height="20" Text="[Cidade]"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_EQ(std::get<TextObject>(prepared.pages.at(0).bands.at(0).objects.at(0)).text, "Porto Alegre");
    ASSERT_EQ(r.Warnings().size(), 1u);
    EXPECT_EQ(r.Warnings()[0], "Report: event handler \"Fim\" is not in the script; the event is skipped");
}

// A band that shows itself from its own event stops with an error.
TEST(ScriptObjects, ABandShowingItselfStopsWithAnError) {
    const std::string script = "procedure P(Sender: TfrxComponent);\nbegin\n  Engine.ShowBand(Sender);\nend;\nbegin end.";
    Report r;
    r.LoadFromXml(std::string(R"(<TfrxReport ScriptText.Text=")") + EscapedAttribute(script) +
                  R"("><TfrxReportPage Name="Page1"><TfrxMasterData Name="M" Height="1" RowCount="1" OnBeforePrint="P">)"
                  R"(<TfrxMemoView Name="Memo1" Width="100" Height="1" Text="x"/></TfrxMasterData></TfrxReportPage></TfrxReport>)");
    r.Prepare();
    EXPECT_NE(r.ErrorText().find("nested too deeply"), std::string::npos) << r.ErrorText();
}

}  // namespace
}  // namespace report
