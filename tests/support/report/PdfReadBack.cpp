/*
 * Turns rendered output back into values a test can compare: words and filled rectangles from PDF
 * bytes, pixels from PNG bytes. Words come from pdftotext run on a TempFile, and PdfLines groups
 * them by pointing into the caller's vector. Rectangles come from the PDF's own drawing commands,
 * which FilledRectangles reads after Inflate has unpacked each stream. Pixels owns the cairo
 * surface it decodes, while PngBytes and SolidPng go the other way and produce PNG bytes.
 */
#include "PdfReadBack.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "Command.h"

namespace testing_support {

TempFile::TempFile(const std::string& suffix, const std::string& content) {
    // mkstemp wants the six X at the end of the name, so it only picks a fresh one here; its empty
    // file is removed and the content goes under that name plus the suffix.
    char name[] = "/tmp/corvexa_test_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    std::remove(name);
    path_ = std::string(name) + suffix;
    std::ofstream(path_, std::ios::binary) << content;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

namespace {

// pdftotext writes the words as XHTML text.
std::string Unescaped(std::string text) {
    // "&amp;" comes last, so that "&amp;lt;" ends as the literal text "&lt;" and is not turned
    // into "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities)
        for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += std::strlen(plain))
            text.replace(at, std::strlen(entity), plain);
    return text;
}

}  // namespace

std::vector<PdfWord> PdfWords(const std::string& pdf, double unitsPerPoint) {
    const TempFile file(".pdf", pdf);
    const std::string html = RunCommand("pdftotext -bbox " + file.Path() + " - 2>&1");
    // The word itself may be matched up to the next "<" because pdftotext writes that character as
    // an entity.
    static const std::regex kWord(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    int page = 0;
    std::istringstream lines(html);
    for (std::string line; std::getline(lines, line);) {
        // The page element comes before its words, so page numbers start at 1.
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (std::regex_search(line, m, kWord))
            words.push_back({page, std::stod(m[1]) * unitsPerPoint, std::stod(m[2]) * unitsPerPoint,
                             std::stod(m[3]) * unitsPerPoint, std::stod(m[4]) * unitsPerPoint, Unescaped(m[5])});
    }
    return words;
}

// The result points into words, which must outlive it and stay unchanged in size.
std::vector<std::vector<const PdfWord*>> PdfLines(const std::vector<PdfWord>& words) {
    std::vector<std::vector<const PdfWord*>> lines;
    for (const PdfWord& w : words) {
        // A word joins a line when its bottom is less than 1.5 from that of the line's first found
        // word, in the units PdfWords was asked for. Bottoms of 100, 101.4 and 102 give two lines,
        // since 102 is compared with 100 and not with 101.4.
        auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.front()->page == w.page && std::fabs(l.front()->bottom - w.bottom) < 1.5;
        });
        if (line == lines.end()) lines.push_back({&w});
        else line->push_back(&w);
    }
    // Sorting has to wait until the grouping is done, because it changes which word is at the
    // front.
    for (auto& line : lines)
        std::sort(line.begin(), line.end(), [](const PdfWord* a, const PdfWord* b) { return a->left < b->left; });
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a.front()->page != b.front()->page ? a.front()->page < b.front()->page : a.front()->bottom < b.front()->bottom;
    });
    return lines;
}

std::vector<std::string> LineTexts(const std::vector<const PdfWord*>& line) {
    std::vector<std::string> out;
    for (const PdfWord* w : line) out.push_back(w->text);
    return out;
}

// Answers whatever could be unpacked: the loop ends at the end of the stream, on damaged data, and
// also on input cut short, where inflate can make no more progress and stops reporting Z_OK.
std::string Inflate(std::string_view data) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 65536> buffer;
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = buffer.size();
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}

