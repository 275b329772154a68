/*
 * Collects painted rectangles by replaying a PDF's drawing operators. FilledRectangles walks the
 * Flate streams in file order, has Inflate decompress each one and reads the result token by
 * token: numbers pile up as operands until an operator arrives. Rectangles wait in a path until a
 * paint operator pairs them with the current fill colour. Operands, path and colour start afresh
 * in each stream.
 */
#pragma once
// The rectangles a PDF fills, read back from its content streams: the tests
// of drawings (bars of charts and barcodes) compare them with the data.
#include <zlib.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/PreparedPages.h"

namespace report {

// Decodes while zlib reports Z_OK, so the end of the stream and an error both stop the loop; cut
// or damaged data yields the bytes decoded until then.
inline std::string Inflate(std::string_view data) {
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

struct FilledRect {
    Rect bounds;
    Color fill;
};

// The rectangles the document fills, in the order it draws them, with the
// page's units (the writer draws in pixels under one page transformation).
inline std::vector<FilledRect> FilledRectangles(const std::string& pdf) {
    std::vector<FilledRect> out;
    for (std::size_t at = 0; (at = pdf.find("/FlateDecode", at)) != std::string::npos;) {
        const std::size_t begin = pdf.find("stream", at);
        if (begin == std::string::npos) break;
        const std::size_t dataStart = pdf.find('\n', begin) + 1;
        const std::size_t end = pdf.find("endstream", dataStart);
        // Without an endstream this is npos, and the next find from there ends the loop.
        at = end;
        std::istringstream tokens(Inflate(std::string_view(pdf).substr(dataStart, end - dataStart)));
        std::vector<double> numbers;
        std::vector<Rect> path;
        Color fill = 0;
        for (std::string token; tokens >> token;) {
            char* rest = nullptr;
            const double number = std::strtod(token.c_str(), &rest);
            if (rest && *rest == '\0' && !token.empty()) {
                numbers.push_back(number);
                continue;
            }
            if (token == "re" && numbers.size() >= 4) {
                const auto n = numbers.end();
                path.push_back({n[-4], n[-3], n[-2], n[-1]});
            } else if (token == "rg" && numbers.size() >= 3) {
                const auto n = numbers.end();
                // Red goes in the lowest byte: operands 0 0.376 0.376 round to 0, 96, 96 and give
                // 0x606000.
                fill = static_cast<Color>(std::lround(n[-3] * 255)) | static_cast<Color>(std::lround(n[-2] * 255)) << 8 |
                       static_cast<Color>(std::lround(n[-1] * 255)) << 16;
            } else if (token == "f" || token == "B" || token == "f*" || token == "B*") {
                for (const Rect& r : path) out.push_back({r, fill});
                path.clear();
            } else if (token == "n" || token == "S") {
                // A path ended without a fill, such as an outline, must not leak into the next
                // fill.
                path.clear();
            }
            numbers.clear();
        }
    }
    return out;
}

}  // namespace report
