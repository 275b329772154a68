#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Fixtures.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/TextMeasure.h"
#include "platform/report/export/RenderedTextMeasurer.h"

namespace report {
namespace {

using namespace report::testing;

constexpr double kMm = 96.0 / 25.4;

// A blue JPEG picture of the given size.
std::shared_ptr<const std::string> SolidJpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x) * 3 + 2] = 255;
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    auto bytes = std::make_shared<std::string>(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// A list of `pages` A4 pages in the page frame's shape: logo, entity name,
// title, rows, and the right-aligned "Página N de M" footer.
PreparedReport FramedReport(int pages, bool landscape = false) {
    PreparedReport report;
    report.title = "Relatório de Processos";
    const auto logo = SolidPng(40, 40, 0, 0.4, 0.8);
    const double width = (landscape ? 277 : 190) * kMm, left = 10 * kMm;
    for (int p = 0; p < pages; ++p) {
        PreparedPage page;
        page.landscape = landscape;
        if (landscape) std::swap(page.paperWidthMm, page.paperHeightMm);
        ImageObject image;
        image.bounds = {left + 0.8 * kMm, 10.5 * kMm, 20 * kMm, 20 * kMm};
        image.encoded = logo;
        TextObject entity = Text(left + 21.9 * kMm, 10 * kMm, 168 * kMm, 5 * kMm, "Prefeitura do Município de São João");
        entity.font.sizePt = 11.25;
        entity.font.style = kBold;
        TextObject title = Text(left + 21.9 * kMm, 26.9 * kMm, 168 * kMm, 4.25 * kMm, report.title);
        title.font.sizePt = 9.75;
        title.font.style = kBold;
        page.bands.push_back(Band(BandKind::PageHeader, 10 * kMm, 23 * kMm, {image, entity, title}));
        for (int r = 0; r < 5; ++r) {
            const double top = (40 + r * 8) * kMm;
            TextObject number = Text(left, top, 40 * kMm, 6 * kMm, std::to_string(p * 5 + r + 1) + "/2024");
            TextObject answer = Text(left + 40 * kMm, top, 30 * kMm, 6 * kMm, r % 2 ? "Sim" : "Não");
            answer.hAlign = HAlign::Center;
            LineObject rule{left, top + 7 * kMm, left + width, top + 7 * kMm, 1, 0x00C0C0C0};
            page.bands.push_back(Band(BandKind::MasterData, top, 8 * kMm, {number, answer, rule}));
        }
        const double footerTop = 283.3 * kMm;
        TextObject footer = Text(left + width / 2, footerTop, width / 2, 3.7 * kMm,
                                 "Página " + std::to_string(p + 1) + " de " + std::to_string(pages));
        footer.hAlign = HAlign::Right;
        footer.font.sizePt = 6.75;
        page.bands.push_back(Band(BandKind::PageFooter, footerTop, 3.7 * kMm,
                                  {LineObject{left, footerTop, left + width, footerTop, 1, 0}, footer}));
        report.pages.push_back(std::move(page));
    }
    return report;
}

std::map<std::string, std::string> Info(const std::string& pdf) {
    TempFile file(".pdf", pdf);
    std::map<std::string, std::string> info;
    std::istringstream lines(RunCommandChecked("pdfinfo -f 1 -l 100 " + file.Path()));
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return info;
}

TEST(PdfExport, TextMetadataPagesAndEmbeddedFonts) {
    const std::string pdf = ExportPdf(FramedReport(3));
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    auto info = Info(pdf);
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Author"], "Norvale");
    EXPECT_EQ(info["PDF version"], "1.7");  // the version the export settings name
    EXPECT_EQ(info["Title"], "Relatório de Processos");
    EXPECT_EQ(info["Page    1 size"].substr(0, 17), "595.276 x 841.89 ");

    TempFile file(".pdf", pdf);
    const std::string text = RunCommandChecked("pdftotext -layout " + file.Path() + " -");
    for (const char* expected :
         {"Prefeitura do Município de São João", "Relatório de Processos", "Não", "Sim", "11/2024", "Página 3 de 3"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::string fonts = RunCommandChecked("pdffonts " + file.Path());
    // Subset fonts are named "ABCDEF+Family"; every font is embedded.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+LiberationSans-Bold)"))) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;
    // The logo is one picture object however many pages show it.
    std::size_t images = 0;
    for (std::size_t at = 0; (at = pdf.find("/Subtype /Image", at)) != std::string::npos; ++at) ++images;
    EXPECT_EQ(images, 1u);
}

TEST(PdfExport, PageOfPagesIsRightAlignedAtTheFootOfEveryPage) {
    const auto words = PdfWords(ExportPdf(FramedReport(3)));
    const double rightEdgePt = (200 * kMm - 2) * 0.75;  // box's right edge less the gap
    int found = 0;
    for (std::size_t i = 0; i + 3 < words.size(); ++i) {
        if (words[i].text != "Página") continue;
        ++found;
        EXPECT_EQ(words[i + 1].text, std::to_string(words[i].page));
        EXPECT_EQ(words[i + 3].text, "3");
        EXPECT_NEAR(words[i + 3].right, rightEdgePt, 1.0);
        EXPECT_GT(words[i].top, 283 * 72 / 25.4);
        EXPECT_GT(words[i].left, 105 * 72 / 25.4);
    }
    EXPECT_EQ(found, 3);
}

// Exports on several threads at once share only the thread-safe font
// machinery; each must come out whole and identical in text.
TEST(PdfExport, ConcurrentExportsAreIndependent) {
    const PreparedReport report = FramedReport(4);
    std::vector<std::string> pdfs(3);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pdfs.size(); ++i)
        threads.emplace_back([&, i] { pdfs[i] = ExportPdf(report); });
    for (auto& t : threads) t.join();
    std::string first;
    for (const std::string& pdf : pdfs) {
        TempFile file(".pdf", pdf);
        const std::string text = RunCommandChecked("pdftotext -layout " + file.Path() + " -");
        EXPECT_NE(text.find("Página 4 de 4"), std::string::npos);
        if (first.empty()) first = text;
        EXPECT_EQ(text, first);
    }
}

TEST(PdfExport, JpegPicturesAreEmbeddedAsTheyAre) {
    PreparedReport report;
    report.pages.emplace_back();
    ImageObject photo;
    photo.bounds = {100, 100, 80, 40};
    photo.encoded = SolidJpeg(16, 8);
    report.pages[0].bands.push_back(Band(BandKind::MasterData, 100, 40, {photo}));
    const std::string pdf = ExportPdf(report);
    EXPECT_NE(pdf.find("/DCTDecode"), std::string::npos);
    TempFile file(".pdf", pdf);
    EXPECT_NE(RunCommandChecked("pdfimages -list " + file.Path()).find(" jpeg "), std::string::npos);
}

TEST(PdfExport, LandscapeAndEmptyReports) {
    auto info = Info(ExportPdf(FramedReport(2, true)));
    EXPECT_EQ(info["Page    2 size"].substr(0, 17), "841.89 x 595.276 ");
    // A page given as portrait sizes with the landscape flag is turned too.
    PreparedReport turned;
    turned.pages.emplace_back();
    turned.pages[0].landscape = true;
    EXPECT_EQ(Info(ExportPdf(turned))["Page    1 size"].substr(0, 17), "841.89 x 595.276 ");
    EXPECT_EQ(Info(ExportPdf(PreparedReport{}))["Pages"], "1");
}

// Plain texts are broken into lines by the exporter's own word cache; texts
// with markup go through pango's layout. Both must put every word in the
// same place.
// Page `page` (1-based) of a PDF rasterised by poppler at 48 dpi.
std::string Rasterise(const std::string& pdf, int page) {
    TempFile file(".pdf", pdf);
    const std::string command = "pdftoppm -q -r 48 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " " + file.Path();
    return RunCommandChecked(command);
}

PdfOptions Writer(PdfWriterKind kind) {
    PdfOptions options;
    options.writer = kind;
    return options;
}

// Every text laid out by pango itself: the reference for our own line breaking.
PdfOptions PangoOnly() {
    PdfOptions options;
    options.ownLineBreaking = false;
    return options;
}

TEST(PdfExport, WordCacheWrapsLikePango) {
    const std::vector<std::pair<std::string, HAlign>> cases = {
        {"Solicitação de manutenção da iluminação pública na rua principal do bairro Centro, "
         "próximo à escola municipal e ao posto de saúde", HAlign::Left},
        {"Pedido de informação sobre o andamento do processo administrativo", HAlign::Right},
        {"Relatório   com  brancos   repetidos e Município", HAlign::Center},
        {"Primeira linha\r\nSegunda linha bem mais comprida que a caixa permite", HAlign::Left},
    };
    for (const auto& [content, align] : cases) {
        PreparedReport report;
        report.pages.emplace_back();
        TextObject plain = Text(40, 40, 220, 200, content);
        plain.hAlign = align;
        TextObject rich = plain;
        rich.bounds.left += 400;
        rich.markup = true;  // no tags: the same text, laid out by pango
        report.pages[0].bands.push_back(Band(BandKind::MasterData, 40, 200, {plain, rich}));
        // Our own line breaking (the plain text word by word, the markup over
        // its runs) against pango laying both out.
        std::set<double> lineTops;
        for (const PdfOptions& options : {PdfOptions{}, PangoOnly()}) {
            const auto words = PdfWords(ExportPdf(report, options));
            std::vector<PdfWord> left, right;
            for (const auto& w : words) (w.left < 300 * 0.75 ? left : right).push_back(w);
            ASSERT_EQ(left.size(), right.size()) << content;
            ASSERT_GT(left.size(), 5u);
            lineTops.clear();
            for (std::size_t i = 0; i < left.size(); ++i) {
                EXPECT_EQ(left[i].text, right[i].text) << content;
                // cairo writes glyph positions rounded to text-space units, so
                // runs cut differently may drift by a few hundredths of a point.
                EXPECT_NEAR(left[i].left + 300, right[i].left, 0.1) << left[i].text;
                EXPECT_NEAR(left[i].top, right[i].top, 0.05) << left[i].text;
                lineTops.insert(std::round(left[i].top));
            }
            EXPECT_GE(lineTops.size(), 2u) << content;
        }
        // The measurer gives both forms the same height: lines times line height.
        render::RenderedTextMeasurer measurer, reference(false);
        const double height = measurer.TextHeight(plain);
        EXPECT_NEAR(height, measurer.TextHeight(rich), 0.01) << content;
        EXPECT_NEAR(height, reference.TextHeight(rich), 0.01) << content;
        const double lineHeight = (measurer.TextHeight(Text(0, 0, 220, 10, "x")) - 2);
        EXPECT_NEAR((height - 2) / lineHeight, static_cast<double>(lineTops.size()), 0.01) << content;
    }
}


// Markup the engine writes (rich texts, HTML memos) is laid out word by word
// over its runs exactly where pango puts it: the same words at the same
// places, the same heights for the band engine's measurer and the renderer's,
// highlights under the same stretches. Hand-picked cases, then generated ones.
TEST(PdfExport, SimpleMarkupIsLaidOutWherePangoPutsIt) {
    struct Case {
        std::string markup;
        double width;
        HAlign align = HAlign::Left;
        bool wordWrap = true;
        VAlign vAlign = VAlign::Top;
    };
    const std::string small = "<span size=\"7168\">", grey = "<span foreground=\"#808080\" background=\"#FFFFFF\" size=\"7168\">";
    std::vector<Case> cases = {
        // A card of the follow-up lists.
        {"<span weight=\"bold\">1234 / 2024</span> - Requerimento - Iluminação pública\n" + small +
             "<span weight=\"bold\">Data recebimento: 01/03/2024 (12 dias)</span></span>\n"
             "Troca de lâmpada queimada na Avenida Tancredo, próximo à praça\nDestinatário atual: Ana Souza\n" + grey +
             "<span weight=\"bold\">Data de abertura: 01/02/2024</span></span>",
         300},
        // Pairs kerned against a blank, in each slant and weight.
        {"Ana A Tarde Y  Avenida LAP P. Favor", 90, HAlign::Right},
        {"<b>Ana A Tarde Y  Avenida LAP P. Favor</b>", 95, HAlign::Center},
        {"<i>Ana A Tarde Y  Avenida LAP P. Favor F </i>", 100},
        {"<span weight=\"bold\">A </span>A<i> T</i> Y", 300},
        // Looks changing inside words and around blanks.
        {"<b>12</b>34<i>56</i> <span foreground=\"#FF0000\">ver</span>melho e <b>a </b> <i> b</i>", 300},
        // Sizes on one line and wrapped lines of several sizes.
        {"pequeno <span size=\"14336\">Grande</span> <span size=\"6144\">mini</span> texto <span size=\"12288\">médio "
         "que passa da linha</span> e volta",
         120, HAlign::Center},
        // Empty lines take the height of their own look; a last line feed makes a line.
        {"um\n\n<span size=\"16384\">\n</span>dois\n", 200},
        {"<span size=\"16384\">Título\n</span>\n", 200},
        // Blanks at either end, runs of blanks, a line made of blanks.
        {"  começo com brancos   e   fim   ", 300, HAlign::Right},
        {"   \nlinha depois de brancos", 300, HAlign::Center},
        {"palavras   separadas   por   vários   brancos   que   quebram", 110, HAlign::Right},
        // References.
        {"&amp; &lt;marca&gt; &quot;aspas&quot; &apos;x&apos; caf&#233; caf&#xE9;", 300},
        // Another face.
        {"<span face=\"Roboto\">Roboto Texto Tarde T</span> e Arial", 300},
        // A highlight across a line break.
        {"<span background=\"#FFFF00\">destaque que atravessa mais de uma linha da caixa</span> fim", 130},
        // Without word wrap: each line where pango puts it.
        {"sem quebra\n<b>linha mais comprida</b> que a primeira", 400, HAlign::Right, false},
        {"centro sem quebra\ncurta", 400, HAlign::Center, false},
        // Vertical alignment.
        {"<b>meio</b>\nda caixa", 200, HAlign::Left, true, VAlign::Center},
        {"<span size=\"12288\">rodapé</span> da caixa", 200, HAlign::Right, true, VAlign::Bottom},
        // Punctuation that still breaks only at blanks.
        {"(teste) palavras, com: pontuação; final. outra! mais? (fim)", 80},
    };
    const std::size_t handPicked = cases.size();
    // Generated: words that kern against blanks, looks opening and closing
    // anywhere, one to three blanks, widths from narrow to wide.
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> vocabulary = {"Ana", "Avenida", "Tarde", "Ya", "LAP", "P.", "F", "12", "2024", "/", "-",
                                                 "(dias)", "Município", "São", "água", "x", "Requerimento", "T", "A"};
    const std::vector<std::string> opens = {"<b>", "<i>", small, "<span size=\"12288\">", "<span foreground=\"#0000FF\">",
                                            "<span background=\"#FFFF00\">", "<span weight=\"bold\" size=\"9216\">"};
    for (int n = 0; n < 150; ++n) {
        std::string markup;
        std::vector<std::string> closes;
        const int words = 3 + pick(14);
        for (int w = 0; w < words; ++w) {
            if (w > 0) markup += pick(8) == 0 ? "\n" : std::string(1 + (pick(5) == 0 ? pick(3) : 0), ' ');
            if (pick(4) == 0) {
                const int o = pick(static_cast<int>(opens.size()));
                markup += opens[static_cast<std::size_t>(o)];
                closes.push_back(o < 2 ? (o == 0 ? "</b>" : "</i>") : "</span>");
            }
            const std::string& word = vocabulary[static_cast<std::size_t>(pick(static_cast<int>(vocabulary.size())))];
            // A look may end inside a word.
            if (!closes.empty() && pick(6) == 0 && word.size() > 1 && static_cast<unsigned char>(word[0]) < 0x80) {
                markup += word.substr(0, 1) + closes.back() + word.substr(1);
                closes.pop_back();
            } else {
                markup += word;
            }
            if (!closes.empty() && pick(3) == 0) {
                markup += closes.back();
                closes.pop_back();
            }
        }
        while (!closes.empty()) {
            markup += closes.back();
            closes.pop_back();
        }
        const HAlign aligns[] = {HAlign::Left, HAlign::Right, HAlign::Center};
        cases.push_back({markup, 70.0 + pick(250), aligns[pick(3)]});
    }

    // One case a page, in a box tall enough to need no clipping.
    PreparedReport report;
    std::vector<TextObject> texts;
    for (const Case& c : cases) {
        TextObject text = Text(40, 40, c.width, 600, c.markup);
        text.markup = true;
        text.hAlign = c.align;
        text.wordWrap = c.wordWrap;
        text.vAlign = c.vAlign;
        text.font.sizePt = 8.25;
        texts.push_back(text);
        report.pages.emplace_back();
        report.pages.back().bands.push_back(Band(BandKind::MasterData, 40, 600, {text}));
    }
    const std::string ours = ExportPdf(report), pango = ExportPdf(report, PangoOnly());
    // Pango's layouts are clipped to their boxes, ours need no clip: the
    // hand-picked texts, and most generated ones, are laid out by us (a
    // generated text may leave a break to pango, see BreakRichLines).
    std::vector<std::string> pageContents;
    for (std::size_t at = 0; (at = ours.find("/FlateDecode", at)) != std::string::npos;) {
        const std::size_t begin = ours.find('\n', ours.find("stream", at)) + 1;
        at = ours.find("endstream", begin);
        std::string content = testing_support::Inflate(std::string_view(ours).substr(begin, at - begin));
        if (content.find(" Tf\n") != std::string::npos) pageContents.push_back(std::move(content));
    }
    ASSERT_EQ(pageContents.size(), cases.size());
    std::size_t laidOutByPango = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const bool clipped = pageContents[c].find("W n") != std::string::npos;
        if (c < handPicked) {
            EXPECT_FALSE(clipped) << cases[c].markup;
        }
        laidOutByPango += clipped;
    }
    EXPECT_LT(laidOutByPango * 2, cases.size() - handPicked);

    std::vector<std::vector<PdfWord>> ourPages(cases.size()), pangoPages(cases.size());
    for (const PdfWord& w : PdfWords(ours)) ourPages.at(static_cast<std::size_t>(w.page - 1)).push_back(w);
    for (const PdfWord& w : PdfWords(pango)) pangoPages.at(static_cast<std::size_t>(w.page - 1)).push_back(w);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::string& markup = cases[c].markup;
        const auto &a = ourPages[c], &b = pangoPages[c];
        std::string ourText, pangoText;
        for (const PdfWord& w : a) ourText += w.text + " ";
        for (const PdfWord& w : b) pangoText += w.text + " ";
        ASSERT_FALSE(b.empty()) << markup;
        EXPECT_EQ(ourText, pangoText) << markup;
        if (a.size() != b.size()) continue;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Positions are written to a thousandth of a pixel, ours on the
            // page, pango's in the text's box.
            for (const auto& [x, y] : {std::pair{a[i].left, b[i].left}, {a[i].top, b[i].top}, {a[i].right, b[i].right},
                                       {a[i].bottom, b[i].bottom}})
                EXPECT_NEAR(x, y, 0.01) << "\"" << a[i].text << "\" in " << markup << " (width " << cases[c].width
                                        << ", alignment " << static_cast<int>(cases[c].align) << ")";
        }
    }

    // Heights: the band engine's measurer and the renderer's, each against pango.
    TextMeasurer engine, engineReference(false);
    render::RenderedTextMeasurer renderer, rendererReference(false);
    for (const TextObject& text : texts) {
        const double width = text.bounds.width - 2 * text.gapX;
        EXPECT_DOUBLE_EQ(engine.TextHeight(text.font, text.text, width, text.wordWrap, true),
                         engineReference.TextHeight(text.font, text.text, width, text.wordWrap, true))
            << text.text;
        EXPECT_DOUBLE_EQ(renderer.TextHeight(text), rendererReference.TextHeight(text)) << text.text;
    }

    // Highlights cover the same stretches: the pages with them look the same.
    for (int page : {1, 15}) {
        ASSERT_NE(cases[static_cast<std::size_t>(page - 1)].markup.find("background"), std::string::npos);
        Pixels a(Rasterise(ours, page)), b(Rasterise(pango, page));
        ASSERT_EQ(a.Width(), b.Width());
        int differing = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) differing += a.At(x, y) != b.At(x, y);
        EXPECT_LE(differing, 2) << "page " << page;
    }
}

