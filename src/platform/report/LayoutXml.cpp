/*
 * Converts between the XML of a layout document and the Layout structure. Reading goes from the
 * root through pages and bands to views, and a font passes down: a child starts with its
 * container's font and overlays its own attributes. Reading is lenient: a missing attribute or an
 * unreadable number keeps the default, and other problems become warnings, while oversized text,
 * invalid XML or a foreign root throws LayoutException. Writing walks the same tree and leaves out
 * many values that equal their defaults, so changing a default in Layout's types changes what
 * stored documents mean. The name tables serve both directions.
 */
#include "platform/report/LayoutXml.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/base/Text.h"
#include "platform/report/Errors.h"
#include "platform/report/PropertyStream.h"
#include "platform/report/Rtf.h"
#include "platform/report/ViewProperties.h"

namespace report {
namespace {

// Ties an element name to a band kind. ReadPage looks up the kind by exact element name,
// BandElement the element by kind.
struct BandName {
    const char* element;
    BandKind kind;
};
// Being listed here is what makes an element a band for ReadPage. Each kind appears once, so a
// band is written back under the element it was read from.
constexpr BandName kBandNames[] = {
    {"TfrxReportTitle", BandKind::ReportTitle},     {"TfrxReportSummary", BandKind::ReportSummary},
    {"TfrxPageHeader", BandKind::PageHeader},       {"TfrxPageFooter", BandKind::PageFooter},
    {"TfrxColumnHeader", BandKind::ColumnHeader},   {"TfrxColumnFooter", BandKind::ColumnFooter},
    {"TfrxHeader", BandKind::Header},               {"TfrxFooter", BandKind::Footer},
    {"TfrxMasterData", BandKind::MasterData},       {"TfrxDetailData", BandKind::DetailData},
    {"TfrxSubdetailData", BandKind::SubdetailData}, {"TfrxGroupHeader", BandKind::GroupHeader},
    {"TfrxGroupFooter", BandKind::GroupFooter},     {"TfrxChild", BandKind::Child},
    {"TfrxOverlay", BandKind::Overlay},
};

// The same pairing for views, used by ReadBand and ReadPage when reading and by ViewElement when
// writing.
struct ViewName {
    const char* element;
    ViewKind kind;
};
// Barcode and CrossTab have two elements each, and ViewElement takes the first entry of a kind, so
// the order decides what is written. A view read from TfrxBarcode2DView goes out as
// TfrxBarCodeView, with BarType carrying its type; cross-tabs are told apart in ViewElement
// itself.
constexpr ViewName kViewNames[] = {
    {"TfrxMemoView", ViewKind::Memo},   {"TfrxSysMemoView", ViewKind::SysMemo},
    {"TfrxLineView", ViewKind::Line},   {"TfrxShapeView", ViewKind::Shape},
    {"TfrxPictureView", ViewKind::Picture}, {"TfrxRichView", ViewKind::Rich},
    {"TfrxChartView", ViewKind::Chart}, {"TfrxBarCodeView", ViewKind::Barcode},
    {"TfrxBarcode2DView", ViewKind::Barcode}, {"TfrxSubreport", ViewKind::Subreport},
    {"TfrxDBCrossView", ViewKind::CrossTab}, {"TfrxCrossView", ViewKind::CrossTab},
    {"TfrxCheckBoxView", ViewKind::CheckBox}, {"TfrxGradientView", ViewKind::Gradient},
};

// A name as documents spell it and an enumerator as int, so that ReadNamed and NameOf can serve
// the tables of different enumerations.
struct NamedValue {
    const char* name;
    int value;
};
constexpr NamedValue kGradientStyles[] = {
    {"gsHorizontal", static_cast<int>(GradientStyle::Horizontal)},
    {"gsVertical", static_cast<int>(GradientStyle::Vertical)},
    {"gsElliptic", static_cast<int>(GradientStyle::Elliptic)},
    {"gsRectangle", static_cast<int>(GradientStyle::Rectangle)},
    {"gsVertCenter", static_cast<int>(GradientStyle::VertCenter)},
    {"gsHorizCenter", static_cast<int>(GradientStyle::HorizCenter)},
};
// Check marks: the checked state's names (cs...) and the unchecked state's (us...).
constexpr NamedValue kCheckMarks[] = {
    {"csCross", static_cast<int>(CheckMark::Cross)},   {"csCheck", static_cast<int>(CheckMark::Check)},
    {"csLineCross", static_cast<int>(CheckMark::LineCross)}, {"csMinus", static_cast<int>(CheckMark::Minus)},
};
// A table of its own because the same mark is spelled differently per state: CheckMark::Cross is
// csCross when checked and usCross when not.
constexpr NamedValue kUncheckMarks[] = {
    {"usEmpty", static_cast<int>(CheckMark::None)},     {"usCross", static_cast<int>(CheckMark::Cross)},
    {"usLineCross", static_cast<int>(CheckMark::LineCross)}, {"usMinus", static_cast<int>(CheckMark::Minus)},
};

// The reverse of ReadNamed. A value that the table lacks gets the name of the first entry, so the
// first entry is also the fallback.
template <std::size_t N>
const char* NameOf(const NamedValue (&table)[N], int value) {
    for (const NamedValue& n : table)
        if (n.value == value) return n.name;
    return table[0].name;
}

// Elements of the format that hold no printable object here.
constexpr const char* kIgnoredElements[] = {"TfrxDialogPage", "TfrxDataPage", "Styles", "TfrxStyleItem"};

// Attribute of our own where the format keeps rich text as RTF: paragraphs
// of tagged runs (RichText.h). The format's own property block is written
// beside it so that the format's designer shows the text too.
constexpr const char* kRichTextAttribute = "Corvexa.RichText";
// Holds hexadecimal text. On the root it carries lists of datasets and variables, on a rich-text
// view its RTF.
constexpr const char* kPropertyBlockAttribute = "PropData";
// The chart's look is a binary blob in the format; these say what ours needs.
constexpr const char* kChartLegendAttribute = "Corvexa.Chart.Legend";
constexpr const char* kChartLabelRotationAttribute = "Corvexa.Chart.LabelRotation";
constexpr const char* kChartAxisStepAttribute = "Corvexa.Chart.AxisStep";

// Spaces are dropped and a comma counts as the decimal point: "1 234,5" gives 1234.5, while
// "1,234.5" has two points and is refused. After a false return out may already hold the number
// read from a valid start, so the readers here parse into a local variable and assign only on
// success.
bool ParseDouble(std::string_view text, double& out) {
    std::string t;
    for (char c : text) {
        if (c == ' ') continue;
        t.push_back(c == ',' ? '.' : c);
    }
    if (t.empty()) return false;
    const char* b = t.data();
    // from_chars accepts a leading minus but not a plus.
    if (*b == '+') ++b;
    auto res = std::from_chars(b, t.data() + t.size(), out);
    // from_chars stops at the first character it cannot use, so the end pointer proves that the
    // whole text was a number. It also accepts inf and nan, which isfinite turns away.
    return res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(out);
}

// Typed access to the attributes of one element. The readers leave out untouched when the
// attribute is missing, and the numeric ones also when it does not parse, so callers set defaults
// first and let the document override them.
class AttributeReader {
public:
    explicit AttributeReader(pugi::xml_node node) : node_(node) {}
    // Null tells an absent attribute from an empty one: with Str, an empty Text clears the
    // default, while no Text keeps it. The pointer belongs to the document and lives no longer
    // than it.
    const char* Raw(const char* name) const {
        pugi::xml_attribute a = node_.attribute(name);
        return a ? a.value() : nullptr;
    }
    void Str(const char* name, std::string& out) const {
        if (const char* v = Raw(name)) out = v;
    }
    void Num(const char* name, double& out) const {
        double d;
        if (const char* v = Raw(name); v && ParseDouble(v, d)) out = d;
    }
    // Read as a double and cut toward zero, so "12.9" gives 12. The bound keeps the cast in range,
    // as converting a double that does not fit an int is undefined.
    void Int(const char* name, int& out) const {
        double d;
        if (const char* v = Raw(name); v && ParseDouble(v, d) && std::fabs(d) < 1e9) out = static_cast<int>(d);
    }
    // A present attribute sets the flag either way: True in any case or 1 is true, anything else
    // is false, an empty value included.
    void Bool(const char* name, bool& out) const {
        if (const char* v = Raw(name)) out = NamesEqual(v, "True") || std::strcmp(v, "1") == 0;
    }
    void Col(const char* name, Color& out) const {
        double d;
        // The largest long long is about 9.22e18, so the bound keeps the cast defined.
        if (const char* v = Raw(name); v && ParseDouble(v, d) && std::fabs(d) < 9e18) out = ColorFromNumber(static_cast<long long>(d));
    }
    // A negative number names a system colour by its low byte, which is replaced by a fixed one:
    // -16777201 is FF00000F in 32 bits, its low byte is 15, and the result is F0F0F0.
    static Color ColorFromNumber(long long n) {
        if (n < 0) {
            // System colours: only the light greys and window colours appear in layouts.
            switch (n & 0xFF) {
            case 5: return 0xFFFFFF;     // window
            case 8: return 0;            // window text
            case 15: return 0xF0F0F0;    // button face
            case 16: return 0xA0A0A0;    // button shadow
            default: return 0xF0F0F0;
            }
        }
        return static_cast<Color>(n & 0xFFFFFFFF);
    }

private:
    pugi::xml_node node_;
};

// An enumeration's value by its name; an unknown name leaves `out` as it is
// and says so.
template <typename Enum, std::size_t N>
void ReadNamed(const AttributeReader& r, const char* attribute, const NamedValue (&table)[N], Enum& out,
               const std::string& owner, std::vector<std::string>& warnings) {
    const char* v = r.Raw(attribute);
    if (!v) return;
    for (const NamedValue& n : table)
        if (NamesEqual(n.name, v)) {
            out = static_cast<Enum>(n.value);
            return;
        }
    warnings.push_back(owner + ": unknown " + attribute + " \"" + v + "\" ignored");
}

// Overlays the attributes present on a font that the caller has filled already, so an element
// giving just Font.Style keeps the inherited name, size and colour.
void ReadFont(const AttributeReader& r, Font& font) {
    r.Str("Font.Name", font.name);
    double height;
    // -13 gives 13 * 72 / 96 = 9.75 pt. Zero says nothing about the size and keeps the inherited
    // one; heights beyond 2000 are capped, which makes 1500 pt the largest size.
    if (const char* v = r.Raw("Font.Height"); v && ParseDouble(v, height) && height != 0) {
        // Negative heights are character heights in pixels at 96 dpi; positive
        // ones are cell heights, which we take as the same for want of metrics.
        font.sizePt = std::min(std::fabs(height), 2000.0) * 72.0 / 96.0;
    }
    double style;
    // Keeps the low four bits. The range is checked first because converting a negative or too
    // large double to unsigned is undefined.
    if (const char* v = r.Raw("Font.Style"); v && ParseDouble(v, style) && style >= 0 && style < 1e9) font.style = static_cast<unsigned>(style) & 15u;
    r.Col("Font.Color", font.color);
}

// Characters that are not hexadecimal digits are skipped, so line breaks in the data do no harm,
// and a last digit without a partner is dropped: "4A 4B5" gives the two bytes 4A and 4B.
std::string HexDecode(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int high = -1;
    for (char c : hex) {
        int n = nibble(c);
        if (n < 0) continue;
        if (high < 0) high = n;
        else { out.push_back(static_cast<char>(high * 16 + n)); high = -1; }
    }
    return out;
}

// Picture data is hexadecimal text; the image bytes may be preceded by the
// name of the picture class (a length byte and the name). We look for the
// PNG or JPEG signature rather than trusting any one prefix.
std::shared_ptr<const std::string> DecodePicture(std::string_view hex) {
    std::string bytes = HexDecode(hex);
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    // The length is passed explicitly so that the array's closing zero byte is not part of the
    // search.
    size_t at = bytes.find(std::string_view(kPng, 8));
    if (at == std::string::npos) {
        at = bytes.find("\xFF\xD8\xFF");
        // The signature may start at most 64 bytes in, which leaves ample room for the prefix: the
        // one EncodePicture writes takes 10 bytes for PNG and 11 for JPEG. Null means the view
        // gets no picture.
        if (at == std::string::npos || at > 64) return nullptr;
    } else if (at > 64) {
        return nullptr;
    }
    // The prefix is cut off here, so Layout holds plain image bytes and EncodePicture can put a
    // new one in front.
    return std::make_shared<const std::string>(bytes.substr(at));
}

// Older documents keep the report's datasets and variables in the root's
// property block: lists of items, each the attributes of an <item> element
// as text (` Name="Total" Value="0"`).
void ReadRootPropertyBlock(std::string_view block, Layout& layout, std::vector<std::string>& warnings) {
    std::vector<StreamProperty> properties;
    try {
        // A block that cannot be read costs its lists but not the document: the exception becomes
        // a warning and reading goes on.
        properties = ReadPropertyStream(block);
    } catch (const PropertyStreamException& e) {
        warnings.push_back(std::string("The report's property block (PropData) cannot be read, its variables and datasets are left out: ") + e.what());
        return;
    }
    for (const StreamProperty& p : properties) {
        const bool dataSets = NamesEqual(p.name, "Datasets"), variables = NamesEqual(p.name, "Variables");
        if (!dataSets && !variables) continue;
        for (const std::string& attributes : p.strings) {
            pugi::xml_document item;
            // The stored text is a bare run of attributes. Wrapped in an element it is a small
            // document that pugixml can parse, which also decodes any escaped characters in the
            // values.
            const std::string element = "<item " + attributes + "/>";
            if (!item.load_buffer(element.data(), element.size(), pugi::parse_default, pugi::encoding_utf8)) {
                warnings.push_back("The report's property block (PropData) has an item that cannot be read: " + attributes);
                continue;
            }
            const pugi::xml_node node = item.first_child();
            if (dataSets) layout.dataSets.push_back({node.attribute("DataSet").value(), node.attribute("DataSetName").value()});
            else layout.variables.push_back({node.attribute("Name").value(), node.attribute("Value").value()});
        }
    }
}

std::string StripFieldReference(const std::string& source) {
    // 'Principal."FIELD"' → FIELD; a bare name stays as it is.
    size_t q1 = source.find('"');
    // Searching from both ends takes the outermost quotes. With a single quote mark q1 equals q2
    // and the source comes back whole.
    size_t q2 = source.rfind('"');
    if (q1 != std::string::npos && q2 > q1) return source.substr(q1 + 1, q2 - q1 - 1);
    return source;
}

std::string ViewLabel(const View& v) { return v.name.empty() ? std::string("a rich-text view") : "\"" + v.name + "\""; }

// Our own runs when the document has them; otherwise the format's RTF, or
// its plain text (with a warning) where the RTF cannot be read.
void ReadRichText(const AttributeReader& r, View& v, std::vector<std::string>& warnings) {
    if (const char* tagged = r.Raw(kRichTextAttribute)) {
        v.rich = ReadRichTags(tagged);
        return;
    }
    std::string rtf;
    if (const char* block = r.Raw(kPropertyBlockAttribute)) rtf = RtfFromPropertyBlock(HexDecode(block));
    // Reached with nothing when the block is absent or yields no RTF. The fallback is the plain
    // text that ReadView has already put into v.text.
    if (rtf.empty()) {
        v.rich = RichText::FromPlain(v.text);
        return;
    }
    RtfReading reading = ReadRtf(rtf);
    v.rich = std::move(reading.text);
    // The text in reading is used with or without a problem; the warnings tell the user what was
    // lost.
    if (!reading.problem.empty())
        warnings.push_back("Rich text " + ViewLabel(v) + " printed as plain text: " + reading.problem);
    for (const std::string& note : reading.notes) warnings.push_back("Rich text " + ViewLabel(v) + ": " + note);
}

// The value is an expression (`<DS."F">` or bare) or else the literal Text.
void ReadBarcode(pugi::xml_node node, View& v) {
    const AttributeReader r(node);
    // The element name supplies the type only until BarType, read next, overrides it.
    v.barType = std::strcmp(node.name(), "TfrxBarcode2DView") == 0 ? "bcCodePDF417" : "bcCode39";
    r.Str("BarType", v.barType);
    std::string expression;
    r.Str("Expression", expression);
    // The brackets around the whole expression are exchanged for square ones: DS."F" in angle
    // brackets, or bare, becomes the text [DS."F"]. It replaces the stored Text, so ReadView must
    // have read that before.
    if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>')
        expression = expression.substr(1, expression.size() - 2);
    if (!expression.empty()) v.text = "[" + expression + "]";
    // Bound to a field, the stored Text is only what the designer previews.
    else if (r.Raw("DataField") && *r.Raw("DataField")) v.text.clear();
    r.Bool("ShowText", v.barShowText);
    r.Bool("CalcCheckSum", v.barCheckDigit);
    // A zoom asks for the symbol at its own size: its modules that wide.
    double zoom = 0;
    r.Num("Zoom", zoom);
    if (zoom > 0 && zoom <= 100) {
        v.barZoom = zoom;
        v.barAutoSize = true;
    }
    // Read after Zoom, so an explicit False overrides the automatic size that a zoom has just
    // switched on.
    r.Bool("AutoSize", v.barAutoSize);
    double pixelSize = 0;
    r.Num("BarProperties.PixelSize", pixelSize);
    // A size of zero, below zero or above 100 is passed over and the default stays.
    if (pixelSize > 0 && pixelSize <= 100) v.barPixelSize = pixelSize;
}

// The expression that checks a box is written bare or in angle brackets.
std::string BareExpression(std::string expression) {
    // Trimmed first, as surrounding blanks would hide the brackets from the test below.
    expression = corvexa::Trim(expression);
    // The first closing bracket must also be the last character. A sum of two bracketed fields
    // begins and ends with brackets too, and stripping those would tear the expression apart.
    if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>' &&
        expression.find('>') == expression.size() - 1)
        expression = expression.substr(1, expression.size() - 2);
    return expression;
}

void ReadCheckBox(const AttributeReader& r, View& v, std::vector<std::string>& warnings) {
    // Needs v.name, which ReadView has filled from the stored properties by the time it calls
    // this.
    const std::string owner = "Check box \"" + v.name + "\"";
    r.Bool("Checked", v.checked);
    std::string expression;
    r.Str("Expression", expression);
    v.checkExpression = BareExpression(expression);
    ReadNamed(r, "CheckStyle", kCheckMarks, v.checkMark, owner, warnings);
    ReadNamed(r, "UncheckStyle", kUncheckMarks, v.uncheckMark, owner, warnings);
    r.Col("CheckColor", v.checkColor);
}

// The gradient view's colours, or a memo's or shape's gradient fill.
void ReadGradient(const AttributeReader& r, ViewKind kind, View& v, std::vector<std::string>& warnings) {
    const std::string owner = "\"" + v.name + "\"";
    // A gradient view has its gradient unconditionally, under plain attribute names. The other
    // kinds have one only if FillType says ftGradient, and then under names that begin with Fill.
    if (kind == ViewKind::Gradient) {
        v.gradientFill = true;
        r.Col("BeginColor", v.gradient.begin);
        r.Col("EndColor", v.gradient.end);
        ReadNamed(r, "Style", kGradientStyles, v.gradient.style, owner, warnings);
        return;
    }
    const char* fillType = r.Raw("FillType");
    if (!fillType || !NamesEqual(fillType, "ftGradient")) return;
    v.gradientFill = true;
    r.Col("Fill.StartColor", v.gradient.begin);
    r.Col("Fill.EndColor", v.gradient.end);
    ReadNamed(r, "Fill.GradientStyle", kGradientStyles, v.gradient.style, owner, warnings);
}

void ReadView(pugi::xml_node node, ViewKind kind, View& v, std::vector<std::string>& warnings);
void ReadCrossTab(pugi::xml_node node, View& v, std::vector<std::string>& warnings);

// The view's plain attributes, as the property rows say they are stored.
void ReadStoredProperties(const AttributeReader& r, View& v) {
    // The property rows give both the attribute's name and its type, so a new row is read without
    // a change here. Writing it also takes a Put call in WriteView, for the kinds that should
    // store it.
    ForEachStoredProperty([&](const ViewProperty& p) {
        switch (p.stored) {
        case StoredAs::Number: r.Num(p.name, p.number(v)); break;
        case StoredAs::Flag: r.Bool(p.name, p.flag(v)); break;
        case StoredAs::Colour: r.Col(p.name, p.bits(v)); break;
        case StoredAs::Text: r.Str(p.name, p.text(v)); break;
        case StoredAs::FrameSides: {
            double typ;
            // The mask leaves only bits of known sides. A value that does not parse or is out of
            // range keeps the default.
            if (const char* f = r.Raw(p.name); f && ParseDouble(f, typ) && typ >= 0 && typ < 1e9)
                p.bits(v) = static_cast<unsigned>(typ) & kFrameAll;
            break;
        }
        case StoredAs::None: break;
        }
    });
}

// The caller puts the container's font into v.font first. The order inside matters: the stored
// properties supply the name used in warnings, the text must be there before the rich-text and bar
// code steps that may replace it, and the font before the cross-tab hands it to its cells.
void ReadView(pugi::xml_node node, ViewKind kind, View& v, std::vector<std::string>& warnings) {
    AttributeReader r(node);
    v.kind = kind;
    ReadStoredProperties(r, v);
    if (const char* s = r.Raw("ShiftMode")) {
        if (NamesEqual(s, "smDontShift")) v.shift = ShiftMode::Never;
        else if (NamesEqual(s, "smWhenOverlapped")) v.shift = ShiftMode::WhenOverlapped;
    }
    // Older documents keep the text in Memo.UTF8W, Memo.UTF8 or Memo.Text.
    for (const char* attribute : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text"})
        if (const char* t = r.Raw(attribute)) {
            // The first attribute present wins even when it is empty, so an older form beside it
            // cannot override Text.
            v.text = t;
            break;
        }
    if (kind == ViewKind::Rich) {
        ReadRichText(r, v, warnings);
        // The content is in v.rich now; the plain text was needed just as its fallback.
        v.text.clear();
    }
    ReadFont(r, v.font);
    // Here and in the similar choices below, a name without a branch of its own, haLeft for one,
    // keeps the value v came with.
    if (const char* h = r.Raw("HAlign")) {
        if (NamesEqual(h, "haRight")) v.hAlign = HAlign::Right;
        else if (NamesEqual(h, "haCenter")) v.hAlign = HAlign::Center;
        else if (NamesEqual(h, "haBlock")) v.hAlign = HAlign::Block;
    }
    if (const char* a = r.Raw("VAlign")) {
        if (NamesEqual(a, "vaCenter")) v.vAlign = VAlign::Center;
        else if (NamesEqual(a, "vaBottom")) v.vAlign = VAlign::Bottom;
    }
    if (const char* s = r.Raw("StretchMode")) {
        if (NamesEqual(s, "smActualHeight")) v.stretch = StretchMode::ActualHeight;
        else if (NamesEqual(s, "smMaxHeight")) v.stretch = StretchMode::MaxHeight;
    }
    if (const char* k = r.Raw("DisplayFormat.Kind")) v.displayKind = ParseDisplayKind(k);
    if (kind != ViewKind::Rich) r.Bool("AllowHTMLTags", v.allowHtml);
    // Frame.Color has been read with the stored properties, so Color only stands in for it when it
    // is absent.
    if (kind == ViewKind::Line && !r.Raw("Frame.Color")) r.Col("Color", v.frame.color);
    // Older documents keep a memo's or a shape's background in Color.
    const bool filled = kind == ViewKind::Shape || kind == ViewKind::Memo || kind == ViewKind::SysMemo;
    if (filled && !r.Raw("Fill.BackColor")) r.Col("Color", v.fill);
    if (const char* s = r.Raw("Shape")) {
        if (NamesEqual(s, "skRoundRectangle")) v.shape = ShapeKind::RoundRectangle;
        else if (NamesEqual(s, "skEllipse")) v.shape = ShapeKind::Ellipse;
    }
    if (const char* p = r.Raw("Picture.Data")) v.picture = DecodePicture(p);
    if (kind == ViewKind::Barcode) ReadBarcode(node, v);
    if (kind == ViewKind::Subreport) {
        // Older documents name the page with its owner: "frxReport1.Page2".
        r.Str("Page", v.subreportPage);
        // Cuts up to and including the last dot: frxReport1.Page2 becomes Page2, and a bare Page2
        // stays as it is.
        if (auto dot = v.subreportPage.rfind('.'); dot != std::string::npos) v.subreportPage.erase(0, dot + 1);
        r.Bool("PrintOnParent", v.printOnParent);
    }
    if (kind == ViewKind::CrossTab) ReadCrossTab(node, v, warnings);
    if (kind == ViewKind::CheckBox) ReadCheckBox(r, v, warnings);
    if (kind == ViewKind::Gradient || kind == ViewKind::Memo || kind == ViewKind::SysMemo || kind == ViewKind::Shape)
        ReadGradient(r, kind, v, warnings);
    if (kind == ViewKind::Chart) {
        r.Bool(kChartLegendAttribute, v.chartLegend);
        r.Num(kChartLabelRotationAttribute, v.chartLabelRotation);
        r.Num(kChartAxisStepAttribute, v.chartAxisStep);
        for (pugi::xml_node item : node.children()) {
            if (std::strcmp(item.name(), "TfrxSeriesItem") != 0) continue;
            AttributeReader sr(item);
            ChartSeries s;
            sr.Str("DataSetName", s.dataSetName);
            std::string x, y;
            sr.Str("XSource", x);
            sr.Str("YSource", y);
            // Only the field name is kept, since the dataset is held in DataSetName:
            // Sales."AMOUNT" becomes AMOUNT.
            s.categoryField = StripFieldReference(x);
            s.valueField = StripFieldReference(y);
            v.series.push_back(std::move(s));
        }
    }
}


// ---- cross-tabs ------------------------------------------------------------
// Field lists are one name a line; the cells' look, their functions and the
// sort orders are a small XML document of their own in the `Memos` attribute.

constexpr const char* kCrossSections[] = {"cellmemos", "rowmemos", "columnmemos", "rowtotalmemos", "columntotalmemos", "cornermemos"};

// Runs parallel to kCrossSections: entry i there names the XML section for member i here.
// ReadCrossTab and WriteCrossTab index both with one counter, so the two lists must be changed
// together.
std::vector<CrossCellStyle CrossTabSpec::*> CrossSectionStyles() {
    return {&CrossTabSpec::cell, &CrossTabSpec::rowHeader, &CrossTabSpec::columnHeader,
            &CrossTabSpec::rowTotal, &CrossTabSpec::columnTotal, &CrossTabSpec::corner};
}

// Splits at carriage returns and line feeds alike and trims blanks. The empty piece between the
// two characters of a Windows line end is dropped like any blank line, so "A\r\n B \r\n" gives A
// and B.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    auto flush = [&] {
        const auto first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(line.substr(first, last - first + 1));
        line.clear();
    };
    for (char c : text) {
        if (c == '\r' || c == '\n') flush();
        else line.push_back(c);
    }
    // The last line may end without a break.
    flush();
    return out;
}

