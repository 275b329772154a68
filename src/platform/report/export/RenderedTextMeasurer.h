#pragma once
// Heights of texts measured by the renderer itself (same fonts, same line
// breaking, same cache): the reference a band engine's own measuring can be
// checked against.
#include <memory>

#include "platform/report/PreparedPages.h"

namespace report::render {

// Not shareable between threads; one per report preparation. Keeps the
// fonts and shaped words it has seen.
class RenderedTextMeasurer {
public:
    // `ownLineBreaking` false: pango lays every text out (see RenderOptions).
    explicit RenderedTextMeasurer(bool ownLineBreaking = true);
    ~RenderedTextMeasurer();
    RenderedTextMeasurer(const RenderedTextMeasurer&) = delete;
    RenderedTextMeasurer& operator=(const RenderedTextMeasurer&) = delete;

    // Pixels the text needs at the width of its bounds, gaps included; the
    // bounds' height is not used.
    double TextHeight(const TextObject& text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace report::render
