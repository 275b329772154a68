#pragma once
// The band engine's output and the exporters' input: pages of positioned
// primitives. Coordinates are pixels at 96 dpi measured from the top-left
// corner of the paper (margins already added), the unit of the layouts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace report {

// 0x00BBGGRR as the layout documents store colours; kNoColor is "none".
using Color = std::uint32_t;
inline constexpr Color kNoColor = 0x1FFFFFFF;

struct Rect {
    double left = 0, top = 0, width = 0, height = 0;
};

enum FontStyle : unsigned { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct Font {
    std::string name = "Arial";
    double sizePt = 10;      // from the layout's negative Font.Height
    unsigned style = 0;      // FontStyle bits
    Color color = 0;
    bool operator==(const Font&) const = default;
};

enum class HAlign : std::uint8_t { Left, Right, Center, Block };
enum class VAlign : std::uint8_t { Top, Center, Bottom };

// Sides of a frame, the bits of the layout documents' Frame.Typ.
enum FrameSide : unsigned { kFrameLeft = 1, kFrameRight = 2, kFrameTop = 4, kFrameBottom = 8, kFrameAll = 15 };

struct Frame {
    unsigned lines = 0;      // FrameSide bits
    double width = 1;
    Color color = 0;
};

// Which kind of band printed an object: the grid exports keep data rows only
// in some modes and drop page headers/footers in others.
enum class BandKind {
    ReportTitle, ReportSummary, PageHeader, PageFooter, ColumnHeader, ColumnFooter,
    Header, Footer, MasterData, DetailData, SubdetailData, GroupHeader, GroupFooter,
    Child, Overlay, None
};

// The typed value behind a text, kept so that spreadsheets get numbers and
// dates as such instead of their printed form.
struct CellValue {
    // Drawing: part of a drawing (a chart's labels and values), left out of grid exports.
    enum class Kind { None, Integer, Number, Date, DateTime, Text, Drawing } kind = Kind::None;
    double number = 0;       // Integer/Number; Date/DateTime as days since 1899-12-30
};

// Fields are ordered to keep the object small: reports hold hundreds of
// thousands of them.
struct TextObject {
    Rect bounds;
    std::string text;        // UTF-8; pango markup when `markup` is set
    Font font;
    double rotation = 0;     // degrees, counter-clockwise
    double gapX = 2, gapY = 1;
    Frame frame;
    CellValue value;
    std::string displayFormat;  // the format that produced `text`, for spreadsheets
    Color fill = kNoColor;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool markup = false;
    bool wordWrap = true;
    bool hyphenate = false;  // a word broken inside gets a hyphen
    // The value of a drawing for the grid exports (a check box's "X"): the
    // drawing exporters leave it out, the drawing stands for it.
    bool gridOnly = false;
    // A cell of data printed outside the data bands (a cross-tab's grid in
    // a title or a summary): spreadsheets that keep only the data bands
    // keep it too.
    bool dataCell = false;
};

struct LineObject {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 1;
    Color color = 0;
};

enum class ShapeKind { Rectangle, RoundRectangle, Ellipse };

struct ShapeObject {
    Rect bounds;
    ShapeKind kind = ShapeKind::Rectangle;
    double curve = 0;        // corner radius in pixels for round rectangles
    Color fill = kNoColor;
    Frame frame;             // lines ignored: a shape's outline is all round
};

struct ImageObject {
    Rect bounds;
    std::shared_ptr<const std::string> encoded;  // PNG or JPEG bytes, shared between pages
    bool stretch = true;
    bool keepAspectRatio = true;
    bool center = false;
};

using PageObject = std::variant<TextObject, LineObject, ShapeObject, ImageObject>;

// One printed band instance: where it landed and what it holds.
struct PreparedBand {
    BandKind kind = BandKind::None;
    std::string name;
    double top = 0, height = 0;
    std::vector<PageObject> objects;
};

struct PreparedPage {
    double paperWidthMm = 210, paperHeightMm = 297;
    bool landscape = false;
    double leftMarginMm = 10, topMarginMm = 10, rightMarginMm = 10, bottomMarginMm = 10;
    std::vector<PreparedBand> bands;
};

struct PreparedReport {
    std::vector<PreparedPage> pages;
    std::string title;       // report name, for document properties
    std::string author;
};

}  // namespace report

namespace report {

// Takes prepared pages one at a time, in order, as the engine finishes them,
// so that a report never needs all its pages in memory at once. A page
// handed over is the receiver's: the engine does not look at it again.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void AddPage(PreparedPage page) = 0;
};

// Keeps every page: the pages of Report::Prepare.
class CollectingPageSink final : public PageSink {
public:
    explicit CollectingPageSink(std::vector<PreparedPage>& pages) : pages_(pages) {}
    void AddPage(PreparedPage page) override { pages_.push_back(std::move(page)); }

private:
    std::vector<PreparedPage>& pages_;
};

}  // namespace report
