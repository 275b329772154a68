/*
 * Writes PDF syntax directly: drawing calls in pixels become operators in a page buffer, which is
 * compressed into an object of the file when the page ends. BeginPage resets that buffer, the
 * drawing methods append to it, and EndPage writes it out. Fonts and pictures get a short name at
 * first use; pictures are written at once, fonts only in Finish, when the glyphs used are known.
 * Finish then writes the shared objects, whose numbers are fixed from the start, and the
 * cross-reference table, so it comes last. Byte offsets count from the start of the file,
 * including output already handed on.
 */
#include "platform/report/export/PdfWriter.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/report/export/Exporters.h"

namespace report::render {

namespace {

// The same 0.75 is spelled out in the matrix that BeginPage writes; the two have to agree.
constexpr double kPointsPerPixel = 72.0 / 96.0;
// Glyphs closer than this (pixels) to where the previous glyph's width puts
// them need no position adjustment.
constexpr double kPositionTolerance = 0.01;

using HbFacePtr = std::unique_ptr<hb_face_t, void (*)(hb_face_t*)>;
using HbFontPtr = std::unique_ptr<hb_font_t, void (*)(hb_font_t*)>;
using HbBlobPtr = std::unique_ptr<hb_blob_t, void (*)(hb_blob_t*)>;
using HbSetPtr = std::unique_ptr<hb_set_t, void (*)(hb_set_t*)>;
using HbSubsetInputPtr = std::unique_ptr<hb_subset_input_t, void (*)(hb_subset_input_t*)>;

// Numbers as PDF wants them: at most three decimals, no exponent, no
// trailing zeros; integer arithmetic only (this runs for every glyph).
void AppendNumber(std::string& out, double value) {
    // Rounds once to whole thousandths, so -12.3456 becomes -12346 and prints as -12.346. A value
    // such as -0.0004 rounds to 0 first and so gets no minus sign.
    long long thousandths = std::llround(value * 1000);
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    // Large enough: after the division by 1000 at most 16 digits remain, followed by a point and
    // three decimals.
    char buffer[24];
    long long whole = thousandths / 1000;
    int fraction = static_cast<int>(thousandths % 1000);
    auto end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
    // Writes decimals only while something is left. For 7.05 the fraction is 50: it gives 0, then
    // 5, then nothing remains, so the last zero is not written.
    if (fraction != 0) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + fraction / 100);
        fraction %= 100;
        if (fraction != 0) {
            *end++ = static_cast<char>('0' + fraction / 10);
            fraction %= 10;
            if (fraction != 0) *end++ = static_cast<char>('0' + fraction);
        }
    }
    out.append(buffer, end);
}

// The longest value, the smallest long long, takes 20 characters, so the conversion cannot run out
// of room.
void AppendInteger(std::string& out, long long value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the low 16 bits as four digits: 65 gives 0041. Higher bits are dropped.
void AppendHex4(std::string& out, unsigned value) {
    const char digits[4] = {kHex[(value >> 12) & 15], kHex[(value >> 8) & 15], kHex[(value >> 4) & 15], kHex[value & 15]};
    out.append(digits, 4);
}

// A text string for the document properties: plain when ASCII, otherwise
// UTF-16BE with a byte order mark.
std::string TextString(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string out;
    if (ascii) {
        out += '(';
        // Parentheses delimit the string and the backslash escapes, so these three are escaped: Q1
        // (draft) becomes (Q1 \(draft\)).
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        out += ')';
        return out;
    }
    // In hexadecimal nothing needs escaping: é becomes <FEFF00E9>, the first four digits being the
    // byte order mark.
    out = "<FEFF";
    glong length = 0;
    gunichar2* utf16 = g_utf8_to_utf16(utf8.c_str(), static_cast<glong>(utf8.size()), nullptr, &length, nullptr);
    // The conversion gives null for invalid UTF-8; the string then consists of the byte order mark
    // alone.
    if (utf16) {
        for (glong i = 0; i < length; ++i) AppendHex4(out, utf16[i]);
        g_free(utf16);
    }
    out += '>';
    return out;
}

// As in TextString but without brackets and mark, for the character maps. A character beyond
// U+FFFF becomes a surrogate pair: U+1F600 gives D83DDE00. Invalid text adds nothing.
void AppendUtf16Hex(std::string& out, std::string_view utf8) {
    glong length = 0;
    gunichar2* utf16 = g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &length, nullptr);
    if (!utf16) return;
    for (glong i = 0; i < length; ++i) AppendHex4(out, utf16[i]);
    g_free(utf16);
}

// A name token: characters outside the regular set are left out.
std::string NameToken(const std::string& text) {
    // Noto Sans becomes NotoSans. If nothing is left, a fixed word stands in, because the name
    // after the subset tag should not be empty.
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", c)) out += c;
    }
    return out.empty() ? "Font" : out;
}

// One zlib state serves the document's streams and is reset between them, which saves allocating
// it anew for each page. It owns memory freed by deflateEnd, hence no copying.
class Deflater {
public:
    Deflater() {
        // The fastest level: somewhat larger files in exchange for quicker exports.
        if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK) throw ExportException("PDF: compressor not available");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The compressed `data`, valid until the next call. The buffer only
    // grows: pages are alike, and clearing it every time costs.
    std::string_view Compress(std::string_view data) {
        deflateReset(&stream_);
        // With room for the worst case, a single call with Z_FINISH takes in the whole input, so
        // any result other than Z_STREAM_END is an error.
        const std::size_t bound = deflateBound(&stream_, data.size());
        if (buffer_.size() < bound) buffer_.resize(bound);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw ExportException("PDF: compression failed");
        // Only the first `total_out` bytes belong to this stream; what follows in the buffer may
        // be left from a longer one.
        return {buffer_.data(), static_cast<std::size_t>(stream_.total_out)};
    }

private:
    z_stream stream_{};
    std::vector<char> buffer_;
};

// Font tables store numbers with the high byte first. The casts to unsigned char keep bytes above
// 127 from being sign-extended; callers wanting a signed value convert the result.
std::uint16_t ReadU16(const char* data) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data[0]) << 8) | static_cast<unsigned char>(data[1]));
}

