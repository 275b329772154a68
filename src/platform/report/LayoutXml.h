#pragma once
// Reading and writing layout documents (XML, root element TfrxReport).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Layout.h"

namespace report {

// Larger documents are refused before parsing: layouts are a few hundred
// kilobytes even with pictures, and the text comes from outside.
inline constexpr std::size_t kMaxLayoutBytes = 20u * 1024u * 1024u;

// Parses a document. Throws LayoutException (with line and column) when the
// text is not a layout document, or names the parent document when it only
// holds what it changes of one. Unknown attributes and non-object elements
// are ignored. `warnings` gets what is skipped (objects of unknown classes)
// or printed otherwise than stored (a rich text that cannot be read prints as
// plain text); warnings never fail a report.
Layout ReadLayoutXml(std::string_view text, std::vector<std::string>& warnings);

// A number as the documents write it: a decimal comma or point, blanks ignored.
bool ParseLayoutNumber(std::string_view text, double& out);

// Writes a document that reads back to the same model; values equal to their
// defaults are left out.
std::string WriteLayoutXml(const Layout& layout);

}  // namespace report