// Words are separated by real space glyphs, not only by gaps between
// glyph positions: an extractor that does not guess spaces (Ghostscript's
// text device) reads the same words as poppler does.
TEST(PdfExport, WordsAreSeparatedBySpaceGlyphs) {
    struct Case {
        const char* name;
        TextObject text;
    };
    TextObject plain = Text(40, 40, 500, 20, "Rua Sete de Setembro, 100 - Centro");
    TextObject wrapped = Text(40, 80, 120, 80, "Prefeitura do Município de São João");
    TextObject markup = Text(40, 180, 500, 20, "<b>Rua</b> Sete de <i>Setembro</i>");
    markup.markup = true;
    TextObject justified = Text(40, 220, 150, 80, "texto justificado em bloco que ocupa mais de uma linha");
    justified.hAlign = HAlign::Block;
    TextObject clipped = Text(40, 320, 90, 14, "Texto longo demais para a caixa");
    clipped.wordWrap = false;
    const std::vector<Case> cases = {
        {"plain", plain},
        {"wrapped", wrapped},
        {"markup", markup},
        {"justified", justified},
        {"clipped", clipped},
    };
    const std::vector<std::pair<std::string, std::string>> extractors = {
        {"pdftotext", "pdftotext -raw %s -"},
        {"ghostscript", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- %s"},
    };
    const std::map<std::string, std::vector<std::string>> expected = {
        {"plain", {"Rua Sete de Setembro, 100 - Centro"}},
        {"wrapped", {"Prefeitura do", "de São João"}},
        {"markup", {"Rua Sete de Setembro"}},
        {"justified", {"texto justificado", "uma linha"}},
        {"clipped", {"Texto long"}},
    };
    for (PdfWriterKind writer : {PdfWriterKind::Direct, PdfWriterKind::Cairo}) {
        for (const Case& c : cases) {
            PreparedReport report;
            report.pages.emplace_back();
            report.pages[0].bands.push_back(Band(BandKind::MasterData, 40, 400, {c.text}));
            TempFile file(".pdf", ExportPdf(report, Writer(writer)));
            for (const auto& [tool, command] : extractors) {
                std::string line = command;
                line.replace(line.find("%s"), 2, file.Path());
                std::string text = RunCommandChecked(line + " 2>&1");
                // Line ends and runs of blanks count as one blank.
                text = std::regex_replace(text, std::regex("\\s+"), " ");
                for (const std::string& phrase : expected.at(c.name))
                    EXPECT_NE(text.find(phrase), std::string::npos)
                        << c.name << " read by " << tool << " (writer " << static_cast<int>(writer) << "): " << text;
            }
        }
    }
}

// A word too long for its box is broken inside without a hyphen of ours
// unless the text asks for hyphenation; measuring agrees with drawing.
TEST(PdfExport, LongWordsBreakWithoutAnInsertedHyphen) {
    const std::string word = "Inconstitucionalissimamente";
    for (const bool hyphenate : {false, true}) {
        for (const bool markup : {false, true}) {
            PreparedReport report;
            report.pages.emplace_back();
            TextObject text = Text(40, 40, 60, 120, word);
            text.hyphenate = hyphenate;
            text.markup = markup;
            report.pages[0].bands.push_back(Band(BandKind::MasterData, 40, 120, {text}));
            TempFile file(".pdf", ExportPdf(report));
            const std::string extracted = RunCommandChecked("pdftotext -raw " + file.Path() + " -");
            std::string letters;
            for (char c : extracted)
                if (c != '\n' && c != '\f') letters += c;
            if (hyphenate) {
                // pango's inserted hyphen is U+2010.
                EXPECT_NE(letters.find("\u2010"), std::string::npos) << extracted;
            } else {
                EXPECT_EQ(letters, word) << extracted;
            }
            std::size_t lines = 0;
            for (char c : extracted) lines += c == '\n';
            EXPECT_GE(lines, 2u) << extracted;
        }
    }
}

TEST(PdfExport, MarkupIsDrawnNotPrinted) {
    PreparedReport report;
    report.pages.emplace_back();
    TextObject rich = Text(40, 40, 400, 40, "<b>Não</b> <i>consta</i> &amp; <span foreground=\"red\">fim</span>");
    rich.markup = true;
    TextObject broken = Text(40, 100, 400, 40, "<b>sem fechar");
    broken.markup = true;
    TextObject justified = Text(40, 160, 200, 100, "texto justificado em bloco que ocupa mais de uma linha inteira");
    justified.hAlign = HAlign::Block;
    TextObject rotated = Text(500, 40, 30, 200, "Rotacionado");
    rotated.rotation = 90;
    report.pages[0].bands.push_back(Band(BandKind::MasterData, 40, 300, {rich, broken, justified, rotated}));
    const std::string pdf = ExportPdf(report);
    TempFile file(".pdf", pdf);
    const std::string text = RunCommandChecked("pdftotext " + file.Path() + " -");
    EXPECT_NE(text.find("Não consta & fim"), std::string::npos) << text;
    EXPECT_NE(text.find("<b>sem fechar"), std::string::npos) << text;
    EXPECT_NE(text.find("Rotacionado"), std::string::npos) << text;
    const std::string fonts = RunCommandChecked("pdffonts " + file.Path());
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos);
    EXPECT_NE(fonts.find("LiberationSans-Italic"), std::string::npos);
}

