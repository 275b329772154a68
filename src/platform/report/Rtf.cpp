/*
 * Reads RTF into rich text, writes rich text as RTF, and takes RTF out of a property block or puts
 * it into one. RtfParser makes a single pass: braces save and restore the group state, Control
 * splits off control words and symbols, and Word applies them. Text from any source ends in Text,
 * which sends it to the runs, the font table or the colour table according to the group's
 * destination. Encoded bytes are gathered first and decoded together, so they must be flushed
 * before anything that changes the state or adds text. When a problem is met, the reading falls
 * back to plain text.
 */
#include "platform/report/Rtf.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/base/JsonText.h"
#include "platform/report/Layout.h"
#include "platform/report/PropertyStream.h"
#include "platform/report/WordBreak.h"

namespace report {
namespace {

// Groups nest this deep at most; real documents stay far below.
constexpr std::size_t kMaxGroupDepth = 200;

// The code page of a font's \fcharset; 0 means "the document's".
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0: return 1252;     // ANSI
    case 2: return 1252;     // symbol fonts: their bytes are taken as ANSI
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    // For a charset not listed, such as 1, CodePage goes on to the document's own page.
    default: return 0;
    }
}

// Lets a unique_ptr own the handle. It is not called for a null pointer, and the failure value of
// iconv_open, which is -1, is not stored.
struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// Bytes of a Windows code page to UTF-8. 1252, the Brazilian documents'
// code page, is converted here; others go through the C library's converters.
class CodePageDecoder {
public:
    // Appends to out on success and leaves it alone on failure. The converter stays open between
    // calls, so a run of pieces in one code page opens it once.
    bool Decode(int codePage, std::string_view bytes, std::string& out) {
        if (codePage == 1252) {
            out += corvexa::Windows1252ToUtf8(bytes);
            return true;
        }
        if (codePage != openCodePage_) {
            converter_.reset();
            // Noted even if no name opens, so an unsupported page is not looked up again on each
            // call.
            openCodePage_ = codePage;
            for (const std::string& name : Names(codePage)) {
                iconv_t handle = iconv_open("UTF-8", name.c_str());
                if (handle != reinterpret_cast<iconv_t>(-1)) {
                    converter_.reset(handle);
                    break;
                }
            }
        }
        if (!converter_) return false;
        // Puts the converter back in its initial state, in case the last conversion stopped
        // halfway.
        iconv(static_cast<iconv_t>(converter_.get()), nullptr, nullptr, nullptr, nullptr);
        std::string input(bytes);
        char* in = input.data();
        std::size_t inLeft = input.size();
        // Room for four UTF-8 bytes per input byte and eight to spare: 3 bytes of input get a
        // buffer of 20.
        std::string buffer(input.size() * 4 + 8, '\0');
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        // Invalid bytes fail here, and so does a character cut off at the end. The bytes of one
        // character must therefore arrive in the same call.
        if (iconv(static_cast<iconv_t>(converter_.get()), &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        out.append(buffer.data(), buffer.size() - outLeft);
        return true;
    }

private:
    // Spellings to try in order, since iconv implementations differ in the names they know; the
    // first that opens is used.
    static std::vector<std::string> Names(int codePage) {
        std::vector<std::string> names{"CP" + std::to_string(codePage), "WINDOWS-" + std::to_string(codePage)};
        if (codePage == 936) names.push_back("GBK");
        if (codePage == 949) names.push_back("UHC");
        if (codePage == 950) names.push_back("BIG5");
        if (codePage == 10000) names.push_back("MACINTOSH");
        return names;
    }
    int openCodePage_ = -1;
    std::unique_ptr<void, IconvCloser> converter_;
};

// Tells what becomes of a group's text. Inner groups start with a copy of the outer state, so
// everything nested in a skipped group is skipped too.
enum class Destination { Text, FontTable, ColourTable, Skip };

// What a closing brace restores. Settings meant for the whole document, such as its code page and
// default font, are kept in the parser instead.
struct GroupState {
    RichRun look;                 // the text of `look` stays empty
    // -1 until a \f or \plain is met; bytes are then read in the document's code page.
    int font = -1;
    int unicodeSkip = 1;          // \uc: characters that stand in for each \u
    Destination destination = Destination::Text;
};

struct FontDefinition {
    int number = 0;
    // -1 when the font gives no \fcharset, which also leaves its bytes to the document's code
    // page.
    int charset = -1;
    std::string name;
    // Set at the semicolon that ends the name; later text in the entry is ignored.
    bool named = false;
};

// Good for one Read, as its state is not reset. It keeps a view of the RTF, so the caller's bytes
// must stay alive until Read returns.
class RtfParser {
public:
    explicit RtfParser(std::string_view rtf) : rtf_(rtf) {}

    RtfReading Read() {
        RtfReading reading;
        text_.NewParagraph();
        Parse();
        // Every paragraph ends with \par, the last one too: the empty
        // paragraph after it is not one of the text's.
        if (text_.paragraphs.size() > 1 && text_.paragraphs.back().runs.empty()) text_.paragraphs.pop_back();
        if (!problem_.empty()) {
            reading.problem = problem_;
            // Keeps the text gathered up to then but drops its formatting, and leaves the notes
            // out. Going through plain text makes one unformatted run of each line that has text.
            reading.text = RichText::FromPlain(text_.PlainText());
        } else {
            reading.text = std::move(text_);
            reading.notes = std::move(notes_);
        }
        return reading;
    }

private:
    void Parse() {
        if (rtf_.substr(0, 5) != "{\\rtf") {
            Problem("it is not RTF");
            // Text that is not RTF prints as it is.
            const std::string plain = corvexa::SingleByteTextToUtf8(rtf_);
            text_ = RichText::FromPlain(plain);
            return;
        }
        std::size_t i = 0;
        bool started = false;
        while (i < rtf_.size()) {
            const char c = rtf_[i];
            if (c == '{') {
                // The waiting bytes belong to the look and destination in force before the brace,
                // and Text reads both from state_. Flushing later would give them the wrong ones.
                FlushBytes();
                if (stack_.size() >= kMaxGroupDepth) {
                    Problem("its groups nest deeper than " + std::to_string(kMaxGroupDepth));
                    return;
                }
                // The outermost brace is not pushed, so an empty stack at a closing brace means
                // the document's end. In "{\rtf1 {x}}" the inner group takes the stack to 1 and
                // back to 0, and the last brace finds it empty.
                if (started) stack_.push_back(state_);
                started = true;
                skipCharacters_ = 0;
                ++i;
                continue;
            }
            if (c == '}') {
                FlushBytes();
                skipCharacters_ = 0;
                if (stack_.empty()) return;  // the document's own group ends: the rest is not ours
                state_ = stack_.back();
                stack_.pop_back();
                ++i;
                continue;
            }
            if (c == '\\') {
                i = Control(i + 1);
                continue;
            }
            // Line breaks in the file are not text in RTF. Waiting bytes are not flushed here, so
            // a two-byte character split over two lines still decodes as one.
            if (c == '\r' || c == '\n' || c == '\0') {
                ++i;
                continue;
            }
            // Joins the same waiting bytes as \'hh, so both spellings can follow one another
            // within a character.
            if (static_cast<unsigned char>(c) >= 0x80) {
                Byte(static_cast<unsigned char>(c));
                ++i;
                continue;
            }
            FlushBytes();
            std::size_t end = i;
            while (end < rtf_.size() && rtf_[end] != '{' && rtf_[end] != '}' && rtf_[end] != '\\' && rtf_[end] != '\r' &&
                   rtf_[end] != '\n' && static_cast<unsigned char>(rtf_[end]) < 0x80 && rtf_[end] != '\0')
                ++end;
            std::string_view piece = rtf_.substr(i, end - i);
            while (skipCharacters_ > 0 && !piece.empty()) {
                piece.remove_prefix(1);
                --skipCharacters_;
            }
            Text(piece);
            i = end;
        }
        // Reached when the input runs out before the outermost brace is closed. Read still returns
        // the text found so far, as plain text.
        Problem("it ends inside a group");
    }

    // A control word or symbol after its backslash; returns where parsing goes on.
    std::size_t Control(std::size_t i) {
        // A lone backslash at the very end has nothing to apply.
        if (i >= rtf_.size()) return i;
        const char c = rtf_[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            if (c == '\'') {
                if (i + 2 < rtf_.size() && std::isxdigit(static_cast<unsigned char>(rtf_[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(rtf_[i + 2]))) {
                    // Two hex digits make one byte: \'e9 is 233. This branch does not flush,
                    // because in a double-byte page \'82\'a0 is a single character. Without two
                    // hex digits the backslash and quote are dropped, and what follows is read as
                    // text.
                    const unsigned value = static_cast<unsigned>(std::stoul(std::string(rtf_.substr(i + 1, 2)), nullptr, 16));
                    if (skipCharacters_ > 0) --skipCharacters_;
                    else Byte(static_cast<unsigned char>(value));
                    return i + 3;
                }
                return i + 1;
            }
            FlushBytes();
            if (skipCharacters_ > 0) {
                --skipCharacters_;
                return i + 1;
            }
            switch (c) {
            case '\\': Text("\\"); break;
            case '{': Text("{"); break;
            case '}': Text("}"); break;
            case '~': Text("\xC2\xA0"); break;
            case '_': Text("\xE2\x80\x91"); break;
            // Marks the next control word as one that may be ignored; Word uses the mark and
            // clears it.
            case '*': ignorableNext_ = true; break;
            case '\r':
            // A backslash before a line break means the same as \par.
            case '\n': Paragraph(); break;
            default: break;  // optional hyphens, index marks
            }
            return i + 1;
        }
        FlushBytes();
        // Takes the letters, then an optional sign and number, then one space. "\fs24 x" gives the
        // word "fs" and the parameter 24, and reading goes on at "x".
        std::size_t end = i;
        while (end < rtf_.size() && ((rtf_[end] >= 'a' && rtf_[end] <= 'z') || (rtf_[end] >= 'A' && rtf_[end] <= 'Z'))) ++end;
        const std::string_view word = rtf_.substr(i, end - i);
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        if (end < rtf_.size() && rtf_[end] == '-') {
            negative = true;
            ++end;
        }
        while (end < rtf_.size() && rtf_[end] >= '0' && rtf_[end] <= '9') {
            hasParameter = true;
            // Stops growing once it has nine digits, so the value stays below 1000000000 and fits
            // an int. The remaining digits are still consumed, or they would print as text.
            if (parameter < 100000000) parameter = parameter * 10 + (rtf_[end] - '0');
            ++end;
        }
        if (negative) parameter = -parameter;
        if (end < rtf_.size() && rtf_[end] == ' ') ++end;  // the delimiter belongs to the word
        if (word == "bin") {
            // Raw bytes follow; never text.
            const std::size_t length = hasParameter && parameter > 0 ? static_cast<std::size_t>(parameter) : 0;
            return std::min(rtf_.size(), end + length);
        }
        if (skipCharacters_ > 0 && word != "u") {
            --skipCharacters_;
            return end;
        }
        Word(word, hasParameter, static_cast<int>(parameter));
        return end;
    }

    // Applies one control word. The tests go from general to specific: skipped groups first, then
    // words that set the group's destination, then unknown words marked with \*, then the words of
    // the two tables. What remains changes the look or adds text.
    void Word(std::string_view word, bool hasParameter, int parameter) {
        const bool ignorable = ignorableNext_;
        // Cleared before any return, so that the mark covers one word and no more.
        ignorableNext_ = false;
        if (state_.destination == Destination::Skip) return;
        // Destinations: what the rest of the group holds.
        static constexpr std::string_view kLeftOut[] = {"pict", "object", "shppict", "shp"};
        for (std::string_view w : kLeftOut)
            if (word == w) {
                // Pictures and objects leave a note for the reader of the result; the groups
                // listed below are skipped silently.
                Note("a picture or embedded object of the rich text is not printed");
                state_.destination = Destination::Skip;
                return;
            }
        static constexpr std::string_view kSkipped[] = {
            "info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
            "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
            "colorschememapping", "latentstyles", "datastore", "revtbl", "pgdsctbl", "annotation", "atnid",
            "atnauthor", "comment", "private", "fldinst", "template", "docvar", "userprops", "nonshppict", "filetbl",
            "bkmkstart", "bkmkend", "pn", "pntext", "pntxta", "pntxtb", "listtext", "mmathPr", "wgrffmtfilter"};
        for (std::string_view w : kSkipped)
            if (word == w) {
                state_.destination = Destination::Skip;
                return;
            }
        if (word == "fonttbl") {
            state_.destination = Destination::FontTable;
            return;
        }
        if (word == "colortbl") {
            state_.destination = Destination::ColourTable;
            colourStarted_ = false;
            return;
        }
        // A marked word that the tests above did not recognise hides its whole group. The two
        // words IsKnownWord lists are exempt, so the text in their groups is kept.
        if (ignorable && !IsKnownWord(word)) {
            state_.destination = Destination::Skip;
            return;
        }
        // In a table these words describe an entry, so they must not reach the look below.
        if (state_.destination == Destination::FontTable) {
            FontTableWord(word, hasParameter, parameter);
            return;
        }
        if (state_.destination == Destination::ColourTable) {
            // Without a parameter the component is 0; values outside 0 to 255 are brought to the
            // nearer end.
            const int component = std::clamp(parameter, 0, 255);
            if (word == "red") { red_ = component; colourStarted_ = true; }
            else if (word == "green") { green_ = component; colourStarted_ = true; }
            else if (word == "blue") { blue_ = component; colourStarted_ = true; }
            return;
        }
        RichRun& look = state_.look;
        const bool on = !hasParameter || parameter != 0;
        if (word == "ansicpg" && hasParameter) documentCodePage_ = parameter;
        else if (word == "ansi") documentCodePage_ = 1252;
        else if (word == "mac") documentCodePage_ = 10000;
        else if (word == "pc") documentCodePage_ = 437;
        else if (word == "pca") documentCodePage_ = 850;
        else if (word == "deff" && hasParameter) defaultFont_ = parameter;
        else if (word == "uc" && hasParameter) state_.unicodeSkip = std::clamp(parameter, 0, 16);
        else if (word == "u" && hasParameter) Unicode(parameter);
        else if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") Paragraph();
        else if (word == "tab" || word == "cell") Text("\t");
        else if (word == "emdash") Text("\xE2\x80\x94");
        else if (word == "endash") Text("\xE2\x80\x93");
        else if (word == "bullet") Text("\xE2\x80\xA2");
        else if (word == "lquote") Text("\xE2\x80\x98");
        else if (word == "rquote") Text("\xE2\x80\x99");
        else if (word == "ldblquote") Text("\xE2\x80\x9C");
        else if (word == "rdblquote") Text("\xE2\x80\x9D");
        else if (word == "emspace" || word == "enspace" || word == "qmspace") Text(" ");
        else if (word == "plain") {
            look = RichRun{};
            state_.font = defaultFont_;
            look.fontName = FontName(defaultFont_);
        }
        else if (word == "b") SetStyle(kBold, on);
        else if (word == "i") SetStyle(kItalic, on);
        else if (word == "strike" || word == "striked") SetStyle(kStrikeOut, on);
        else if (word == "ulnone") SetStyle(kUnderline, false);
        else if (word.substr(0, 2) == "ul" && word != "ulc") SetStyle(kUnderline, on);
        else if (word == "cf") look.color = ColourAt(parameter);
        else if (word == "highlight" || word == "cb" || word == "chcbpat") look.highlight = ColourAt(parameter);
        else if (word == "fs" && hasParameter && parameter > 0) look.sizePt = parameter / 2.0;
        else if (word == "f" && hasParameter) {
            // The number is kept apart from the name because CodePage needs it to find the font's
            // charset, even when the name is empty.
            state_.font = parameter;
            look.fontName = FontName(parameter);
        }
    }

    static bool IsKnownWord(std::string_view word) {
        static constexpr std::string_view kKnown[] = {"ud", "upr"};
        for (std::string_view w : kKnown)
            if (word == w) return true;
        return false;
    }

    void FontTableWord(std::string_view word, bool hasParameter, int parameter) {
        // Each \f opens a new entry; the charset and the name that follow go to the newest one.
        if (word == "f" && hasParameter) {
            fonts_.push_back({parameter, -1, {}, false});
        } else if (word == "fcharset" && hasParameter && !fonts_.empty()) {
            fonts_.back().charset = parameter;
        }
    }

    void SetStyle(unsigned bit, bool on) {
        if (on) state_.look.style |= bit;
        else state_.look.style &= ~bit;
    }

    Color ColourAt(int index) const {
        // Entry 0 and numbers beyond the table both mean no colour of its own, so the run takes
        // the view's colour or has no highlight.
        if (index <= 0 || static_cast<std::size_t>(index) >= colours_.size()) return kNoColor;
        return colours_[static_cast<std::size_t>(index)];
    }

    std::string FontName(int number) const {
        // Looks at the fonts read so far, so a name is found only if the font table comes before
        // the text using it. An unknown number gives an empty name, meaning the view's font.
        for (const FontDefinition& f : fonts_)
            if (f.number == number) return f.name;
        return {};
    }

    int CodePage() const {
        // In a font table the current font says nothing about the bytes of the names, so they are
        // read in the document's code page.
        if (state_.destination == Destination::Text)
            for (const FontDefinition& f : fonts_)
                if (f.number == state_.font && f.charset >= 0) {
                    const int fromCharset = CodePageOfCharset(f.charset);
                    if (fromCharset != 0) return fromCharset;
                }
        return documentCodePage_;
    }

    void Unicode(int value) {
        // RTF writes these as signed 16-bit numbers, so values from 32768 up come as negatives:
        // -3913 is 61623.
        char32_t unit = static_cast<char32_t>(value < 0 ? value + 65536 : value);
        skipCharacters_ = state_.unicodeSkip;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The first half waits for the second and prints nothing by itself.
            highSurrogate_ = unit;
            return;
        }
        std::string utf8;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_ == 0) return;
            // Joins the halves: D83D and DE00 give 10000 + F400 + 200 = 1F600, all in hex. A
            // second half without a first was dropped just above.
            unit = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        }
        highSurrogate_ = 0;
        corvexa::AppendUtf8(utf8, unit);
        Text(utf8);
    }

    void Byte(unsigned char byte) {
        if (state_.destination == Destination::Skip || state_.destination == Destination::ColourTable) return;
        const int codePage = CodePage();
        // Waiting bytes share one code page, so a change of page decodes the earlier ones first.
        if (!pendingBytes_.empty() && pendingCodePage_ != codePage) FlushBytes();
        pendingCodePage_ = codePage;
        pendingBytes_.push_back(static_cast<char>(byte));
    }

    void FlushBytes() {
        if (pendingBytes_.empty()) return;
        std::string utf8;
        // A failed batch becomes a single replacement character and parsing goes on. The problem
        // recorded here makes Read drop the formatting of the whole text.
        if (!decoder_.Decode(pendingCodePage_, pendingBytes_, utf8)) {
            Problem("its characters are in code page " + std::to_string(pendingCodePage_) + ", which cannot be converted");
            utf8 = "\xEF\xBF\xBD";
        }
        pendingBytes_.clear();
        Text(utf8);
    }

    // The one place where decoded text is delivered. It can arrive in several pieces, so the two
    // table branches keep their progress in members between calls.
    void Text(std::string_view utf8) {
        if (utf8.empty()) return;
        switch (state_.destination) {
        case Destination::Text: {
            RichRun run = state_.look;
            run.text = std::string(utf8);
            text_.Append(std::move(run));
            return;
        }
        case Destination::FontTable:
            if (fonts_.empty()) return;
            // Collects the name up to the semicolon, passing over leading spaces and trimming
            // trailing ones. Once named is set, the rest is ignored until the next \f.
            for (char c : utf8) {
                FontDefinition& font = fonts_.back();
                if (font.named) break;
                if (c == ';') {
                    while (!font.name.empty() && font.name.back() == ' ') font.name.pop_back();
                    font.named = true;
                } else if (c != ' ' || !font.name.empty()) {
                    font.name.push_back(c);
                }
            }
            return;
        case Destination::ColourTable:
            for (char c : utf8)
                if (c == ';') {
                    // Each semicolon closes one entry, with red in the low byte: 255, 128, 0 gives
                    // 0x0080FF. An entry without components, as the first one usually is, becomes
                    // kNoColor but still takes up a place, which keeps the numbering right.
                    colours_.push_back(colourStarted_ ? static_cast<Color>(red_ | (green_ << 8) | (blue_ << 16)) : kNoColor);
                    red_ = green_ = blue_ = 0;
                    colourStarted_ = false;
                }
            return;
        case Destination::Skip: return;
        }
    }

    void Paragraph() {
        // Breaks inside tables and skipped groups add no paragraph to the text.
        if (state_.destination == Destination::Text) text_.NewParagraph();
    }

    void Problem(std::string problem) {
        // The first problem is kept; later ones are often its consequences.
        if (problem_.empty()) problem_ = std::move(problem);
    }

    void Note(std::string note) {
        // Keeps one copy of each note, so ten pictures give a single line.
        for (const std::string& n : notes_)
            if (n == note) return;
        notes_.push_back(std::move(note));
    }

    std::string_view rtf_;
    std::vector<GroupState> stack_;
    GroupState state_;
    RichText text_;
    std::vector<FontDefinition> fonts_;
    std::vector<Color> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourStarted_ = false;
    int documentCodePage_ = 1252;
    int defaultFont_ = 0;
    // Bytes waiting to be decoded, all in pendingCodePage_. FlushBytes empties them.
    std::string pendingBytes_;
    int pendingCodePage_ = 1252;
    CodePageDecoder decoder_;
    int skipCharacters_ = 0;
    // First half of a surrogate pair, or 0 when none is waiting.
    char32_t highSurrogate_ = 0;
    bool ignorableNext_ = false;
    std::string problem_;
    std::vector<std::string> notes_;
};

// Writes UTF-8 text as ASCII-only RTF. Control characters other than the tab are left out, so line
// breaks have to come from the caller as \par.
void AppendRtfText(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = wordbreak::DecodeAt(text, pos);
        if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            // The space ends the control word and is not part of the text.
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x80) {
            auto unit = [&](unsigned value) {
                out += "\\u" + std::to_string(value >= 0x8000 ? static_cast<int>(value) - 65536 : static_cast<int>(value)) + "?";
            };
            if (c > 0xFFFF) {
                const char32_t v = c - 0x10000;
                unit(0xD800 + static_cast<unsigned>(v >> 10));
                unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
            } else {
                unit(static_cast<unsigned>(c));
            }
        }
    }
}

