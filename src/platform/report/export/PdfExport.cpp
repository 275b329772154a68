// PDF of the whole report and PNG of one page, both drawn by PageRenderer.
#include <cairo-pdf.h>

#include <cmath>

#include "platform/report/export/CairoHandles.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/PageRenderer.h"
#include "platform/report/export/PdfWriter.h"

namespace report {

namespace {

// PDF measures in points, 72 to the inch, while pages here are laid out in pixels, 96 to the inch.
// The factor is 0.75, so a page 800 pixels wide becomes 600 points wide.
constexpr double kPointsPerPixel = 72.0 / 96.0;
// Bigger pictures than this (pixels per side) are refused rather than
// allocated: a scale typed by mistake must not take the machine's memory.
constexpr double kMaximumPngSide = 20000;

// Cairo calls this repeatedly with consecutive pieces of the output. The closure is the caller's
// string, which has to stay in place until the surface is finished and the PNG or PDF is complete.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Cairo contexts and surfaces remember their first error and ignore later drawing, so one check
// after a series of calls catches a failure in any of them. `what` names the stage in the message.
void Check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw ExportException(std::string(what) + ": " + cairo_status_to_string(status));
}

}  // namespace

std::string ExportPdf(const PreparedReport& report) { return ExportPdf(report, PdfOptions{}); }

namespace {

// A report without pages still gives a valid document: one blank page.
const PreparedPage& PageAt(const PreparedReport& report, std::size_t index) {
    // Static, because a reference to it is returned and has to stay valid after the call.
    static const PreparedPage kBlankPage;
    return report.pages.empty() ? kBlankPage : report.pages[index];
}

// Exports with our own writer. PdfWriterUnsupported may leave this function in the middle of a
// page; the half-built string is then dropped with the stack frame, which lets ExportPdf start
// again from the first page.
std::string ExportPdfDirect(const PreparedReport& report, const PdfOptions& options) {
    // At least one round of the loop, so that an empty report gets the blank page from PageAt.
    const std::size_t pageCount = std::max<std::size_t>(1, report.pages.size());
    std::string out;
    // Room for a page of dense text (about 6 KB compressed) up front: pages
    // not written to are never touched, so this costs address space only,
    // and the document is never copied while it grows.
    out.reserve(pageCount * 8192 + 65536);
    render::PdfDocumentWriter pdf(out);
    {
        // Fonts are loaded and texts laid out against a context scaled as a
        // PDF page is, so that they measure as they do in cairo's PDFs.
        render::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        // Nothing drawn on this single pixel ends up in the document. The context only supplies
        // the scale at which fonts are loaded and measured.
        render::CairoPtr cr(cairo_create(surface.get()));
        Check(cairo_status(cr.get()), "PDF measuring context");
        // The scale must be set before the renderer is made, which expects a context already
        // carrying it.
        cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
        render::PageRenderer renderer(cr.get(), render::RenderOptions{options.interpretMarkup, options.ownLineBreaking}, pdf);
        for (std::size_t i = 0; i < pageCount; ++i) {
            const PreparedPage& page = PageAt(report, i);
            double width, height;
            render::PaperSizePx(page, width, height);
            // BeginPage empties the content buffer and resets the tracked colours, so it has to
            // come before DrawPage, and EndPage after it.
            pdf.BeginPage(width, height);
            renderer.DrawPage(page);
            pdf.EndPage();
        }
    }
    // Comes after the block, when the renderer is gone and the last page has been closed: the font
    // subsets are built here from the glyphs that the pages used.
    pdf.Finish(report.title, options.author);
    return out;
}

// Same document through cairo's PDF surface. It works with fonts our writer refuses, such as those
// with CFF outlines.
std::string ExportPdfWithCairo(const PreparedReport& report, const PdfOptions& options) {
    const std::size_t pageCount = std::max<std::size_t>(1, report.pages.size());
    const auto pageAt = [&](std::size_t i) -> const PreparedPage& { return PageAt(report, i); };

    std::string out;
    // Generous room up front: pages not written to are never touched, so this
    // costs address space only, and the document is not copied while growing.
    out.reserve(pageCount * 8192 + 65536);
    double width, height;
    // The surface cannot be created without a size, so the first page's is used; the loop sets the
    // size again for each page.
    render::PaperSizePx(pageAt(0), width, height);
    {
        // `out` is declared outside this block because the surface writes into it until it is
        // finished or destroyed.
        render::SurfacePtr surface(cairo_pdf_surface_create_for_stream(
            AppendToString, &out, width * kPointsPerPixel, height * kPointsPerPixel));
        Check(cairo_surface_status(surface.get()), "PDF surface");
        if (!report.title.empty())
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, report.title.c_str());
        if (!options.author.empty())
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, options.author.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Corvexa reports");

        render::CairoPtr cr(cairo_create(surface.get()));
        Check(cairo_status(cr.get()), "PDF drawing context");
        cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
        render::PageRenderer renderer(cr.get(), render::RenderOptions{options.interpretMarkup, options.ownLineBreaking});
        for (std::size_t i = 0; i < pageCount; ++i) {
            const PreparedPage& page = pageAt(i);
            render::PaperSizePx(page, width, height);
            // Cairo accepts a new size only before anything is drawn on the current page, so this
            // stands ahead of DrawPage.
            cairo_pdf_surface_set_size(surface.get(), width * kPointsPerPixel, height * kPointsPerPixel);
            renderer.DrawPage(page);
            // Emits the page and starts a blank one; without it the next page would be drawn over
            // this one.
            cairo_show_page(cr.get());
            // Checked after each page so that the message can name the page that failed, counted
            // from 1.
            Check(cairo_status(cr.get()), ("PDF page " + std::to_string(i + 1)).c_str());
        }
        // Finishing writes the remaining objects and the trailer through AppendToString. Only
        // afterwards does the surface status tell whether the whole document was produced, and
        // only then is `out` complete.
        cairo_surface_finish(surface.get());
        Check(cairo_surface_status(surface.get()), "PDF document");
    }
    return out;
}

