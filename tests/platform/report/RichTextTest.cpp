/*
 * Checks rich text from its two stored forms, tags and RTF, up to the markup it prints as. The
 * first tests read and write each form directly, comparing whole texts through their canonical
 * tags. The RichView tests then put a form into a one-view layout from CardLayout, load it into a
 * Report, prepare it over the two rows of Processes and look at the text objects. Data sets are
 * added before Prepare, and errors and warnings are looked at after it, since reading RTF that
 * cannot be used warns but does not fail the report.
 */
#include <gtest/gtest.h>

#include "platform/report/LayoutXml.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/RichText.h"
#include "platform/report/Rtf.h"
#include "PreparedTexts.h"

namespace report {
namespace {

// The stored form is the readable way to compare whole rich texts.
std::string Tags(const RichText& text) { return WriteRichTags(text); }

// Each stored text has one canonical form. Nested tags become runs that each carry their full
// look, so bold "a" with bold italic "b" inside is written as two bold runs; a closing tag that
// opens nothing turns into literal text, and one left open is closed at the end.
TEST(RichTags, RunsAndParagraphsReadAndWriteBack) {
    struct Case {
        const char* stored;
        const char* canonical;   // how it is written back
    } cases[] = {
        {"<b>[P.\"NUM\"] / [P.\"ANO\"]</b> - tipo", "<b>[P.\"NUM\"] / [P.\"ANO\"]</b> - tipo"},
        {"um\r\ndois\r\n", "um\r\ndois\r\n"},
        {"um<br>dois", "um\r\ndois"},
        {"<font color=\"#006060\" size=\"7\" back=\"#FFFFFF\"><b>Data</b></font> fim",
         "<font color=\"#006060\" size=\"7\" back=\"#FFFFFF\"><b>Data</b></font> fim"},
        {"<FONT COLOR=clRed FACE='Tahoma'>x</FONT>", "<font color=\"#FF0000\" face=\"Tahoma\">x</font>"},
        {"<b>a<i>b</i></b><i>c</i>", "<b>a</b><b><i>b</i></b><i>c</i>"},
        // What is not ours prints as written.
        {"a < b &amp; <x>y</x> &copy;", "a &lt; b &amp; &lt;x&gt;y&lt;/x&gt; &amp;copy;"},
        {"</i>solto <b>aberto", "&lt;/i&gt;solto <b>aberto</b>"},
        // An expression keeps its own < and > and quotes.
        {"<b>[IIF(<P.\"N\"> < 1, '<b>', 'x')]</b>", "<b>[IIF(<P.\"N\"> < 1, '<b>', 'x')]</b>"},
        {"[sem fim", "[sem fim"},
    };
    for (const Case& c : cases) {
        const RichText read = ReadRichTags(c.stored);
        EXPECT_EQ(Tags(read), c.canonical) << c.stored;
        // The canonical form may differ from the stored one, but reading it again must give the
        // same runs, or each save would alter the text.
        EXPECT_EQ(ReadRichTags(Tags(read)), read) << c.stored;
    }
    // Looks at the fields themselves, because a mistake made alike in reading and writing would
    // cancel out in the round trips above. The two nested tags must end up as a single run.
    const RichText card = ReadRichTags("<font size=\"7\" color=\"#808080\"><b>Abertura</b></font>");
    ASSERT_EQ(card.paragraphs.size(), 1u);
    ASSERT_EQ(card.paragraphs[0].runs.size(), 1u);
    const RichRun& run = card.paragraphs[0].runs[0];
    EXPECT_EQ(run.style, unsigned(kBold));
    EXPECT_EQ(run.color, 0x808080u);
    EXPECT_EQ(run.sizePt, 7);
    EXPECT_EQ(card.PlainText(), "Abertura");
}

TEST(Rtf, ReadableDocumentsGiveTheirRuns) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* tags;
    } cases[] = {
        {"paragraphs, bold, sizes, colours, highlight, fonts",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss Tahoma;}}\r\n"
         "{\\colortbl ;\\red0\\green96\\blue96;\\red128\\green128\\blue128;}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\\pard\\f0\\fs20\\b 1234 / 2024\\b0  - Obras\\par\r\n"
         "\\fs16\\cf2\\highlight1 Abertura\\cf0\\highlight0\\par\r\n"
         "\\f1\\i Concess\\'e3o\\i0  \\u8212? fim\\par\r\n}\r\n\0",
         "<font size=\"10\" face=\"Arial\"><b>1234 / 2024</b></font><font size=\"10\" face=\"Arial\"> - Obras</font>\r\n"
         "<font color=\"#808080\" size=\"8\" back=\"#006060\" face=\"Arial\">Abertura</font>\r\n"
         "<font size=\"8\" face=\"Tahoma\"><i>Concessão</i></font><font size=\"8\" face=\"Tahoma\"> — fim</font>"},
        {"an empty paragraph stays, the one after the last mark goes",
         "{\\rtf1 \\par um\\par\\par}", "\r\num\r\n"},
        {"escapes, expressions, tabs and a field's shown text",
         "{\\rtf1 [Principal.\"NOME\"]\\tab \\{x\\} \\\\ {\\field{\\*\\fldinst HYPERLINK}{\\fldrslt link}}}",
         "[Principal.\"NOME\"]\t{x} \\ link"},
        {"a Cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "При"},
        {"a font's own charset", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 X;}}\\f0 \\'cf}", "<font face=\"X\">П</font>"},
        {"characters beyond the basic plane", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}", "😀"},
        {"plain resets the look", "{\\rtf1 \\b\\i a\\plain b}", "<b><i>a</i></b>b"},
    };
    for (const Case& c : cases) {
        RtfReading read = ReadRtf(c.rtf);
        EXPECT_EQ(read.problem, "") << c.name;
        EXPECT_EQ(Tags(read.text), c.tags) << c.name;
    }
}

