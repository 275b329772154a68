/*
 * Decodes a binary property stream into names with their text and binary values. Properties reads
 * name and value pairs, and Value consumes one tagged value, calling itself for lists and
 * Properties for collection items, so nested strings end up flat in the outer property. All reads
 * advance one shared position through bounds-checked helpers. Numbers, dates and booleans yield no
 * string, but their bytes must still be consumed exactly, or the next tag would be read from the
 * wrong place.
 */
#include "platform/report/PropertyStream.h"

#include <cstdint>

#include "platform/base/Text.h"

namespace report {
namespace {

// The stream's value types, by their tag byte.
enum ValueTag : unsigned char {
    kNull = 0, kList = 1, kInt8 = 2, kInt16 = 3, kInt32 = 4, kExtended = 5, kString = 6, kIdent = 7,
    kFalse = 8, kTrue = 9, kBinary = 10, kSet = 11, kLongString = 12, kNil = 13, kCollection = 14,
    kSingle = 15, kCurrency = 16, kDate = 17, kWideString = 18, kInt64 = 19, kUtf8String = 20, kDouble = 21,
};

// Lists inside lists deeper than this are taken for damage, not data.
constexpr int kMaximumDepth = 32;

class StreamReader {
public:
    explicit StreamReader(std::string_view bytes) : bytes_(bytes) {}

    // Serves both the whole stream and the items of a collection. Input may end only between two
    // properties; an end inside a name or value throws.
    std::vector<StreamProperty> Properties(int depth) {
        std::vector<StreamProperty> out;
        // A stream written without its closing zero ends with its last property.
        while (!AtEnd()) {
            const std::size_t nameLength = Byte();
            if (nameLength == 0) return out;
            StreamProperty p;
            p.name = std::string(Take(nameLength));
            Value(p.strings, depth);
            out.push_back(std::move(p));
        }
        return out;
    }

    bool AtEnd() const { return at_ >= bytes_.size(); }

private:
    void Value(std::vector<std::string>& strings, int depth) {
        // Bounds the recursion, so damaged input made of nothing but list tags raises an exception
        // instead of exhausting the stack.
        if (depth > kMaximumDepth) throw PropertyStreamException("lists nested too deep");
        const unsigned char tag = Byte();
        switch (tag) {
        case kList:
            while (Peek() != kNull) Value(strings, depth + 1);
            // Steps over the zero that Peek saw. The same byte is the tag of a null value, so a
            // null inside a list ends the list.
            Byte();
            return;
        case kInt8: Take(1); return;
        case kInt16: Take(2); return;
        case kInt32: case kSingle: Take(4); return;
        case kInt64: case kCurrency: case kDate: case kDouble: Take(8); return;
        case kExtended: Take(10); return;
        case kFalse: case kTrue: case kNull: case kNil: return;
        case kString: case kIdent: strings.push_back(corvexa::SingleByteTextToUtf8(Take(Byte()))); return;
        case kLongString: strings.push_back(corvexa::SingleByteTextToUtf8(Take(Length()))); return;
        case kUtf8String: strings.push_back(corvexa::RepairUtf8(Take(Length()))); return;
        // Binary data is kept byte for byte, without the conversion to UTF-8 that the text types
        // get.
        case kBinary: strings.emplace_back(Take(Length())); return;
        // The stored length counts two-byte units, so 3 stands for six bytes.
        case kWideString: strings.push_back(WideText(Take(Length() * std::size_t{2}))); return;
        // A set is a run of short names, each behind its length byte, up to a length of zero; they
        // are skipped.
        case kSet:
            while (Peek() != 0) Take(Byte());
            Byte();
            return;
        case kCollection:
            while (Peek() != kNull) {
                // An item may be led by its order number, then its properties as a list.
                if (Peek() == kInt8 || Peek() == kInt16 || Peek() == kInt32) Value(strings, depth + 1);
                if (Byte() != kList) throw PropertyStreamException("a collection item is not a list");
                // Only the values of an item's properties are kept; their names are dropped.
                for (StreamProperty& p : Properties(depth + 1))
                    for (std::string& s : p.strings) strings.push_back(std::move(s));
            }
            Byte();
            return;
        default:
            // Byte has already moved past the tag, so its own position is one less.
            throw PropertyStreamException("unknown value type " + std::to_string(tag) + " at byte " + std::to_string(at_ - 1));
        }
    }

    // Units are UTF-16 with the low byte first. A surrogate pair is joined: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD,
    // and the unit after it is still decoded by itself.
    static std::string WideText(std::string_view bytes) {
        std::string out;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            char32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                const char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                     static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
            corvexa::AppendUtf8(out, unit);
        }
        return out;
    }

    unsigned char Peek() const {
        if (at_ >= bytes_.size()) throw PropertyStreamException("the stream ends early");
        return static_cast<unsigned char>(bytes_[at_]);
    }
    unsigned char Byte() {
        const unsigned char b = Peek();
        ++at_;
        return b;
    }
    // Four bytes, lowest first: 2C 01 00 00 gives 300.
    std::size_t Length() {
        const std::string_view b = Take(4);
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return n;
    }
    std::string_view Take(std::size_t count) {
        // at_ never passes the end, so the subtraction cannot wrap, and a huge length is refused
        // before anything is copied.
        if (count > bytes_.size() - at_) throw PropertyStreamException("the stream ends early");
        const std::string_view out = bytes_.substr(at_, count);
        at_ += count;
        return out;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// Bytes after the closing zero name are ignored, and empty input gives an empty list.
std::vector<StreamProperty> ReadPropertyStream(std::string_view bytes) {
    return StreamReader(bytes).Properties(0);
}

}  // namespace report
