#pragma once
// Heights of texts as the PDF export lays them out: a band engine that
// stretches memos with this gets the line breaks the PDF will show.
#include <memory>

#include "platform/report/PreparedPages.h"

namespace report {

// Not shareable between threads; one per report preparation. Keeps the
// fonts and shaped words it has seen.
class TextMeasurer {
public:
    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // Pixels the text needs at the width of its bounds, gaps included; the
    // bounds' height is not used.
    double TextHeight(const TextObject& text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace report
