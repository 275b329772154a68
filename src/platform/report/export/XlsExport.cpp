// Excel 97-2003 workbook (BIFF8 records in a compound file) of the grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/base/Text.h"
#include "platform/report/export/CompoundFile.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/Grid.h"

namespace report {

namespace {

// Longest data part a BIFF8 record may have; longer content must be split, as the string table
// does with CONTINUE records.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kRowsPerSheet = 65536;
constexpr std::size_t kMaxColumns = 256;
constexpr std::size_t kMaxCellChars = 32767;
// XF records are addressed by position: Styles::Write puts out 15 style records (0 to 14) and the
// default cell format (15) first, so the report's own formats start at 16.
constexpr std::uint16_t kFirstCellXf = 16;
constexpr std::uint16_t kDefaultCellXf = 15;
// Lower numbers are left to the built-in formats.
constexpr std::uint16_t kFirstCustomFormat = 164;
constexpr std::uint16_t kAutomaticColor = 0x7FFF;

namespace record {
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDateMode = 0x0022,
                        kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kPalette = 0x0092,
                        kBoundSheet = 0x0085, kSst = 0x00FC, kExtSst = 0x00FF, kContinue = 0x003C, kColInfo = 0x007D,
                        kDimensions = 0x0200, kRow = 0x0208, kLabelSst = 0x00FD, kNumber = 0x0203, kRk = 0x027E,
                        kMulRk = 0x00BD, kBlank = 0x0201, kMergedCells = 0x00E5, kHorizontalPageBreaks = 0x001B,
                        kWindow2 = 0x023E, kDefColWidth = 0x0055;
}

// Record data built field by field, least significant byte first whatever the machine's own byte
// order. U8 masks its argument, so the wider writers can pass shifted values untrimmed.
class Bytes {
public:
    std::string data;
    void U8(unsigned v) { data += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
};

// A Unicode string in the record's compact form: one byte per character
// when every character fits, two otherwise.
struct XlString {
    std::u16string units;
    bool wide = false;
    // The limit counts UTF-16 units, not characters. A cut between the halves of a surrogate pair
    // would leave a lone high surrogate; it is dropped, so the result can be one unit shorter than
    // the limit.
    explicit XlString(const std::string& utf8, std::size_t limit = kMaxCellChars) {
        units = corvexa::Utf8ToUtf16(utf8);
        if (units.size() > limit) {
            units.resize(limit);
            if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
        }
        wide = std::any_of(units.begin(), units.end(), [](char16_t c) { return c > 0xFF; });
    }
    // One wide character makes the whole string two bytes a unit, and the flag byte the callers
    // write has to agree with the form used here. The range must lie within `units`; StringTable
    // uses it to write a string in pieces.
    void WriteChars(Bytes& out, std::size_t from, std::size_t count) const {
        for (std::size_t i = from; i < from + count; ++i) wide ? out.U16(units[i]) : out.U8(units[i]);
    }
};

// The workbook stream as a growing byte string. Its size before a record is added is that record's
// offset, which the string table and the sheet offsets rely on.
class Stream {
public:
    std::string bytes;
    // A four-byte header of type and data length precedes the data; the length leaves the header
    // out. The size check comes first, so an oversized record throws without leaving half of
    // itself in the stream.
    void Record(std::uint16_t type, const std::string& data) {
        if (data.size() > kMaxRecordData) throw ExportException("XLS record too long");
        Bytes header;
        header.U16(type);
        header.U16(static_cast<unsigned>(data.size()));
        bytes += header.data;
        bytes += data;
    }
    void Record(std::uint16_t type, const Bytes& data) { Record(type, data.data); }
};

// The count takes one byte, so `limit` must not exceed 255; callers pass 255 for font names and 31
// for sheet names.
std::string ShortString(const std::string& utf8, std::size_t limit) {
    XlString s(utf8, limit);
    Bytes b;
    b.U8(static_cast<unsigned>(s.units.size()));
    b.U8(s.wide ? 1 : 0);
    s.WriteChars(b, 0, s.units.size());
    return b.data;
}

// Same layout as ShortString but with a two-byte count, as FORMAT records want it.
std::string LongString(const std::string& utf8) {
    XlString s(utf8, 255);
    Bytes b;
    b.U16(static_cast<unsigned>(s.units.size()));
    b.U8(s.wide ? 1 : 0);
    s.WriteChars(b, 0, s.units.size());
    return b.data;
}

// Colours go through a 56-entry palette; the report's colours take the
// slots first, and beyond 56 a colour takes its nearest slot.
class Palette {
public:
    // Starts from the default colours, so slots that no report colour claims still hold usable
    // values.
    Palette() {
        static constexpr std::uint32_t kDefaults[] = {
            0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
            0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
            0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
            0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
            0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
            0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
        std::copy(std::begin(kDefaults), std::end(kDefaults), rgb_);
    }
    // Layout colour (0x00BBGGRR) to palette index.
    std::uint16_t Index(Color color) {
        // Red and blue trade places: the layout's red 0x0000FF becomes 0xFF0000, the order `rgb_`
        // keeps.
        const std::uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
        // A colour keeps the index it was first given, even one that had to settle for a nearest
        // slot, because finished cell formats already hold that number.
        auto found = assigned_.find(rgb);
        if (found != assigned_.end()) return found->second;
        std::uint16_t slot;
        if (used_ < 56) {
            // Keep a default slot that already holds this colour.
            slot = used_;
            // A matching default further on is swapped with the one at `used_`, so taking the slot
            // costs no other default colour: if red (slot 2) is asked for first, red moves to slot
            // 0 and black to slot 2.
            for (std::uint16_t s = used_; s < 56; ++s)
                if (rgb_[s] == rgb) {
                    std::swap(rgb_[s], rgb_[used_]);
                    break;
                }
            rgb_[used_++] = rgb;
        } else {
            // All slots are taken: the smallest squared distance over red, green and blue wins,
            // and on a tie the lowest slot. A `best` of -1 means that nothing has been compared
            // yet.
            slot = 0;
            long best = -1;
            for (std::uint16_t s = 0; s < 56; ++s) {
                const long dr = long(rgb_[s] >> 16) - long(rgb >> 16),
                           dg = long((rgb_[s] >> 8) & 0xFF) - long((rgb >> 8) & 0xFF),
                           db = long(rgb_[s] & 0xFF) - long(rgb & 0xFF);
                const long distance = dr * dr + dg * dg + db * db;
                if (best < 0 || distance < best) {
                    best = distance;
                    slot = s;
                }
            }
        }
        // Indexes 0 to 7 are fixed colours in BIFF, so slot 0 is index 8 and slot 55 is index 63.
        const std::uint16_t index = static_cast<std::uint16_t>(8 + slot);
        assigned_.emplace(rgb, index);
        return index;
    }
    // Has to run after the last call to Index, since a later colour could still change a slot
    // already written.
    void Write(Stream& stream) const {
        Bytes b;
        b.U16(56);
        for (std::uint32_t rgb : rgb_) {
            b.U8(rgb >> 16);
            b.U8(rgb >> 8);
            b.U8(rgb);
            b.U8(0);
        }
        stream.Record(record::kPalette, b);
    }

private:
    std::uint32_t rgb_[56];
    std::uint16_t used_ = 0;
    std::map<std::uint32_t, std::uint16_t> assigned_;
};

// The colour is part of a BIFF font, so texts that differ only in colour need separate records.
// The ordering lets the struct serve as a map key.
struct FontRecord {
    std::string name;
    unsigned twips;
    unsigned style;
    std::uint16_t color;
    bool operator<(const FontRecord& o) const {
        return std::tie(name, twips, style, color) < std::tie(o.name, o.twips, o.style, o.color);
    }
};

// Collects the cell formats, fonts, number formats and colours of the cells and hands out their
// final indexes at once. XfFor must have seen every cell before Write is called, since Write puts
// out only what has been gathered up to then.
class Styles {
public:
    explicit Styles(const XlsOptions& options) : options_(options) {}