// The reader gives back what text it could get, with the reason in problem. An unknown code page
// turns the byte E3 into the replacement character, and groups nested 500 deep lose the "b" inside
// them but keep the "a" before.
TEST(Rtf, UnreadableDocumentsGivePlainTextAndSayWhy) {
    struct Case {
        std::string rtf;
        const char* problem;
        const char* plain;
    } cases[] = {
        {"{\\rtf1 \\b texto sem fim", "ends inside a group", "texto sem fim"},
        {"texto simples\r\nsegunda", "not RTF", "texto simples\r\nsegunda"},
        {"{\\rtf1\\ansicpg99999 Concess\\'e3o}", "code page 99999", "Concess\xEF\xBF\xBDo"},
        {"{\\rtf1 a" + std::string(500, '{') + "b" + std::string(500, '}') + "}", "nest deeper", "a"},
    };
    for (const Case& c : cases) {
        RtfReading read = ReadRtf(c.rtf);
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.rtf << ": " << read.problem;
        EXPECT_EQ(read.text.PlainText(), c.plain) << c.rtf;
        // The first case sets bold before it breaks off, so this fails if the look read up to the
        // fault is kept.
        EXPECT_EQ(Tags(read.text), Tags(RichText::FromPlain(c.plain))) << "no formatting is kept";
    }
    // Pictures are left out without making the document unreadable: problem stays empty and the
    // loss is told in notes. The input has two picture groups, yet one note is expected.
    RtfReading picture = ReadRtf("{\\rtf1 antes{\\pict\\pngblip 89504e47}{\\*\\shppict{\\pict 00}} depois}");
    EXPECT_EQ(picture.problem, "");
    EXPECT_EQ(picture.text.PlainText(), "antes depois");
    ASSERT_EQ(picture.notes.size(), 1u);
    EXPECT_NE(picture.notes[0].find("picture"), std::string::npos);
}

// RTF states a font for the runs, so those without a size, colour or face of their own come back
// with the base font's, while the last run keeps its own. Braces, the backslash, the emoji and the
// empty paragraph must survive the escaping.
TEST(Rtf, WrittenTextReadsBackWithTheBaseFontFilledIn) {
    const RichText rich = ReadRichTags(
        "<b>Nº {1}</b> \\ ação 😀\r\n\r\n<font size=\"7\" color=\"#808080\" back=\"#FFFFFF\" face=\"Tahoma\"><i>fim</i></font>");
    Font base;
    base.name = "Arial";
    base.sizePt = 9;
    // Red is the lowest byte, so this is #006060 in the tags.
    base.color = 0x606000;
    RtfReading read = ReadRtf(WriteRtf(rich, base));
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(Tags(read.text),
              "<font color=\"#006060\" size=\"9\" face=\"Arial\"><b>Nº {1}</b></font>"
              "<font color=\"#006060\" size=\"9\" face=\"Arial\"> \\ ação 😀</font>\r\n\r\n"
              "<font color=\"#808080\" size=\"7\" back=\"#FFFFFF\" face=\"Tahoma\"><i>fim</i></font>");
}

