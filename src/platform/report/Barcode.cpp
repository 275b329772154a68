/*
 * Turns a value into filled rectangles on a page, with the zint library doing the encoding. A
 * layout's type name is looked up first, then the value is checked and encoded into bars measured
 * in modules, and those bars are scaled into the view's area and appended to the caller's object
 * list. Caption text and quarter turns are added around that step; a turned view is laid out
 * upright first and its new objects are then rotated in place. Unsupported types and unusable
 * values end in a BarcodeException, thrown before anything has been appended.
 */
#include "platform/report/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/report/Layout.h"

namespace report {
namespace {

struct BarcodeName {
    const char* name;
    BarcodeType type;
};
// Several names may lead to one type: the A, B and C forms of EAN128 all become Gs1_128, so their
// letter has no effect on the encoding.
constexpr BarcodeName kBarcodeNames[] = {
    {"bcCode128", BarcodeType::Code128},           {"bcCode128A", BarcodeType::Code128A},
    {"bcCode128B", BarcodeType::Code128B},         {"bcCode128C", BarcodeType::Code128C},
    {"bcCodeEAN128", BarcodeType::Gs1_128},        {"bcCodeEAN128A", BarcodeType::Gs1_128},
    {"bcCodeEAN128B", BarcodeType::Gs1_128},       {"bcCodeEAN128C", BarcodeType::Gs1_128},
    {"bcCode39", BarcodeType::Code39},             {"bcCode39Extended", BarcodeType::Code39Extended},
    {"bcCode93", BarcodeType::Code93},             {"bcCode93Extended", BarcodeType::Code93},
    {"bcCodeCodabar", BarcodeType::Codabar},       {"bcCodeMSI", BarcodeType::Msi},
    {"bcCodePostNet", BarcodeType::PostNet},       {"bcCodeEAN8", BarcodeType::Ean8},
    {"bcCodeEAN13", BarcodeType::Ean13},           {"bcCodeUPC_A", BarcodeType::UpcA},
    {"bcCodeUPC_E0", BarcodeType::UpcE},           {"bcCodeUPC_E1", BarcodeType::UpcE},
    {"bcCode_2_5_interleaved", BarcodeType::Interleaved2of5},
    {"bcCode_2_5_industrial", BarcodeType::Industrial2of5},
    {"bcCode_2_5_matrix", BarcodeType::Matrix2of5},
    {"bcCodeQR", BarcodeType::QrCode},             {"bcCodePDF417", BarcodeType::Pdf417},
    {"bcCodeDataMatrix", BarcodeType::DataMatrix}, {"bcCodeAztec", BarcodeType::Aztec},
};

// Frees the symbol on every way out of EncodeBarcode, including its throws.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// An empty value counts as not all digits, so the digit-only types refuse it without a separate
// test.
bool AllDigits(std::string_view value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the library leaves to us: it would pad or re-size these values
// silently into another symbol than the layout asks for.
void CheckLength(BarcodeType type, std::string_view value) {
    switch (type) {
    case BarcodeType::Ean8:
        if (!AllDigits(value) || (value.size() != 7 && value.size() != 8))
            throw BarcodeException("EAN-8 takes 7 digits (8 with its check digit)");
        return;
    case BarcodeType::Ean13:
        if (!AllDigits(value) || (value.size() != 12 && value.size() != 13))
            throw BarcodeException("EAN-13 takes 12 digits (13 with its check digit)");
        return;
    case BarcodeType::UpcA:
        if (!AllDigits(value) || (value.size() != 11 && value.size() != 12))
            throw BarcodeException("UPC-A takes 11 digits (12 with its check digit)");
        return;
    case BarcodeType::Code128C:
        if (!AllDigits(value) || value.size() % 2 != 0)
            throw BarcodeException("Code 128C takes an even number of digits");
        return;
    case BarcodeType::Interleaved2of5:
        // Digits go in pairs; an odd count gets a leading zero, as bank slips expect.
        if (!AllDigits(value)) throw BarcodeException("Interleaved 2 of 5 takes digits only");
        return;
    // The remaining types are only checked for being empty here; characters or lengths they cannot
    // hold come back as an error from the library's encoder.
    default:
        if (value.empty()) throw BarcodeException("no value to encode");
        return;
    }
}

// Application identifiers in brackets, "[01]...", or in parentheses, "(01)...".
bool IsGs1Data(std::string_view value) { return !value.empty() && (value.front() == '[' || value.front() == '('); }

// Code128A and Code128C share the general Code 128 symbology, which picks its own code sets; for
// Code128C only the digit check in CheckLength sets it apart.
int Symbology(BarcodeType type, std::string_view value) {
    switch (type) {
    case BarcodeType::Code128:
    case BarcodeType::Code128A:
    case BarcodeType::Code128C: return BARCODE_CODE128;
    case BarcodeType::Code128B: return BARCODE_CODE128B;
    // The layouts' EAN-128 also takes plain digits (fiscal access keys)
    // with no application identifiers: those print as Code 128.
    case BarcodeType::Gs1_128: return IsGs1Data(value) ? BARCODE_GS1_128 : BARCODE_CODE128;
    case BarcodeType::Code39: return BARCODE_CODE39;
    case BarcodeType::Code39Extended: return BARCODE_EXCODE39;
    case BarcodeType::Code93: return BARCODE_CODE93;
    case BarcodeType::Codabar: return BARCODE_CODABAR;
    case BarcodeType::Msi: return BARCODE_MSI_PLESSEY;
    case BarcodeType::PostNet: return BARCODE_POSTNET;
    // With 8 digits the last one is already a check digit, which the CHK symbology verifies; with
    // 7 the library works it out and appends it. EAN-13 does the same with 13 and 12 digits.
    // CheckLength must have run first, because any other length would also land in the second
    // branch.
    case BarcodeType::Ean8: return value.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
    case BarcodeType::Ean13: return value.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX;
    case BarcodeType::UpcA: return BARCODE_UPCA;
    case BarcodeType::UpcE: return BARCODE_UPCE;
    case BarcodeType::Interleaved2of5: return BARCODE_C25INTER;
    case BarcodeType::Industrial2of5: return BARCODE_C25IND;
    case BarcodeType::Matrix2of5: return BARCODE_C25STANDARD;
    case BarcodeType::QrCode: return BARCODE_QRCODE;
    case BarcodeType::Pdf417: return BARCODE_PDF417;
    case BarcodeType::DataMatrix: return BARCODE_DATAMATRIX;
    case BarcodeType::Aztec: return BARCODE_AZTEC;
    }
    return BARCODE_CODE128;
}

// EncodeBarcode writes option_2 for these types alone, as the library gives that field other
// meanings elsewhere, such as the version of a QR code.
bool HasOptionalCheckDigit(BarcodeType type) {
    return type == BarcodeType::Code39 || type == BarcodeType::Code39Extended ||
           type == BarcodeType::Interleaved2of5 || type == BarcodeType::Industrial2of5 ||
           type == BarcodeType::Matrix2of5;
}

}  // namespace

std::optional<BarcodeType> BarcodeTypeFromName(std::string_view barType) {
    for (const BarcodeName& n : kBarcodeNames)
        if (NamesEqual(n.name, barType)) return n.type;
    return std::nullopt;
}

bool IsTwoDimensional(BarcodeType type) {
    return type == BarcodeType::QrCode || type == BarcodeType::Pdf417 || type == BarcodeType::DataMatrix ||
           type == BarcodeType::Aztec;
}

// The order matters: the settings must be on the symbol before it is encoded, and the vector
// drawing can only be made from an encoded symbol. The result is in modules, not pixels, and does
// not depend on the library symbol, which is freed on return.
BarcodeSymbol EncodeBarcode(BarcodeType type, std::string_view value, bool withCheckDigit) {
    CheckLength(type, value);
    SymbolPtr symbol(ZBarcode_Create());
    if (!symbol) throw BarcodeException("out of memory");
    symbol->symbology = Symbology(type, value);
    symbol->input_mode = UNICODE_MODE;
    // Square brackets are the library's default marking of application identifiers, so only the
    // parenthesised form needs the extra mode.
    if (type == BarcodeType::Gs1_128 && !value.empty() && value.front() == '(') symbol->input_mode |= GS1PARENS_MODE;
    symbol->show_hrt = 0;  // the text under the bars is ours, in the layout's font
    if (withCheckDigit && HasOptionalCheckDigit(type)) symbol->option_2 = 1;
    // Codes below ZINT_ERROR are warnings and still leave a usable symbol. The length is passed
    // because a string_view need not end in a null; it cannot be 0 here, which the library would
    // take as a request to look for that null, since CheckLength refuses empty values for every
    // type.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size())) >= ZINT_ERROR)
        throw BarcodeException(symbol->errtxt);
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        throw BarcodeException(symbol->errtxt);
    BarcodeSymbol out;
    out.twoDimensional = IsTwoDimensional(type);
    // The symbol's extent is taken from its bars: the library's own size
    // of the drawing does not cover them for every symbology.
    // The library's vectors draw a module two units wide (at scale 1).
    constexpr double kUnitsPerModule = 2;
    // A rectangle at x 20 and 4 units wide becomes a bar at module 10, 2 modules wide, and brings
    // the symbol's width to at least 12.
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        out.bars.push_back({r->x / kUnitsPerModule, r->y / kUnitsPerModule, r->width / kUnitsPerModule,
                            r->height / kUnitsPerModule});
        out.width = std::max(out.width, out.bars.back().left + out.bars.back().width);
        out.height = std::max(out.height, out.bars.back().top + out.bars.back().height);
    }
    // PlaceBarcode divides by both extents, so a symbol without any must not get past this point.
    if (out.bars.empty() || out.width <= 0 || out.height <= 0) throw BarcodeException("the value gives an empty symbol");
    return out;
}

// A linear symbol is stretched separately in each direction to fill the area. A two-dimensional
// one keeps its proportions: 20 by 20 modules in an area of 100 by 60 get the smaller scale, 3,
// and the 60 wide result starts 20 from the left. It is centred across but stays at the top. An
// area without width or height adds nothing.
void PlaceBarcode(const BarcodeSymbol& symbol, const Rect& area, Color color, std::vector<PageObject>& out) {
    if (area.width <= 0 || area.height <= 0) return;
    double sx = area.width / symbol.width;
    double sy = area.height / symbol.height;
    double left = area.left;
    if (symbol.twoDimensional) {
        sx = sy = std::min(sx, sy);
        left += (area.width - symbol.width * sx) / 2;
    }
    for (const Rect& bar : symbol.bars) {
        ShapeObject shape;
        shape.bounds = {left + bar.left * sx, area.top + bar.top * sy, bar.width * sx, bar.height * sy};
        shape.fill = color;
        shape.frame = {0, 0, kNoColor};
        out.emplace_back(shape);
    }
}

namespace {

// Quarter turns counter-clockwise of a view's Rotation (0, 90, 180, 270).
int QuarterTurns(double rotation) {
    // The remainder of a negative number is negative in C++, hence the added 4: -90 gives -1 and
    // then 3, the same as 270. Angles between quarter turns go to the nearest one.
    const long turns = std::lround(rotation / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// Turns what was laid out in a box of `size` (reading from left to right)
// into `bounds` by `turns` quarter turns counter-clockwise.
void TurnInto(std::vector<PageObject>& objects, std::size_t from, const Rect& size, const Rect& bounds, int turns) {
    const auto turn = [&](const Rect& r) -> Rect {
        const double x = r.left - size.left, y = r.top - size.top;
        switch (turns) {
        // In a box 100 wide, a bar at x 10, y 5, sized 20 by 8, lands at x 5, y 70, sized 8 by 20:
        // the start of the reading direction ends up at the bottom.
        case 1: return {bounds.left + y, bounds.top + size.width - x - r.width, r.height, r.width};
        case 2: return {bounds.left + size.width - x - r.width, bounds.top + size.height - y - r.height, r.width, r.height};
        case 3: return {bounds.left + size.height - y - r.height, bounds.top + x, r.height, r.width};
        default: return {bounds.left + x, bounds.top + y, r.width, r.height};
        }
    };
    // Objects before `from` were in the list already and belong to others, so they keep their
    // place.
    for (std::size_t i = from; i < objects.size(); ++i) {
        if (auto* shape = std::get_if<ShapeObject>(&objects[i])) shape->bounds = turn(shape->bounds);
        if (auto* text = std::get_if<TextObject>(&objects[i])) {
            text->bounds = turn(text->bounds);
            // Turning the bounds moves only the box; the text needs its own angle to run along it.
            text->rotation = 90.0 * turns;
        }
    }
}

}  // namespace

void LayoutBarcode(const View& view, std::string_view value, const Rect& bounds, std::vector<PageObject>& out) {
    const std::optional<BarcodeType> type = BarcodeTypeFromName(view.barType);
    if (!type) throw BarcodeException("this barcode type is not supported");
    const int turns = QuarterTurns(view.rotation);
    if (turns != 0) {
        // Laid out reading from left to right in a box of the turned size, then turned.
        View upright = view;
        // With the rotation cleared, the call below takes the unturned path, so the recursion is
        // one level deep.
        upright.rotation = 0;
        // Odd turns swap the sides, so automatic sizes and the caption are worked out along the
        // reading direction.
        const Rect size = turns % 2 ? Rect{0, 0, bounds.height, bounds.width} : Rect{0, 0, bounds.width, bounds.height};
        const std::size_t from = out.size();
        LayoutBarcode(upright, value, size, out);
        TurnInto(out, from, size, bounds, turns);
        return;
    }
    const BarcodeSymbol symbol = EncodeBarcode(*type, value, view.barCheckDigit);
    Rect bars = bounds;
    // At its own size, a linear symbol's modules are `barZoom` pixels wide
    // whatever the view's width; a two-dimensional symbol is as large as its
    // modules make it, from the view's top-left corner.
    if (view.barAutoSize && !symbol.twoDimensional) bars.width = symbol.width * view.barZoom;
    if (view.barAutoSize && symbol.twoDimensional) {
        const double module = view.barPixelSize * view.barZoom;
        bars.width = symbol.width * module;
        bars.height = symbol.height * module;
    }
    if (view.barShowText && !symbol.twoDimensional) {
        TextObject text;
        // The font size goes from points to pixels at 96 per inch, plus a fifth for line spacing:
        // 10 pt takes 16, leaving 84 of a height of 100 for the bars. The cap at half the height
        // keeps a large font from squeezing the bars out.
        const double textHeight = std::min(bounds.height / 2, view.font.sizePt * 96.0 / 72.0 * 1.2);
        bars.height -= textHeight;
        // Taken from the bars rather than the view, so the caption stays centred under a symbol
        // that sized itself.
        text.bounds = {bars.left, bars.top + bars.height, bars.width, textHeight};
        text.text = value;
        text.font = view.font;
        text.gapX = text.gapY = 0;
        text.hAlign = HAlign::Center;
        text.wordWrap = false;
        text.value.kind = CellValue::Kind::Text;
        PlaceBarcode(symbol, bars, view.font.color, out);
        out.emplace_back(std::move(text));
        return;
    }
    PlaceBarcode(symbol, bars, view.font.color, out);
}

// Draws a grey frame and encodes nothing, so it also works without a value, where LayoutBarcode
// would throw.
void LayoutEmptyBarcode(const Rect& bounds, std::vector<PageObject>& out) {
    ShapeObject box;
    box.bounds = bounds;
    box.frame = {kFrameAll, 1, 0x808080};
    out.emplace_back(box);
}

}  // namespace report