TEST(PngExport, DrawsShapesPicturesAndTextsWhereTheyBelong) {
    PreparedReport report;
    report.pages.emplace_back();
    ShapeObject square;
    square.bounds = {100, 100, 50, 50};
    square.fill = 0x000000FF;  // red in the layouts' 0x00BBGGRR
    ShapeObject ellipse;
    ellipse.bounds = {200, 100, 80, 40};
    ellipse.kind = ShapeKind::Ellipse;
    ellipse.frame.color = 0;
    ImageObject picture;
    picture.bounds = {300, 100, 60, 30};
    picture.encoded = SolidPng(10, 10, 0, 1, 0);
    picture.keepAspectRatio = true;
    ShapeObject rounded;
    rounded.bounds = {100, 200, 60, 60};
    rounded.kind = ShapeKind::RoundRectangle;
    rounded.curve = 20;
    rounded.fill = 0;
    ImageObject photo;
    photo.bounds = {200, 200, 40, 20};
    photo.encoded = SolidJpeg(8, 4);
    TextObject rotated = Text(400, 100, 30, 200, "Vertical");
    rotated.rotation = 90;
    TextObject bottom = Text(500, 100, 200, 100, "Embaixo");
    bottom.vAlign = VAlign::Bottom;
    bottom.frame.lines = 8;
    report.pages[0].bands.push_back(Band(BandKind::MasterData, 100, 200, {square, ellipse, picture, rounded, photo, rotated, bottom}));

    Pixels page(ExportPng(report, 0));
    EXPECT_EQ(page.Width(), 794);
    EXPECT_EQ(page.Height(), 1123);
    EXPECT_EQ(page.At(125, 125), 0xFF0000u);
    EXPECT_EQ(page.At(240, 120), 0xFFFFFFu);  // inside the outline only
    EXPECT_NE(page.At(200, 120), 0xFFFFFFu);
    // Kept aspect: a 30 x 30 square at the left of the 60 x 30 box.
    EXPECT_EQ(page.At(315, 115), 0x00FF00u);
    EXPECT_EQ(page.At(345, 115), 0xFFFFFFu);
    EXPECT_EQ(page.At(130, 230), 0u);         // rounded: filled inside
    EXPECT_EQ(page.At(101, 201), 0xFFFFFFu);  // and the corner cut away
    const std::uint32_t jpeg = page.At(220, 210);  // the JPEG, stretched: a near-pure blue
    EXPECT_LT(jpeg >> 16, 0x20u);
    EXPECT_GT(jpeg & 0xFF, 0xD0u);
    const auto vertical = page.Ink(400, 100, 430, 300);
    EXPECT_GT(vertical[3] - vertical[1], 2 * (vertical[2] - vertical[0]));  // taller than wide
    const auto low = page.Ink(500, 100, 700, 199);
    EXPECT_GT(low[1], 170);  // text sits at the bottom
    EXPECT_NE(page.At(600, 200), 0xFFFFFFu);  // bottom frame line

    Pixels doubled(ExportPng(report, 0, 2.0));
    EXPECT_EQ(doubled.Width(), 1588);
    EXPECT_EQ(doubled.At(250, 250), 0xFF0000u);

    EXPECT_THROW(ExportPng(report, 1), ExportException);
    EXPECT_THROW(ExportPng(report, 0, 0), ExportException);
    EXPECT_THROW(ExportPng(report, 0, 1000), ExportException);
}