TEST(Rtf, PropertyBlockHoldsTheRtfAsTheFormatLaysItOut) {
    // These 13 bytes are the 0x0D in the little-endian length below; changing the text means
    // changing that byte. The headers hold zero bytes, so their sizes are given: 1 + 8 + 1 + 4 =
    // 14, and 1 + 4 + 1 + 4 + 2 = 12 for the other property.
    const std::string rtf = "{\\rtf1 x\\par}";
    // Name length, name, binary value type, 32-bit length, bytes, end of list.
    const std::string block = std::string("\x08RichEdit\x0A\x0D\x00\x00\x00", 14) + rtf + std::string(1, '\0');
    EXPECT_EQ(PropertyBlockWithRtf(rtf), block);
    EXPECT_EQ(RtfFromPropertyBlock(block), rtf);
    // Another property first, then ours.
    const std::string two = std::string("\x04" "Data\x0A\x02\x00\x00\x00zz", 12) + block;
    EXPECT_EQ(RtfFromPropertyBlock(two), rtf);
    // A block of another shape: found by its signature.
    EXPECT_EQ(RtfFromPropertyBlock("\x01?" + rtf), rtf);
    EXPECT_EQ(RtfFromPropertyBlock("nothing"), "");
}

// Two digits per byte, as PropData takes them: "{" gives 7B. The unsigned char keeps bytes from
// 0x80 up from becoming negative indexes.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// The attributes go into the view's tag as they are, so callers pass them whole and already
// escaped for XML. The view is bold by its own font and may grow with its text, as may its band;
// the tests below count on both.
std::string CardLayout(const std::string& richAttributes) {
    return R"(<TfrxReport><TfrxReportPage Name="P" LeftMargin="10" TopMargin="10">
      <TfrxMasterData Name="Card" Height="16" Width="700" DataSetName="P" Stretched="True">
        <TfrxRichView Name="Rich1" Left="10" Top="2" Width="400" Height="12" Font.Name="Arial" Font.Height="-12"
          Font.Style="1" StretchMode="smActualHeight" )" +
           richAttributes + R"(/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)";
}

// The first name holds markup characters, to show that values from data cannot turn into tags.
struct Processes {
    MemoryDataSet data{{{"NUM", FieldType::Integer}, {"ANO", FieldType::Integer}, {"NOME", FieldType::Text}}};
    Processes() {
        data.AddRow({Value::Integer(12), Value::Integer(2024), Value::Text("<Obras & Cia>")});
        data.AddRow({Value::Integer(13), Value::Integer(2024), Value::Text("Saúde")});
    }
};

// Takes all text objects unfiltered: CardLayout has one view, so index 0 is the first row's card
// and 1 the second's.
std::vector<const TextObject*> RichTexts(const PreparedReport& prepared) { return pagetext::TextObjects(prepared); }

