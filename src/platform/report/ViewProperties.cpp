/*
 * Describes the properties of views and bands as tables of rows, so that one piece of code can
 * read or write a property by field or by name. A caller finds a row with PropertyOf,
 * FindViewScriptProperty or FindBandProperty; a view's row then moves the value through Get and
 * Set, while a band's row is used through its own two functions. Rows for stored properties give a
 * reference to the member itself, and the kind in `stored` decides how a Value is converted to and
 * from it. A row's own `get` or `set` takes precedence over that conversion.
 */
#include "platform/report/ViewProperties.h"

#include <algorithm>

#include "platform/report/Decorations.h"

namespace report {

namespace {

// Shared by the rows that hold colours, so numbers, text and booleans all go through the same
// integer conversion.
Color AsColor(const Value& value) { return static_cast<Color>(value.AsInteger()); }

// The layouts' order of vertical alignments: vaTop, vaBottom, vaCenter.
std::int64_t VAlignNumber(VAlign a) { return a == VAlign::Top ? 0 : a == VAlign::Bottom ? 1 : 2; }
// Reverses VAlignNumber; a number other than 1 or 2 gives Top, so a script that sets 7 gets Top
// rather than an error.
VAlign VAlignOf(std::int64_t n) { return n == 1 ? VAlign::Bottom : n == 2 ? VAlign::Center : VAlign::Top; }

// This helper and the three after it fill `stored` together with the one accessor that belongs to
// it. Get and Set choose the accessor by `stored` and call it without a null test, so a row
// written by hand must keep the two in step. The script access is Hidden unless the row asks for
// more.
constexpr ViewProperty Number(const char* name, double& (*at)(View&), ScriptAccess script = ScriptAccess::Hidden) {
    return {.name = name, .stored = StoredAs::Number, .script = script, .number = at};
}
constexpr ViewProperty Flag(const char* name, bool& (*at)(View&), ScriptAccess script = ScriptAccess::Hidden) {
    return {.name = name, .stored = StoredAs::Flag, .script = script, .flag = at};
}
constexpr ViewProperty Colour(const char* name, std::uint32_t& (*at)(View&), ScriptAccess script = ScriptAccess::Hidden) {
    return {.name = name, .stored = StoredAs::Colour, .script = script, .bits = at};
}
constexpr ViewProperty Text(const char* name, std::string& (*at)(View&), ScriptAccess script = ScriptAccess::Hidden) {
    return {.name = name, .stored = StoredAs::Text, .script = script, .text = at};
}
// Known to scripts only: how they read and set it.
constexpr ViewProperty Scripted(const char* name, Value (*get)(const View&), void (*set)(View&, const Value&)) {
    // A null `set` makes the row ReadOnly, as for DataSet, whose value scripts can read but not
    // replace.
    return {.name = name, .script = set ? ScriptAccess::ReadWrite : ScriptAccess::ReadOnly, .get = get, .set = set};
}

constexpr auto kRead = ScriptAccess::ReadOnly;
constexpr auto kReadWrite = ScriptAccess::ReadWrite;

// The stored rows first, in ViewField order.
constexpr ViewProperty kViewProperties[] = {
    Text("Name", [](View& v) -> std::string& { return v.name; }, kRead),
    Number("Left", [](View& v) -> double& { return v.left; }, kReadWrite),
    Number("Top", [](View& v) -> double& { return v.top; }, kReadWrite),
    Number("Width", [](View& v) -> double& { return v.width; }, kReadWrite),
    Number("Height", [](View& v) -> double& { return v.height; }, kReadWrite),
    Flag("Visible", [](View& v) -> bool& { return v.visible; }, kReadWrite),
    Flag("WordWrap", [](View& v) -> bool& { return v.wordWrap; }, kReadWrite),
    Flag("WordBreak", [](View& v) -> bool& { return v.hyphenate; }),
    Text("DisplayFormat.FormatStr", [](View& v) -> std::string& { return v.displayFormat; }),
    {.name = "Frame.Typ", .stored = StoredAs::FrameSides, .script = kReadWrite,
     .bits = [](View& v) -> std::uint32_t& { return v.frame.typ; }},
    {.name = "Frame.Width", .stored = StoredAs::Number, .script = kReadWrite,
     .number = [](View& v) -> double& { return v.frame.width; },
     .set = [](View& v, const Value& x) { v.frame.width = std::max(0.0, x.AsNumber()); }},
    Colour("Frame.Color", [](View& v) -> std::uint32_t& { return v.frame.color; }, kReadWrite),
    Colour("Fill.BackColor", [](View& v) -> std::uint32_t& { return v.fill; }, kReadWrite),
    Number("GapX", [](View& v) -> double& { return v.gapX; }),
    Number("GapY", [](View& v) -> double& { return v.gapY; }),
    Number("Rotation", [](View& v) -> double& { return v.rotation; }),
    Flag("HideZeros", [](View& v) -> bool& { return v.hideZeros; }),
    Flag("AutoWidth", [](View& v) -> bool& { return v.autoWidth; }),
    Text("DataSetName", [](View& v) -> std::string& { return v.dataSetName; }),
    Text("DataField", [](View& v) -> std::string& { return v.dataField; }, kRead),
    Flag("Diagonal", [](View& v) -> bool& { return v.diagonal; }),
    Number("Curve", [](View& v) -> double& { return v.curve; }),
    Flag("Stretched", [](View& v) -> bool& { return v.pictureStretched; }),
    Flag("KeepAspectRatio", [](View& v) -> bool& { return v.keepAspectRatio; }),
    Flag("Center", [](View& v) -> bool& { return v.center; }),
    Flag("Transparent", [](View& v) -> bool& { return v.transparent; }),
    Flag("HightQuality", [](View& v) -> bool& { return v.highQuality; }),
    Text("OnBeforePrint", [](View& v) -> std::string& { return v.onBeforePrint; }),
    Text("OnAfterData", [](View& v) -> std::string& { return v.onAfterData; }),
    Text("OnAfterPrint", [](View& v) -> std::string& { return v.onAfterPrint; }),
    Flag("ParentFont", [](View& v) -> bool& { return v.parentFont; }),
    // Known to scripts only, or stored otherwise than as a plain attribute.
    Scripted("Font.Color", [](const View& v) { return Value::Integer(v.font.color); },
             [](View& v, const Value& x) { v.font.color = AsColor(x); }),
    Scripted("Font.Style", [](const View& v) { return Value::Integer(v.font.style); },
             [](View& v, const Value& x) { v.font.style = static_cast<unsigned>(x.AsInteger()) & 15u; }),
    Scripted("Font.Size", [](const View& v) { return Value::Number(v.font.sizePt); },
             [](View& v, const Value& x) { v.font.sizePt = x.AsNumber(); }),
    Scripted("Font.Name", [](const View& v) { return Value::Text(v.font.name); },
             [](View& v, const Value& x) { v.font.name = x.AsText(); }),
    // Older documents keep a memo's or a shape's background in Color.
    Scripted("Color", [](const View& v) { return Value::Integer(v.fill); }, [](View& v, const Value& x) { v.fill = AsColor(x); }),
    Scripted("DataSet", [](const View& v) { return v.dataSetName.empty() ? Value() : Value::Text(v.dataSetName); }, nullptr),
    Scripted("HAlign", [](const View& v) { return Value::Integer(static_cast<int>(v.hAlign)); },
             [](View& v, const Value& x) { v.hAlign = static_cast<HAlign>(std::clamp<std::int64_t>(x.AsInteger(), 0, 3)); }),
    Scripted("VAlign", [](const View& v) { return Value::Integer(VAlignNumber(v.vAlign)); },
             [](View& v, const Value& x) { v.vAlign = VAlignOf(x.AsInteger()); }),
    Scripted("Checked", [](const View& v) { return Value::Bool(v.checked); }, [](View& v, const Value& x) { v.checked = ChecksBox(x); }),
};
// ParentFont is row 30 when Name is row 0. The build stops if an enumerator is added or removed
// before it, but two swapped enumerators would still pass. Put a new stored row and its enumerator
// at the same position, and change the number here with them.
static_assert(static_cast<int>(ViewField::ParentFont) == 30, "ViewField follows the stored rows");

// Each row has a getter, but Name and Top have no setter, so test the setter for null before
// calling it. Height turns a negative value into 0. Fill.BackColor and Color are two names for the
// same member, so setting one changes what the other reads.
constexpr BandProperty kBandProperties[] = {
    {"Name", [](const Band& b) { return Value::Text(b.name); }, nullptr},
    {"Visible", [](const Band& b) { return Value::Bool(b.visible); }, [](Band& b, const Value& x) { b.visible = x.AsBool(); }},
    {"Height", [](const Band& b) { return Value::Number(b.height); },
     [](Band& b, const Value& x) { b.height = std::max(0.0, x.AsNumber()); }},
    {"Top", [](const Band& b) { return Value::Number(b.top); }, nullptr},
    {"StartNewPage", [](const Band& b) { return Value::Bool(b.startNewPage); },
     [](Band& b, const Value& x) { b.startNewPage = x.AsBool(); }},
    {"Fill.BackColor", [](const Band& b) { return Value::Integer(b.fill); }, [](Band& b, const Value& x) { b.fill = AsColor(x); }},
    {"Color", [](const Band& b) { return Value::Integer(b.fill); }, [](Band& b, const Value& x) { b.fill = AsColor(x); }},
};

}  // namespace

// The accessors return plain references so that one function serves both reading and writing,
// which is why a const view has to be cast before they can be called.
Value ViewProperty::Get(const View& view) const {
    if (get) return get(view);
    View& v = const_cast<View&>(view);   // the accessors only read here
    switch (stored) {
    case StoredAs::Number: return Value::Number(number(v));
    case StoredAs::Flag: return Value::Bool(flag(v));
    // Both are unsigned 32-bit values widened to 64 bits, so a colour with its top bit set still
    // reads as a positive integer.
    case StoredAs::Colour:
    case StoredAs::FrameSides: return Value::Integer(bits(v));
    case StoredAs::Text: return Value::Text(text(v));
    case StoredAs::None: break;
    }
    // A row with neither a `get` nor a stored kind reads as Null.
    return Value();
}

// Does not look at `script`: a caller acting for a script must check for ReadWrite itself, since a
// row such as Name would be written here all the same.
void ViewProperty::Set(View& v, const Value& value) const {
    // Rows with limits of their own keep them in `set`. Frame.Width turns -2 into 0, Font.Style
    // keeps the low four bits so 19 becomes 3, and HAlign clamps 9 to 3. Frame.Width is still read
    // through its `number` accessor.
    if (set) {
        set(v, value);
        return;
    }
    switch (stored) {
    // Text that does not read as a number stores 0 and raises no error.
    case StoredAs::Number: number(v) = value.AsNumber(); break;
    case StoredAs::Flag: flag(v) = value.AsBool(); break;
    case StoredAs::Colour: bits(v) = AsColor(value); break;
    // Bits outside kFrameAll are dropped, so the frame never holds a side that the mask does not
    // know.
    case StoredAs::FrameSides: bits(v) = static_cast<unsigned>(value.AsInteger()) & kFrameAll; break;
    case StoredAs::Text: text(v) = value.AsText(); break;
    case StoredAs::None: break;
    }
}

// The field's number is the row's index, with no range check, so only enumerators of ViewField may
// be passed. The reference points into a constant table and stays valid for the whole run.
const ViewProperty& PropertyOf(ViewField field) { return kViewProperties[static_cast<std::size_t>(field)]; }

// Hidden rows count as unknown: GapX is stored, yet a script asking for it gets null. The caller
// must test for null, and does not own the row it gets.
const ViewProperty* FindViewScriptProperty(std::string_view name) {
    for (const ViewProperty& row : kViewProperties)
        if (row.script != ScriptAccess::Hidden && NamesEqual(row.name, name)) return &row;
    return nullptr;
}

// Band rows have no access level, so each name in the table can be found; whether it can be
// written shows only in its setter.
const BandProperty* FindBandProperty(std::string_view name) {
    for (const BandProperty& row : kBandProperties)
        if (NamesEqual(row.name, name)) return &row;
    return nullptr;
}

// None of these four names has a row in kViewProperties, so FindViewScriptProperty does not find
// them and a caller has to ask here separately.
bool IsTextProperty(std::string_view name) {
    for (std::string_view text : {"Text", "Memo", "Memo.Text", "Lines.Text"})
        if (NamesEqual(text, name)) return true;
    return false;
}

}  // namespace report