// A cell style is stored as a memo, so ReadView does the work on a temporary view and the parts
// that a cell has are copied out. The view starts with the style's font, which ReadCrossTab has
// set to the cross-tab's.
void ReadCrossStyle(pugi::xml_node memo, CrossCellStyle& style, std::vector<std::string>& warnings) {
    View v;
    v.font = style.font;
    ReadView(memo, ViewKind::Memo, v, warnings);
    style.font = v.font;
    // Cells have two defaults that differ from a memo's: no Frame.Typ means all four sides, and no
    // VAlign, below, means centred. WriteCrossStyle has to spell out the opposite cases for this
    // reason.
    style.frameLines = memo.attribute("Frame.Typ") ? v.frame.typ : unsigned{kFrameAll};
    style.frameWidth = v.frame.width;
    style.frameColor = v.frame.color;
    style.fill = v.fill;
    style.hAlign = v.hAlign;
    style.vAlign = memo.attribute("VAlign") ? v.vAlign : VAlign::Center;
    style.displayKind = v.displayKind;
    style.displayFormat = v.displayFormat;
    style.text = v.text;
}

void ReadCrossTab(pugi::xml_node node, View& v, std::vector<std::string>& warnings) {
    const AttributeReader r(node);
    auto spec = std::make_shared<CrossTabSpec>();
    // The flag records which of the two elements was read, so that ViewElement can write the same
    // one.
    spec->scriptFilled = std::strcmp(node.name(), "TfrxCrossView") == 0;
    r.Str("DataSetName", spec->dataSetName);
    // DataSet is consulted only when DataSetName is missing or empty.
    if (spec->dataSetName.empty()) r.Str("DataSet", spec->dataSetName);
    std::string text;
    for (auto [name, list] : {std::pair{"RowFields.Text", &spec->rowFields}, std::pair{"ColumnFields.Text", &spec->columnFields},
                              std::pair{"CellFields.Text", &spec->cellFields}}) {
        // Without this a list whose attribute is missing would receive the names of the list
        // before it.
        text.clear();
        r.Str(name, text);
        *list = SplitLines(text);
    }
    r.Bool("ShowRowTotal", spec->showRowTotal);
    r.Bool("ShowColumnTotal", spec->showColumnTotal);
    r.Bool("ShowRowHeader", spec->showRowHeader);
    r.Bool("ShowColumnHeader", spec->showColumnHeader);
    r.Bool("ShowCorner", spec->showCorner);
    r.Bool("RepeatHeaders", spec->repeatHeaders);
    r.Num("MinWidth", spec->minWidth);
    r.Num("MaxWidth", spec->maxWidth);
    r.Num("GapX", spec->gapX);
    r.Num("GapY", spec->gapY);
    // Done before the sections are read, so that a section without font attributes, or one that is
    // missing, has the cross-tab's font.
    for (auto style : CrossSectionStyles()) ((*spec).*style).font = v.font;
    pugi::xml_document memos;
    if (const char* stored = r.Raw("Memos"); stored && *stored) {
        // The lists write their entries as <item 0="n"/>, an attribute name
        // XML does not allow: read as <item value="n"/>.
        std::string text = stored;
        // The search resumes where it last replaced; the new text no longer matches, so it moves
        // on. 8 is the length of the text searched for.
        for (std::size_t at = 0; (at = text.find("<item 0=", at)) != std::string::npos;) text.replace(at, 8, "<item value=");
        if (!memos.load_string(text.c_str())) warnings.push_back("Cross-tab \"" + v.name + "\": its cell styles cannot be read; printed with plain cells");
    }
    pugi::xml_node cross = memos.child("cross");
    if (!cross) cross = node;   // documents that keep the sections as child elements
    const auto styles = CrossSectionStyles();
    // The first element inside a section carries its style. When the section is missing, the
    // chained calls yield an empty node and the style keeps its defaults.
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (pugi::xml_node memo = cross.child(kCrossSections[i]).find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            ReadCrossStyle(memo, (*spec).*styles[i], warnings);
    // Functions and sorts are lists of <item 0="n"/> in field order.
    for (pugi::xml_node item : cross.child("cellfunctions").children("item")) {
        // A missing value counts as 1, and a number outside 0 to 5 becomes Sum, so the cast cannot
        // produce a value beyond that range.
        const int f = item.attribute("value").as_int(1);
        spec->functions.push_back(f >= 0 && f <= 5 ? static_cast<CrossFunction>(f) : CrossFunction::Sum);
    }
    auto sortOf = [&](const char* section, CrossSort& sort) {
        // A missing section, item or value gives 0; anything outside 0 to 2 becomes Ascending.
        const int s = cross.child(section).child("item").attribute("value").as_int(0);
        sort = s >= 0 && s <= 2 ? static_cast<CrossSort>(s) : CrossSort::Ascending;
    };
    sortOf("rowsort", spec->rowSort);
    sortOf("columnsort", spec->columnSort);
    v.crossTab = std::move(spec);
}

// Keeps the elements listed in kIgnoredElements from being reported as unknown classes.
bool IsIgnored(const char* element) {
    for (const char* e : kIgnoredElements)
        if (std::strcmp(e, element) == 0) return true;
    return false;
}

// Names an element for a warning by its class and, where it has one, its Name in quotes.
std::string Describe(pugi::xml_node node) {
    std::string d = node.name();
    if (const char* n = node.attribute("Name").value(); *n) {
        d += " \"";
        d += n;
        d += '"';
    }
    return d;
}

// On entry b.font holds the page's font. The band's attributes are read before its children
// because the views start from the band's finished font.
void ReadBand(pugi::xml_node node, BandKind kind, Band& b, std::vector<std::string>& warnings) {
    AttributeReader r(node);
    b.kind = kind;
    r.Str("Name", b.name);
    r.Num("Left", b.left);
    r.Num("Top", b.top);
    r.Num("Width", b.width);
    r.Num("Height", b.height);
    ReadFont(r, b.font);
    r.Col("Fill.BackColor", b.fill);
    // Color is the fallback when Fill.BackColor is absent, as for memos in ReadView.
    if (!r.Raw("Fill.BackColor")) r.Col("Color", b.fill);
    r.Bool("Visible", b.visible);
    r.Bool("Stretched", b.stretched);
    r.Bool("PrintOnFirstPage", b.printOnFirstPage);
    r.Bool("PrintOnLastPage", b.printOnLastPage);
    r.Bool("StartNewPage", b.startNewPage);
    r.Bool("KeepTogether", b.keepTogether);
    r.Bool("PrintIfDetailEmpty", b.printIfDetailEmpty);
    r.Bool("Vertical", b.vertical);
    r.Str("Child", b.child);
    r.Str("DataSet", b.dataSet);
    r.Str("DataSetName", b.dataSetName);
    r.Int("RowCount", b.rowCount);
    r.Str("Condition", b.condition);
    r.Int("Columns", b.columns);
    r.Num("ColumnWidth", b.columnWidth);
    r.Num("ColumnGap", b.columnGap);
    r.Str("OnBeforePrint", b.onBeforePrint);
    r.Str("OnAfterCalcHeight", b.onAfterCalcHeight);
    r.Str("OnAfterPrint", b.onAfterPrint);
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        bool known = false;
        for (const ViewName& vn : kViewNames) {
            if (std::strcmp(vn.element, child.name()) == 0) {
                View v;
                v.font = b.font;
                ReadView(child, vn.kind, v, warnings);
                // ParentFont outranks font attributes stored beside it. ReadView has overlaid
                // those by now, so the band's font is put back.
                if (v.parentFont) v.font = b.font;
                b.views.push_back(std::move(v));
                known = true;
                break;
            }
        }
        // A warning is given for classes with the Tfrx prefix that no table knows; other elements
        // are passed over silently.
        if (!known && std::strncmp(child.name(), "Tfrx", 4) == 0 && !IsIgnored(child.name()))
            warnings.push_back("Unknown object class skipped: " + Describe(child) + " in band \"" + b.name + "\"");
    }
}