// Adds the item when it is new. Lists only grow at the end, so numbers already written into the
// body stay valid.
std::size_t IndexOf(std::vector<std::string>& list, const std::string& item) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) return i;
    list.push_back(item);
    return list.size() - 1;
}

std::size_t IndexOf(std::vector<Color>& list, Color item) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) return i;
    list.push_back(item);
    return list.size() - 1;
}

}  // namespace

RtfReading ReadRtf(std::string_view rtf) { return RtfParser(rtf).Read(); }

std::string WriteRtf(const RichText& text, const Font& base) {
    // The base font goes first and so gets number 0, which the header names as the default.
    std::vector<std::string> fonts{base.name};
    std::vector<Color> colours;
    // The body is built before the header because writing the runs is what fills the font and
    // colour lists, yet RTF needs both tables ahead of the text.
    std::string body;
    for (const RichParagraph& paragraph : text.paragraphs) {
        for (const RichRun& run : paragraph.runs) {
            const std::size_t font = IndexOf(fonts, run.fontName.empty() ? base.name : run.fontName);
            const double size = run.sizePt > 0 ? run.sizePt : base.sizePt;
            // \plain clears what the run before set, so each run states its full look. Sizes are
            // in half points: 10.5 is written as \fs21.
            body += "\\plain\\f" + std::to_string(font) + "\\fs" + std::to_string(std::lround(size * 2));
            if (run.style & kBold) body += "\\b";
            if (run.style & kItalic) body += "\\i";
            if (run.style & kUnderline) body += "\\ul";
            if (run.style & kStrikeOut) body += "\\strike";
            const Color colour = run.color != kNoColor ? run.color : base.color;
            // One is added because the colour table opens with an empty entry, so the first colour
            // in the list is number 1.
            body += "\\cf" + std::to_string(IndexOf(colours, colour) + 1);
            if (run.highlight != kNoColor) body += "\\highlight" + std::to_string(IndexOf(colours, run.highlight) + 1);
            // Ends the last control word. Without it a text starting with "2" after \cf1 would be
            // read as \cf12.
            body += ' ';
            AppendRtfText(body, run.text);
        }
        // The last paragraph gets one too; RtfParser::Read removes the empty paragraph this leaves
        // at the end.
        body += "\\par\r\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        // Names are escaped like text, so characters outside ASCII do not depend on the charset
        // given here.
        AppendRtfText(out, fonts[i]);
        out += ";}";
    }
    // The lone semicolon is entry 0, the one without a colour.
    out += "}\r\n{\\colortbl ;";
    for (Color c : colours)
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
               std::to_string((c >> 16) & 0xFF) + ";";
    out += "}\r\n\\viewkind4\\pard";
    out += body;
    out += "}\r\n";
    return out;
}