    // Builds the complete 20-byte XF record and uses its bytes as the key, so cells that look
    // alike share one index. Typed cells get a number format; texts keep format 0, General.
    std::uint16_t XfFor(const TextObject& t, bool typed) {
        std::uint16_t format = 0;
        if (typed) format = FormatIndex(exportgrid::SpreadsheetNumberFormat(t));
        Bytes xf;
        if (!options_.exportStyles) {
            // Without styles, cells differ in their number format alone; with format 0 this record
            // equals the default cell format that Write puts at index 15.
            xf.U16(0);
            xf.U16(format);
            xf.U16(0x0001);
            xf.U8(0x20);
            xf.U8(0);
            xf.U8(0);
            // 0x04 marks the number format as set here instead of taken from the parent style.
            xf.U8(format ? 0x04 : 0);
            xf.U32(0);
            xf.U32(0);
            xf.U16(64 | (65 << 7));
        } else {
            const std::uint16_t font = FontIndex(t.font);
            xf.U16(font);
            xf.U16(format);
            xf.U16(0x0001);                                          // locked, parent: the Normal style
            static constexpr unsigned kHorizontal[] = {1, 3, 2, 5};  // left, right, centre, justify
            static constexpr unsigned kVertical[] = {0, 1, 2};
            xf.U8(kHorizontal[static_cast<int>(t.hAlign)] | (t.wordWrap ? 0x08 : 0) |
                  (kVertical[static_cast<int>(t.vAlign)] << 4));
            unsigned rotation = 0;
            // fmod keeps the sign, so adding 360 and reducing again brings negative angles into
            // range: -30 becomes 330 and is stored as 120. Codes up to 90 turn the text
            // counter-clockwise, 91 to 180 clockwise. Angles strictly between 90 and 270 have no
            // code, and the text stays level.
            const double angle = std::fmod(std::fmod(t.rotation, 360.0) + 360.0, 360.0);
            if (angle > 0 && angle <= 90)
                rotation = static_cast<unsigned>(std::lround(angle));
            else if (angle >= 270)
                rotation = 90 + static_cast<unsigned>(std::lround(360 - angle));
            xf.U8(rotation);
            xf.U8(0);
            xf.U8(0x7C);  // number, font, alignment, border and fill set here
            unsigned lineStyle = 0;
            std::uint16_t borderColor = 0;
            if (t.frame.lines != 0 && t.frame.color != kNoColor) {
                lineStyle = t.frame.width < 1.5 ? 1 : t.frame.width < 2.5 ? 2 : 5;  // thin, medium, thick
                borderColor = palette_.Index(t.frame.color);
            }
            // A side without a line gets style 0 and colour 0, so an unused frame colour can't
            // make two records differ that look the same.
            const auto side = [&](unsigned bit) { return (t.frame.lines & bit) ? lineStyle : 0u; };
            const std::uint16_t leftColor = side(kFrameLeft) ? borderColor : 0,
                                rightColor = side(kFrameRight) ? borderColor : 0,
                                topColor = side(kFrameTop) ? borderColor : 0,
                                bottomColor = side(kFrameBottom) ? borderColor : 0;
            // Four line styles of four bits each, then the left and right colours, seven bits
            // each, from bits 16 and 23. The top and bottom colours open the next word.
            xf.U32(side(kFrameLeft) | (side(kFrameRight) << 4) | (side(kFrameTop) << 8) | (side(kFrameBottom) << 12) |
                   (std::uint32_t(leftColor) << 16) |
                   (std::uint32_t(rightColor) << 23));
            const bool fill = t.fill != kNoColor;
            xf.U32(topColor | (std::uint32_t(bottomColor) << 7) | (std::uint32_t(fill ? 1 : 0) << 26));
            // Pattern 1 is a solid fill and shows the foreground colour, held in the low seven
            // bits. 64 and 65 are the system foreground and background, used when there is no
            // fill.
            xf.U16(fill ? (palette_.Index(t.fill) | (65 << 7)) : (64 | (65 << 7)));
        }
        auto [it, inserted] = xfIndex_.try_emplace(xf.data, 0);
        if (inserted) {
            // Positions 16 to 3999 can be handed out, so 3984 distinct formats fit before the
            // export stops with an exception.
            if (kFirstCellXf + xfs_.size() >= 4000) throw ExportException("too many cell styles for an XLS workbook");
            it->second = static_cast<std::uint16_t>(kFirstCellXf + xfs_.size());
            xfs_.push_back(xf.data);
        }
        return it->second;
    }