void ReadPage(pugi::xml_node node, Page& p, std::vector<std::string>& warnings) {
    AttributeReader r(node);
    r.Str("Name", p.name);
    r.Int("PaperSize", p.paperSize);
    r.Num("PaperWidth", p.paperWidth);
    r.Num("PaperHeight", p.paperHeight);
    // Once the attribute is present, any value but poLandscape means not landscape.
    if (const char* o = r.Raw("Orientation")) p.landscape = NamesEqual(o, "poLandscape");
    r.Num("LeftMargin", p.leftMargin);
    r.Num("RightMargin", p.rightMargin);
    r.Num("TopMargin", p.topMargin);
    r.Num("BottomMargin", p.bottomMargin);
    r.Int("Columns", p.columns);
    r.Num("ColumnWidth", p.columnWidth);
    r.Str("ColumnPositions.Text", p.columnPositions);
    r.Bool("EndlessHeight", p.endlessHeight);
    r.Bool("EndlessWidth", p.endlessWidth);
    r.Bool("TitleBeforeHeader", p.titleBeforeHeader);
    // Must come before the children are read, since bands and views start from p.font.
    ReadFont(r, p.font);
    double typ = 0;
    if (const char* f = r.Raw("Frame.Typ"); f && ParseDouble(f, typ) && typ >= 0 && typ < 1e9)
        p.frame.typ = static_cast<unsigned>(typ) & kFrameAll;
    r.Num("Frame.Width", p.frame.width);
    r.Col("Frame.Color", p.frame.color);
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        bool known = false;
        for (const BandName& bn : kBandNames) {
            if (std::strcmp(bn.element, child.name()) == 0) {
                Band b;
                b.font = p.font;
                ReadBand(child, bn.kind, b, warnings);
                p.bands.push_back(std::move(b));
                known = true;
                break;
            }
        }
        for (const ViewName& vn : kViewNames) {
            // known skips an element that was read as a band above, and ends the matching once a
            // view has been found.
            if (known || std::strcmp(vn.element, child.name()) != 0) continue;
            // A view on the page itself: printed on every page. Those the
            // document puts before every band lie under the bands.
            View v;
            v.font = p.font;
            ReadView(child, vn.kind, v, warnings);
            if (v.parentFont) v.font = p.font;
            if (p.bands.empty()) {
                // The views met before the first band form the front part of p.views, and
                // viewsUnderBands is its length. Until a band appears that position is the end of
                // the list, so the document's order is kept.
                p.views.insert(p.views.begin() + static_cast<std::ptrdiff_t>(p.viewsUnderBands), std::move(v));
                ++p.viewsUnderBands;
            } else {
                p.views.push_back(std::move(v));
            }
            known = true;
        }
        if (!known && std::strncmp(child.name(), "Tfrx", 4) == 0 && !IsIgnored(child.name()))
            warnings.push_back("Unknown object class skipped: " + Describe(child) + " on page \"" + p.name + "\"");
    }
}