// The number of colour components of a JPEG (1 grey, 3 colour, 4 CMYK),
// read from its frame header; 3 when none is found.
int JpegComponents(const unsigned char* data, unsigned long length) {
    // Skips the two-byte start marker. Each segment then begins with FF, a marker byte and a
    // two-byte length.
    unsigned long at = 2;
    while (at + 9 < length) {
        if (data[at] != 0xFF) return 3;
        const unsigned char marker = data[at + 1];
        const unsigned segment = (static_cast<unsigned>(data[at + 2]) << 8) | data[at + 3];
        // The frame headers lie between C0 and CF, except for C4, C8 and CC, which mean other
        // things. The component count follows length, precision, height and width, nine bytes from
        // the segment's start.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return data[at + 9];
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20. Even a length of 0 moves on, so the loop ends.
        at += 2 + segment;
    }
    return 3;
}

}  // namespace

// State of one document: the output, the page being drawn, and the fonts and pictures met so far.
// Object numbers are handed out by NewObject, and an object's position is noted when BeginObject
// writes it.
struct PdfDocumentWriter::Impl {
    // One embedded font file, shared by every size it is drawn at.
    struct EmbeddedFont {
        // Holds a reference of its own, so the face can still be subset in Finish after pango has
        // let go of the font. It also keeps the address, a key in `fontsByFace`, from being
        // reused.
        HbFacePtr face{nullptr, hb_face_destroy};
        HbFontPtr unscaled{nullptr, hb_font_destroy};  // advances in font units
        unsigned unitsPerEm = 1000;
        std::string resourceName;                      // F0, F1, ...
        std::vector<double> widths;                    // per glyph, -1 until asked
        std::vector<std::uint8_t> used;                // glyph drawn at least once
        // Consulted in WriteFont only for glyphs to which the font's character map gives no text.
        std::map<unsigned, std::string> clusterTexts;  // glyphs the character map cannot explain
    };
    // A pango font as drawn: its embedded file and its size in pixels.
    struct FontUse {
        // Points into `fonts`, whose entries are allocated one by one and do not move when the
        // vector grows.
        EmbeddedFont* embedded;
        double size;
    };

    // Keeps a reference to the output string, which therefore has to outlive the writer.
    Impl(std::string& output, std::function<void(std::string_view)> drainTo)
        : out(output), drain(std::move(drainTo)) {
        // The second line is a comment with bytes above 127, by which tools recognise the file as
        // binary.
        out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        // Reserves numbers 0 to 4, so the first call of NewObject returns 5.
        offsets.assign(kFirstFreeObject, 0);
    }

    // Fixed in advance because pages refer to the page tree and the resources long before Finish
    // writes them. The literal references in the output, such as 2 0 R and 3 0 R, must match these
    // values.
    static constexpr int kCatalog = 1, kPageTree = 2, kResources = 3, kInfo = 4, kFirstFreeObject = 5;

    // Finished objects not yet handed on; without a drain, the whole document so far.
    std::string& out;
    // Takes what is complete (after each page and at the end) when set.
    std::function<void(std::string_view)> drain;
    // Number of bytes already handed on, needed because offsets count from the start of the file.
    std::size_t drained = 0;
    std::vector<std::size_t> offsets;  // by object number; 0 for object 0
    // In page order; Finish lists them in the page tree.
    std::vector<int> pageObjects;
    // Operators of the current page, uncompressed. Kept apart from `out`, so a picture object can
    // be written while a page is half drawn.
    std::string content;
    Deflater deflater;
    double pageWidth = 0, pageHeight = 0;
    std::vector<std::unique_ptr<EmbeddedFont>> fonts;
    std::unordered_map<hb_face_t*, EmbeddedFont*> fontsByFace;
    // Keyed by address without holding a reference, like `pictures` below: a font or picture must
    // stay alive while drawing goes on, or a new one at the same address would be taken for it.
    std::unordered_map<PangoFont*, FontUse> fontUses;
    std::unordered_map<cairo_surface_t*, std::string> pictures;  // resource names
    std::vector<std::pair<std::string, int>> pictureObjects;
    // What the page's graphics state holds, to leave out repeated operators.
    Color fillColor = kNoColor, strokeColor = kNoColor;
    // -1 stands for unknown and equals no real width, so the next stroke sets it.
    double lineWidth = -1;

    // With 50000 bytes handed on and 120 waiting in `out`, the next object starts at 50120.
    std::size_t Position() const { return drained + out.size(); }

    // Called only between objects, so the receiver gets them whole. The count must be raised
    // before the string is cleared, or later offsets would be too small.
    void Drain() {
        if (!drain) return;
        drain(out);
        drained += out.size();
        out.clear();
    }

    // Only reserves the number, so that others can refer to the object before it is written. Each
    // reserved number must be passed to BeginObject before Finish writes the cross-reference
    // table, which lists it as in use.
    int NewObject() {
        offsets.push_back(0);
        return static_cast<int>(offsets.size()) - 1;
    }

    // Records the offset, so it must be called exactly where the object starts, with nothing
    // appended in between.
    void BeginObject(int number) {
        offsets[static_cast<std::size_t>(number)] = Position();
        AppendInteger(out, number);
        out += " 0 obj\n";
    }

    // Writes a whole stream object. `compress` is false for data that is already encoded, whose
    // filter the caller names in `dictionary`; the length written is that of the bytes actually
    // stored.
    void WriteStream(int number, std::string_view dictionary, std::string_view data, bool compress) {
        BeginObject(number);
        std::string_view body = data;
        if (compress) body = deflater.Compress(data);
        out += "<< ";
        out += dictionary;
        if (compress) out += " /Filter /FlateDecode";
        out += " /Length ";
        AppendInteger(out, static_cast<long long>(body.size()));
        out += " >>\nstream\n";
        // Copies the compressed bytes while they are still valid; the next Compress overwrites
        // them.
        out += body;
        out += "\nendstream\nendobj\n";
    }

    // Skips the operator when the colour is already set. This is right only as long as `fillColor`
    // mirrors the page's graphics state, which is why BeginPage and Pop reset it.
    void SetFill(Color color) {
        if (color == fillColor) return;
        fillColor = color;
        AppendColor(color);
        content += " rg\n";
    }

    // Colour and width are tracked separately, so a change of one does not repeat the other.
    void SetStroke(Color color, double width) {
        if (color != strokeColor) {
            strokeColor = color;
            AppendColor(color);
            content += " RG\n";
        }
        if (width != lineWidth) {
            lineWidth = width;
            AppendNumber(content, width);
            content += " w\n";
        }
    }

    // Red is in the lowest byte, then green, then blue: 0x336699 gives 0.6 0.4 0.2.
    void AppendColor(Color color) {
        AppendNumber(content, (color & 0xFF) / 255.0);
        content += ' ';
        AppendNumber(content, ((color >> 8) & 0xFF) / 255.0);
        content += ' ';
        AppendNumber(content, ((color >> 16) & 0xFF) / 255.0);
    }