    // Fonts and cell formats are numbered by their place in the stream, so they go out in the
    // order they were added. Number formats carry their index inside the record and may follow the
    // map's sorting. The palette comes last, with the colours that fonts and cells have claimed.
    void Write(Stream& stream) {
        // Four copies of the default font; font index 4 does not exist.
        for (int i = 0; i < 4; ++i) WriteFont(stream, {"Arial", 200, 0, kAutomaticColor});
        for (const FontRecord* font : fontOrder_) WriteFont(stream, *font);
        for (const auto& [code, index] : formats_) {
            Bytes b;
            b.U16(index);
            b.data += LongString(code);
            stream.Record(record::kFormat, b);
        }
        for (int i = 0; i < 15; ++i) {
            Bytes b;  // style records: Normal and the built-in ones
            b.U16(0);
            b.U16(0);
            // 0xFFF5 marks a style record, locked and without a parent.
            b.U16(0xFFF5);
            b.U8(0x20);
            b.U8(0);
            b.U8(0);
            b.U8(i == 0 ? 0 : 0xF4);
            b.U32(0);
            b.U32(0);
            b.U16(64 | (65 << 7));
            stream.Record(record::kXf, b);
        }
        // Index 15, kDefaultCellXf: the format that the column and row records refer to.
        Bytes cell;
        cell.U16(0);
        cell.U16(0);
        cell.U16(0x0001);
        cell.U8(0x20);
        cell.U8(0);
        cell.U8(0);
        cell.U8(0);
        cell.U32(0);
        cell.U32(0);
        cell.U16(64 | (65 << 7));
        stream.Record(record::kXf, cell);
        for (const std::string& xf : xfs_) stream.Record(record::kXf, xf);
        Bytes style;
        style.U16(0x8000);  // built-in style on XF 0
        style.U8(0);        // Normal
        style.U8(0xFF);
        stream.Record(record::kStyle, style);
        palette_.Write(stream);
    }

private:
    // Sizes are held in twentieths of a point, so 10 pt is 200, and sizes that round to the same
    // value share a record. The first report font gets index 5, after the four default fonts and
    // the skipped number.
    std::uint16_t FontIndex(const Font& font) {
        FontRecord key{font.name, static_cast<unsigned>(std::lround(font.sizePt * 20)), font.style & 15u,
                       font.color == kNoColor ? kAutomaticColor : palette_.Index(font.color)};
        auto [it, inserted] = fonts_.try_emplace(key, 0);
        if (inserted) {
            it->second = static_cast<std::uint16_t>(5 + fontOrder_.size());
            // Pointers to the keys stay valid because a std::map doesn't move its elements as it
            // grows.
            fontOrder_.push_back(&it->first);
        }
        return it->second;
    }