void LineAndColumn(std::string_view text, std::ptrdiff_t offset, int& line, int& column) {
    line = 1;
    column = 1;
    if (offset < 0) return;
    for (std::ptrdiff_t i = 0; i < offset && i < static_cast<std::ptrdiff_t>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] == '\n') { ++line; column = 1; }
        else ++column;
    }
}

// ---- writing ------------------------------------------------------------

std::string NumberText(double v) {
    // Whole numbers below 1e12 are written plainly, 12 as "12"; the bound also keeps the cast in
    // range. Larger ones take the general form below, such as "1e+12", which ParseDouble reads as
    // well.
    if (v == std::trunc(v) && std::fabs(v) < 1e12) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        return buf;
    }
    char buf[64];
    // Ten significant digits hide the noise of binary arithmetic: 0.1 + 0.2 is written as 0.3.
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

long long ColorNumber(Color c) { return static_cast<long long>(c); }

// The counterpart of AttributeReader: a value equal to def is left out, because the reader keeps
// its starting value for a missing attribute. So def must be what the reader starts with.
// Attributes are appended without a look for an earlier one, so a name should be written once per
// element.
class AttributeWriter {
public:
    explicit AttributeWriter(pugi::xml_node node) : node_(node) {}
    void Str(const char* name, const std::string& v, const std::string& def = {}) {
        if (v != def) node_.append_attribute(name).set_value(v.c_str());
    }
    void Num(const char* name, double v, double def = 0) {
        if (v != def) node_.append_attribute(name).set_value(NumberText(v).c_str());
    }
    void Bool(const char* name, bool v, bool def) {
        if (v != def) node_.append_attribute(name).set_value(v ? "True" : "False");
    }
    void Col(const char* name, Color v, Color def) {
        if (v != def) node_.append_attribute(name).set_value(ColorNumber(v));
    }
    // Written as a whole or not at all. The reader starts from the container's font, so def has to
    // be that font, not a fresh one.
    void Font(const report::Font& f, const report::Font& def) {
        if (f == def) return;
        node_.append_attribute("Font.Charset").set_value(1);
        node_.append_attribute("Font.Color").set_value(ColorNumber(f.color));
        // Reverses ReadFont, rounded to whole pixels: 9 pt gives 9 * 96 / 72 = 12, is written as
        // -12 and reads back as 9.
        node_.append_attribute("Font.Height").set_value(-static_cast<long long>(std::lround(f.sizePt * 96.0 / 72.0)));
        node_.append_attribute("Font.Name").set_value(f.name.c_str());
        node_.append_attribute("Font.Style").set_value(f.style);
    }

private:
    pugi::xml_node node_;
};

