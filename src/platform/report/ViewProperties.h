#pragma once
// The properties of views and bands, each in one row: its name as the
// layout documents spell it (scripts use the same names, case-insensitive),
// how the documents store it as a plain attribute, and how scripts read and
// set it. The layout reader and writer (LayoutXml.cpp) and the script's
// objects (engine/ScriptObjects.cpp) all go through these rows.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/report/Layout.h"
#include "platform/report/Value.h"

namespace report {

// How a document stores a property as a plain attribute; None: otherwise
// (a font, names of alignments) or not at all.
enum class StoredAs : unsigned char { None, Number, Flag, Colour, Text, FrameSides };
enum class ScriptAccess : unsigned char { Hidden, ReadOnly, ReadWrite };

struct ViewProperty {
    const char* name;                         // "Frame.Width"
    StoredAs stored = StoredAs::None;
    ScriptAccess script = ScriptAccess::Hidden;
    // Where a stored value lives: the one of its kind.
    double& (*number)(View&) = nullptr;
    bool& (*flag)(View&) = nullptr;
    std::uint32_t& (*bits)(View&) = nullptr;  // Colour and FrameSides
    std::string& (*text)(View&) = nullptr;
    // A script's reading and setting other than the stored kind's.
    Value (*get)(const View&) = nullptr;
    void (*set)(View&, const Value&) = nullptr;

    // The value as scripts read it, and setting it from a script.
    Value Get(const View& view) const;
    void Set(View& view, const Value& value) const;
};

// The plain attributes of views, by the name the layout writer uses.
enum class ViewField : unsigned char {
    Name, Left, Top, Width, Height, Visible, WordWrap, WordBreak, DisplayFormat, FrameSides, FrameWidth, FrameColor,
    FillColor, GapX, GapY, Rotation, HideZeros, AutoWidth, DataSetName, DataField, Diagonal, Curve, Stretched,
    KeepAspectRatio, Center, Transparent, HighQuality, OnBeforePrint, OnAfterData, OnAfterPrint, ParentFont,
};
const ViewProperty& PropertyOf(ViewField field);
// Every row the documents store as a plain attribute, in ViewField order.
template <typename Visit>
void ForEachStoredProperty(Visit&& visit) {
    for (int f = 0; f <= static_cast<int>(ViewField::ParentFont); ++f) visit(PropertyOf(static_cast<ViewField>(f)));
}

// The row scripts read or set by `name`, case-insensitive; null when scripts
// do not see such a property.
const ViewProperty* FindViewScriptProperty(std::string_view name);

struct BandProperty {
    const char* name;
    Value (*get)(const Band&);
    void (*set)(Band&, const Value&);         // null: read-only for scripts
};
const BandProperty* FindBandProperty(std::string_view name);

// The names under which scripts read and set a text view's text.
bool IsTextProperty(std::string_view name);

}  // namespace report