    // An empty code means General, number 0. Codes with a built-in number use that and need no
    // FORMAT record.
    std::uint16_t FormatIndex(const std::string& code) {
        if (code.empty()) return 0;
        static const std::map<std::string, std::uint16_t> kBuiltIn = {
            {"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4}, {"0%", 9}, {"0.00%", 10}, {"0.00E+00", 11}};
        if (auto found = kBuiltIn.find(code); found != kBuiltIn.end()) return found->second;
        auto [it, inserted] = formats_.try_emplace(code, 0);
        // The size already counts the new entry, hence the minus one: the first custom code gets
        // 164.
        if (inserted) it->second = static_cast<std::uint16_t>(kFirstCustomFormat + formats_.size() - 1);
        return it->second;
    }

    void WriteFont(Stream& stream, const FontRecord& font) {
        Bytes b;
        b.U16(font.twips);
        // Bit 0 repeats the weight for readers that look there instead.
        b.U16(((font.style & kBold) ? 0x01 : 0) | ((font.style & kItalic) ? 0x02 : 0) |
              ((font.style & kStrikeOut) ? 0x08 : 0));
        b.U16(font.color);
        b.U16((font.style & kBold) ? 700 : 400);
        b.U16(0);
        b.U8((font.style & kUnderline) ? 1 : 0);
        b.U8(0);
        b.U8(0);
        b.U8(0);
        b.data += ShortString(font.name, 255);
        stream.Record(record::kFont, b);
    }

    // Held by reference, so the options must outlive this object.
    const XlsOptions& options_;
    Palette palette_;
    std::map<FontRecord, std::uint16_t> fonts_;
    std::vector<const FontRecord*> fontOrder_;
    std::map<std::string, std::uint16_t> formats_;
    std::unordered_map<std::string, std::uint16_t> xfIndex_;
    std::vector<std::string> xfs_;
};

// The shared string table: every distinct cell text once.
class StringTable {
public:
    // Counts repeated uses too, because the table's header states both the uses and the distinct
    // strings. The result is the string's position in the table, which a text cell stores in place
    // of the text.
    std::uint32_t Add(const std::string& text) {
        ++total_;
        auto [it, inserted] = index_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
        // The text is held once, as the map's key; unordered_map leaves its elements in place when
        // it rehashes, so the pointer stays valid.
        if (inserted) strings_.push_back(&it->first);
        return it->second;
    }

    // SST and its CONTINUE records, then EXTSST with the position of every
    // eighth string (the stream offset where SST starts is `streamOffset`).
    void Write(Stream& stream) const {
        // Buckets hold eight strings up to 1024 strings and grow after that, which keeps their
        // number at 128 or less: 2000 strings give buckets of 16 and 125 positions.
        const std::size_t bucketSize = std::max<std::size_t>(8, (strings_.size() + 127) / 128);
        struct Position {
            std::uint32_t streamOffset;
            std::uint16_t recordOffset;
        };
        std::vector<Position> buckets;

        std::size_t recordStart = stream.bytes.size();
        Bytes current;
        current.U32(total_);
        current.U32(static_cast<std::uint32_t>(strings_.size()));
        std::uint16_t currentType = record::kSst;
        // Writes what has been collected and opens the next record. `recordStart` is taken after
        // the write, because the bucket positions are measured from the start of the record being
        // filled.
        const auto flush = [&](std::uint16_t nextType) {
            stream.Record(currentType, current);
            current.data.clear();
            currentType = nextType;
            recordStart = stream.bytes.size();
        };
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            const XlString s(*strings_[i]);
            const std::size_t charSize = s.wide ? 2 : 1;
            // A string's three header bytes and its first character must stay in one record; only
            // the characters after that may run over into a continuation.
            if (current.data.size() + 3 + charSize > kMaxRecordData) flush(record::kContinue);
            // The 4 skips the record header: the first string lies 12 bytes from the start of SST,
            // after the header and the two counts.
            if (i % bucketSize == 0)
                buckets.push_back({static_cast<std::uint32_t>(recordStart + 4 + current.data.size()),
                                   static_cast<std::uint16_t>(4 + current.data.size())});
            current.U16(static_cast<unsigned>(s.units.size()));
            current.U8(s.wide ? 1 : 0);
            std::size_t written = 0;
            while (written < s.units.size()) {
                // Counts whole characters, so a wide string may leave the record's last byte
                // unused, but no character is cut in two.
                std::size_t room = (kMaxRecordData - current.data.size()) / charSize;
                if (room == 0) {
                    // A string split across records restates its width in the continuation.
                    flush(record::kContinue);
                    current.U8(s.wide ? 1 : 0);
                    room = (kMaxRecordData - 1) / charSize;
                }
                const std::size_t count = std::min(room, s.units.size() - written);
                s.WriteChars(current, written, count);
                written += count;
            }
        }
        // Writes the last record, and with no strings at all an SST of just two zero counts. The 0
        // never reaches the stream, as nothing is flushed after this.
        flush(0);

        Bytes ext;
        ext.U16(static_cast<unsigned>(bucketSize));
        for (const Position& p : buckets) {
            ext.U32(p.streamOffset);
            ext.U16(p.recordOffset);
            ext.U16(0);
        }
        if (ext.data.size() > kMaxRecordData) ext.data.resize(2 + (kMaxRecordData - 2) / 8 * 8);
        stream.Record(record::kExtSst, ext);
    }

private:
    std::uint32_t total_ = 0;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<const std::string*> strings_;
};

// RK: integers of 30 bits, or hundredths of them, in four bytes.
bool ToRk(double value, std::uint32_t& rk) {
    // The two low bits are flags: 2 for an integer, 3 for an integer to be divided by 100. So 5 is
    // stored as 5 * 4 + 2 = 22. The bounds are those of a signed 30-bit number.
    if (value == std::floor(value) && value >= -536870912.0 && value <= 536870911.0) {
        rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) << 2) | 2;
        return true;
    }
    const double hundred = value * 100;
    // Dividing back must give the very same double, or the value would change in the file. 1.25
    // becomes 125 and is stored as 503; 0.29 * 100 falls just short of 29 in binary and is left to
    // a NUMBER record.
    if (hundred == std::floor(hundred) && hundred >= -536870912.0 && hundred <= 536870911.0 && hundred / 100 == value) {
        rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(hundred)) << 2) | 3;
        return true;
    }
    // NaN and the infinities end up here too: they fail the comparisons or the bounds above.
    return false;
}

// Keeps the name within 31 characters, suffix included: for the second of three sheets " (2)"
// takes four and leaves 27 for the title. The suffix also keeps the names distinct when the rows
// fill several sheets.
std::string SheetName(const std::string& title, std::size_t index, std::size_t count) {
    std::string base;
    std::size_t pos = 0, chars = 0;
    const std::string suffix = count > 1 ? " (" + std::to_string(index + 1) + ")" : "";
    while (pos < title.size() && chars + suffix.size() < 31) {
        const std::size_t start = pos;
        const char32_t cp = corvexa::NextCodePoint(title, pos);
        // Besides control characters and those a sheet name can't hold, characters beyond the BMP
        // are dropped, so each one kept is a single UTF-16 unit and the count agrees with the
        // limit in ShortString.
        if (cp < 0x20 || cp == ':' || cp == '\\' || cp == '/' || cp == '?' || cp == '*' || cp == '[' || cp == ']' ||
            cp == 0xFFFD || cp > 0xFFFF)
            continue;
        base.append(title, start, pos - start);
        ++chars;
    }
    // Reached when the title is empty or consists of dropped characters only.
    if (base.empty()) base = "Plan1";
    return base + suffix;
}

// `sst` has a meaning for Text alone and `number` for Number alone; the column and the format
// index apply to every kind.
struct SheetCell {
    std::uint16_t column;
    std::uint16_t xf;
    enum class Kind { Text, Number, Blank } kind;
    std::uint32_t sst = 0;
    double number = 0;
};

// Columns merged within one row. `row` counts from the top of the grid, not of the sheet, and
// `last` is inclusive.
struct Merge {
    std::uint32_t row;
    std::uint16_t first, last;
};

// The grid's cells as records will hold them: styles and strings go to the
// workbook's tables on the way, since the globals list them before any sheet.
struct WorkbookCells {
    std::vector<std::vector<SheetCell>> rows;
    std::vector<Merge> merges;
};

// One pass fills the style and string tables and keeps just their indexes in the cells. A typed
// cell is stored as a number whatever its plain text says; a text cell with nothing in it becomes
// Blank, which still carries its borders and fill.
WorkbookCells CollectCells(const exportgrid::Grid& grid, const XlsOptions& options, Styles& styles, StringTable& strings) {
    WorkbookCells cells;
    cells.rows.resize(grid.rows.size());
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        std::vector<SheetCell>& row = cells.rows[r];
        for (const exportgrid::GridCell& cell : grid.rows[r].cells) {
            const TextObject& t = *cell.object;
            const bool typed = !options.valuesAsText && exportgrid::HasTypedValue(t);
            SheetCell out{static_cast<std::uint16_t>(cell.column), styles.XfFor(t, typed), SheetCell::Kind::Blank};
            if (typed) {
                out.kind = SheetCell::Kind::Number;
                out.number = t.value.number;
            } else if (!cell.plainText.empty()) {
                out.kind = SheetCell::Kind::Text;
                out.sst = strings.Add(cell.plainText);
            }
            row.push_back(out);
            if (cell.columnSpan > 1) {
                // Inclusive: column 2 with a span of 3 ends at 4, and blanks are added for 3 and
                // 4.
                const auto last = static_cast<std::uint16_t>(cell.column + cell.columnSpan - 1);
                cells.merges.push_back({static_cast<std::uint32_t>(r), out.column, last});
                // Covered cells carry the style so that borders and fills run across.
                for (std::uint16_t c = static_cast<std::uint16_t>(out.column + 1); c <= last; ++c)
                    row.push_back({c, out.xf, SheetCell::Kind::Blank});
            }
        }
        // Later steps rely on this order: the ROW record takes its range from the first and last
        // cell, and a MULRK run needs neighbouring columns side by side.
        std::sort(row.begin(), row.end(), [](const SheetCell& x, const SheetCell& y) { return x.column < y.column; });
    }
    return cells;
}