    // `op` brings its own spaces and line end, so the same helper serves path operators and the
    // end of a matrix.
    void Point(double x, double y, const char* op) {
        AppendNumber(content, x);
        content += ' ';
        AppendNumber(content, y);
        content += op;
    }

    // The page matrix turns the y axis downwards, so the top edge is the origin and a positive
    // height extends down.
    void Rectangle(const Rect& r) {
        AppendNumber(content, r.left);
        content += ' ';
        AppendNumber(content, r.top);
        content += ' ';
        AppendNumber(content, r.width);
        content += ' ';
        AppendNumber(content, r.height);
        content += " re\n";
    }

    void Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        Point(x1, y1, " ");
        Point(x2, y2, " ");
        Point(x3, y3, " c\n");
    }

    // A quarter of an ellipse from (cx + rx·cos a, ...) to the next quarter,
    // as one cubic curve.
    void EllipsePath(double cx, double cy, double rx, double ry) {
        // Distance of the control points as a share of the radius, with which a cubic curve
        // follows a quarter circle closely. For a radius of 100 they lie 55.228 from the axis.
        constexpr double k = 0.5522847498;
        // Starts at the right end and runs through bottom, left and top, y growing downwards. Each
        // curve begins where the last ended.
        Point(cx + rx, cy, " m\n");
        Curve(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        Curve(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        Curve(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        Curve(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
        content += "h\n";
    }

    void RoundRectanglePath(const Rect& r, double radius) {
        constexpr double k = 0.5522847498;
        // `c` is the distance of a control point from the corner: for a radius of 10 it is 4.477.
        // The radius must not exceed half of either side, or the straight edges would run
        // backwards; DrawShape sees to that.
        const double x1 = r.left, y1 = r.top, x2 = r.left + r.width, y2 = r.top + r.height, c = radius * (1 - k);
        // Begins at the right end of the top edge and goes round clockwise. The top edge itself is
        // drawn by the closing operator.
        Point(x2 - radius, y1, " m\n");
        Curve(x2 - c, y1, x2, y1 + c, x2, y1 + radius);
        Point(x2, y2 - radius, " l\n");
        Curve(x2, y2 - c, x2 - c, y2, x2 - radius, y2);
        Point(x1 + radius, y2, " l\n");
        Curve(x1 + c, y2, x1, y2 - c, x1, y2 - radius);
        Point(x1, y1 + radius, " l\n");
        Curve(x1, y1 + c, x1 + c, y1, x1 + radius, y1);
        content += "h\n";
    }

    // ---- fonts ----

    FontUse& UseOf(PangoFont* font) {
        // Looked up first by pango font, then by face, so that one font file used at several sizes
        // is embedded once. The reference returned stays valid while entries are added, as
        // unordered_map does not move its elements; callers compare its address to see a change of
        // font.
        auto found = fontUses.find(font);
        if (found != fontUses.end()) return found->second;
        hb_font_t* hbFont = pango_font_get_hb_font(font);
        hb_face_t* face = hbFont ? hb_font_get_face(hbFont) : nullptr;
        if (!face) throw ExportException("PDF: a font without a font file");
        EmbeddedFont*& embedded = fontsByFace[face];
        if (!embedded) {
            // The glyf table holds the TrueType outlines that the embedded font file is declared
            // to have. Without it the font is refused, which ExportPdf answers by starting over
            // with cairo.
            HbBlobPtr outlines(hb_face_reference_table(face, HB_TAG('g', 'l', 'y', 'f')), hb_blob_destroy);
            if (hb_blob_get_length(outlines.get()) == 0) {
                // Removes the empty slot that the lookup above has just created.
                fontsByFace.erase(face);
                throw PdfWriterUnsupported("PDF: font without TrueType outlines");
            }
            auto entry = std::make_unique<EmbeddedFont>();
            entry->face.reset(hb_face_reference(face));
            entry->unscaled.reset(hb_font_create(face));
            entry->unitsPerEm = std::max(1u, hb_face_get_upem(face));
            // With the scale equal to the units per em, HarfBuzz reports advances in font units,
            // independent of the size drawn.
            hb_font_set_scale(entry->unscaled.get(), static_cast<int>(entry->unitsPerEm),
                              static_cast<int>(entry->unitsPerEm));
            const unsigned glyphCount = hb_face_get_glyph_count(face);
            entry->widths.assign(glyphCount, -1);
            entry->used.assign(glyphCount, 0);
            entry->resourceName = "F" + std::to_string(fonts.size());
            embedded = entry.get();
            fonts.push_back(std::move(entry));
        }
        cairo_matrix_t matrix;
        // The font matrix carries the size in user units, here pixels, without the context's own
        // scale. The page matrix turns it into points along with everything else.
        cairo_scaled_font_get_font_matrix(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)), &matrix);
        return fontUses.emplace(font, FontUse{embedded, matrix.yy}).first->second;
    }

    // Glyph width in thousandths of the font size, as the W array says it:
    // with three decimals, so that glyphs placed by their widths alone land
    // where pango put them and need no adjustment.
    double WidthOf(EmbeddedFont& font, unsigned glyph) {
        // A number outside the font gets width 0 instead of reading past the table.
        if (glyph >= font.widths.size()) return 0;
        double& width = font.widths[glyph];
        // Computed at first use and then kept. An advance of 1229 in a font of 2048 units per em
        // gives 600.098.
        if (width < 0) {
            const hb_position_t advance = hb_font_get_glyph_h_advance(font.unscaled.get(), glyph);
            width = std::round(advance * 1000000.0 / font.unitsPerEm) / 1000;
        }
        return width;
    }

    // Inside a text object: glyphs on one baseline go out as one TJ array,
    // their positions corrected only where widths alone do not put them.
    struct TextCursor {
        // `inArray` and `inString` say what is still open in the content; `x` and `y` are where a
        // reader's pen stands after what has been written, in pixels.
        bool inArray = false;
        bool inString = false;
        double x = 0, y = 0;
    };

    // Has to run before any operator follows the glyphs, such as a font or colour change or the
    // end of the text. The string is closed before the array; with nothing open it does nothing.
    void CloseArray(TextCursor& cursor) {
        if (cursor.inString) content += ')';
        if (cursor.inArray) content += "] TJ\n";
        cursor.inString = cursor.inArray = false;
    }

    // Appends one glyph and moves the cursor by the width that WriteFont will state for it. As
    // long as pango's positions agree with those widths, the glyph codes simply follow one
    // another.
    void Glyph(const FontUse& use, TextCursor& cursor, unsigned glyph, double x, double y) {
        EmbeddedFont& font = *use.embedded;
        // Also drops pango's special value for an empty glyph, which lies beyond the font's glyph
        // count.
        if (glyph >= font.used.size()) return;
        // A new position is set at the start, when the baseline changes, and when the glyph lies
        // more than one font size to the left. Smaller steps back and gaps to the right are
        // handled by an adjustment in the array.
        if (!cursor.inArray || std::abs(y - cursor.y) > kPositionTolerance || x < cursor.x - use.size) {
            CloseArray(cursor);
            // The page matrix mirrors the y axis, which would put letters upside down; the -1
            // turns them upright again.
            content += "1 0 0 -1 ";
            Point(x, y, " Tm [");
            cursor.inArray = true;
            cursor.x = x;
            cursor.y = y;
        }
        // The common case, a glyph or two per word, built in a small buffer
        // and appended at once.
        char buffer[40];
        char* at = buffer;
        // An adjustment is subtracted, in thousandths of the font size. With the cursor at 100,
        // the glyph at 101.5 and size 12 it is -125, which moves the pen 1.5 pixels to the right.
        // The number stands between strings, so an open one is closed first.
        if (std::abs(x - cursor.x) > kPositionTolerance) {
            if (cursor.inString) *at++ = ')';
            cursor.inString = false;
            const long long adjustment = std::llround((cursor.x - x) * 1000 / use.size);
            at = std::to_chars(at, buffer + 24, adjustment).ptr;
            // Where the reader will put the glyph: the adjustment is whole thousandths.
            cursor.x -= static_cast<double>(adjustment) * use.size / 1000;
        }
        if (!cursor.inString) {
            *at++ = '(';
            cursor.inString = true;
        }
        // Two bytes per glyph, high byte first, as the Identity-H encoding reads them. Bytes that
        // have a meaning inside a string are escaped: glyph 40 is a zero byte followed by \(.
        for (const unsigned byte : {(glyph >> 8) & 0xFF, glyph & 0xFF}) {
            if (byte == '(' || byte == ')' || byte == '\\') {
                *at++ = '\\';
                *at++ = static_cast<char>(byte);
            } else if (byte == '\r') {
                *at++ = '\\';  // a bare carriage return would be read as a line end
                *at++ = 'r';
            } else {
                *at++ = static_cast<char>(byte);
            }
        }
        content.append(buffer, at);
        // Puts the glyph into the subset; one that is not marked would be missing from the
        // embedded font.
        font.used[glyph] = 1;
        // Uses the rounded width from the W array rather than pango's advance, so differences do
        // not add up unnoticed: 600.098 at size 12 moves the cursor by 7.201.
        cursor.x += WidthOf(font, glyph) * use.size / 1000;
    }

    void SelectFont(const FontUse& use) {
        content += '/';
        content += use.embedded->resourceName;
        content += ' ';
        AppendNumber(content, use.size);
        content += " Tf\n";
    }

    // ---- pictures ----

    const std::string& PictureName(cairo_surface_t* surface) {
        // A picture drawn on many pages is stored once and found again by its surface. On first
        // use its object goes straight into `out`, while the operators of the page wait in
        // `content`.
        auto found = pictures.find(surface);
        if (found != pictures.end()) return found->second;
        const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        std::string dictionary = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                 " /Height " + std::to_string(height) + " /BitsPerComponent 8 /Interpolate true";
        const unsigned char* jpeg = nullptr;
        unsigned long jpegLength = 0;
        // A surface may carry the JPEG file it was decoded from. Those bytes are embedded as they
        // are, without loss or recompression.
        cairo_surface_get_mime_data(surface, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
        const int number = NewObject();
        if (jpeg && jpegLength > 0) {
            const int components = JpegComponents(jpeg, jpegLength);
            // Four-component JPEGs are taken to hold inverted inks, so the Decode array flips each
            // channel.
            dictionary += components == 1 ? " /ColorSpace /DeviceGray" : components == 4 ? " /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]" : " /ColorSpace /DeviceRGB";
            dictionary += " /Filter /DCTDecode";
            WriteStream(number, dictionary, std::string_view(reinterpret_cast<const char*>(jpeg), jpegLength), false);
        } else {
            // Completes pending drawing, so that the pixels read below are up to date.
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const bool hasAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
            if (!data || (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24 && !hasAlpha))
                throw ExportException("PDF: picture in an unexpected pixel format");
            std::string rgb, alpha;
            rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
            bool translucent = false;
            for (int row = 0; row < height; ++row) {
                // Rows are `stride` bytes apart, which may be more than four bytes per pixel.
                const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
                for (int column = 0; column < width; ++column) {
                    const std::uint32_t p = pixels[column];
                    // In RGB24 the top byte is undefined and must not be read as alpha, so such
                    // pixels count as opaque.
                    unsigned a = hasAlpha ? p >> 24 : 255;
                    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    if (a != 255) {
                        translucent = true;
                        // Divides the alpha out again, rounding to nearest: red 64 at alpha 128
                        // gives (64 * 255 + 64) / 128 = 128. Fully transparent pixels are left
                        // alone, which also avoids dividing by zero.
                        if (a != 0) {  // cairo stores colours premultiplied
                            r = std::min(255u, (r * 255 + a / 2) / a);
                            g = std::min(255u, (g * 255 + a / 2) / a);
                            b = std::min(255u, (b * 255 + a / 2) / a);
                        }
                    }
                    rgb += static_cast<char>(r);
                    rgb += static_cast<char>(g);
                    rgb += static_cast<char>(b);
                    if (hasAlpha) alpha += static_cast<char>(a);
                }
            }
            // The mask is written only if some pixel was not opaque, so an ARGB picture without
            // transparency does without. It may precede the picture in the file, because objects
            // are found by number, not by order.
            if (translucent) {
                const int mask = NewObject();
                WriteStream(mask,
                            "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                std::to_string(height) + " /BitsPerComponent 8 /ColorSpace /DeviceGray /Interpolate true",
                            alpha, true);
                dictionary += " /SMask " + std::to_string(mask) + " 0 R";
            }
            dictionary += " /ColorSpace /DeviceRGB";
            WriteStream(number, dictionary, rgb, true);
        }
        // Numbered in order of first use: Im0, Im1 and so on. Finish lists the same names in the
        // resources.
        std::string name = "Im" + std::to_string(pictureObjects.size());
        pictureObjects.emplace_back(name, number);
        return pictures.emplace(surface, std::move(name)).first->second;
    }

    // ---- the document's end ----

    void WriteFont(EmbeddedFont& font) {
        // Writes one font as five linked objects: the font the pages name, its descendant with the
        // widths, the descriptor, the subset file and the map back to text. The glyph list is in
        // ascending order, on which the grouping of widths below relies.
        std::vector<unsigned> glyphs;
        for (unsigned g = 0; g < font.used.size(); ++g)
            if (font.used[g]) glyphs.push_back(g);

        // The subset keeps glyph numbers, so the content streams' codes stay
        // valid and CIDs map to glyphs one to one.
        HbSubsetInputPtr input(hb_subset_input_create_or_fail(), hb_subset_input_destroy);
        if (!input) throw ExportException("PDF: font subsetting not available");
        hb_set_t* glyphSet = hb_subset_input_glyph_set(input.get());
        // Glyph 0, the one for missing characters, is part of the subset even if never drawn.
        hb_set_add(glyphSet, 0);
        for (unsigned g : glyphs) hb_set_add(glyphSet, g);
        hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
        HbFacePtr subset(hb_subset_or_fail(font.face.get(), input.get()), hb_face_destroy);
        if (!subset) throw ExportException("PDF: font subsetting failed");
        HbBlobPtr subsetBlob(hb_face_reference_blob(subset.get()), hb_blob_destroy);
        unsigned subsetLength = 0;
        const char* subsetData = hb_blob_get_data(subsetBlob.get(), &subsetLength);

        // `nameLength` goes in as the buffer's size and comes back as the length written. A font
        // without this name leaves the string empty, and NameToken supplies a substitute.
        char nameBuffer[128];
        unsigned nameLength = sizeof nameBuffer;
        std::string postScriptName;
        if (hb_ot_name_get_utf8(font.face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &nameLength,
                                nameBuffer) > 0)
            postScriptName.assign(nameBuffer, nameLength);
        // Six capitals that differ between subsets: the subset naming convention.
        std::uint32_t hash = 2166136261u;
        for (unsigned g : glyphs) hash = (hash ^ g) * 16777619u;
        // The resource name is mixed in so that fonts with the same set of glyphs also start from
        // different values.
        for (char c : font.resourceName) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        std::string baseName;
        // Takes base-26 digits, lowest first: a hash of 27 would give BBAAAA.
        for (int i = 0; i < 6; ++i, hash /= 26) baseName += static_cast<char>('A' + hash % 26);
        baseName += '+';
        baseName += NameToken(postScriptName);

        // Box, ascent, descent and cap height in thousandths of an em.
        const double scale = 1000.0 / font.unitsPerEm;
        // Used as it stands when the font's head table is absent or too short.
        int bbox[4] = {0, -200, 1000, 900};
        {
            HbBlobPtr head(hb_face_reference_table(font.face.get(), HB_TAG('h', 'e', 'a', 'd')), hb_blob_destroy);
            unsigned length = 0;
            const char* data = hb_blob_get_data(head.get(), &length);
            // The box is four signed 16-bit numbers from byte 36 on, hence the 44 bytes required.
            // In a font of 2048 units per em, -410 becomes -200.
            if (data && length >= 44)
                for (int i = 0; i < 4; ++i)
                    bbox[i] = static_cast<int>(std::lround(static_cast<std::int16_t>(ReadU16(data + 36 + 2 * i)) * scale));
        }
        hb_font_extents_t extents{};
        hb_font_get_h_extents(font.unscaled.get(), &extents);
        hb_position_t capHeight = 0;
        // Fonts that do not state a cap height get their ascent instead.
        if (!hb_ot_metrics_get_position(font.unscaled.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight))
            capHeight = extents.ascender;
        const bool italic = hb_style_get_value(font.unscaled.get(), HB_STYLE_TAG_ITALIC) > 0.5f;
        const double italicAngle = -hb_style_get_value(font.unscaled.get(), HB_STYLE_TAG_SLANT_ANGLE);

        // The first number was reserved by Finish, which needs it for the resources; the other
        // four are taken here so that the dictionaries can refer to objects that follow them.
        const int type0 = fontObjects[&font], cidFont = NewObject(), descriptor = NewObject(), file = NewObject(),
                  toUnicode = NewObject();
        BeginObject(type0);
        out += "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName + " /Encoding /Identity-H /DescendantFonts [" +
               std::to_string(cidFont) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>\nendobj\n";

        BeginObject(cidFont);
        out += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseName +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
               std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /W [";
        // Glyphs 3, 4, 5 and 9 give two entries, one starting at 3 with three widths and one at 9
        // with a single width.
        for (std::size_t i = 0; i < glyphs.size();) {
            // Consecutive glyphs share one entry: "first [w w w]".
            std::size_t end = i + 1;
            while (end < glyphs.size() && glyphs[end] == glyphs[end - 1] + 1) ++end;
            AppendInteger(out, glyphs[i]);
            out += " [";
            for (std::size_t j = i; j < end; ++j) {
                if (j > i) out += ' ';
                AppendNumber(out, WidthOf(font, glyphs[j]));
            }
            out += "] ";
            i = end;
        }
        out += "] >>\nendobj\n";

        BeginObject(descriptor);
        // For italic fonts 64 is added, the descriptor's italic flag.
        out += "<< /Type /FontDescriptor /FontName /" + baseName + " /Flags " + std::to_string(italic ? 32 + 64 : 32) +
               " /FontBBox [";
        for (int i = 0; i < 4; ++i) {
            AppendInteger(out, bbox[i]);
            out += i < 3 ? " " : "] /ItalicAngle ";
        }
        AppendNumber(out, italicAngle);
        out += " /Ascent ";
        AppendInteger(out, std::lround(extents.ascender * scale));
        out += " /Descent ";
        AppendInteger(out, std::lround(extents.descender * scale));
        out += " /CapHeight ";
        AppendInteger(out, std::lround(capHeight * scale));
        // The stem width is the same constant for each font; it is not measured.
        out += " /StemV 80 /FontFile2 " + std::to_string(file) + " 0 R >>\nendobj\n";

        // Length1 is the size of the font before compression; WriteStream adds the compressed
        // length itself.
        WriteStream(file, "/Length1 " + std::to_string(subsetLength), std::string_view(subsetData, subsetLength), true);

        // Text of each glyph: from the font's character map, or from the
        // clusters pango shaped (ligatures and other many-to-one glyphs).
        std::vector<std::string> texts(font.used.size());
        HbSetPtr unicodes(hb_set_create(), hb_set_destroy);
        hb_face_collect_unicodes(font.face.get(), unicodes.get());
        // Starting from the invalid value yields the first code point, then the others in
        // ascending order. The first one to reach a glyph wins: if space and no-break space share
        // a glyph, it is read back as a space.
        for (hb_codepoint_t cp = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &cp);) {
            hb_codepoint_t glyph = 0;
            if (!hb_font_get_nominal_glyph(font.unscaled.get(), cp, &glyph)) continue;
            if (glyph < texts.size() && font.used[glyph] && texts[glyph].empty()) {
                char utf8[8];
                // The function returns the number of bytes written and adds no terminator, hence
                // the explicit length.
                texts[glyph].assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(cp, utf8)));
            }
        }
        // Fills gaps only; text from the character map takes precedence over a recorded cluster.
        for (const auto& [glyph, text] : font.clusterTexts)
            if (glyph < texts.size() && texts[glyph].empty()) texts[glyph] = text;
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // Glyphs without known text are left out of the map. They are still drawn, but a reader
        // cannot tell what they stand for.
        std::vector<unsigned> mapped;
        for (unsigned g : glyphs)
            if (!texts[g].empty()) mapped.push_back(g);
        // A block may hold at most 100 entries, so 250 glyphs are split into 100, 100 and 50.
        for (std::size_t i = 0; i < mapped.size(); i += 100) {
            const std::size_t end = std::min(mapped.size(), i + 100);
            AppendInteger(cmap, static_cast<long long>(end - i));
            cmap += " beginbfchar\n";
            for (std::size_t j = i; j < end; ++j) {
                cmap += '<';
                AppendHex4(cmap, mapped[j]);
                cmap += "> <";
                AppendUtf16Hex(cmap, texts[mapped[j]]);
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        WriteStream(toUnicode, "", cmap, true);
    }

    // Number of each font's main object, filled by Finish before the first call of WriteFont.
    std::unordered_map<EmbeddedFont*, int> fontObjects;
};

PdfDocumentWriter::PdfDocumentWriter(std::string& out, std::function<void(std::string_view)> drain)
    : impl_(std::make_unique<Impl>(out, std::move(drain))) {}
// Defined here because destroying the pointer needs the complete Impl.
PdfDocumentWriter::~PdfDocumentWriter() = default;

// Takes the size in pixels. Clears the operators of the previous page and forgets its graphics
// state, since each page starts with a fresh one.
void PdfDocumentWriter::BeginPage(double widthPx, double heightPx) {
    Impl& d = *impl_;
    d.pageWidth = widthPx;
    d.pageHeight = heightPx;
    d.content.clear();
    d.fillColor = d.strokeColor = kNoColor;
    d.lineWidth = -1;
    // From here on the page's units are pixels, measured down from the top.
    d.content += "0.75 0 0 -0.75 0 ";
    // The y axis is mirrored, so the origin moves up by the page height in points. On a page 1000
    // pixels high that is 750: y = 0 lands at the top, and y = 1000 at 750 - 0.75 * 1000 = 0, the
    // bottom.
    AppendNumber(d.content, heightPx * kPointsPerPixel);
    d.content += " cm\n0 g\n0 G\n";
    // Matches the black just written for fill and stroke, so black text needs no colour operator
    // of its own.
    d.fillColor = d.strokeColor = 0;
    d.content += "1 w\n";
    d.lineWidth = 1;
}

// Writes the content stream, then the page object pointing at it and at the shared page tree and
// resources.
void PdfDocumentWriter::EndPage() {
    Impl& d = *impl_;
    const int contents = d.NewObject();
    d.WriteStream(contents, "", d.content, true);
    const int page = d.NewObject();
    d.BeginObject(page);
    d.out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    AppendNumber(d.out, d.pageWidth * kPointsPerPixel);
    d.out += ' ';
    AppendNumber(d.out, d.pageHeight * kPointsPerPixel);
    d.out += "] /Resources 3 0 R /Contents ";
    AppendInteger(d.out, contents);
    d.out += " 0 R >>\nendobj\n";
    d.pageObjects.push_back(page);
    // Both objects are complete now, as are pictures written while the page was drawn, so they can
    // be handed on.
    d.Drain();
}

// Closes the document; no page may be open or follow. Fonts come first because WriteFont still
// reserves object numbers, and the cross-reference table last because it needs each object's
// offset.
void PdfDocumentWriter::Finish(const std::string& title, const std::string& author) {
    Impl& d = *impl_;
    // Numbers for the fonts are reserved up front, as WriteFont looks its own up in this map.
    for (auto& font : d.fonts) d.fontObjects[font.get()] = d.NewObject();
    for (auto& font : d.fonts) d.WriteFont(*font);

    // One dictionary serves the whole document, so it names fonts and pictures that a given page
    // may not use.
    d.BeginObject(Impl::kResources);
    d.out += "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
    for (auto& font : d.fonts) d.out += " /" + font->resourceName + " " + std::to_string(d.fontObjects[font.get()]) + " 0 R";
    d.out += " >> /XObject <<";
    for (const auto& [name, number] : d.pictureObjects) d.out += " /" + name + " " + std::to_string(number) + " 0 R";
    d.out += " >> >>\nendobj\n";

    d.BeginObject(Impl::kPageTree);
    // The tree is flat: each page is a direct child, so the count equals the length of the list.
    d.out += "<< /Type /Pages /Count " + std::to_string(d.pageObjects.size()) + " /Kids [";
    for (std::size_t i = 0; i < d.pageObjects.size(); ++i) {
        if (i) d.out += ' ';
        AppendInteger(d.out, d.pageObjects[i]);
        d.out += " 0 R";
    }
    d.out += "] >>\nendobj\n";

    d.BeginObject(Impl::kCatalog);
    d.out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";

    d.BeginObject(Impl::kInfo);
    d.out += "<< /Creator (Corvexa reports) /Producer (Corvexa reports)";
    if (!title.empty()) d.out += " /Title " + TextString(title);
    if (!author.empty()) d.out += " /Author " + TextString(author);
    d.out += " >>\nendobj\n";

    // Taken before the table is written, since the end of the file has to point at its first byte.
    const std::size_t xref = d.Position();
    d.out += "xref\n0 " + std::to_string(d.offsets.size()) + "\n0000000000 65535 f \n";
    char entry[21];
    for (std::size_t i = 1; i < d.offsets.size(); ++i) {
        // A table entry is exactly 20 bytes long, including the space and line feed at its end;
        // the 21st byte of the buffer is for the terminator that snprintf adds.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", d.offsets[i]);
        d.out.append(entry, 20);
    }
    d.out += "trailer\n<< /Size " + std::to_string(d.offsets.size()) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    d.Drain();
}

void PdfDocumentWriter::FillRect(const Rect& rect, Color color) {
    impl_->SetFill(color);
    impl_->Rectangle(rect);
    impl_->content += "f\n";
}

// Each line is four numbers, x and y of the start and then of the end; a remainder of fewer than
// four is ignored. The lines form one path and are stroked by a single operator.
void PdfDocumentWriter::StrokeSegments(Color color, double width, const std::vector<double>& segments) {
    Impl& d = *impl_;
    d.SetStroke(color, width);
    for (std::size_t i = 0; i + 3 < segments.size(); i += 4) {
        d.Point(segments[i], segments[i + 1], " m ");
        d.Point(segments[i + 2], segments[i + 3], " l\n");
    }
    d.content += "S\n";
}

void PdfDocumentWriter::DrawShape(const Rect& r, ShapeKind kind, double curve, Color fill, Color stroke,
                                  double strokeWidth) {
    Impl& d = *impl_;
    switch (kind) {
        case ShapeKind::Rectangle:
            d.Rectangle(r);
            break;
        case ShapeKind::RoundRectangle:
            // Without a given curve the radius is a quarter of the shorter side, and it is limited
            // to half of each side. A shape of 200 by 80 gets 20 by default, and a requested 60 is
            // cut to 40.
            d.RoundRectanglePath(r, std::min({curve > 0 ? curve : std::min(r.width, r.height) / 4, r.width / 2,
                                              r.height / 2}));
            break;
        case ShapeKind::Ellipse:
            d.EllipsePath(r.left + r.width / 2, r.top + r.height / 2, r.width / 2, r.height / 2);
            break;
    }
    if (fill != kNoColor) d.SetFill(fill);
    if (stroke != kNoColor) d.SetStroke(stroke, strokeWidth);
    d.content += fill != kNoColor ? (stroke != kNoColor ? "B\n" : "f\n") : "S\n";
}

void PdfDocumentWriter::DrawPicture(cairo_surface_t* picture, const Rect& clip, double x, double y, double width,
                                    double height) {
    Impl& d = *impl_;
    // May write the picture's object to `out`; nothing is added to the page until that has
    // succeeded.
    const std::string& name = d.PictureName(picture);
    // Clip and matrix are confined to this pair of q and Q. No colour or width is set in between,
    // so the tracked values stay right, unlike in Pop.
    d.content += "q\n";
    d.Rectangle(clip);
    d.content += "W n\n";
    AppendNumber(d.content, width);
    d.content += " 0 0 ";
    // A picture fills a unit square whose y axis points up, so it is mirrored and anchored at its
    // lower edge. With y = 50 and height 20, its bottom lies at 70 and its top at 50.
    AppendNumber(d.content, -height);
    d.content += ' ';
    d.Point(x, y + height, " cm\n/");
    d.content += name;
    d.content += " Do\nQ\n";
}

// Saves the graphics state and narrows the clip; Pop must follow to undo it. Nested clips
// intersect, and W n sets the clip without painting the rectangle.
void PdfDocumentWriter::PushClip(const Rect& rect) {
    impl_->content += "q\n";
    impl_->Rectangle(rect);
    impl_->content += "W n\n";
}

// Multiplies the current matrix, taking the six values in the order PDF expects. It saves nothing
// itself, so it lasts until the Pop of a surrounding PushClip or the end of the page.
void PdfDocumentWriter::Transform(double xx, double yx, double xy, double yy, double x0, double y0) {
    Impl& d = *impl_;
    for (double v : {xx, yx, xy, yy, x0}) {
        AppendNumber(d.content, v);
        d.content += ' ';
    }
    AppendNumber(d.content, y0);
    d.content += " cm\n";
}

void PdfDocumentWriter::Pop() {
    Impl& d = *impl_;
    d.content += "Q\n";
    // What Q restored is not tracked: the next colour or width is set again.
    d.fillColor = d.strokeColor = kNoColor;
    d.lineWidth = -1;
}

void PdfDocumentWriter::ShowGlyphs(PangoFont* font, Color color, const cairo_glyph_t* glyphs, std::size_t count) {
    if (count == 0) return;
    Impl& d = *impl_;
    // Looked up before anything is appended, because it throws for a font that cannot be embedded.
    const Impl::FontUse& use = d.UseOf(font);
    d.SetFill(color);
    d.content += "BT\n";
    d.SelectFont(use);
    Impl::TextCursor cursor;
    for (std::size_t i = 0; i < count; ++i) d.Glyph(use, cursor, static_cast<unsigned>(glyphs[i].index), glyphs[i].x, glyphs[i].y);
    d.CloseArray(cursor);
    d.content += "ET\n";
}

// Puts the runs into one text object and names a font only when it differs from the previous
// run's, which is cheaper than one object per run.
void PdfDocumentWriter::ShowGlyphRuns(const std::vector<GlyphRun>& runs) {
    if (runs.empty()) return;
    Impl& d = *impl_;
    d.content += "BT\n";
    const Impl::FontUse* current = nullptr;
    for (const GlyphRun& run : runs) {
        const Impl::FontUse& use = d.UseOf(run.font);
        if (current != &use) {
            d.SelectFont(use);
            current = &use;
        }
        d.SetFill(run.color);
        // A fresh cursor makes each run start with an absolute position, wherever the previous one
        // ended.
        Impl::TextCursor cursor;
        for (std::size_t i = 0; i < run.count; ++i)
            d.Glyph(use, cursor, static_cast<unsigned>(run.glyphs[i].index), run.glyphs[i].x, run.glyphs[i].y);
        // The next run may begin with a font or colour operator, which cannot stand inside an open
        // array.
        d.CloseArray(cursor);
    }
    d.content += "ET\n";
}

// Draws a pango layout with its top left corner at x, y in pixels. It goes through the runs twice,
// for backgrounds and then for glyphs, and paints lines under or through the text last. `color`
// applies to runs without a colour of their own.
void PdfDocumentWriter::ShowLayout(PangoLayout* layout, double x, double y, Color color) {
    Impl& d = *impl_;
    const char* text = pango_layout_get_text(layout);
    std::unique_ptr<PangoLayoutIter, void (*)(PangoLayoutIter*)> iter(pango_layout_get_iter(layout),
                                                                       pango_layout_iter_free);
    // Underlines and strike-outs after the glyphs, as rectangles.
    struct Decoration {
        Rect rect;
        Color color;
    };
    std::vector<Decoration> decorations;
    // Highlighted runs: their background goes under every glyph.
    {
        std::unique_ptr<PangoLayoutIter, void (*)(PangoLayoutIter*)> runs(pango_layout_get_iter(layout), pango_layout_iter_free);
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs.get());
            // Pango reports a null run at the end of each line. In this kind of loop `continue`
            // still evaluates the condition, so the iterator moves on.
            if (!run) continue;
            for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
                auto* attribute = static_cast<PangoAttribute*>(a->data);
                if (attribute->klass->type != PANGO_ATTR_BACKGROUND) continue;
                const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
                PangoRectangle logical;
                pango_layout_iter_get_run_extents(runs.get(), nullptr, &logical);
                // Extents are in pango units relative to the layout and are divided by
                // PANGO_SCALE. Colour channels have 16 bits, of which the upper 8 are kept, with
                // red in the lowest byte.
                FillRect({x + logical.x / double(PANGO_SCALE), y + logical.y / double(PANGO_SCALE),
                          logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)},
                         (c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16));
            }
        } while (pango_layout_iter_next_run(runs.get()));
    }
    d.content += "BT\n";
    const Impl::FontUse* current = nullptr;
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
        if (!run) continue;
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter.get(), nullptr, &logical);
        const double baseline = y + pango_layout_iter_get_baseline(iter.get()) / double(PANGO_SCALE);
        const double left = x + logical.x / double(PANGO_SCALE);
        // Defaults for each run, so attributes of one run do not carry over to the next.
        Color runColor = color;
        PangoUnderline underline = PANGO_UNDERLINE_NONE;
        bool strike = false;
        double rise = 0;
        for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
            auto* attribute = static_cast<PangoAttribute*>(a->data);
            switch (attribute->klass->type) {
                case PANGO_ATTR_FOREGROUND: {
                    const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
                    runColor = (c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16);
                    break;
                }
                case PANGO_ATTR_UNDERLINE:
                    underline = static_cast<PangoUnderline>(reinterpret_cast<PangoAttrInt*>(attribute)->value);
                    break;
                case PANGO_ATTR_STRIKETHROUGH:
                    strike = reinterpret_cast<PangoAttrInt*>(attribute)->value != 0;
                    break;
                case PANGO_ATTR_RISE:
                    rise = reinterpret_cast<PangoAttrInt*>(attribute)->value / double(PANGO_SCALE);
                    break;
                default:
                    break;
            }
        }
        PangoFont* font = run->item->analysis.font;
        if (!font) continue;
        const Impl::FontUse& use = d.UseOf(font);
        if (current != &use) {
            d.SelectFont(use);
            current = &use;
        }
        d.SetFill(runColor);
        Impl::TextCursor cursor;
        const PangoGlyphString* glyphs = run->glyphs;
        // Summed in pango's integer units and converted per glyph, so rounding errors do not
        // accumulate along the run.
        int advance = 0;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            const PangoGlyphInfo& info = glyphs->glyphs[g];
            // Pango sets this flag for characters no font can show. They are not drawn, but their
            // width still counts, so what follows keeps its place.
            const bool drawn = !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG);
            if (drawn) {
                d.Glyph(use, cursor, info.glyph, left + (advance + info.geometry.x_offset) / double(PANGO_SCALE),
                        baseline - rise + info.geometry.y_offset / double(PANGO_SCALE));
                // The glyph's own characters, for glyphs standing for several.
                const int start = run->item->offset + glyphs->log_clusters[g];
                // The cluster ends where the nearest later one begins, or with the run. In
                // "office" with an ffi ligature the clusters start at 0, 1, 4 and 5, so the
                // ligature covers bytes 1 to 4. Looking at every glyph rather than the next one
                // makes this work for right-to-left runs too.
                int end = run->item->offset + run->item->length;
                bool alone = true;
                for (int o = 0; o < glyphs->num_glyphs; ++o) {
                    if (o == g) continue;
                    const int other = run->item->offset + glyphs->log_clusters[o];
                    // Several glyphs in one cluster, such as a letter and its accent, share the
                    // text, so it cannot be assigned to one of them.
                    if (other == start) alone = false;
                    if (other > start && other < end) end = other;
                }
                // Lengths are in bytes, so a single accented letter is recorded as well; that does
                // no harm, since WriteFont prefers the character map. The first text recorded for
                // a glyph is kept.
                if (alone && end - start > 1 && info.glyph < use.embedded->used.size() &&
                    !use.embedded->clusterTexts.count(info.glyph))
                    use.embedded->clusterTexts.emplace(info.glyph, std::string(text + start, text + end));
            }
            advance += info.geometry.width;
        }
        d.CloseArray(cursor);
        if (underline != PANGO_UNDERLINE_NONE || strike) {
            std::unique_ptr<PangoFontMetrics, void (*)(PangoFontMetrics*)> metrics(pango_font_get_metrics(font, nullptr),
                                                                                  pango_font_metrics_unref);
            const double width = advance / double(PANGO_SCALE);
            if (underline != PANGO_UNDERLINE_NONE) {
                const double thickness = pango_font_metrics_get_underline_thickness(metrics.get()) / double(PANGO_SCALE);
                const double position = pango_font_metrics_get_underline_position(metrics.get()) / double(PANGO_SCALE);
                // Positions count upwards from the baseline, so they are subtracted: with the
                // baseline at 100 and a position of -2 the line starts at 102. A double underline
                // of thickness 1 gets its second line at 104.
                decorations.push_back({{left, baseline - rise - position, width, thickness}, runColor});
                if (underline == PANGO_UNDERLINE_DOUBLE)
                    decorations.push_back({{left, baseline - rise - position + 2 * thickness, width, thickness}, runColor});
            }
            if (strike) {
                const double thickness = pango_font_metrics_get_strikethrough_thickness(metrics.get()) / double(PANGO_SCALE);
                const double position = pango_font_metrics_get_strikethrough_position(metrics.get()) / double(PANGO_SCALE);
                decorations.push_back({{left, baseline - rise - position, width, thickness}, runColor});
            }
        }
    } while (pango_layout_iter_next_run(iter.get()));
    d.content += "ET\n";
    // Rectangles are not allowed inside a text object, so they had to wait until it was closed.
    for (const Decoration& decoration : decorations) FillRect(decoration.rect, decoration.color);
}

}  // namespace report::render
