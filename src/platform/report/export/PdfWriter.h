#pragma once
// A PDF document written directly: pages of content streams in pixel
// coordinates (96 dpi, top-left origin, as the prepared pages use), TrueType
// fonts embedded as subsets (Type0, Identity-H, with a ToUnicode map so that
// text extraction works) and pictures as image objects written once each.
// Much cheaper per glyph than going through a general drawing surface.
#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/export/Exporters.h"

namespace report::render {


class PdfDocumentWriter {
public:
    // Appends the document to `out`, which must outlive the writer. With
    // `drain`, what is complete goes to it after each page and at the end,
    // and `out` is emptied: the document need not be held in memory.
    explicit PdfDocumentWriter(std::string& out, std::function<void(std::string_view)> drain = {});
    ~PdfDocumentWriter();
    PdfDocumentWriter(const PdfDocumentWriter&) = delete;
    PdfDocumentWriter& operator=(const PdfDocumentWriter&) = delete;

    void BeginPage(double widthPx, double heightPx);
    void EndPage();
    // Fonts, resources, page tree, document properties and cross references.
    void Finish(const std::string& title, const std::string& author);

    void FillRect(const Rect& rect, Color color);
    // Segments as x1 y1 x2 y2 ..., all stroked with one colour and width.
    void StrokeSegments(Color color, double width, const std::vector<double>& segments);
    void DrawShape(const Rect& rect, ShapeKind kind, double curve, Color fill, Color stroke, double strokeWidth);
    // `picture` stays alive for the whole export; each one is written once.
    void DrawPicture(cairo_surface_t* picture, const Rect& clip, double x, double y, double width, double height);

    // Graphics state: a clip rectangle or a transformation, undone by Pop.
    void PushClip(const Rect& rect);
    void Transform(double xx, double yx, double xy, double yy, double x0, double y0);
    void Pop();

    // Glyphs of `font` at the positions given (pixels, baseline origins).
    void ShowGlyphs(PangoFont* font, Color color, const cairo_glyph_t* glyphs, std::size_t count);
    // Stretches of glyphs in several fonts and colours, in this order in one
    // text object: a text of several looks reads back as written.
    struct GlyphRun {
        PangoFont* font;
        Color color;
        const cairo_glyph_t* glyphs;
        std::size_t count;
    };
    void ShowGlyphRuns(const std::vector<GlyphRun>& runs);
    // Every run of a laid-out text, its origin at (x, y); runs carry their
    // own fonts, colours and underlines.
    void ShowLayout(PangoLayout* layout, double x, double y, Color color);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace report::render