TEST(RichView, RunsPrintAsMarkupWithTheirValuesEscaped) {
    Processes processes;
    Report r;
    r.LoadFromXml(CardLayout(
        R"(Corvexa.RichText="&lt;b&gt;[P.&#34;NUM&#34;] / [P.&#34;ANO&#34;]&lt;/b&gt; - [P.&#34;NOME&#34;]&#13;&#10;)"
        R"(&lt;font size=&#34;7&#34; color=&#34;#808080&#34; back=&#34;#FFFFFF&#34;&gt;&lt;b&gt;Aberto &amp; em dia&lt;/b&gt;&lt;/font&gt;")"));
    r.AddDataSet("P", processes.data);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_TRUE(r.Warnings().empty());
    const auto texts = RichTexts(prepared);
    ASSERT_EQ(texts.size(), 2u);
    // Sizes in the markup are 1024ths of a point: 7 * 1024 = 7168. Paragraphs are parted by a bare
    // line feed here, not the CR LF of the stored form.
    EXPECT_EQ(texts[0]->text,
              "<span weight=\"bold\">12 / 2024</span> - &lt;Obras &amp; Cia&gt;\n"
              "<span weight=\"bold\" foreground=\"#808080\" background=\"#FFFFFF\" size=\"7168\">Aberto &amp; em dia</span>");
    EXPECT_TRUE(texts[0]->markup);
    EXPECT_EQ(texts[0]->font.style, 0u) << "runs carry their own weight, not the view's";
    EXPECT_EQ(texts[0]->value.kind, CellValue::Kind::Text);
    // Two paragraphs do not fit the 12-pixel view: it grows, and its band with it.
    const PreparedBand& band = prepared.pages[0].bands[0];
    // More than twice the stored 12 pixels. The band must then end at the view's bottom edge,
    // where the stored layout left 16 - 2 - 12 = 2 pixels below it.
    EXPECT_GT(texts[0]->bounds.height, 24);
    EXPECT_NEAR(band.height, texts[0]->bounds.top - band.top + texts[0]->bounds.height, 0.01);
}

TEST(RichView, TheFormatsRtfIsReadAndUnreadableRtfPrintsPlainWithAWarning) {
    Processes processes;
    // After \b0 the first space ends the control word and the second is text, hence the space that
    // opens the second span. fs18 is 9 pt, or 9216 in the markup.
    const std::string readable = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs18\\b [P.\"NUM\"]\\b0  Concess\\'e3o\\par}";
    Report r;
    r.LoadFromXml(CardLayout("PropData=\"" + Hex(PropertyBlockWithRtf(readable)) + "\""));
    r.AddDataSet("P", processes.data);
    PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_TRUE(r.Warnings().empty());
    EXPECT_EQ(RichTexts(prepared)[1]->text,
              "<span weight=\"bold\" size=\"9216\" face=\"Arial\">13</span><span size=\"9216\" face=\"Arial\"> Concessão</span>");

    Report broken;
    broken.LoadFromXml(CardLayout("PropData=\"" + Hex(PropertyBlockWithRtf("{\\rtf1 \\b [P.\"NUM\"] sem fim")) + "\""));
    broken.AddDataSet("P", processes.data);
    prepared = broken.Prepare();
    EXPECT_TRUE(broken.Errors().empty()) << broken.ErrorText();
    // Two rows print but the warning comes once. The expression in the plain text is still
    // evaluated, so the first card shows 12.
    ASSERT_EQ(broken.Warnings().size(), 1u);
    EXPECT_NE(broken.Warnings()[0].find("\"Rich1\" printed as plain text"), std::string::npos) << broken.Warnings()[0];
    ASSERT_EQ(RichTexts(prepared).size(), 2u);
    EXPECT_EQ(RichTexts(prepared)[0]->text, "12 sem fim");
}

TEST(RichView, SavedLayoutKeepsTheRunsAndTheFormatsOwnRtf) {
    Report r;
    r.LoadFromXml(CardLayout(
        R"(Corvexa.RichText="&lt;b&gt;[P.&#34;NUM&#34;]&lt;/b&gt;&#13;&#10;&lt;font color=&#34;#808080&#34;&gt;cinza&lt;/font&gt;")"));
    const RichText original = r.GetLayout().pages[0].bands[0].views[0].rich;
    const std::string saved = r.SaveToXml();
    Report back;
    back.LoadFromXml(saved);
    EXPECT_EQ(back.GetLayout().pages[0].bands[0].views[0].rich, original);
    // The same text reaches a reader that knows only the format's RTF.
    std::string withoutOurs = saved;
    // Renaming the attribute, 17 characters with its equals sign, hides the tags, so the text has
    // to come from the RTF saved beside them. The unknown name must not raise a warning either.
    const std::size_t at = withoutOurs.find("Corvexa.RichText=");
    ASSERT_NE(at, std::string::npos);
    withoutOurs.replace(at, 17, "Unknown.Attribute=");
    Report rtfOnly;
    rtfOnly.LoadFromXml(withoutOurs);
    EXPECT_TRUE(rtfOnly.Warnings().empty());
    const RichText& fromRtf = rtfOnly.GetLayout().pages[0].bands[0].views[0].rich;
    EXPECT_EQ(fromRtf.PlainText(), "[P.\"NUM\"]\r\ncinza");
    EXPECT_EQ(fromRtf.paragraphs[0].runs[0].style, unsigned(kBold));
    EXPECT_EQ(fromRtf.paragraphs[1].runs[0].color, 0x808080u);
}

// The script sees the text without its tags, so the bold "antes" equals the plain string. What it
// assigns is plain as well: the old bold is gone and <b> prints literally, but the expression is
// still evaluated, as the event runs before that.
TEST(RichView, ScriptsReadAndReplaceTheText) {
    Processes processes;
    Report r;
    std::string layout = CardLayout(R"(Corvexa.RichText="&lt;b&gt;antes&lt;/b&gt;" OnBeforePrint="RichBefore")");
    // The 12 characters include the closing bracket, which keeps the search from matching
    // TfrxReportPage.
    layout.replace(layout.find("<TfrxReport>"), 12,
                   "<TfrxReport ScriptText.Text=\"procedure RichBefore(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;"
                   "  if Rich1.Text = 'antes' then Rich1.Text := 'depois &lt;b&gt; [P.&#34;NUM&#34;]';&#13;&#10;end;&#13;&#10;"
                   "begin&#13;&#10;end.\">");
    r.LoadFromXml(layout);
    r.AddDataSet("P", processes.data);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_EQ(RichTexts(prepared)[0]->text, "depois &lt;b&gt; 12");
}

}  // namespace
}  // namespace report
