#include <gtest/gtest.h>

#include <map>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Script.h"

namespace report {
namespace {

// A host with one dataset "Principal", variables, and objects with a
// Visible property, standing in for the band engine.
class FakeHost : public ScriptHost {
public:
    FakeHost() {
        data = ReadCsvDataSet("NUMERO;TITULO;PRAZO\n7;Pedido de poda;2024-01-05\n");
        data->First();
    }
    Value FieldValue(const Expr& f) override {
        if (!NamesEqual(f.dataSet, "Principal")) throw ScriptException("Unknown dataset \"" + f.dataSet + "\"");
        int i = data->FieldIndex(f.field);
        if (i < 0) throw ScriptException("Unknown field \"" + f.field + "\"");
        return data->FieldValue(i);
    }
    bool GetName(const std::vector<std::string>& path, Value& out) override {
        std::string key;
        for (const auto& p : path) key += (key.empty() ? "" : ".") + p;
        auto it = names.find(key);
        if (it == names.end()) return false;
        out = it->second;
        return true;
    }
    bool SetName(const std::vector<std::string>& path, const Value& v) override {
        std::string key;
        for (const auto& p : path) key += (key.empty() ? "" : ".") + p;
        if (!names.count(key)) return false;
        names[key] = v;
        return true;
    }
    int PageNumber() override { return page; }
    int TotalPages() override { return 9; }
    int LineNumber() override { return 1; }
    Value Aggregate(const Expr&) override { return Value::Integer(42); }
    double Now() override { return DaySerial(2024, 3, 15) + 0.5; }