// pugixml delivers its output in pieces; they are joined here in order.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string HexEncode(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes must be unsigned: as a signed char, FF would be negative and index in front of the
    // digits.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Puts the class name and its length in front of the image, as DecodePicture expects to find it.
// TPngImage has 9 letters, so a PNG's text begins with 09, followed by the name in hexadecimal.
// Bytes that do not start like a PNG are labelled as JPEG.
std::string EncodePicture(const std::string& bytes) {
    std::string_view cls = bytes.rfind("\x89PNG", 0) == 0 ? "TPngImage" : "TJPEGImage";
    std::string prefixed;
    prefixed.push_back(static_cast<char>(cls.size()));
    prefixed += cls;
    prefixed += bytes;
    return HexEncode(prefixed);
}

// Takes the element from kBandNames; TfrxChild stands in for a kind that is not listed.
const char* BandElement(BandKind kind) {
    for (const BandName& bn : kBandNames)
        if (bn.kind == kind) return bn.element;
    return "TfrxChild";
}

const char* ViewElement(const View& v) {
    // Both cross-tab elements share one kind, so the table alone would give TfrxDBCrossView for
    // either.
    if (v.kind == ViewKind::CrossTab && v.crossTab && v.crossTab->scriptFilled) return "TfrxCrossView";
    const ViewKind kind = v.kind;
    for (const ViewName& vn : kViewNames)
        if (vn.kind == kind) return vn.element;
    return "TfrxMemoView";
}

void WriteCrossTab(pugi::xml_node node, const CrossTabSpec& spec);

