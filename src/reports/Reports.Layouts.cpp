/*
 * Finds a layout by file name in the generated data and turns an empty result into an exception
 * naming the file.
 */
#include "reports/Reports.Layouts.h"

#include "platform/base/Exception.h"

std::string_view BuiltInLayoutData(std::string_view name);  // generated from layouts/*.fr3

std::string_view BuiltInLayout(std::string_view fileName) {
    std::string_view document = BuiltInLayoutData(fileName);
    if (document.empty()) throw corvexa::Exception("No built-in layout " + std::string(fileName));
    return document;
}