    std::unique_ptr<MemoryDataSet> data;
    std::map<std::string, Value> names{{"Usuario", Value::Text("ana")}, {"Child1.Visible", Value::Bool(true)},
                                       {"Memo1.Text", Value::Text("")}};
    int page = 1;
};

std::string Render(const std::string& text, FakeHost& host) {
    ScriptRuntime rt(nullptr, host);
    std::string out;
    for (const TextSegment& s : ParseTemplate(text)) {
        if (s.expr) rt.AppendEvaluated(*s.expr, out);
        else out += s.literal;
    }
    return out;
}

TEST(Expressions, MemoTextsEvaluate) {
    FakeHost host;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Nº [Principal.\"NUMERO\"] - [Principal.\"TITULO\"]", "Nº 7 - Pedido de poda"},
        {"[<Principal.\"NUMERO\"> * 2 + 1]", "15"},
        {"[7 / 2]", "3,5"},
        {"[7 div 2] [7 mod 2]", "3 1"},
        {"[Principal.\"PRAZO\"]", "05/01/2024"},
        {"[Date] [Time]", "15/03/2024 12:00:00"},
        {"Página [PAGE#] de [TOTALPAGES#]", "Página 1 de 9"},
        {"Usuário: [Usuario]", "Usuário: ana"},
        {"[IIF(<Principal.\"NUMERO\"> > 5, 'grande', 'pequeno')]", "grande"},
        {"[1 < 2] [not (1 = 1)] [(1 = 1) and (2 > 3)] [1 = 1 and 2 = 2]", "True False False True"},
        {"['it''s' + #33]", "it's!"},
        {"[Copy('Município', 1, 5)] [Length('Não')] [UpperCase('abc')]", "Munic 3 ABC"},
        {"[COUNT(MasterData1)]", "42"},
        {"no brackets [] or [unclosed", "no brackets [] or [unclosed"},
        {"[FormatFloat('#,##0.00', 1234.5)]", "1.234,50"},
        {"[Report.Variables['Usuario']]", "ana"},
        {"[FormatMaskText('000.000.000-00;0;_', '12345678901')] [FormatMaskText('00000\\-000;0', '01310100')]",
         "123.456.789-01 01310-100"},
        {"[FormatMaskText('(00) 0000-0000;0;_', '119')]", "(11) 9"},
        {"[TrimLeft('  a ')]|[TrimRight(' a  ')]|[QuotedStr('it''s')]", "a | a|'it''s'"},
        {"[StrToIntDef('12', 0)] [StrToIntDef('x', 7)] [Min(3, 2)] [Max(3, 2.5)] [Round(Sqrt(16) + Pi - Pi)]", "12 7 2 3 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Render(c.text, host), c.expected) << c.text;
}

TEST(Expressions, ErrorsNameTheProblem) {
    FakeHost host;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[Outro.\"X\"]", "Unknown dataset \"Outro\""},
        {"[Principal.\"NADA\"]", "Unknown field \"NADA\""},
        {"[Naoexiste]", "Unknown identifier \"Naoexiste\""},
        {"[Principal.Nope(1)]", "Unknown function \"Principal.Nope\""},
        {"[1 +]", "Expression expected"},
        {"[(1]", "\")\" expected"},
        {"[1 / 0]", "Division by zero"},
        {"[COUNT(1)]", "COUNT needs a band name"},
    };
    for (const Case& c : cases) {
        try {
            Render(c.text, host);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ScriptException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(Scripts, EventHandlersAssignPropertiesAndUseControlFlow) {
    auto script = Script::Parse(
        "var Total: Integer;\r\n"
        "procedure ChildOnAfterCalcHeight(Sender: TfrxComponent);\r\n"
        "begin\r\n"
        "  Child1.Visible := <page#> = 1;\r\n"
        "end;\r\n"
        "function Twice(const A: Integer): Integer;\r\n"
        "begin Result := A * 2; end;\r\n"
        "procedure Loop(Sender: TfrxComponent);\r\n"
        "var i: Integer;\r\n"
        "begin\r\n"
        "  Total := 0;\r\n"
        "  for i := 1 to 10 do begin if i mod 2 = 0 then continue; Total := Total + i; end;\r\n"
        "  while Total < 100 do Total := Twice(Total);\r\n"
        "  repeat Total := Total - 1 until Total <= 100;\r\n"
        "  if Sender.Visible then Memo1.Text := 'soma ' + IntToStr(Total) else Memo1.Text := 'x';\r\n"
        "end;\r\n"
        "begin\r\n"
        "  Total := 5; { comment } // another\r\n"
        "end.");
    FakeHost host;
    ScriptRuntime rt(script, host);
    rt.RunMain();
    host.page = 2;
    rt.CallEvent("ChildOnAfterCalcHeight", "Child1");
    EXPECT_FALSE(host.names["Child1.Visible"].AsBool());
    host.page = 1;
    rt.CallEvent("childonaftercalcheight", "Child1");
    EXPECT_TRUE(host.names["Child1.Visible"].AsBool());
    rt.CallEvent("Loop", "Child1");
    // 1+3+5+7+9 = 25 → 50 → 100; repeat runs once → 99.
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "soma 99");
}

// Globals and locals declared with an initial value start with it, before
// the main block and each call.
TEST(Scripts, InitialisedVariablesStartWithTheirValue) {
    auto script = Script::Parse(
        "var PLine: integer = 3;\r\n"
        "    Prefix: String = 'Nº ' + IntToStr(1 + 1);\r\n"
        "procedure Count(Sender: TfrxComponent);\r\n"
        "var Step: Integer = 10;\r\n"
        "begin\r\n"
        "  PLine := PLine + Step;\r\n"
        "  Memo1.Text := Prefix + ' ' + IntToStr(PLine);\r\n"
        "end;\r\n"
        "begin\r\n"
        "  PLine := PLine * 2;\r\n"
        "end.");
    FakeHost host;
    ScriptRuntime rt(script, host);
    rt.RunMain();
    rt.CallEvent("Count", "Memo1");
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "Nº 2 16");
    rt.CallEvent("Count", "Memo1");
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "Nº 2 26");
    EXPECT_THROW(Script::Parse("var A, B: Integer = 1;\r\nbegin end."), ScriptException);
}

// case ... of with lists, ranges and else; "in" over a list or a set of flags.
TEST(Scripts, CaseStatementsAndMembershipTests) {
    auto script = Script::Parse(
        "function Kind(N: Variant): String;\r\n"
        "begin\r\n"
        "  case N of\r\n"
        "    1, 2: Result := 'few';\r\n"
        "    3..9: begin Result := 'some'; if N = 9 then Result := Result + '!' end;\r\n"
        "    'x': Result := 'letter'\r\n"
        "  else\r\n"
        "    Result := 'many';\r\n"
        "    Result := Result + '?';\r\n"
        "  end;\r\n"
        "end;\r\n"
        "procedure Fill(Sender: TfrxComponent);\r\n"
        "begin\r\n"
        "  Memo1.Text := Kind(2) + ' ' + Kind(5) + ' ' + Kind(9) + ' ' + Kind('x') + ' ' + Kind(10) + ' ' +\r\n"
        "    VarToStr(3 in [1, 3..4]) + ' ' + VarToStr('b' in ['a', 'c']) + ' ' +\r\n"
        "    VarToStr(fsBold in [fsBold, fsItalic]) + ' ' + VarToStr(fsItalic in fsBold + fsUnderline);\r\n"
        "end;\r\n"
        "begin end.");
    FakeHost host;
    ScriptRuntime rt(script, host);
    rt.CallEvent("Fill", "Memo1");
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "few some some! letter many? True False True False");
    EXPECT_THROW(Script::Parse("begin case 1 of 1 Memo1.Text := ''; end; end."), ScriptException);
}

// A cast to a report class names the object it casts, for reading and for
// assigning; a value cast that goes on to a property is refused.
TEST(Scripts, TypecastsToReportClassesNameTheObject) {
    auto script = Script::Parse(
        "procedure Hide(Sender: TfrxComponent);\r\n"
        "begin\r\n"
        "  TfrxChild(Sender).Visible := False;\r\n"
        "  Memo1.Text := 'visível: ' + VarToStr(TfrxChild(Child1).Visible) + ' ' + TfrxMemoView(Usuario);\r\n"
        "end;\r\n"
        "begin end.");
    FakeHost host;
    ScriptRuntime rt(script, host);
    rt.CallEvent("Hide", "Child1");
    EXPECT_FALSE(host.names["Child1.Visible"].AsBool());
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "visível: False ana");
    EXPECT_THROW(Script::Parse("begin TfrxMemoView(1).Text := 'x'; end."), ScriptException);
}

