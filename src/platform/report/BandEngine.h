#pragma once
// The band engine: fills a layout with data into prepared pages. Used through
// Report::Prepare.
#include "platform/report/Markup.h"
#include "platform/report/Report.h"

namespace report {

class BandEngine;

// Runs one preparation (one or two passes) of `report`; errors go to its list.
PreparedReport PrepareReport(Report& report);

}  // namespace report
