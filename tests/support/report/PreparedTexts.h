#pragma once
// The texts of prepared pages as the engine's tests read them: every text
// object in printing order, a page's texts as one string, or each text by
// what it says with where it printed.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/report/PreparedPages.h"

namespace report::pagetext {

inline std::vector<const TextObject*> TextObjects(const PreparedBand& band) {
    std::vector<const TextObject*> out;
    for (const PageObject& o : band.objects)
        if (auto* t = std::get_if<TextObject>(&o)) out.push_back(t);
    return out;
}

inline std::vector<const TextObject*> TextObjects(const PreparedReport& prepared) {
    std::vector<const TextObject*> out;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            for (const TextObject* t : TextObjects(band)) out.push_back(t);
    return out;
}

// The page's texts, each ended by a line break.
inline std::string PageText(const PreparedPage& page) {
    std::string s;
    for (const PreparedBand& b : page.bands)
        for (const TextObject* t : TextObjects(b)) s += t->text + "\n";
    return s;
}

struct PlacedText {
    std::size_t page;
    double left, top, height;
};

// Every text of the report by what it says; unless told otherwise, a text
// printed twice fails the test.
inline std::map<std::string, PlacedText> TextsByContent(const PreparedReport& prepared, bool unique = true) {
    std::map<std::string, PlacedText> out;
    for (std::size_t p = 0; p < prepared.pages.size(); ++p)
        for (const PreparedBand& band : prepared.pages[p].bands)
            for (const TextObject* t : TextObjects(band)) {
                if (unique) {
                    EXPECT_FALSE(out.count(t->text)) << t->text << " printed twice";
                }
                out[t->text] = {p, t->bounds.left, t->bounds.top, t->bounds.height};
            }
    return out;
}

}  // namespace report::pagetext
