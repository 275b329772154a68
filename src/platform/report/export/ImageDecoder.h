#pragma once
// Pictures of the layouts (PNG, JPEG) as cairo image surfaces.
#include <string>

#include "platform/report/export/CairoHandles.h"

namespace report::render {

// The decoded picture, or null when the bytes are no picture we can read.
// JPEG surfaces carry their original bytes so that PDFs embed them as they are.
SurfacePtr DecodeImage(const std::string& encoded);

}  // namespace report::render