enum class BofKind : std::uint16_t { WorkbookGlobals = 0x0005, Worksheet = 0x0010 };

// Opens the globals and each sheet; an EOF record closes what this begins.
void WriteBof(Stream& stream, BofKind kind) {
    Bytes b;
    b.U16(0x0600);  // BIFF8
    b.U16(static_cast<unsigned>(kind));
    b.U16(0x0DBB);  // build and year of the writing application
    b.U16(0x07CC);
    b.U32(0);
    b.U32(0x06);    // lowest BIFF version that reads it
    stream.Record(record::kBof, b);
}

// Workbook globals: code page, window, date system, styles, one BOUNDSHEET
// per sheet and the shared strings. Returns where each sheet's stream
// offset is to be written once the sheet's place is known.
std::vector<std::size_t> WriteWorkbookGlobals(Stream& stream, Styles& styles, const StringTable& strings,
                                              const std::vector<std::string>& sheetNames) {
    // Styles and strings must be complete by now: their tables are written here, before the first
    // sheet that refers to them.
    WriteBof(stream, BofKind::WorkbookGlobals);
    {
        Bytes b;
        b.U16(1200);  // strings are Unicode
        stream.Record(record::kCodepage, b);
    }
    {
        Bytes b;
        b.U16(0x0168);  // window position and size (twips)
        b.U16(0x001E);
        b.U16(0x3A98);
        b.U16(0x2328);
        b.U16(0x0038);  // scroll bars and sheet tabs shown
        b.U16(0);       // first sheet active
        b.U16(0);
        b.U16(1);
        b.U16(0x0258);  // width of the tab bar
        stream.Record(record::kWindow1, b);
    }
    {
        Bytes b;
        b.U16(0);  // dates count from 1899-12-30
        stream.Record(record::kDateMode, b);
    }
    styles.Write(stream);
    std::vector<std::size_t> offsetPatches;
    for (const std::string& name : sheetNames) {
        Bytes b;
        b.U32(0);  // the sheet's offset, patched later
        b.U8(0);   // visible
        b.U8(0);   // worksheet
        b.data += ShortString(name, 31);
        // The offset is the first field after the four-byte record header, so its place is known
        // before the record is appended.
        offsetPatches.push_back(stream.bytes.size() + 4);
        stream.Record(record::kBoundSheet, b);
    }
    strings.Write(stream);
    stream.Record(record::kEof, std::string());
    return offsetPatches;
}

