#pragma once
// Rich text: paragraphs of runs, each run with its own weight, slant,
// colour, size, font and highlight. A rich-text view holds one; its runs may
// carry [expressions], filled in when the band prints.
//
// Layouts keep it in an attribute of ours as tagged text, one paragraph a
// line (see docs/layout-format.md):
//
//   <b>[Principal."NUMERO_CVX"] / [Principal."ANO_CVX"]</b> - [Principal."NOME_TFX"]
//   <font size="7" color="#808080" back="#FFFFFF"><b>Data de abertura: …</b></font>
//
//   RichText text = ReadRichTags(stored);   // never throws: unknown tags print as written
//   std::string again = WriteRichTags(text); // reads back to the same runs
//   std::string markup = RunMarkupOpen(run) + escaped text + RunMarkupClose(run);
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/PreparedPages.h"

namespace report {

struct RichRun {
    std::string text;            // UTF-8, may hold [expressions]
    unsigned style = 0;          // FontStyle bits
    Color color = kNoColor;      // kNoColor: the view's font colour
    double sizePt = 0;           // 0: the view's font size
    Color highlight = kNoColor;  // background behind the run's text
    std::string fontName;        // empty: the view's font
    // Same formatting, whatever the text.
    bool SameLook(const RichRun& other) const;
    bool operator==(const RichRun&) const = default;
};

struct RichParagraph {
    std::vector<RichRun> runs;
    bool operator==(const RichParagraph&) const = default;
};

struct RichText {
    std::vector<RichParagraph> paragraphs;
    bool operator==(const RichText&) const = default;

    bool Empty() const;
    // The text without formatting, paragraphs separated by CR LF.
    std::string PlainText() const;
    // One unformatted run per line of `text` (CR LF, CR or LF).
    static RichText FromPlain(std::string_view text);
    // Appends `run` to the last paragraph, joined to the run before it when
    // both look the same.
    void Append(RichRun run);
    void NewParagraph() { paragraphs.emplace_back(); }
};

// Our stored form. Tags: <b> <i> <u> <s>, and <font> with any of color
// ("#RRGGBB", "clRed" or a 0x00BBGGRR number), size (points), back (the
// highlight colour) and face; <br> also ends a paragraph. Entities &amp;
// &lt; &gt; &quot; &nbsp;. Text inside [ ] is taken as written.
RichText ReadRichTags(std::string_view text);
std::string WriteRichTags(const RichText& text);

// The pango markup that gives a run its look around its (escaped) text.
std::string RunMarkupOpen(const RichRun& run);
std::string RunMarkupClose(const RichRun& run);

}  // namespace report