void WriteGradientFill(pugi::xml_node node, const View& v) {
    // Writing nothing is meaningful: without FillType, ReadGradient leaves the view without a
    // gradient. The gradient view itself stores its colours under other names and does not come
    // through here.
    if (!v.gradientFill) return;
    node.append_attribute("FillType").set_value("ftGradient");
    node.append_attribute("Fill.StartColor").set_value(ColorNumber(v.gradient.begin));
    node.append_attribute("Fill.EndColor").set_value(ColorNumber(v.gradient.end));
    node.append_attribute("Fill.GradientStyle").set_value(NameOf(kGradientStyles, static_cast<int>(v.gradient.style)));
}

// A plain attribute of the view as its property row stores it; nothing
// when it has the default view's value.
void Put(AttributeWriter& w, const View& v, const View& def, ViewField field) {
    const ViewProperty& p = PropertyOf(field);
    View& value = const_cast<View&>(v);     // the row's accessors only read here
    View& standard = const_cast<View&>(def);
    switch (p.stored) {
    case StoredAs::Number: w.Num(p.name, p.number(value), p.number(standard)); break;
    case StoredAs::Flag: w.Bool(p.name, p.flag(value), p.flag(standard)); break;
    case StoredAs::Colour: w.Col(p.name, p.bits(value), p.bits(standard)); break;
    case StoredAs::Text: w.Str(p.name, p.text(value), p.text(standard)); break;
    // The side bits go out as a plain number, which ReadStoredProperties masks again with
    // kFrameAll.
    case StoredAs::FrameSides: w.Num(p.name, p.bits(value), p.bits(standard)); break;
    case StoredAs::None: break;
    }
}

// Writes what the kinds share, then what this kind needs. A case that returns is complete, while
// Memo, SysMemo and Rich leave the switch for the text part after it. A property that its kind's
// branch does not mention is not saved. bandFont is the font the reader will start from, which is
// the page's for a view on the page itself.
void WriteView(pugi::xml_node node, const View& v, const Font& bandFont) {
    AttributeWriter w(node);
    // A fresh view supplies the defaults to compare with, just as the reader fills a fresh view.
    const View def;
    Put(w, v, def, ViewField::Name);
    Put(w, v, def, ViewField::Left);
    Put(w, v, def, ViewField::Top);
    Put(w, v, def, ViewField::Width);
    Put(w, v, def, ViewField::Height);
    Put(w, v, def, ViewField::Visible);
    if (v.shift == ShiftMode::Never) node.append_attribute("ShiftMode").set_value("smDontShift");
    if (v.shift == ShiftMode::WhenOverlapped) node.append_attribute("ShiftMode").set_value("smWhenOverlapped");
    Put(w, v, def, ViewField::OnBeforePrint);
    Put(w, v, def, ViewField::OnAfterData);
    Put(w, v, def, ViewField::OnAfterPrint);
    switch (v.kind) {
    case ViewKind::Line:
        Put(w, v, def, ViewField::Diagonal);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameWidth);
        return;
    case ViewKind::Shape:
        if (v.shape == ShapeKind::RoundRectangle) node.append_attribute("Shape").set_value("skRoundRectangle");
        if (v.shape == ShapeKind::Ellipse) node.append_attribute("Shape").set_value("skEllipse");
        Put(w, v, def, ViewField::Curve);
        WriteGradientFill(node, v);
        Put(w, v, def, ViewField::FillColor);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameWidth);
        return;
    case ViewKind::Picture:
        Put(w, v, def, ViewField::DataSetName);
        Put(w, v, def, ViewField::DataField);
        Put(w, v, def, ViewField::Stretched);
        Put(w, v, def, ViewField::KeepAspectRatio);
        Put(w, v, def, ViewField::Center);
        Put(w, v, def, ViewField::Transparent);
        Put(w, v, def, ViewField::HighQuality);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameSides);
        if (v.picture) node.append_attribute("Picture.Data").set_value(EncodePicture(*v.picture).c_str());
        return;
    case ViewKind::Chart:
        w.Bool(kChartLegendAttribute, v.chartLegend, true);
        w.Num(kChartLabelRotationAttribute, v.chartLabelRotation);
        w.Num(kChartAxisStepAttribute, v.chartAxisStep);
        // XSource and YSource repeat the dataset, as in Sales."AMOUNT"; ReadView strips it again
        // and relies on DataSetName.
        for (const ChartSeries& s : v.series) {
            pugi::xml_node item = node.append_child("TfrxSeriesItem");
            item.append_attribute("DataType").set_value("dtDBData");
            item.append_attribute("DataSetName").set_value(s.dataSetName.c_str());
            item.append_attribute("XSource").set_value((s.dataSetName + ".\"" + s.categoryField + "\"").c_str());
            item.append_attribute("YSource").set_value((s.dataSetName + ".\"" + s.valueField + "\"").c_str());
        }
        return;
    case ViewKind::CheckBox:
        // Unlike Put, the lines without w write their value even when it is the default.
        node.append_attribute("Checked").set_value(v.checked ? "True" : "False");
        w.Str("Expression", v.checkExpression);
        node.append_attribute("CheckStyle").set_value(NameOf(kCheckMarks, static_cast<int>(v.checkMark)));
        node.append_attribute("UncheckStyle").set_value(NameOf(kUncheckMarks, static_cast<int>(v.uncheckMark)));
        node.append_attribute("CheckColor").set_value(ColorNumber(v.checkColor));
        Put(w, v, def, ViewField::DataSetName);
        Put(w, v, def, ViewField::DataField);
        Put(w, v, def, ViewField::FillColor);
        Put(w, v, def, ViewField::FrameSides);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameWidth);
        return;
    case ViewKind::Gradient:
        node.append_attribute("BeginColor").set_value(ColorNumber(v.gradient.begin));
        node.append_attribute("EndColor").set_value(ColorNumber(v.gradient.end));
        node.append_attribute("Style").set_value(NameOf(kGradientStyles, static_cast<int>(v.gradient.style)));
        Put(w, v, def, ViewField::FrameSides);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameWidth);
        return;
    case ViewKind::Barcode:
        Put(w, v, def, ViewField::Rotation);
        // AutoSize and Zoom go out together, since ReadBarcode takes a zoom within its limits as a
        // request for automatic size.
        if (v.barAutoSize) {
            node.append_attribute("AutoSize").set_value("True");
            node.append_attribute("Zoom").set_value(NumberText(v.barZoom).c_str());
        }
        w.Num("BarProperties.PixelSize", v.barPixelSize, def.barPixelSize);
        w.Str("BarType", v.barType);
        // An expression that was read is part of v.text by now, in square brackets, so no
        // Expression attribute is written.
        w.Str("Text", v.text);
        w.Bool("ShowText", v.barShowText, true);
        w.Bool("CalcCheckSum", v.barCheckDigit, false);
        Put(w, v, def, ViewField::DataSetName);
        Put(w, v, def, ViewField::DataField);
        Put(w, v, def, ViewField::FrameColor);
        Put(w, v, def, ViewField::FrameSides);
        return;
    case ViewKind::Subreport:
        w.Str("Page", v.subreportPage);
        w.Bool("PrintOnParent", v.printOnParent, false);
        return;
    case ViewKind::CrossTab:
        // A cross-tab view without a specification keeps just the shared attributes written above.
        if (v.crossTab) WriteCrossTab(node, *v.crossTab);
        return;
    case ViewKind::Memo:
    case ViewKind::SysMemo:
    case ViewKind::Rich:
        break;
    }
    Put(w, v, def, ViewField::DataSetName);
    Put(w, v, def, ViewField::DataField);
    if (v.displayKind != DisplayKind::Text)
        node.append_attribute("DisplayFormat.Kind").set_value(std::string(DisplayKindName(v.displayKind)).c_str());
    Put(w, v, def, ViewField::DisplayFormat);
    if (v.kind != ViewKind::Rich) w.Bool("AllowHTMLTags", v.allowHtml, false);
    WriteGradientFill(node, v);
    Put(w, v, def, ViewField::FillColor);
    // One or the other: with ParentFont set the reader puts the container's font back, so stored
    // font attributes would have no effect.
    if (v.parentFont) node.append_attribute("ParentFont").set_value("True");
    else w.Font(v.font, bandFont);
    Put(w, v, def, ViewField::FrameSides);
    Put(w, v, def, ViewField::FrameColor);
    Put(w, v, def, ViewField::FrameWidth);
    Put(w, v, def, ViewField::GapX);
    Put(w, v, def, ViewField::GapY);
    // Both arrays are indexed by the enumerator's value, so their order must follow HAlign and
    // VAlign.
    static const char* kH[] = {"haLeft", "haRight", "haCenter", "haBlock"};
    static const char* kV[] = {"vaTop", "vaCenter", "vaBottom"};
    if (v.hAlign != HAlign::Left) node.append_attribute("HAlign").set_value(kH[static_cast<int>(v.hAlign)]);
    if (v.vAlign != VAlign::Top) node.append_attribute("VAlign").set_value(kV[static_cast<int>(v.vAlign)]);
    Put(w, v, def, ViewField::HideZeros);
    Put(w, v, def, ViewField::AutoWidth);
    Put(w, v, def, ViewField::Rotation);
    if (v.stretch == StretchMode::ActualHeight) node.append_attribute("StretchMode").set_value("smActualHeight");
    if (v.stretch == StretchMode::MaxHeight) node.append_attribute("StretchMode").set_value("smMaxHeight");
    Put(w, v, def, ViewField::WordWrap);
    Put(w, v, def, ViewField::WordBreak);
    if (v.kind == ViewKind::Rich) {
        node.append_attribute(kRichTextAttribute).set_value(WriteRichTags(v.rich).c_str());
        node.append_attribute(kPropertyBlockAttribute).set_value(HexEncode(PropertyBlockWithRtf(WriteRtf(v.rich, v.font))).c_str());
    } else {
        w.Str("Text", v.text);
    }
}

