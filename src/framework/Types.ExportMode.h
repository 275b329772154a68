#pragma once
// What a report request answers, chosen by the query parameter "export".
#include <map>
#include <string>

enum class TExportMode : int {
    PDF = 0,       // the report as a PDF document (also when "export" is absent or not a number)
    XLS = 1,       // an Excel 97-2003 workbook, written through a temporary file
    XML = 2,       // an XML spreadsheet
    Layout = 3,    // the layout document that would be used, no query run
    Datasets = 4,  // the report datasets as JSON, no query run
    CSV = 5,
};

// The decimal value of "export" with only its lowest 8 bits counting
// (256 is 0, 257 is 1); 0 when absent or not a number.
int GetExportMode(const std::map<std::string, std::string>& queryParams);
