#pragma once
// The band engine: fills a layout with data into prepared pages. Used through
// Report::Prepare.
#include "platform/report/Markup.h"
#include "platform/report/Report.h"

namespace report {

class BandEngine;

// Runs one preparation (one or two passes) of `report`, handing the pages to
// `sink` in order; errors go to its list.
PreparedSummary PrepareReport(Report& report, PageSink& sink);

}  // namespace report