void WriteColumns(Stream& stream, const std::vector<double>& widths) {
    {
        Bytes b;
        b.U16(8);
        stream.Record(record::kDefColWidth, b);
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
        Bytes b;
        b.U16(static_cast<unsigned>(c));
        b.U16(static_cast<unsigned>(c));
        // Widths are in 1/256 of the width of "0" in the default font (7 px).
        b.U16(static_cast<unsigned>(std::clamp(widths[c] * 256 / 7, 1.0, 65535.0)));
        b.U16(kDefaultCellXf);
        b.U16(0x0002);  // width set by the writer
        b.U16(0);
        stream.Record(record::kColInfo, b);
    }
}

// `row` counts within the sheet. The column range ends one past the last cell, and an empty row
// states 0 to 0. The cells must already be sorted by column.
void WriteRowRecord(Stream& stream, unsigned row, const std::vector<SheetCell>& cells, double heightPx) {
    Bytes b;
    b.U16(row);
    b.U16(cells.empty() ? 0 : cells.front().column);
    b.U16(cells.empty() ? 0 : cells.back().column + 1u);
    // At 96 dpi a pixel is 15 twips, so 20 px give 300; rows taller than 546 px are cut to the
    // limit of 8190.
    b.U16(static_cast<unsigned>(std::clamp(heightPx * 15, 1.0, 8190.0)));  // twips
    b.U16(0);
    b.U16(0);
    b.U32(0x0100 | 0x0040 | (std::uint32_t(kDefaultCellXf) << 16));  // height set by the writer
    stream.Record(record::kRow, b);
}