TEST(PngExport, UnreadablePictureLeavesItsAreaEmpty) {
    PreparedReport report;
    report.pages.emplace_back();
    ImageObject picture;
    picture.bounds = {10, 10, 50, 50};
    picture.encoded = std::make_shared<std::string>("\x89PNG\r\n\x1a\nnot really a png");
    ImageObject truncatedJpeg = picture;
    truncatedJpeg.encoded = std::make_shared<std::string>("\xFF\xD8\xFF\xE0 broken");
    report.pages[0].bands.push_back(Band(BandKind::MasterData, 0, 100, {picture, truncatedJpeg}));
    Pixels page(ExportPng(report, 0));
    EXPECT_EQ(page.Ink(0, 0, 100, 100)[2], -1);
}


// ---- our own PDF writer against cairo's ----

// A translucent PNG: a red disc on a transparent square.
std::shared_ptr<const std::string> TranslucentPng(int side) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_arc(cr, side / 2.0, side / 2.0, side / 2.0, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto bytes = PngBytes(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

// Everything a page can hold, on two pages (the second landscape).
PreparedReport EverythingReport() {
    PreparedReport report;
    report.title = "Relatório de Processos";
    const auto png = SolidPng(10, 10, 0, 1, 0);
    const auto disc = TranslucentPng(32);
    const auto jpeg = SolidJpeg(8, 4);
    for (int p = 0; p < 2; ++p) {
        PreparedPage page;
        page.landscape = p == 1;
        if (page.landscape) std::swap(page.paperWidthMm, page.paperHeightMm);
        ShapeObject square;
        square.bounds = {100, 100, 50, 50};
        square.fill = 0x000000FF;
        square.frame.color = 0x00FF0000;
        square.frame.width = 3;
        ShapeObject ellipse;
        ellipse.bounds = {200, 100, 80, 40};
        ellipse.kind = ShapeKind::Ellipse;
        ellipse.frame.color = 0;
        ShapeObject rounded;
        rounded.bounds = {100, 200, 60, 60};
        rounded.kind = ShapeKind::RoundRectangle;
        rounded.curve = 20;
        rounded.fill = 0x0000A000;
        ImageObject picture;
        picture.bounds = {300, 100, 60, 30};
        picture.encoded = png;
        ImageObject photo;
        photo.bounds = {200, 200, 40, 20};
        photo.encoded = jpeg;
        ImageObject round;
        round.bounds = {260, 200, 40, 40};
        round.encoded = disc;
        TextObject rotated = Text(400, 100, 30, 200, "Vertical Município");
        rotated.rotation = 90;
        TextObject boxed = Text(500, 100, 200, 100, "Não consta no fluxo final");
        boxed.vAlign = VAlign::Bottom;
        boxed.frame.lines = 15;
        boxed.fill = 0x00E0E0E0;
        TextObject rich = Text(100, 320, 400, 40,
                               "<b>Relatório</b> <i>oficial</i> <u>sublinhado</u> <span foreground=\"blue\">azul</span>");
        rich.markup = true;
        TextObject justified = Text(100, 380, 200, 100, "texto justificado em bloco que ocupa mais de uma linha inteira");
        justified.hAlign = HAlign::Block;
        TextObject underlined = Text(100, 500, 300, 20, "Sublinhado por estilo");
        underlined.font.style = kUnderline | kBold;
        TextObject clipped = Text(420, 500, 60, 12, "Texto longo demais para a caixa pequena");
        clipped.wordWrap = false;
        LineObject rule{100, 540, 600, 540, 2, 0x00808080};
        page.bands.push_back(Band(BandKind::MasterData, 100, 500,
                                  {square, ellipse, rounded, picture, photo, round, rotated, boxed, rich, justified,
                                   underlined, clipped, rule}));
        report.pages.push_back(std::move(page));
    }
    return report;
}

TEST(PdfWriter, DrawsPagesAsCairosWriterDoes) {
    const PreparedReport report = EverythingReport();
    const std::string direct = ExportPdf(report, Writer(PdfWriterKind::Direct));
    const std::string cairo = ExportPdf(report, Writer(PdfWriterKind::Cairo));
    ASSERT_NE(direct, cairo);  // really two writers

    // poppler reads the document without complaint.
    TempFile file(".pdf", direct);
    EXPECT_EQ(RunCommandChecked("pdftotext " + file.Path() + " /dev/null 2>&1"), "");

    for (int page = 1; page <= 2; ++page) {
        Pixels ours(Rasterise(direct, page)), theirs(Rasterise(cairo, page));
        ASSERT_EQ(ours.Width(), theirs.Width());
        ASSERT_EQ(ours.Height(), theirs.Height());
        int differing = 0, inked = 0;
        for (int y = 0; y < ours.Height(); ++y)
            for (int x = 0; x < ours.Width(); ++x) {
                const std::uint32_t a = ours.At(x, y), b = theirs.At(x, y);
                if (b != 0xFFFFFF) ++inked;
                for (int shift : {0, 8, 16})
                    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 96) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_GT(inked, 2000) << "page " << page;
        // Anti-aliasing of edges may differ; shapes, pictures and texts may not.
        EXPECT_LT(differing, inked / 50) << "page " << page;
    }

    // The same words at the same places (poppler reads cairo's turned text on
    // a landscape page letter by letter, so the first page is compared), and
    // glyphs clipped away entirely are not written.
    std::vector<PdfWord> ourWords, theirWords;
    std::string ourText[2], theirText;
    for (const auto& w : PdfWords(direct)) {
        if (w.page == 1) ourWords.push_back(w);
        ourText[w.page - 1] += w.text + " ";
    }
    for (const auto& w : PdfWords(cairo))
        if (w.page == 1) theirWords.push_back(w), theirText += w.text + " ";
    // The clipped text comes last: cairo keeps words past the box, we keep
    // the glyphs that begin inside it.
    const std::string shown = "Texto long ";
    ASSERT_GE(ourText[0].size(), shown.size());
    ASSERT_EQ(ourText[0].substr(ourText[0].size() - shown.size()), shown);
    const std::string common = ourText[0].substr(0, ourText[0].size() - shown.size()) + "Texto longo demais para a caixa ";
    ASSERT_EQ(theirText.substr(0, common.size()), common);
    EXPECT_EQ(ourText[1], ourText[0]);
    for (std::size_t i = 0; i + 1 < ourWords.size(); ++i) {
        // cairo rounds glyph advances to its own text-space units and drifts
        // along a line (about 0.1 pt over two words of bold text); we place
        // every glyph where pango put it.
        EXPECT_NEAR(ourWords[i].left, theirWords[i].left, 0.25) << ourWords[i].text;
        EXPECT_NEAR(ourWords[i].top, theirWords[i].top, 0.1) << ourWords[i].text;
    }
    auto info = Info(direct);
    EXPECT_EQ(info["Page    1 size"].substr(0, 17), "595.276 x 841.89 ");
    EXPECT_EQ(info["Page    2 size"].substr(0, 17), "841.89 x 595.276 ");
}

TEST(PdfWriter, FontsAreEmbeddedSubsetsThatTextCanBeReadFrom) {
    PreparedReport report;
    report.title = "Relatório";
    report.pages.emplace_back();
    TextObject plain = Text(20, 40, 750, 20, "Não consta: Relatório do Município, fluxo final eficiente; Estado Federal *y*");
    TextObject rich = Text(20, 80, 750, 20, "<i>Não consta: Relatório do Município, fluxo final eficiente; Estado Federal *y*</i>");
    rich.markup = true;
    TextObject bold = plain;
    bold.bounds.top = 120;
    bold.font.style = kBold;
    bold.font.sizePt = 14;
    report.pages[0].bands.push_back(Band(BandKind::MasterData, 40, 120, {plain, rich, bold}));
    const std::string pdf = ExportPdf(report);
    TempFile file(".pdf", pdf);
    const std::string text = RunCommandChecked("pdftotext " + file.Path() + " -");
    std::size_t found = 0;
    for (std::size_t at = 0; (at = text.find("Não consta: Relatório do Município, fluxo final eficiente; Estado Federal *y*", at)) !=
                             std::string::npos;
         ++at)
        ++found;
    EXPECT_EQ(found, 3u) << text;  // E, F, y and * have glyph codes that need escaping

    // name, type, encoding, embedded, subset, unicode map: one line per font.
    const std::string fonts = RunCommandChecked("pdffonts " + file.Path());
    const std::regex row(R"(([A-Z]{6})\+(\S+)\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\s)");
    std::set<std::string> families;
    std::set<std::string> tags;
    for (auto it = std::sregex_iterator(fonts.begin(), fonts.end(), row); it != std::sregex_iterator(); ++it) {
        tags.insert((*it)[1]);
        families.insert((*it)[2]);
    }
    EXPECT_EQ(families, (std::set<std::string>{"LiberationSans", "LiberationSans-Italic", "LiberationSans-Bold"}))
        << fonts;
    EXPECT_EQ(tags.size(), 3u) << fonts;  // every subset named apart
    // One font object however many sizes it is drawn at.
    PreparedReport sizes = report;
    for (double size : {6.0, 8.0, 12.0, 20.0}) {
        TextObject t = plain;
        t.font.sizePt = size;
        t.bounds.top = 200 + size * 10;
        sizes.pages[0].bands[0].objects.push_back(t);
    }
    TempFile many(".pdf", ExportPdf(sizes));
    const std::string manyFonts = RunCommandChecked("pdffonts " + many.Path());
    EXPECT_EQ(std::count(manyFonts.begin(), manyFonts.end(), '\n'), 2 + 3) << manyFonts;
}

TEST(PdfWriter, EachPictureIsWrittenOnce) {
    PreparedReport report;
    const auto disc = TranslucentPng(16);
    const auto photo = SolidJpeg(8, 8);
    for (int p = 0; p < 4; ++p) {
        PreparedPage page;
        ImageObject a;
        a.bounds = {50, 50, 40, 40};
        a.encoded = disc;
        ImageObject b = a;
        b.bounds.left = 120;
        b.encoded = photo;
        ImageObject again = a;
        again.bounds.top = 150;
        page.bands.push_back(Band(BandKind::PageHeader, 50, 150, {a, b, again}));
        report.pages.push_back(std::move(page));
    }
    const std::string pdf = ExportPdf(report);
    std::size_t images = 0;
    for (std::size_t at = 0; (at = pdf.find("/Subtype /Image", at)) != std::string::npos; ++at) ++images;
    EXPECT_EQ(images, 3u);  // the disc, its transparency mask, the photo
    TempFile file(".pdf", pdf);
    const std::string list = RunCommandChecked("pdfimages -list " + file.Path());
    std::set<std::string> objects;
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    int shown = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        ASSERT_GE(f.size(), 12u) << line;
        objects.insert(f[10]);
        if (f[2] == "smask") {
            EXPECT_EQ(f[5], "gray") << line;
        } else {
            ++shown;
        }
    }
    EXPECT_EQ(shown, 12);
    EXPECT_EQ(objects.size(), 2u) << list;  // a mask is listed under its picture's number
}
}  // namespace
}  // namespace report