// Inside "with A, B do" names the script does not know are properties of B,
// then of A; outside it they are unknown again.
TEST(Scripts, WithStatementsLookNamesUpOnTheirObjects) {
    auto script = Script::Parse(
        "procedure Fill(Sender: TfrxComponent);\r\n"
        "begin\r\n"
        "  with TfrxChild(Sender), Memo1 do begin\r\n"
        "    Visible := False;\r\n"
        "    Text := 'oculto: ' + VarToStr(not Visible);\r\n"
        "  end;\r\n"
        "end;\r\n"
        "procedure Outside(Sender: TfrxComponent);\r\n"
        "begin with Memo1 do Text := 'x'; Text := 'y'; end;\r\n"
        "begin end.");
    FakeHost host;
    ScriptRuntime rt(script, host);
    rt.CallEvent("Fill", "Child1");
    EXPECT_FALSE(host.names["Child1.Visible"].AsBool());
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "oculto: True");
    EXPECT_THROW(rt.CallEvent("Outside", "Child1"), ScriptException);
    EXPECT_EQ(host.names["Memo1.Text"].AsText(), "x");
}

TEST(Scripts, BadScriptsFailWithAClearMessageAndRunawaysStop) {
    struct Case {
        const char* script;
        const char* expected;
    } syntax[] = {
        {"procedure A; begin x := ; end; begin end.", "Script syntax error: Expression expected"},
        {"procedure A;\nbegin\n  if then x := 1;\nend;\nbegin end.", "at line 3, column 6"},
        {"begin Memo1.Text := 'unterminated end.", "Unterminated string"},
        {"procedure A begin end;", "\";\" expected"},
    };
    for (const Case& c : syntax) {
        try {
            Script::Parse(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ScriptException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    FakeHost host;
    struct Run {
        const char* script;
        const char* expected;
    } runs[] = {
        {"procedure P(Sender: TObject); begin while True do ; end; begin end.", "endless loop"},
        {"procedure P(Sender: TObject); begin repeat until False; end; begin end.", "endless loop"},
        {"procedure P(Sender: TObject); begin P(Sender); end; begin end.", "nested too deeply"},
        {"procedure P(Sender: TObject); begin Nada.Visible := True; end; begin end.", "unknown name \"Nada.Visible\""},
    };
    for (const Run& r : runs) {
        ScriptRuntime rt(Script::Parse(r.script), host);
        try {
            rt.CallEvent("P", "Child1");
            ADD_FAILURE() << "no error for " << r.script;
        } catch (const ScriptException& e) {
            EXPECT_NE(std::string(e.what()).find(r.expected), std::string::npos) << e.what();
        }
    }
}

TEST(Scripts, DeepNestingIsRefusedNotOverflowed) {
    std::string deep(100000, '(');
    EXPECT_THROW(ParseExpression(deep), ScriptException);
    std::string deepIf;
    for (int i = 0; i < 5000; ++i) deepIf += "if 1 = 1 then ";
    EXPECT_THROW(Script::Parse("procedure P; begin " + deepIf + " ; end; begin end."), ScriptException);
}

TEST(Functions, RegisteredFunctionsAreCalledByName) {
    RegisterFunction("function Dobro(const AValue: Integer): Integer", "Teste", "Dobra o valor",
                     [](std::span<const Value> a) { return Value::Integer(a.empty() ? 0 : a[0].AsInteger() * 2); });
    FakeHost host;
    EXPECT_EQ(Render("[dobro(21)]", host), "42");
    auto info = FindFunction("DOBRO");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->category, "Teste");
    EXPECT_THROW(RegisterFunction("function ", "x", "y", [](std::span<const Value>) { return Value(); }), ReportException);
}

}  // namespace
}  // namespace report
