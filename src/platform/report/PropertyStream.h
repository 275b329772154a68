#pragma once
// The designer's binary property stream: what the layout documents keep,
// hexadecimal, in `PropData` attributes (the root's datasets and variables
// in older documents, a rich-text view's RTF). A sequence of properties,
// each a name (a length byte and its characters) and a typed value; a name
// of length zero ends it.
//
//     for (const StreamProperty& p : ReadPropertyStream(bytes))
//         if (p.name == "Variables") for (const std::string& item : p.strings) ...;
//
// Damaged or unknown data raises PropertyStreamException; the caller turns
// it into a warning.
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Errors.h"

namespace report {

CORVEXA_DECLARE_EXCEPTION(PropertyStreamException, ReportException);

struct StreamProperty {
    std::string name;
    // The property's text and binary values in order; the values of lists
    // (nested ones too) one after the other. Texts are UTF-8; single-byte
    // texts that are not UTF-8 are taken as Windows-1251 or 1252, whichever
    // their letters suggest.
    std::vector<std::string> strings;
};

std::vector<StreamProperty> ReadPropertyStream(std::string_view bytes);

}  // namespace report
