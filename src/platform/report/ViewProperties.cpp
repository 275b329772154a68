#include "platform/report/ViewProperties.h"

#include <algorithm>

#include "platform/report/Decorations.h"

namespace report {

namespace {

Color AsColor(const Value& value) { return static_cast<Color>(value.AsInteger()); }

// The layouts' order of vertical alignments: vaTop, vaBottom, vaCenter.
std::int64_t VAlignNumber(VAlign a) { return a == VAlign::Top ? 0 : a == VAlign::Bottom ? 1 : 2; }
VAlign VAlignOf(std::int64_t n) { return n == 1 ? VAlign::Bottom : n == 2 ? VAlign::Center : VAlign::Top; }

constexpr ViewProperty kViewProperties[] = {
    {"Visible", [](const View& v) { return Value::Bool(v.visible); }, [](View& v, const Value& x) { v.visible = x.AsBool(); }},
    {"Left", [](const View& v) { return Value::Number(v.left); }, [](View& v, const Value& x) { v.left = x.AsNumber(); }},
    {"Top", [](const View& v) { return Value::Number(v.top); }, [](View& v, const Value& x) { v.top = x.AsNumber(); }},
    {"Width", [](const View& v) { return Value::Number(v.width); }, [](View& v, const Value& x) { v.width = x.AsNumber(); }},
    {"Height", [](const View& v) { return Value::Number(v.height); }, [](View& v, const Value& x) { v.height = x.AsNumber(); }},
    {"Font.Color", [](const View& v) { return Value::Integer(v.font.color); },
     [](View& v, const Value& x) { v.font.color = AsColor(x); }},
    {"Font.Style", [](const View& v) { return Value::Integer(v.font.style); },
     [](View& v, const Value& x) { v.font.style = static_cast<unsigned>(x.AsInteger()) & 15u; }},
    {"Font.Size", [](const View& v) { return Value::Number(v.font.sizePt); },
     [](View& v, const Value& x) { v.font.sizePt = x.AsNumber(); }},
    {"Font.Name", [](const View& v) { return Value::Text(v.font.name); }, [](View& v, const Value& x) { v.font.name = x.AsText(); }},
    {"Fill.BackColor", [](const View& v) { return Value::Integer(v.fill); }, [](View& v, const Value& x) { v.fill = AsColor(x); }},
    // Older documents keep a memo's or a shape's background in Color.
    {"Color", [](const View& v) { return Value::Integer(v.fill); }, [](View& v, const Value& x) { v.fill = AsColor(x); }},
    {"Frame.Typ", [](const View& v) { return Value::Integer(v.frame.typ); },
     [](View& v, const Value& x) { v.frame.typ = static_cast<unsigned>(x.AsInteger()) & kFrameAll; }},
    {"Frame.Width", [](const View& v) { return Value::Number(v.frame.width); },
     [](View& v, const Value& x) { v.frame.width = std::max(0.0, x.AsNumber()); }},
    {"Frame.Color", [](const View& v) { return Value::Integer(v.frame.color); },
     [](View& v, const Value& x) { v.frame.color = AsColor(x); }},
    {"Name", [](const View& v) { return Value::Text(v.name); }, nullptr},
    {"DataSet", [](const View& v) { return v.dataSetName.empty() ? Value() : Value::Text(v.dataSetName); }, nullptr},
    {"DataField", [](const View& v) { return Value::Text(v.dataField); }, nullptr},
    {"WordWrap", [](const View& v) { return Value::Bool(v.wordWrap); }, [](View& v, const Value& x) { v.wordWrap = x.AsBool(); }},
    {"HAlign", [](const View& v) { return Value::Integer(static_cast<int>(v.hAlign)); },
     [](View& v, const Value& x) { v.hAlign = static_cast<HAlign>(std::clamp<std::int64_t>(x.AsInteger(), 0, 3)); }},
    {"VAlign", [](const View& v) { return Value::Integer(VAlignNumber(v.vAlign)); },
     [](View& v, const Value& x) { v.vAlign = VAlignOf(x.AsInteger()); }},
    {"Checked", [](const View& v) { return Value::Bool(v.checked); }, [](View& v, const Value& x) { v.checked = ChecksBox(x); }},
};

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

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], std::string_view name) {
    for (const Row& row : rows)
        if (NamesEqual(row.name, name)) return &row;
    return nullptr;
}

}  // namespace

const ViewProperty* FindViewProperty(std::string_view name) { return FindRow(kViewProperties, name); }
const BandProperty* FindBandProperty(std::string_view name) { return FindRow(kBandProperties, name); }

bool IsTextProperty(std::string_view name) {
    for (std::string_view text : {"Text", "Memo", "Memo.Text", "Lines.Text"})
        if (NamesEqual(text, name)) return true;
    return false;
}

}  // namespace report
