/*
 * Builds the texts and bands that the export tests put on prepared pages, and brings the read-back
 * helpers into report::testing. Text() is the base: Number() calls it and adds a typed value, and
 * Band() takes the finished objects.
 */
#pragma once
// Hand-built prepared pages; exports are read back with outside tools.
#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "PdfReadBack.h"
#include "platform/report/PreparedPages.h"

namespace report::testing {

inline TextObject Text(double left, double top, double width, double height, std::string text) {
    TextObject t;
    t.bounds = {left, top, width, height};
    t.text = std::move(text);
    return t;
}

// The value and its printed form are passed separately and not checked against each other; the
// height is fixed at 18.
inline TextObject Number(double left, double top, double width, double number, std::string printed,
                         std::string format = {}) {
    TextObject t = Text(left, top, width, 18, std::move(printed));
    t.value.kind = CellValue::Kind::Number;
    t.value.number = number;
    t.displayFormat = std::move(format);
    t.hAlign = HAlign::Right;
    return t;
}

// Objects keep their own coordinates: top is not added to them, so callers repeat the page
// position in each object.
inline PreparedBand Band(BandKind kind, double top, double height, std::vector<PageObject> objects) {
    PreparedBand band;
    band.kind = kind;
    band.top = top;
    band.height = height;
    band.objects = std::move(objects);
    return band;
}

using testing_support::PdfWord;
using testing_support::PdfWords;
using testing_support::Pixels;
using testing_support::PngBytes;
using testing_support::RunCommandChecked;
using testing_support::SolidPng;
using testing_support::TempFile;

}  // namespace report::testing