// Our writer, page by page: each page's content stream is written out as
// soon as the page is drawn.
class DirectPdfStream final : public StreamingExport {
public:
    // Members are initialised in the order of their declaration, so `out_` exists before `pdf_`
    // takes a reference to it. The renderer is made in the body because the context must be scaled
    // first.
    DirectPdfStream(const PdfOptions& options, WriteBytes write)
        : options_(options),
          pdf_(out_, std::move(write)),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)),
          cr_(cairo_create(surface_.get())) {
        Check(cairo_status(cr_.get()), "PDF measuring context");
        cairo_scale(cr_.get(), kPointsPerPixel, kPointsPerPixel);
        renderer_ = std::make_unique<render::PageRenderer>(cr_.get(), render::RenderOptions{options.interpretMarkup, options.ownLineBreaking}, pdf_);
    }
    void AddPage(PreparedPage page) override {
        double width, height;
        render::PaperSizePx(page, width, height);
        pdf_.BeginPage(width, height);
        renderer_->DrawPage(page);
        pdf_.EndPage();
        ++pages_;
    }
    // The author argument is ignored; the author given in the options is written instead.
    void Finish(const std::string& title, const std::string&) override {
        if (pages_ == 0) AddPage(PreparedPage{});  // a report without pages: one blank page
        // The renderer draws into `pdf_`, so it is released before the document is closed.
        renderer_.reset();
        pdf_.Finish(title, options_.author);
    }

private:
    PdfOptions options_;
    // Holds only what has not been handed on yet: `pdf_` passes it to the callback and clears it
    // after each page. Declared before `pdf_`, which refers to it.
    std::string out_;
    render::PdfDocumentWriter pdf_;
    render::SurfacePtr surface_;
    render::CairoPtr cr_;
    std::unique_ptr<render::PageRenderer> renderer_;
    int pages_ = 0;
};