// Dresses the style up as a memo view so that WriteView can store it, the reverse of
// ReadCrossStyle. The font is compared with a default one, as a cell has no band.
void WriteCrossStyle(pugi::xml_node memo, const CrossCellStyle& style) {
    View v;
    v.kind = ViewKind::Memo;
    v.font = style.font;
    v.frame = {style.frameLines, style.frameWidth, style.frameColor};
    v.fill = style.fill;
    v.hAlign = style.hAlign;
    v.vAlign = style.vAlign;
    v.displayKind = style.displayKind;
    v.displayFormat = style.displayFormat;
    v.text = style.text;
    WriteView(memo, v, Font{});
    // WriteView leaves out top alignment, but for a cell ReadCrossStyle takes a missing VAlign as
    // centred, so it must be written here.
    if (style.vAlign == VAlign::Top) memo.append_attribute("VAlign").set_value("vaTop");
    // Likewise, a missing Frame.Typ would give the cell a frame on all sides when read back.
    if (style.frameLines == 0) memo.append_attribute("Frame.Typ").set_value(0);
}

void WriteCrossTab(pugi::xml_node node, const CrossTabSpec& spec) {
    AttributeWriter w(node);
    const CrossTabSpec def;
    w.Str("DataSetName", spec.dataSetName);
    // Ends the last name with a line break too; SplitLines drops the empty piece that follows it.
    auto lines = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += n + "\r\n";
        return text;
    };
    w.Str("RowFields.Text", lines(spec.rowFields));
    w.Str("ColumnFields.Text", lines(spec.columnFields));
    w.Str("CellFields.Text", lines(spec.cellFields));
    w.Bool("ShowRowTotal", spec.showRowTotal, def.showRowTotal);
    w.Bool("ShowColumnTotal", spec.showColumnTotal, def.showColumnTotal);
    w.Bool("ShowRowHeader", spec.showRowHeader, def.showRowHeader);
    w.Bool("ShowColumnHeader", spec.showColumnHeader, def.showColumnHeader);
    w.Bool("ShowCorner", spec.showCorner, def.showCorner);
    w.Bool("RepeatHeaders", spec.repeatHeaders, def.repeatHeaders);
    w.Num("MinWidth", spec.minWidth, def.minWidth);
    w.Num("MaxWidth", spec.maxWidth, def.maxWidth);
    w.Num("GapX", spec.gapX, def.gapX);
    w.Num("GapY", spec.gapY, def.gapY);
    // The styles, functions and sort orders form a document of their own, saved as text into one
    // attribute. Saving the outer document escapes that text and parsing it restores it.
    pugi::xml_document memos;
    pugi::xml_node cross = memos.append_child("cross");
    const auto styles = CrossSectionStyles();
    // Sections are written in the shared order of the two lists, and a style goes out even if it
    // is plain, so the section elements are present on reading.
    for (std::size_t i = 0; i < styles.size(); ++i)
        WriteCrossStyle(cross.append_child(kCrossSections[i]).append_child("TfrxMemoView"), spec.*styles[i]);
    pugi::xml_node functions = cross.append_child("cellfunctions");
    // pugixml writes the name 0 as given, though XML does not allow it; ReadCrossTab renames it to
    // value before parsing.
    for (CrossFunction f : spec.functions) functions.append_child("item").append_attribute("0").set_value(static_cast<int>(f));
    cross.append_child("rowsort").append_child("item").append_attribute("0").set_value(static_cast<int>(spec.rowSort));
    cross.append_child("columnsort").append_child("item").append_attribute("0").set_value(static_cast<int>(spec.columnSort));
    StringWriter text;
    memos.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    node.append_attribute("Memos").set_value(text.out.c_str());
}

void WriteBand(pugi::xml_node node, const Band& b, const Font& pageFont) {
    AttributeWriter w(node);
    const Band def;
    w.Str("Name", b.name);
    w.Num("Left", b.left);
    w.Num("Top", b.top);
    w.Num("Width", b.width);
    w.Num("Height", b.height);
    // ReadPage starts a band with the page's font, so only a different one needs writing.
    w.Font(b.font, pageFont);
    w.Col("Fill.BackColor", b.fill, def.fill);
    // The literal defaults from here on must agree with Band's initial values, because ReadBand
    // keeps those when an attribute is missing.
    w.Bool("Visible", b.visible, true);
    w.Bool("Stretched", b.stretched, false);
    w.Bool("PrintOnFirstPage", b.printOnFirstPage, true);
    w.Bool("PrintOnLastPage", b.printOnLastPage, true);
    w.Bool("StartNewPage", b.startNewPage, false);
    w.Bool("KeepTogether", b.keepTogether, false);
    w.Bool("PrintIfDetailEmpty", b.printIfDetailEmpty, false);
    w.Bool("Vertical", b.vertical, false);
    w.Str("Child", b.child);
    w.Str("DataSet", b.dataSet);
    w.Str("DataSetName", b.dataSetName);
    if (b.rowCount != 0) node.append_attribute("RowCount").set_value(b.rowCount);
    w.Str("Condition", b.condition);
    if (b.columns != 0) node.append_attribute("Columns").set_value(b.columns);
    w.Num("ColumnWidth", b.columnWidth);
    w.Num("ColumnGap", b.columnGap);
    w.Str("OnBeforePrint", b.onBeforePrint);
    w.Str("OnAfterCalcHeight", b.onAfterCalcHeight);
    w.Str("OnAfterPrint", b.onAfterPrint);
    // The band's font is the comparison for its views, matching what ReadBand gives them to start
    // with.
    for (const View& v : b.views) WriteView(node.append_child(ViewElement(v)), v, b.font);
}

}  // namespace

// Offers ParseDouble's number rules to other code. As there, out should not be relied on after a
// false return.
bool ParseLayoutNumber(std::string_view text, double& out) { return ParseDouble(text, out); }

// Folds only A to Z, whatever the locale, by adding 32: A is 65 and a is 97. Bytes of letters
// outside ASCII must match exactly, and names of different length differ without a comparison.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Returns the first match in page and band order. The pointer leads into the page's own list, so
// adding or removing pages or bands can leave it dangling.
Band* Layout::FindBand(std::string_view bandName) {
    for (Page& p : pages)
        for (Band& b : p.bands)
            if (NamesEqual(b.name, bandName)) return &b;
    return nullptr;
}

// Searches the views of bands, not those in Page::views. owner is optional and is written on a hit
// only, so after a null result it still holds what the caller put there.
View* Layout::FindView(std::string_view viewName, Band** owner) {
    for (Page& p : pages)
        for (Band& b : p.bands)
            for (View& v : b.views)
                if (NamesEqual(v.name, viewName)) {
                    if (owner) *owner = &b;
                    return &v;
                }
    return nullptr;
}