// Coordinates are the operands as written in the stream; transformations set with cm are not
// applied to them.
std::vector<FilledRect> FilledRectangles(const std::string& pdf) {
    std::vector<FilledRect> out;
    for (std::size_t at = 0; (at = pdf.find("/FlateDecode", at)) != std::string::npos;) {
        const std::size_t begin = pdf.find("stream", at);
        if (begin == std::string::npos) break;
        // Searching for the line feed accepts both LF and CRLF after the keyword.
        const std::size_t dataStart = pdf.find('\n', begin) + 1;
        const std::size_t end = pdf.find("endstream", dataStart);
        // Going on from the end of this stream takes each one once; npos here ends the search.
        at = end;
        std::istringstream tokens(Inflate(std::string_view(pdf).substr(dataStart, end - dataStart)));
        std::vector<double> numbers;
        std::vector<report::Rect> path;
        report::Color fill = 0;
        for (std::string token; tokens >> token;) {
            char* rest = nullptr;
            const double number = std::strtod(token.c_str(), &rest);
            // Operands precede their operator in PDF, so numbers are gathered until another token
            // comes: "10 20 30 40 re" gives the rectangle 10, 20, 30, 40. The list is cleared
            // after each operator so that nothing leaks into the next.
            if (rest && *rest == '\0' && !token.empty()) {
                numbers.push_back(number);
                continue;
            }
            if (token == "re" && numbers.size() >= 4) {
                const auto n = numbers.end();
                path.push_back({n[-4], n[-3], n[-2], n[-1]});
            } else if (token == "rg" && numbers.size() >= 3) {
                const auto n = numbers.end();
                // Components run from 0 to 1 and red goes into the lowest byte: "1 0.5 0 rg" gives
                // 255, 128 and 0, that is 0x0080FF.
                fill = static_cast<report::Color>(std::lround(n[-3] * 255)) | static_cast<report::Color>(std::lround(n[-2] * 255)) << 8 |
                       static_cast<report::Color>(std::lround(n[-1] * 255)) << 16;
            } else if (token == "f" || token == "B" || token == "f*" || token == "B*") {
                // One fill paints all rectangles gathered since the path began; a path that is
                // only stroked or dropped adds none.
                for (const report::Rect& r : path) out.push_back({r, fill});
                path.clear();
            } else if (token == "n" || token == "S") {
                path.clear();
            }
            numbers.clear();
        }
    }
    return out;
}

Pixels::Pixels(const std::string& png) {
    struct Reader {
        const std::string* bytes;
        std::size_t pos;
    } reader{&png, 0};
    // A lambda without captures can serve as cairo's C callback, so the read position travels
    // through the closure pointer. Cairo expects exactly the length it asks for, hence the error
    // when fewer bytes remain.
    surface_ = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->pos, length);
            r->pos += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface_));
        // The destructor does not run after a throw, so the surface is released here.
        cairo_surface_destroy(surface_);
        throw std::runtime_error("not a readable PNG (" + std::to_string(png.size()) + " bytes): " + reason);
    }
}

Pixels::~Pixels() { cairo_surface_destroy(surface_); }

int Pixels::Width() const { return cairo_image_surface_get_width(surface_); }
int Pixels::Height() const { return cairo_image_surface_get_height(surface_); }

// Gives 0xRRGGBB, the top byte masked off because it holds alpha or nothing defined. Rows are
// found by the stride, which may exceed the width in bytes. Fractions are cut, so 12.9 reads
// column 12; the point must lie inside the image, as no range is checked.
std::uint32_t Pixels::At(double x, double y) const {
    const auto* row = cairo_image_surface_get_data(surface_) + static_cast<int>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)] & 0xFFFFFF;
}

// The right and lower edges are excluded, and an empty area answers false.
bool Pixels::Has(std::uint32_t colour, double x0, double y0, double x1, double y1) const {
    for (double y = y0; y < y1; ++y)
        for (double x = x0; x < x1; ++x)
            if (At(x, y) == colour) return true;
    return false;
}

// Left, top, right and bottom of the pixels that are not pure white, all inclusive: a single dark
// pixel at 5, 7 gives {5, 7, 5, 7}. A blank area leaves {x1, y1, -1, -1}, so a negative third
// value means no ink.
std::array<int, 4> Pixels::Ink(int x0, int y0, int x1, int y1) const {
    std::array<int, 4> box{x1, y1, -1, -1};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != 0xFFFFFF) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
    return box;
}

// Cairo hands over the PNG in pieces, so each is appended. The surface stays the caller's to
// destroy.
std::shared_ptr<const std::string> PngBytes(cairo_surface_t* surface) {
    auto bytes = std::make_shared<std::string>();
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        bytes.get());
    return bytes;
}

// Components run from 0 to 1; 1, 0, 0 reads back through Pixels::At as 0xFF0000.
std::shared_ptr<const std::string> SolidPng(int width, int height, double red, double green, double blue) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto bytes = PngBytes(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace testing_support