// Hands cairo's buffer to the callback as a view, without copying it. The closure points at a
// WriteBytes that must not move while the surface is open.
cairo_status_t WriteToCallback(void* closure, const unsigned char* data, unsigned int length) {
    (*static_cast<WriteBytes*>(closure))(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
}

// cairo's PDF surface, page by page; the surface is made with the first page,
// whose size it needs.
class CairoPdfStream final : public StreamingExport {
public:
    CairoPdfStream(const PdfOptions& options, WriteBytes write) : options_(options), write_(std::move(write)) {}
    void AddPage(PreparedPage page) override {
        double width, height;
        render::PaperSizePx(page, width, height);
        // True for the first page only, until Finish releases the surface.
        if (!surface_) Start(width, height);
        cairo_pdf_surface_set_size(surface_.get(), width * kPointsPerPixel, height * kPointsPerPixel);
        renderer_->DrawPage(page);
        cairo_show_page(cr_.get());
        // The increment inside the message runs on success too, so this is also what counts the
        // pages.
        Check(cairo_status(cr_.get()), ("PDF page " + std::to_string(++pages_)).c_str());
    }
    void Finish(const std::string& title, const std::string&) override {
        // Adding a blank page also creates the surface, so the lines below can rely on it.
        if (!surface_) AddPage(PreparedPage{});
        // The title is known only now; cairo writes the document properties when the surface is
        // finished, so this is still in time.
        if (!title.empty()) cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        // Released from the user to the used: the renderer draws on the context, and the context
        // on the surface.
        renderer_.reset();
        cr_.reset();
        cairo_surface_finish(surface_.get());
        Check(cairo_surface_status(surface_.get()), "PDF document");
        surface_.reset();
    }

private:
    // Creates surface, context and renderer in that order, each needing the one before. The size
    // is in pixels and is converted to points here.
    void Start(double width, double height) {
        surface_.reset(cairo_pdf_surface_create_for_stream(WriteToCallback, &write_, width * kPointsPerPixel,
                                                           height * kPointsPerPixel));
        Check(cairo_surface_status(surface_.get()), "PDF surface");
        if (!options_.author.empty())
            cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_AUTHOR, options_.author.c_str());
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "Corvexa reports");
        cr_.reset(cairo_create(surface_.get()));
        Check(cairo_status(cr_.get()), "PDF drawing context");
        cairo_scale(cr_.get(), kPointsPerPixel, kPointsPerPixel);
        renderer_ = std::make_unique<render::PageRenderer>(cr_.get(), render::RenderOptions{options_.interpretMarkup, options_.ownLineBreaking});
    }

    PdfOptions options_;
    // The surface holds the address of this member. Being declared before `surface_`, it is
    // destroyed after it, so output written while an unfinished surface is destroyed still finds
    // it.
    WriteBytes write_;
    render::SurfacePtr surface_;
    render::CairoPtr cr_;
    std::unique_ptr<render::PageRenderer> renderer_;
    int pages_ = 0;
};

}  // namespace

// Tries our own writer if asked for, and falls back to cairo only on PdfWriterUnsupported. The
// cairo export draws the whole report anew, so nothing of the first attempt remains.
std::string ExportPdf(const PreparedReport& report, const PdfOptions& options) {
    if (options.writer == PdfWriterKind::Direct) {
        try {
            return ExportPdfDirect(report, options);
        } catch (const render::PdfWriterUnsupported&) {
            // A font we do not embed ourselves (CFF outlines): cairo does.
        }
    }
    return ExportPdfWithCairo(report, options);
}

// `pageIndex` counts from 0, the message from 1: index 3 of a report with three pages says that
// page 4 does not exist.
std::string ExportPng(const PreparedReport& report, int pageIndex, double scale) {
    if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= report.pages.size())
        throw ExportException("page " + std::to_string(pageIndex + 1) + " does not exist; the report has " +
                              std::to_string(report.pages.size()) + " page(s)");
    double width, height;
    const PreparedPage& page = report.pages[static_cast<std::size_t>(pageIndex)];
    render::PaperSizePx(page, width, height);
    // Written as a negation so that NaN is refused along with zero and negative scales. A page of
    // 800 by 1100 pixels passes at scale 2 (1600 by 2200) and fails at 20, its height being 22000.
    if (!(scale > 0) || width * scale > kMaximumPngSide || height * scale > kMaximumPngSide)
        throw ExportException("PNG scale out of range: " + std::to_string(scale));

    // Rounded up so that a fraction of a pixel at the right or bottom edge is kept: 793.7 pixels
    // at scale 2 are 1587.4, giving an image 1588 wide.
    render::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                          static_cast<int>(std::ceil(width * scale)),
                                                          static_cast<int>(std::ceil(height * scale))));
    Check(cairo_surface_status(surface.get()), "PNG surface");
    render::CairoPtr cr(cairo_create(surface.get()));
    // A new image surface starts out black, so the paper is painted white first.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    {
        render::PageRenderer renderer(cr.get(), render::RenderOptions{});
        renderer.DrawPage(page);
    }
    Check(cairo_status(cr.get()), "PNG page");
    cairo_surface_flush(surface.get());
    std::string out;
    // Encodes into `out` piece by piece; the status covers both the encoder and the callback.
    Check(cairo_surface_write_to_png_stream(surface.get(), AppendToString, &out), "PNG encoding");
    return out;
}

// Unlike ExportPdf, there is no second attempt with cairo here: finished pages have already gone
// to `write` and cannot be taken back.
std::unique_ptr<StreamingExport> StreamPdf(const PdfOptions& options, WriteBytes write) {
    if (options.writer == PdfWriterKind::Direct) return std::make_unique<DirectPdfStream>(options, std::move(write));
    return std::make_unique<CairoPdfStream>(options, std::move(write));
}

}  // namespace report
