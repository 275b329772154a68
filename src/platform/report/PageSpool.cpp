/*
 * Turns prepared pages into a compact byte string and back, and holds them until the whole set can
 * be handed out. With a folder, AddPage encodes a page and writes it to a scratch file behind its
 * length; ForEach then rewinds, reads by those lengths and decodes one page at a time for the
 * visitor. Without a folder the page objects wait in a vector and are never encoded. The bytes
 * carry no field names or version, so encoder and decoder must treat the same fields in the same
 * order. Pictures stay outside the bytes, in a table that both directions share.
 */
#include "platform/report/PageSpool.h"

#include <cstring>

#include "platform/report/Errors.h"

namespace report {

namespace {

// Little-endian fixed fields, variable-length counts.
class Encoder {
public:
    explicit Encoder(std::string& out) : out_(out) {}
    void Byte(std::uint8_t v) { out_ += static_cast<char>(v); }
    // Seven bits go into each byte, lowest first, and the high bit says that more follow. 300
    // becomes 0xAC 0x02: its low seven bits are 0x2C, marked with 0x80, and 300 >> 7 leaves 2.
    // Values below 128 take a single byte.
    void Count(std::uint64_t v) {
        while (v >= 0x80) {
            out_ += static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        out_ += static_cast<char>(v);
    }
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void Double(double v) { Raw(&v, sizeof v); }
    void Text(const std::string& s) {
        Count(s.size());
        out_ += s;
    }
    void Box(const Rect& r) {
        Double(r.left);
        Double(r.top);
        Double(r.width);
        Double(r.height);
    }
    void FrameOf(const Frame& f) {
        Count(f.lines);
        Double(f.width);
        U32(f.color);
    }

private:
    void Raw(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }
    std::string& out_;
};

// Reads what Encoder wrote, from a view it does not own, so the bytes must outlive it. Every read
// passes through Need, so input that is too short raises ReportException instead of reading past
// the end. The starting offset must not lie beyond the input, because Need subtracts it from the
// size.
class Decoder {
public:
    explicit Decoder(std::string_view in, std::size_t at = 0) : in_(in), at_(at) {}
    std::size_t At() const { return at_; }
    std::uint8_t Byte() {
        Need(1);
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::uint64_t Count() {
        std::uint64_t v = 0;
        // Ten bytes (shifts 0 to 63) are enough for 64 bits. A tenth byte that still announces
        // another one means damage, and stopping there also keeps the shift below the width of the
        // value.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = Byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        throw ReportException("A spooled page is damaged");
    }
    std::uint32_t U32() {
        std::uint32_t v;
        Raw(&v, sizeof v);
        return v;
    }
    double Double() {
        double v;
        Raw(&v, sizeof v);
        return v;
    }
    std::string Text() {
        const std::uint64_t size = Count();
        // The length is checked before the string is built, since substr alone would quietly
        // return a shorter text.
        Need(size);
        std::string s(in_.substr(at_, size));
        at_ += size;
        return s;
    }
    Rect Box() {
        Rect r;
        r.left = Double();
        r.top = Double();
        r.width = Double();
        r.height = Double();
        return r;
    }
    Frame FrameOf() {
        Frame f;
        f.lines = static_cast<unsigned>(Count());
        f.width = Double();
        f.color = U32();
        return f;
    }
    bool AtEnd() const { return at_ == in_.size(); }

private:
    void Need(std::uint64_t size) const {
        // Compares with what is left rather than adding to at_, because a huge damaged length
        // could wrap the sum round and pass.
        if (size > in_.size() - at_) throw ReportException("A spooled page is damaged");
    }
    void Raw(void* data, std::size_t size) {
        Need(size);
        // Fields stand at arbitrary offsets after variable-length texts, so they are copied
        // bytewise rather than read through a cast pointer, which could be misaligned.
        std::memcpy(data, in_.data() + at_, size);
        at_ += size;
    }
    std::string_view in_;
    std::size_t at_;
};

// Flag bits of a text.
enum : std::uint8_t { kMarkup = 1, kWordWrap = 2, kHyphenate = 4, kGridOnly = 8, kDataCell = 16 };

// DecodeText reads these fields back one by one in this order; a field added, dropped or moved
// here needs the same change there.
void EncodeText(Encoder& e, const TextObject& t) {
    e.Box(t.bounds);
    e.Text(t.text);
    e.Text(t.font.name);
    e.Double(t.font.sizePt);
    e.Count(t.font.style);
    e.U32(t.font.color);
    e.Double(t.rotation);
    e.Double(t.gapX);
    e.Double(t.gapY);
    e.FrameOf(t.frame);
    e.Byte(static_cast<std::uint8_t>(t.value.kind));
    e.Double(t.value.number);
    e.Text(t.displayFormat);
    e.U32(t.fill);
    e.Byte(static_cast<std::uint8_t>(t.hAlign));
    e.Byte(static_cast<std::uint8_t>(t.vAlign));
    // Five booleans share one byte: a text with only wordWrap and gridOnly set gives 2 | 8 = 10,
    // and DecodeText tests the same bits.
    e.Byte(static_cast<std::uint8_t>((t.markup ? kMarkup : 0) | (t.wordWrap ? kWordWrap : 0) | (t.hyphenate ? kHyphenate : 0) |
                                     (t.gridOnly ? kGridOnly : 0) | (t.dataCell ? kDataCell : 0)));
}

TextObject DecodeText(Decoder& d) {
    TextObject t;
    t.bounds = d.Box();
    t.text = d.Text();
    t.font.name = d.Text();
    t.font.sizePt = d.Double();
    t.font.style = static_cast<unsigned>(d.Count());
    t.font.color = d.U32();
    t.rotation = d.Double();
    t.gapX = d.Double();
    t.gapY = d.Double();
    t.frame = d.FrameOf();
    t.value.kind = static_cast<CellValue::Kind>(d.Byte());
    t.value.number = d.Double();
    t.displayFormat = d.Text();
    t.fill = d.U32();
    t.hAlign = static_cast<HAlign>(d.Byte());
    t.vAlign = static_cast<VAlign>(d.Byte());
    const std::uint8_t flags = d.Byte();
    t.markup = flags & kMarkup;
    t.wordWrap = flags & kWordWrap;
    t.hyphenate = flags & kHyphenate;
    t.gridOnly = flags & kGridOnly;
    t.dataCell = flags & kDataCell;
    return t;
}

}  // namespace

void EncodeTextObject(const TextObject& text, std::string& out) {
    Encoder e(out);
    EncodeText(e, text);
}

// Texts written one after another by EncodeTextObject can be read in turn by passing the same `at`
// again. It moves only once the whole text has been decoded, so after an exception it still points
// at the text's start.
TextObject DecodeTextObject(std::string_view bytes, std::size_t& at) {
    Decoder d(bytes, at);
    TextObject text = DecodeText(d);
    at = d.At();
    return text;
}

// Adds the page's new pictures to `pictures` as it goes, so pages that are to share pictures must
// be encoded with the same table.
void EncodePage(const PreparedPage& page, PictureTable& pictures, std::string& out) {
    Encoder e(out);
    e.Double(page.paperWidthMm);
    e.Double(page.paperHeightMm);
    e.Byte(page.landscape ? 1 : 0);
    e.Double(page.leftMarginMm);
    e.Double(page.topMarginMm);
    e.Double(page.rightMarginMm);
    e.Double(page.bottomMarginMm);
    e.Count(page.bands.size());
    for (const PreparedBand& band : page.bands) {
        e.Byte(static_cast<std::uint8_t>(band.kind));
        e.Text(band.name);
        e.Double(band.top);
        e.Double(band.height);
        e.Count(band.objects.size());
        for (const PageObject& object : band.objects) {
            // The variant's index is the type tag, which DecodePage matches as 0 text, 1 line, 2
            // shape and 3 image. Reordering the alternatives of PageObject therefore means
            // changing the cases there.
            e.Byte(static_cast<std::uint8_t>(object.index()));
            if (const auto* text = std::get_if<TextObject>(&object)) {
                EncodeText(e, *text);
            } else if (const auto* line = std::get_if<LineObject>(&object)) {
                e.Double(line->x1);
                e.Double(line->y1);
                e.Double(line->x2);
                e.Double(line->y2);
                e.Double(line->width);
                e.U32(line->color);
            } else if (const auto* shape = std::get_if<ShapeObject>(&object)) {
                e.Box(shape->bounds);
                e.Byte(static_cast<std::uint8_t>(shape->kind));
                e.Double(shape->curve);
                e.U32(shape->fill);
                e.FrameOf(shape->frame);
            } else if (const auto* image = std::get_if<ImageObject>(&object)) {
                e.Box(image->bounds);
                // Pictures are shared between pages: each is kept once, by number.
                std::uint32_t number = 0;
                // Number 0 stands for an image without a picture, so real numbers start at 1. The
                // key is the buffer's address, not its content: equal pictures in two buffers get
                // two numbers. The table's own shared pointer keeps each buffer alive, so an
                // address cannot be reused for another picture while it is a key.
                if (image->encoded) {
                    auto [it, added] = pictures.numbers.try_emplace(
                        image->encoded.get(), static_cast<std::uint32_t>(pictures.pictures.size() + 1));
                    if (added) pictures.pictures.push_back(image->encoded);
                    number = it->second;
                }
                e.Count(number);
                e.Byte(static_cast<std::uint8_t>((image->stretch ? 1 : 0) | (image->keepAspectRatio ? 2 : 0) |
                                                 (image->center ? 4 : 0)));
            }
        }
    }
}

// `pictures` must be the table the page was encoded with, or one that has only grown since,
// because the bytes hold nothing but numbers into it.
PreparedPage DecodePage(std::string_view bytes, const PictureTable& pictures) {
    Decoder d(bytes);
    PreparedPage page;
    page.paperWidthMm = d.Double();
    page.paperHeightMm = d.Double();
    page.landscape = d.Byte() != 0;
    page.leftMarginMm = d.Double();
    page.topMarginMm = d.Double();
    page.rightMarginMm = d.Double();
    page.bottomMarginMm = d.Double();
    page.bands.resize(d.Count());
    for (PreparedBand& band : page.bands) {
        band.kind = static_cast<BandKind>(d.Byte());
        band.name = d.Text();
        band.top = d.Double();
        band.height = d.Double();
        const std::uint64_t count = d.Count();
        band.objects.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Each case reads exactly the fields EncodePage writes for that type. An unknown tag
            // has to end the decoding, since the object's length is not stored and it could not be
            // skipped.
            switch (d.Byte()) {
            case 0: band.objects.emplace_back(DecodeText(d)); break;
            case 1: {
                LineObject line;
                line.x1 = d.Double();
                line.y1 = d.Double();
                line.x2 = d.Double();
                line.y2 = d.Double();
                line.width = d.Double();
                line.color = d.U32();
                band.objects.emplace_back(line);
                break;
            }
            case 2: {
                ShapeObject shape;
                shape.bounds = d.Box();
                shape.kind = static_cast<ShapeKind>(d.Byte());
                shape.curve = d.Double();
                shape.fill = d.U32();
                shape.frame = d.FrameOf();
                band.objects.emplace_back(shape);
                break;
            }
            case 3: {
                ImageObject image;
                image.bounds = d.Box();
                const std::uint64_t number = d.Count();
                if (number > pictures.pictures.size()) throw ReportException("A spooled page is damaged");
                // Number 1 is the first entry, hence the subtraction; 0 leaves `encoded` null. The
                // decoded image shares the table's buffer rather than copying it.
                if (number) image.encoded = pictures.pictures[number - 1];
                const std::uint8_t flags = d.Byte();
                image.stretch = flags & 1;
                image.keepAspectRatio = flags & 2;
                image.center = flags & 4;
                band.objects.emplace_back(std::move(image));
                break;
            }
            default: throw ReportException("A spooled page is damaged");
            }
        }
    }
    // Leftover bytes mean that the fields read do not match those written, even though each single
    // read succeeded.
    if (!d.AtEnd()) throw ReportException("A spooled page is damaged");
    return page;
}

PageSpool::PageSpool(const std::string& folder) {
    if (!folder.empty()) file_ = std::make_unique<corvexa::ScratchFile>(folder, "pages");
}

PageSpool::~PageSpool() = default;

void PageSpool::AddPage(PreparedPage page) {
    ++count_;
    if (!file_) {
        memory_.push_back(std::move(page));
        return;
    }
    // The buffer keeps its capacity between pages, so later pages seldom need a new allocation. It
    // has to be emptied first because EncodePage appends.
    buffer_.clear();
    EncodePage(page, pictures_, buffer_);
    // Encoded pages differ in size and have no end mark, so an eight-byte length goes ahead of
    // each for ForEach to read by.
    const std::uint64_t size = buffer_.size();
    char header[sizeof size];
    std::memcpy(header, &size, sizeof size);
    file_->Write(std::string_view(header, sizeof header));
    file_->Write(buffer_);
}

void PageSpool::ForEach(const std::function<void(PreparedPage page, int index)>& visit) {
    const int count = count_;
    // Reset before the visits: PageCount is already 0 while they run, and stays so if a visitor
    // throws.
    count_ = 0;
    if (!file_) {
        // The pages are moved to a local vector first, so a page that a visitor adds goes to
        // memory_ and does not disturb the vector being walked.
        std::vector<PreparedPage> pages = std::move(memory_);
        memory_.clear();
        for (int i = 0; i < count; ++i) visit(std::move(pages[static_cast<std::size_t>(i)]), i);
        return;
    }
    file_->Rewind();
    for (int i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        char header[sizeof size];
        file_->ReadExactly(header, sizeof header);
        std::memcpy(&size, header, sizeof size);
        buffer_.resize(size);
        file_->ReadExactly(buffer_.data(), size);
        // The page is fully decoded before the visitor gets it and owns its texts, so reusing the
        // buffer for the next page cannot affect it.
        visit(DecodePage(buffer_, pictures_), i);
    }
    buffer_.clear();
    // Gives back the memory, which had grown to fit the largest page; clearing alone would keep
    // it.
    buffer_.shrink_to_fit();
}

}  // namespace report
