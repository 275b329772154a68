/*
 * Checks the conversions between raw data and printed text by calling them directly, without
 * preparing a report. Two tables run values through AppendFormatted, once with mixed display kinds
 * and once with numeric picture patterns, and compare the exact text. The CSV test goes the other
 * way: ReadCsvDataSet infers a type for each column, and the test then walks the rows with First
 * and Next. The last table feeds layout tags to HtmlToMarkup.
 */
#include <gtest/gtest.h>

#include "platform/report/BandEngine.h"
#include "platform/report/Errors.h"
#include "platform/report/MemoryDataSet.h"

namespace report {
namespace {

TEST(Values, PrintWithBrazilianConventionsAndDisplayFormats) {
    // Dates are day counts with the time as a fraction of a day: 0.5 is noon, and 47229 seconds /
    // 86400 is 13:07:09.
    const double date = DaySerial(2024, 3, 5);
    struct Case {
        // Text can stand in for a number if it reads as one in Brazilian notation: "7,25" rounds
        // to 7,3.
        Value value;
        DisplayKind kind;
        // In date formats mm means minutes after hh and months elsewhere, and quoted parts such as
        // 'de' print literally. Boolean formats name the false text first, then the true one.
        const char* format;
        // Halves round away from zero on the decimal digits: 2.675 gives 2,68 although its binary
        // value lies slightly below. A negative that rounds to zero loses its sign, so -0.001
        // prints 0,00.
        const char* expected;
    } cases[] = {
        {Value::Number(1234.5), DisplayKind::Text, "", "1234,5"},
        {Value::Number(-0.25), DisplayKind::Text, "", "-0,25"},
        {Value::Integer(-42), DisplayKind::Text, "", "-42"},
        {Value::Number(3.0), DisplayKind::Text, "", "3"},
        {Value::Date(date), DisplayKind::Text, "", "05/03/2024"},
        {Value::DateTime(date + (13 * 3600 + 7 * 60 + 9) / 86400.0), DisplayKind::Text, "", "05/03/2024 13:07:09"},
        {Value::Number(1234567.891), DisplayKind::Numeric, "%2.2n", "1.234.567,89"},
        {Value::Number(-1234.5), DisplayKind::Numeric, "%2.2n", "-1.234,50"},
        {Value::Number(-0.001), DisplayKind::Numeric, "%2.2f", "0,00"},
        {Value::Number(12.5), DisplayKind::Numeric, "%g", "12,5"},
        {Value::Number(12.5), DisplayKind::Numeric, "%2.2n%%", "12,50%%"},
        {Value::Text("7,25"), DisplayKind::Numeric, "%2.1f", "7,3"},
        {Value::Number(2.675), DisplayKind::Numeric, "%2.2n", "2,68"},
        {Value::Number(999.999), DisplayKind::Numeric, "%2.2n", "1.000,00"},
        {Value::Number(0.004), DisplayKind::Numeric, "%2.2f", "0,00"},
        {Value::Number(0.005), DisplayKind::Numeric, "%2.2f", "0,01"},
        {Value::Number(1e20), DisplayKind::Numeric, "%2.0n", "100.000.000.000.000.000.000"},
        {Value::DateTime(date + 0.5), DisplayKind::DateTime, "dd/mm/yyyy hh:mm", "05/03/2024 12:00"},
        {Value::Date(date), DisplayKind::DateTime, "yyyy-mm-dd", "2024-03-05"},
        {Value::Date(date), DisplayKind::DateTime, "MMMM yyyy", "março 2024"},
        {Value::Date(date), DisplayKind::DateTime, "dddd, d 'de' mmmm", "terça-feira, 5 de março"},
        {Value::Date(date), DisplayKind::DateTime, "ddd dd/mmm/yy", "ter 05/mar/24"},
        {Value::DateTime(date + 0.5), DisplayKind::DateTime, "hh:mm", "12:00"},
        {Value::Bool(true), DisplayKind::Boolean, "Não,Sim", "Sim"},
        {Value::Bool(false), DisplayKind::Boolean, "Não,Sim", "Não"},
        {Value::Null(), DisplayKind::Numeric, "%2.2n", ""},
    };
    for (const Case& c : cases) {
        // Must be fresh for each case, since the formatter appends to what is already there.
        std::string out;
        AppendFormatted(out, c.value, c.kind, c.format);
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

// Numeric display formats without '%' are picture patterns, as the designer
// reads them.
TEST(Values, PicturePatternsFormatNumbersAsTheDesignerDoes) {
    struct Case {
        Value value;
        // Patterns use a point for decimals and a comma for thousands, whatever the output shows.
        // A 0 forces a digit and a # drops an insignificant zero, so 0.5 in "#.##" prints ",5".
        // Semicolons separate positive, negative and zero sections; the section follows the
        // rounded value, so 0.001 at two decimals takes the zero one.
        const char* pattern;
        // Without a negative section the minus goes before any literal, as in "-R$ 5,00"; with
        // one, the section alone shows the sign, as in "(5,00)".
        const char* expected;
    } cases[] = {
        {Value::Number(1234.5), "#,##0.00", "1.234,50"},
        {Value::Number(-1234567.891), "#,##0.00", "-1.234.567,89"},
        {Value::Number(0.5), "#,##0.00", "0,50"},
        {Value::Number(0.5), "#.##", ",5"},
        {Value::Integer(0), "#", ""},
        {Value::Integer(0), "0", "0"},
        {Value::Number(1.5), "0.0#", "1,5"},
        {Value::Number(1.256), "0.0#", "1,26"},
        {Value::Integer(1), "0.##", "1"},
        {Value::Integer(42), "00000", "00042"},
        {Value::Integer(12345678), "00000-000", "12345-678"},
        {Value::Number(1234.5), "R$ #,##0.00", "R$ 1.234,50"},
        {Value::Number(-5), "R$ #,##0.00", "-R$ 5,00"},
        {Value::Number(-5), "#,##0.00;(#,##0.00)", "(5,00)"},
        {Value::Number(0.001), "#,##0.00;(#,##0.00);'zero'", "zero"},
        {Value::Number(-0.001), "0.00", "0,00"},
        {Value::Number(12.5), "0.0 'kg'", "12,5 kg"},
        {Value::Integer(42), "'Nº' 000", "Nº 042"},
        {Value::Number(1234.5), "0.00E+00", "1,23E+03"},
        {Value::Number(0.00012), "0.0E-0", "1,2E-4"},
        {Value::Text("1234,5"), "#,##0.00", "1.234,50"},
        {Value::Text("sem valor"), "#,##0.00", "sem valor"},
        {Value::Null(), "#,##0.00", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendFormatted(out, c.value, DisplayKind::Numeric, c.pattern);
        EXPECT_EQ(out, c.expected) << c.pattern << " of " << c.value.AsText();
    }
}

TEST(Values, CsvTextIsTypedLikeTheRendererPromises) {
    auto ds = ReadCsvDataSet(
        "\xEF\xBB\xBF" "ID;VALOR;QUANDO;NOME;CODIGO;MISTO\r\n"
        "1;10.5;2024-01-31;\"Silva; Souza \"\"Jr\"\"\";007;5\r\n"
        "2;-3;2024-02-01 08:30:00;\"linha\nquebrada\";010;abc\r\n"
        "3;;;;;\r\n");
    ASSERT_EQ(ds->FieldCount(), 6);
    EXPECT_EQ(ds->TypeOfField(0), FieldType::Integer);
    // 10.5, -3 and an empty cell still make a number column: empty cells have no say in the type.
    EXPECT_EQ(ds->TypeOfField(1), FieldType::Number);
    EXPECT_EQ(ds->TypeOfField(2), FieldType::Text);   // a date and a date-time: printed as given
    EXPECT_EQ(ds->TypeOfField(4), FieldType::Text);   // leading zeros stay text
    EXPECT_EQ(ds->TypeOfField(5), FieldType::Text);   // mixed column
    ds->First();
    EXPECT_EQ(ds->FieldValue(1).AsText(), "10,5");
    EXPECT_EQ(ds->FieldValue(3).AsText(), "Silva; Souza \"Jr\"");
    EXPECT_EQ(ds->FieldValue(4).AsText(), "007");
    EXPECT_EQ(ds->FieldValue(5).AsText(), "5");
    ds->Next();
    EXPECT_EQ(ds->FieldValue(1).AsInteger(), -3);
    // A line break inside quotes belongs to the field and does not end the row.
    EXPECT_EQ(ds->FieldValue(3).AsText(), "linha\nquebrada");
    ds->Next();
    EXPECT_TRUE(ds->FieldValue(1).IsNull());
    ds->Next();
    EXPECT_TRUE(ds->Eof());

    // The separator is found from the text: commas here, semicolons above. Columns that hold one
    // kind of date throughout do get a date type.
    auto dates = ReadCsvDataSet("D,T\n2024-01-31,2024-02-01 08:30:00\n");
    EXPECT_EQ(dates->TypeOfField(0), FieldType::Date);
    EXPECT_EQ(dates->TypeOfField(1), FieldType::DateTime);
    dates->First();
    EXPECT_EQ(dates->FieldValue(1).AsText(), "01/02/2024 08:30:00");

    // Refused in turn: a row with more fields than the header, a quote never closed, and text
    // without even a header.
    EXPECT_THROW(ReadCsvDataSet("A;B\n1;2;3\n"), ReportException);
    EXPECT_THROW(ReadCsvDataSet("A;B\n\"open\n"), ReportException);
    EXPECT_THROW(ReadCsvDataSet(""), ReportException);
}

TEST(Markup, LayoutTagsBecomePangoMarkupAndTheRestIsEscaped) {
    struct Case {
        const char* html;
        // Tags left open are closed in reverse order; unknown tags and closing tags without an
        // opening one are escaped and print as text.
        const char* markup;
    } cases[] = {
        {"<b>Nº</b> 1 & 2", "<b>Nº</b> 1 &amp; 2"},
        {"<font color=\"#808080\">cinza</font>", "<span foreground=\"#808080\">cinza</span>"},
        {"<font color=clRed>x</font>", "<span foreground=\"#FF0000\">x</span>"},
        {"<b><i>sem fechar", "<b><i>sem fechar</i></b>"},
        {"a < b <script>", "a &lt; b &lt;script&gt;"},
        {"</b>solto", "&lt;/b&gt;solto"},
        {"linha<br>nova", "linha\nnova"},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlToMarkup(c.html), c.markup) << c.html;
}

}  // namespace
}  // namespace report
