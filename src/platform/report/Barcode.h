#pragma once
// Barcodes as vector drawings: the symbol's dark modules become filled
// rectangles among the band's page objects, so that PDF pages carry sharp
// bars at any zoom and printers need no picture of them.
//
//     std::optional<BarcodeType> type = BarcodeTypeFromName("bcCode_2_5_interleaved");
//     BarcodeSymbol symbol = EncodeBarcode(*type, "34191790010104351004791020150008291070026000", false);
//     PlaceBarcode(symbol, {left, top, width, height}, 0x000000, band.objects);
//
// A value the symbology cannot carry (letters in an EAN-13, a Code 128C of
// odd digits...) raises BarcodeException with the reason; the band engine
// turns it into a warning and prints an empty box.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
#include "platform/report/PreparedPages.h"

namespace report {

CORVEXA_DECLARE_EXCEPTION(BarcodeException, ReportException);

enum class BarcodeType {
    Code128, Code128A, Code128B, Code128C, Gs1_128,
    Code39, Code39Extended, Code93, Codabar, Msi, PostNet,
    Ean8, Ean13, UpcA, UpcE,
    Interleaved2of5, Industrial2of5, Matrix2of5,
    QrCode, Pdf417, DataMatrix, Aztec,
};

// The layout documents' BarType names (bcCode128, bcCodeEAN13, bcCodeQR...),
// case-insensitive; nullopt for a type we cannot draw.
std::optional<BarcodeType> BarcodeTypeFromName(std::string_view barType);
bool IsTwoDimensional(BarcodeType type);

// The dark modules of one symbol, in module units from its top-left corner.
struct BarcodeSymbol {
    bool twoDimensional = false;
    double width = 0, height = 0;
    std::vector<Rect> bars;
};

// `withCheckDigit` adds the optional check digit of the symbologies that
// have one (Code 39, the 2 of 5 family); the others always carry theirs.
BarcodeSymbol EncodeBarcode(BarcodeType type, std::string_view value, bool withCheckDigit);

// Scales the symbol into `area`: linear symbols fill it (bars as tall as the
// area), two-dimensional ones keep square modules, centred across.
void PlaceBarcode(const BarcodeSymbol& symbol, const Rect& area, Color color, std::vector<PageObject>& out);

// A layout's barcode view printing `value` in `bounds`: the bars in the
// font's colour and, for linear symbols that show it, the value under them
// as text (the cell the spreadsheet exports keep; they leave bars out).
// BarcodeException for an unknown type or a value the type cannot carry.
void LayoutBarcode(const View& view, std::string_view value, const Rect& bounds, std::vector<PageObject>& out);
// Where a barcode cannot print: a framed empty box of its size.
void LayoutEmptyBarcode(const Rect& bounds, std::vector<PageObject>& out);

}  // namespace report
