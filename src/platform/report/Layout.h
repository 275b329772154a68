#pragma once
// The layout model: what a layout document describes. Geometry of bands and
// views is in pixels at 96 dpi (a view relative to its band), page geometry in
// millimetres, as the documents store them.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/CrossTab.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/RichText.h"
#include "platform/report/Value.h"

namespace report {

inline constexpr double kPixelsPerMm = 96.0 / 25.4;

enum class ViewKind { Memo, SysMemo, Line, Shape, Picture, Rich, Chart, Barcode, Subreport, CrossTab, CheckBox, Gradient };
enum class StretchMode { DontStretch, ActualHeight, MaxHeight };
// How a view moves when a view above it grows.
enum class ShiftMode { Always, Never, WhenOverlapped };

struct LayoutFrame {
    unsigned typ = 0;        // FrameSide bits
    double width = 1;
    Color color = 0;
    bool operator==(const LayoutFrame&) const = default;
};

// A colour running from `begin` to `end`: across (Horizontal), down
// (Vertical), from the edges to the middle (Elliptic, Rectangle) or from two
// opposite edges to the centre line (VertCenter: top and bottom to the
// middle; HorizCenter: left and right to the middle).
enum class GradientStyle { Horizontal, Vertical, Elliptic, Rectangle, VertCenter, HorizCenter };
struct Gradient {
    Color begin = 0xFFFFFF;
    Color end = 0x808080;
    GradientStyle style = GradientStyle::Horizontal;
    bool operator==(const Gradient&) const = default;
};

// The marks a check box draws when checked (and, with None allowed, when not).
enum class CheckMark { None, Cross, Check, LineCross, Minus };

// A chart draws one bar series from a dataset: categories and values are
// field names of that dataset.
struct ChartSeries {
    std::string dataSetName;
    std::string categoryField;
    std::string valueField;
};

struct View {
    ViewKind kind = ViewKind::Memo;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    ShiftMode shift = ShiftMode::Always;
    // Text views.
    std::string text;        // with [expressions]; line breaks as "\r\n" or "\n"
    Font font;
    bool parentFont = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    // Words too long for a line are broken with a hyphen only when asked.
    bool hyphenate = false;
    StretchMode stretch = StretchMode::DontStretch;
    DisplayKind displayKind = DisplayKind::Text;
    std::string displayFormat;
    bool allowHtml = false;
    // Rich-text views: their paragraphs and runs (`text` stays empty).
    RichText rich;
    LayoutFrame frame;
    Color fill = kNoColor;
    double gapX = 2, gapY = 1;
    double rotation = 0;
    bool hideZeros = false;
    bool autoWidth = false;
    std::string dataSetName;   // a view bound to one field (memo, picture)
    std::string dataField;
    // Lines and shapes.
    bool diagonal = false;
    ShapeKind shape = ShapeKind::Rectangle;
    double curve = 0;        // round rectangles: corner radius in millimetres
    // Pictures: the decoded image bytes (PNG or JPEG).
    std::shared_ptr<const std::string> picture;
    bool pictureStretched = true;
    bool keepAspectRatio = true;
    bool center = false;
    bool transparent = false;
    bool highQuality = false;
    // Charts: vertical bars, one per row of the first series' dataset.
    std::vector<ChartSeries> series;
    bool chartLegend = true;           // categories listed with their colours
    double chartLabelRotation = 0;     // degrees for the category labels (90: upwards)
    double chartAxisStep = 0;          // the value axis' step; 0: a round one chosen for the data
    // Barcodes: the layout's BarType name; the value is `text` (with
    // [expressions]), or the bound field.
    std::string barType;
    bool barShowText = true;           // the value printed under linear symbols
    bool barCheckDigit = false;        // the optional check digit of Code 39 and 2 of 5
    // Subreports: the page of the same layout printed inside the band, at the
    // view's place; the band grows to hold it.
    std::string subreportPage;
    bool printOnParent = false;
    // Cross-tabs: what the grid summarises and how its cells look.
    std::shared_ptr<const CrossTabSpec> crossTab;
    // Printed at their own size (barAutoSize), linear symbols' modules are
    // `barZoom` pixels wide and two-dimensional ones' `barPixelSize` times
    // `barZoom` pixels square; otherwise the symbol fills the view. Rotation
    // (0, 90, 180, 270) is `rotation`.
    double barZoom = 1;
    double barPixelSize = 4;
    bool barAutoSize = false;
    // Gradient views, and memos and shapes whose fill is a gradient.
    bool gradientFill = false;
    Gradient gradient;
    // Check boxes: checked by `checkExpression` (or the bound field) when
    // there is one, else by `checked`.
    bool checked = true;
    std::string checkExpression;
    CheckMark checkMark = CheckMark::Check;
    CheckMark uncheckMark = CheckMark::None;
    Color checkColor = 0;
    // Script event handlers (procedure names).
    std::string onBeforePrint, onAfterData, onAfterPrint;
};

struct Band {
    BandKind kind = BandKind::MasterData;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;
    Font font;
    Color fill = kNoColor;
    bool visible = true;
    bool stretched = false;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool startNewPage = false;
    bool keepTogether = false;
    bool printIfDetailEmpty = false;
    // A vertical band prints left to right across the horizontal bands: its
    // cells are the views of horizontal bands within its strip (`left`,
    // `width`), printed once per column (see VerticalBands.h).
    bool vertical = false;
    std::string child;          // name of the child band printed right under it
    std::string dataSet;        // component name
    std::string dataSetName;    // the user name expressions refer to
    int rowCount = 0;           // times printed when no dataset is bound
    std::string condition;      // group headers
    int columns = 0;
    double columnWidth = 0, columnGap = 0;
    std::string onBeforePrint, onAfterCalcHeight, onAfterPrint;
    std::vector<View> views;
};

struct Page {
    std::string name;
    int paperSize = 9;
    double paperWidth = 210, paperHeight = 297;     // mm
    bool landscape = false;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    // Page columns: the bands between the page's header and footer fill
    // the first column down to the page's bottom, then the next one.
    // Positions are millimetres right of the left margin, one a line.
    int columns = 0;
    double columnWidth = 0;
    std::string columnPositions;
    // An endless page is as tall (wide) as what it holds, not the paper's size.
    bool endlessHeight = false;
    bool endlessWidth = false;
    bool titleBeforeHeader = true;
    Font font;
    LayoutFrame frame;       // lines around the printable area of every page
    std::vector<Band> bands;
    // Views placed on the page itself, outside any band: printed on every
    // page at their place (relative to the margins). The first
    // `viewsUnderBands` stood before the bands in the document and print
    // under them, the others over them.
    std::vector<View> views;
    std::size_t viewsUnderBands = 0;
};

struct DataSetRef {
    std::string component;   // e.g. "dbPrincipal"
    std::string userName;    // e.g. "Principal"
};

// A name with a leading blank is a category heading, not a variable.
struct Variable {
    std::string name;
    std::string value;       // an expression; empty means "asked from the get-value callback"
    bool IsCategory() const { return !name.empty() && name[0] == ' '; }
};

// A query, table or stored procedure the layout defines for itself: its
// own SQL is never run here, so it reads as an empty dataset.
struct LayoutQuery {
    std::string className;   // e.g. "TfrxIBXQuery"
    std::string name;        // the component
    std::string userName;    // the name expressions use
};

struct Layout {
    std::string version = "6.9.3";
    std::string name;
    std::string author;
    std::string description;
    std::string scriptLanguage = "PascalScript";
    std::string scriptText;
    // Handlers run before the first page and after the last one.
    std::string onStartReport, onStopReport;
    std::vector<DataSetRef> dataSets;
    std::vector<Variable> variables;
    std::vector<LayoutQuery> queries;
    std::vector<Page> pages;

    // Look-ups by object name, case-insensitive as the script language is.
    Band* FindBand(std::string_view bandName);
    View* FindView(std::string_view viewName, Band** owner = nullptr);
};

bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace report
