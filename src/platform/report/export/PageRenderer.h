#pragma once
// Draws prepared pages on a cairo context whose user space is pixels at
// 96 dpi. One renderer serves one export: it keeps the fonts, the shaped
// words, the laid-out texts and the decoded pictures of that export so that
// texts repeated on every row and page are shaped once.
#include <cairo.h>

#include <memory>

#include "platform/report/PreparedPages.h"

namespace report::render {

class PdfDocumentWriter;

struct RenderOptions {
    bool interpretMarkup = true;
    // Plain texts and simple markup are shaped word by word (each word once
    // per font) and broken into lines here, as pango would break them; false
    // has pango lay every text out, the reference the former is checked against.
    bool ownLineBreaking = true;
};

class PageRenderer {
public:
    // `cr` must already carry the transformation from pixels to the device;
    // it stays owned by the caller and must outlive the renderer.
    PageRenderer(cairo_t* cr, const RenderOptions& options);
    // Draws into `pdf` instead; `measuring` (scaled to points as a PDF page
    // would be) only serves to load fonts and lay texts out.
    PageRenderer(cairo_t* measuring, const RenderOptions& options, PdfDocumentWriter& pdf);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    void DrawPage(const PreparedPage& page);
    double TextHeight(const TextObject& text);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Paper size of a page in pixels, landscape pages wider than high.
void PaperSizePx(const PreparedPage& page, double& width, double& height);

}  // namespace report::render
