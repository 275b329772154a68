#pragma once
// Test support for the report engine and its exporters: a PDF read back as
// words with their boxes (poppler's pdftotext) and as the rectangles its
// content streams fill, and a PNG read back as pixels.
#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/PreparedPages.h"

namespace testing_support {

// A file in the temporary folder, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& suffix, const std::string& content = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct PdfWord {
    int page;  // from 1
    double left, top, right, bottom;
    std::string text;
};

// The words of a PDF in reading order with their boxes, in points times
// `unitsPerPoint` (96.0 / 72 gives the layouts' pixels).
std::vector<PdfWord> PdfWords(const std::string& pdf, double unitsPerPoint = 1.0);

// The words that share a baseline, left to right, the lines in page and
// reading order (pointers into `words`, which must outlive them).
std::vector<std::vector<const PdfWord*>> PdfLines(const std::vector<PdfWord>& words);
std::vector<std::string> LineTexts(const std::vector<const PdfWord*>& line);

std::string Inflate(std::string_view data);

struct FilledRect {
    report::Rect bounds;
    report::Color fill;
};

// The rectangles the document fills, in the order it draws them, with the
// page's units (the writer draws in pixels under one page transformation).
std::vector<FilledRect> FilledRectangles(const std::string& pdf);

// A PNG's pixels as 0xRRGGBB; a PNG that cannot be read throws.
class Pixels {
public:
    explicit Pixels(const std::string& png);
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    int Width() const;
    int Height() const;
    std::uint32_t At(double x, double y) const;
    // Whether `colour` appears anywhere in the box.
    bool Has(std::uint32_t colour, double x0, double y0, double x1, double y1) const;
    // The box {left, top, right, bottom} of the pixels that are not white
    // inside a region; right is -1 where there are none.
    std::array<int, 4> Ink(int x0, int y0, int x1, int y1) const;

private:
    cairo_surface_t* surface_;
};

// A picture's PNG bytes as the engine's picture objects hold them.
std::shared_ptr<const std::string> PngBytes(cairo_surface_t* surface);
// A PNG of one colour (components 0 to 1).
std::shared_ptr<const std::string> SolidPng(int width, int height, double red, double green, double blue);

}  // namespace testing_support