std::string RtfFromPropertyBlock(std::string_view block) {
    // The property stream keeps rich text as the binary value of "RichEdit".
    try {
        // A property of that name counts only when it holds exactly one string; otherwise the
        // search goes on and may end at the signature below.
        for (const StreamProperty& p : ReadPropertyStream(block))
            if (NamesEqual(p.name, "RichEdit") && p.strings.size() == 1) return p.strings.front();
    } catch (const PropertyStreamException&) {
        // Damaged: fall back to the RTF's own signature below.
    }
    // A block laid out otherwise: the RTF's own signature.
    const std::size_t at = block.find("{\\rtf");
    // Takes everything from the signature to the end of the block. Bytes after the RTF do no harm
    // to ReadRtf, which stops at the outermost closing brace. Without a signature the result is
    // empty.
    return at == std::string_view::npos ? std::string() : std::string(block.substr(at));
}

// Builds a block with this one property: the length of the name, the name, a type byte, the length
// of the data and the data itself.
std::string PropertyBlockWithRtf(std::string_view rtf) {
    static constexpr std::string_view kName = "RichEdit";
    std::string block;
    block.push_back(static_cast<char>(kName.size()));
    block += kName;
    block.push_back('\x0A');
    const auto length = static_cast<std::uint32_t>(rtf.size());
    // Four bytes, lowest first: a length of 300 is written as 2C 01 00 00.
    for (int b = 0; b < 4; ++b) block.push_back(static_cast<char>((length >> (8 * b)) & 0xFF));
    block += rtf;
    block.push_back('\0');  // end of the property list
    return block;
}

}  // namespace report