// Database components of the layout's own: queries, tables and stored
// procedures become LayoutQuery entries; connections are left out, with
// whatever they hold (server, user, password). True when `node` is one.
bool ReadDatabaseComponent(pugi::xml_node node, Layout& layout) {
    const std::string_view element = node.name();
    if (!element.starts_with("Tfrx")) return false;
    // Tested before the query names, so a connection that also has an SQL attribute leaves nothing
    // in the layout. Returning true without an entry tells the caller that the element is dealt
    // with and needs no warning.
    for (const char* kind : {"Database", "Connection", "Session", "Transaction"})
        if (element.ends_with(kind)) return true;
    // Suffixes cover the variants for different database libraries: TfrxADOQuery and TfrxADOTable
    // both match. An SQL attribute qualifies a component whose class name does not.
    const bool query = element.ends_with("Query") || element.ends_with("Table") || element.ends_with("StoredProc") ||
                       element.ends_with("Proc") || node.attribute("SQL") || node.attribute("SQL.Text");
    if (!query) return false;
    layout.queries.push_back({std::string(element), node.attribute("Name").value(), node.attribute("UserName").value()});
    return true;
}

Layout ReadLayoutXml(std::string_view text, std::vector<std::string>& warnings) {
    // Checked before parsing, so that an oversized document does not cost the memory of its tree
    // first.
    if (text.size() > kMaxLayoutBytes)
        throw LayoutException("Layout document too large: " + std::to_string(text.size()) + " bytes (the limit is " +
                              std::to_string(kMaxLayoutBytes) + ")");
    pugi::xml_document doc;
    // No DOCTYPE handling beyond skipping it: pugixml resolves no external entities.
    pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_wnorm_attribute, pugi::encoding_utf8);
    if (!result) {
        int line, column;
        LineAndColumn(text, result.offset, line, column);
        throw LayoutException("Layout document is not valid XML: " + std::string(result.description()) + " at line " +
                              std::to_string(line) + ", column " + std::to_string(column));
    }
    pugi::xml_node root = doc.document_element();
    // Reported apart from other wrong roots so that the message can name the parent. Such a
    // document has to go through ResolveInheritedLayout or LoadLayoutFile first.
    if (NamesEqual(root.name(), "inherited")) {
        const std::string parent = root.attribute("ParentReport").value();
        throw LayoutException("Layout document is inherited from the parent document \"" +
                              (parent.empty() ? std::string("(not named)") : parent) +
                              "\" and holds only what it changes; it cannot be rendered without that document");
    }
    if (std::strcmp(root.name(), "TfrxReport") != 0)
        throw LayoutException(std::string("Layout document has root element \"") + root.name() +
                              "\" instead of \"TfrxReport\"");
    Layout layout;
    AttributeReader r(root);
    r.Str("Version", layout.version);
    r.Str("ReportOptions.Name", layout.name);
    r.Str("ReportOptions.Author", layout.author);
    r.Str("ReportOptions.Description.Text", layout.description);
    r.Str("ScriptLanguage", layout.scriptLanguage);
    r.Str("ScriptText.Text", layout.scriptText);
    r.Str("OnStartReport", layout.onStartReport);
    r.Str("OnStopReport", layout.onStopReport);
    // Must come before the child elements: their lists replace the block's, and in the other order
    // the block's entries would be added to them.
    if (const char* block = r.Raw(kPropertyBlockAttribute)) ReadRootPropertyBlock(HexDecode(block), layout, warnings);
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        const char* name = child.name();
        if (std::strcmp(name, "Datasets") == 0) {
            if (child.first_child()) layout.dataSets.clear();  // the element form wins over the older block
            for (pugi::xml_node item : child.children("item"))
                layout.dataSets.push_back({item.attribute("DataSet").value(), item.attribute("DataSetName").value()});
        } else if (std::strcmp(name, "Variables") == 0) {
            // An empty element has no first child, so it leaves the variables from the property
            // block in place. The same test guards the datasets above.
            if (child.first_child()) layout.variables.clear();
            for (pugi::xml_node item : child.children("item"))
                layout.variables.push_back({item.attribute("Name").value(), item.attribute("Value").value()});
        } else if (std::strcmp(name, "TfrxReportPage") == 0) {
            Page p;
            ReadPage(child, p, warnings);
            layout.pages.push_back(std::move(p));
        } else if (std::strcmp(name, "TfrxDataPage") == 0) {
            // The result is not looked at: an unrecognised component on a data page passes without
            // a warning, while one directly under the root gets one from the last branch.
            for (pugi::xml_node component : child.children()) ReadDatabaseComponent(component, layout);
        } else if (ReadDatabaseComponent(child, layout)) {
            // The call in the condition has done the work: the element was a connection, or its
            // query has been added to the layout.
            continue;
        } else if (std::strncmp(name, "Tfrx", 4) == 0 && !IsIgnored(name)) {
            warnings.push_back("Unknown object class skipped: " + Describe(child));
        }
    }
    return layout;
}

std::string WriteLayoutXml(const Layout& layout) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("utf-8");
    pugi::xml_node root = doc.append_child("TfrxReport");
    AttributeWriter w(root);
    // Version, and ScriptLanguage below, are written even when empty, unlike the values that go
    // through w.
    root.append_attribute("Version").set_value(layout.version.c_str());
    w.Str("ReportOptions.Author", layout.author);
    w.Str("ReportOptions.Name", layout.name);
    w.Str("ReportOptions.Description.Text", layout.description);
    root.append_attribute("ScriptLanguage").set_value(layout.scriptLanguage.c_str());
    w.Str("ScriptText.Text", layout.scriptText);
    if (!layout.onStartReport.empty()) w.Str("OnStartReport", layout.onStartReport);
    if (!layout.onStopReport.empty()) w.Str("OnStopReport", layout.onStopReport);
    pugi::xml_node dataSets = root.append_child("Datasets");
    for (const DataSetRef& d : layout.dataSets) {
        pugi::xml_node item = dataSets.append_child("item");
        item.append_attribute("DataSet").set_value(d.component.c_str());
        item.append_attribute("DataSetName").set_value(d.userName.c_str());
    }
    pugi::xml_node variables = root.append_child("Variables");
    for (const Variable& v : layout.variables) {
        pugi::xml_node item = variables.append_child("item");
        item.append_attribute("Name").set_value(v.name.c_str());
        // A category is stored without a Value attribute and comes back with an empty value.
        if (!v.IsCategory()) item.append_attribute("Value").set_value(v.value.c_str());
    }
    // Written empty; ReadLayoutXml has no branch for it and passes over it.
    root.append_child("Styles");
    const Page defPage;
    for (const Page& p : layout.pages) {
        pugi::xml_node node = root.append_child("TfrxReportPage");
        AttributeWriter pw(node);
        pw.Str("Name", p.name);
        // defPage stands for the page that ReadPage starts from, so a font equal to its font can
        // be left out.
        pw.Font(p.font, defPage.font);
        pw.Num("PaperWidth", p.paperWidth);
        pw.Num("PaperHeight", p.paperHeight);
        node.append_attribute("PaperSize").set_value(p.paperSize);
        if (p.landscape) node.append_attribute("Orientation").set_value("poLandscape");
        pw.Num("LeftMargin", p.leftMargin);
        pw.Num("RightMargin", p.rightMargin);
        pw.Num("TopMargin", p.topMargin);
        pw.Num("BottomMargin", p.bottomMargin);
        if (p.columns != 0) node.append_attribute("Columns").set_value(p.columns);
        pw.Num("ColumnWidth", p.columnWidth);
        pw.Str("ColumnPositions.Text", p.columnPositions);
        pw.Bool("EndlessHeight", p.endlessHeight, false);
        pw.Bool("EndlessWidth", p.endlessWidth, false);
        pw.Bool("TitleBeforeHeader", p.titleBeforeHeader, true);
        // Without any frame side, the frame's width and colour are not saved either.
        if (p.frame.typ != 0) {
            node.append_attribute("Frame.Typ").set_value(p.frame.typ);
            pw.Num("Frame.Width", p.frame.width, defPage.frame.width);
            pw.Col("Frame.Color", p.frame.color, defPage.frame.color);
        }
        // The count may exceed the list if views were removed after it was set; the smaller number
        // keeps the loops in bounds.
        const std::size_t under = std::min(p.viewsUnderBands, p.views.size());
        for (std::size_t i = 0; i < under; ++i) WriteView(node.append_child(ViewElement(p.views[i])), p.views[i], p.font);
        // Views are written before or after the bands according to their layer, because their
        // place among the bands is how ReadPage tells which ones lie underneath.
        for (const Band& b : p.bands) WriteBand(node.append_child(BandElement(b.kind)), b, p.font);
        for (std::size_t i = under; i < p.views.size(); ++i)
            WriteView(node.append_child(ViewElement(p.views[i])), p.views[i], p.font);
    }
    StringWriter sw;
    doc.save(sw, "  ", pugi::format_default, pugi::encoding_utf8);
    // Moved because a member of a local object is not moved out on its own; without it the whole
    // text would be copied.
    return std::move(sw.out);
}

}  // namespace report