// One row's cells: neighbouring RK numbers share a MULRK record, other
// numbers are NUMBER records, texts point into the shared strings.
void WriteCellRecords(Stream& stream, unsigned row, const std::vector<SheetCell>& cells) {
    for (std::size_t i = 0; i < cells.size();) {
        const SheetCell& cell = cells[i];
        std::uint32_t rk;
        if (cell.kind == SheetCell::Kind::Number && ToRk(cell.number, rk)) {
            std::size_t end = i + 1;
            std::uint32_t next;
            // MULRK stores just its first and last column, so a gap between columns has to end the
            // run. 1000 cells of six bytes each stay below the record limit.
            while (end < cells.size() && end - i < 1000 && cells[end].kind == SheetCell::Kind::Number &&
                   cells[end].column == cells[end - 1].column + 1 && ToRk(cells[end].number, next))
                ++end;
            Bytes b;
            b.U16(row);
            b.U16(cell.column);
            if (end - i == 1) {
                b.U16(cell.xf);
                b.U32(rk);
                stream.Record(record::kRk, b);
            } else {
                for (std::size_t k = i; k < end; ++k) {
                    // ToRk has already accepted these numbers in the loop above, so its result
                    // needs no check; the call is repeated to get each cell's four bytes.
                    ToRk(cells[k].number, next);
                    b.U16(cells[k].xf);
                    b.U32(next);
                }
                b.U16(cells[end - 1].column);
                stream.Record(record::kMulRk, b);
            }
            i = end;
            continue;
        }
        // The remaining kinds share these three fields and differ in what follows them; a blank
        // cell adds nothing, as its format is all it has to say.
        Bytes b;
        b.U16(row);
        b.U16(cell.column);
        b.U16(cell.xf);
        switch (cell.kind) {
            case SheetCell::Kind::Text:
                b.U32(cell.sst);
                stream.Record(record::kLabelSst, b);
                break;
            case SheetCell::Kind::Number:
                b.F64(cell.number);
                stream.Record(record::kNumber, b);
                break;
            case SheetCell::Kind::Blank:
                stream.Record(record::kBlank, b);
                break;
        }
        ++i;
    }
}

// A break takes six bytes, so a batch of 1000 makes 6002 and fits in one record. With no breaks
// nothing is written.
void WritePageBreaks(Stream& stream, const std::vector<unsigned>& breaks) {
    for (std::size_t from = 0; from < breaks.size(); from += 1000) {
        Bytes b;
        const std::size_t count = std::min<std::size_t>(1000, breaks.size() - from);
        b.U16(static_cast<unsigned>(count));
        for (std::size_t k = from; k < from + count; ++k) {
            b.U16(breaks[k]);
            b.U16(0);    // across every column
            b.U16(255);
        }
        stream.Record(record::kHorizontalPageBreaks, b);
    }
}

