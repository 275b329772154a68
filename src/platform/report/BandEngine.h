#pragma once
// The band engine: fills a layout with data into prepared pages. Used through
// Report::Prepare.
#include "platform/report/Report.h"

namespace report {

class BandEngine;

// Runs one preparation (one or two passes) of `report`; errors go to its list.
PreparedReport PrepareReport(Report& report);

// Turns the tags layouts allow in texts (<b>, <i>, <u>, <s>, <sub>, <sup>,
// <font color=…>, <br>) into pango markup; anything else is escaped and
// printed as written.
std::string HtmlToMarkup(std::string_view text);
// Escapes a value for insertion into markup.
void AppendEscapedMarkup(std::string& out, std::string_view text);

}  // namespace report