// Just one sheet is marked as selected, matching the active tab named in WINDOW1; with several
// selected, Excel would treat them as a group and apply edits to all.
void WriteWindow2(Stream& stream, bool selected) {
    Bytes b;
    b.U16(selected ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first sheet selected
    b.U16(0);
    b.U16(0);
    b.U32(64);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    stream.Record(record::kWindow2, b);
}

// A merge covers one row, so the first and last row are the same number, counted from the sheet's
// top: grid row 65540 on the second sheet becomes 4. 1026 ranges of eight bytes make 8210 bytes,
// just within the record limit.
void WriteMerges(Stream& stream, const std::vector<const Merge*>& merges, std::size_t firstRow) {
    for (std::size_t from = 0; from < merges.size(); from += 1026) {
        Bytes b;
        const std::size_t count = std::min<std::size_t>(1026, merges.size() - from);
        b.U16(static_cast<unsigned>(count));
        for (std::size_t k = from; k < from + count; ++k) {
            const auto row = static_cast<unsigned>(merges[k]->row - firstRow);
            b.U16(row);
            b.U16(row);
            b.U16(merges[k]->first);
            b.U16(merges[k]->last);
        }
        stream.Record(record::kMergedCells, b);
    }
}

// One sheet holds the grid rows [firstRow, endRow).
void WriteSheet(Stream& stream, const exportgrid::Grid& grid, const WorkbookCells& cells, std::size_t firstRow,
                std::size_t endRow, bool first, const XlsOptions& options) {
    // `cells.rows` and `grid.rows` are indexed from the grid's top and must match row for row,
    // while the records count from `firstRow`.
    WriteBof(stream, BofKind::Worksheet);
    WriteColumns(stream, grid.columnWidths);
    {
        // The used area, its ends one past the last row and column; a sheet without rows states 0
        // to 0.
        Bytes b;
        b.U32(0);
        b.U32(static_cast<std::uint32_t>(endRow - firstRow));
        b.U16(0);
        b.U16(static_cast<unsigned>(grid.columnWidths.size()));
        b.U16(0);
        stream.Record(record::kDimensions, b);
    }
    // Rows go in blocks of 32: the block's ROW records, then its cells.
    for (std::size_t blockStart = firstRow; blockStart < endRow; blockStart += 32) {
        const std::size_t blockEnd = std::min(endRow, blockStart + 32);
        for (std::size_t r = blockStart; r < blockEnd; ++r)
            WriteRowRecord(stream, static_cast<unsigned>(r - firstRow), cells.rows[r], grid.rows[r].height);
        for (std::size_t r = blockStart; r < blockEnd; ++r)
            WriteCellRecords(stream, static_cast<unsigned>(r - firstRow), cells.rows[r]);
    }
    if (options.pageBreaks) {
        std::vector<unsigned> breaks;
        // A break is named by the first row of the new page: with ten rows on the first page it is
        // 10. The sheet's own first row needs none, so the loop starts one later.
        for (std::size_t r = firstRow + 1; r < endRow; ++r)
            if (grid.rows[r].page != grid.rows[r - 1].page) breaks.push_back(static_cast<unsigned>(r - firstRow));
        WritePageBreaks(stream, breaks);
    }
    WriteWindow2(stream, first);
    std::vector<const Merge*> sheetMerges;
    // One list of merges serves the whole grid, so each sheet picks out those in its own rows.
    for (const Merge& m : cells.merges)
        if (m.row >= firstRow && m.row < endRow) sheetMerges.push_back(&m);
    WriteMerges(stream, sheetMerges, firstRow);
    stream.Record(record::kEof, std::string());
}

}  // namespace

// The steps depend on their order: collecting the cells fills the style and string tables, the
// globals write those tables, and each sheet's offset is known only when its turn comes, so it is
// put into the globals afterwards.
std::string ExportXls(const PreparedReport& report, const XlsOptions& options) {
    exportgrid::GridOptions gridOptions;
    gridOptions.dataOnly = options.dataOnly;
    gridOptions.emptyLines = options.emptyLines;
    const exportgrid::Grid grid = exportgrid::BuildGrid(report, gridOptions);
    // Checked before the cells are collected, where column numbers are narrowed to 16 bits.
    if (grid.columnWidths.size() > kMaxColumns)
        throw ExportException("the report needs " + std::to_string(grid.columnWidths.size()) +
                              " columns; an XLS sheet holds at most 256");

    Styles styles(options);
    StringTable strings;
    const WorkbookCells cells = CollectCells(grid, options, styles, strings);
    // Rounded up, so 65537 rows give two sheets; a report without rows still gets one, as a
    // workbook needs at least one sheet.
    const std::size_t sheetCount = std::max<std::size_t>(1, (cells.rows.size() + kRowsPerSheet - 1) / kRowsPerSheet);
    std::vector<std::string> sheetNames;
    for (std::size_t s = 0; s < sheetCount; ++s) sheetNames.push_back(SheetName(report.title, s, sheetCount));

    Stream stream;
    const std::vector<std::size_t> offsetPatches = WriteWorkbookGlobals(stream, styles, strings, sheetNames);
    for (std::size_t s = 0; s < sheetCount; ++s) {
        const auto offset = static_cast<std::uint32_t>(stream.bytes.size());
        // Overwrites the four placeholder bytes in place, low byte first. The stream's length
        // doesn't change, so offsets already recorded stay true.
        for (std::size_t i = 0; i < 4; ++i) stream.bytes[offsetPatches[s] + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        const std::size_t firstRow = s * kRowsPerSheet;
        WriteSheet(stream, grid, cells, firstRow, std::min(cells.rows.size(), firstRow + kRowsPerSheet), s == 0, options);
    }
    // BIFF8 readers look for the stream under this name in the compound file.
    return compoundfile::WriteSingleStream("Workbook", std::move(stream.bytes));
}

}  // namespace report
