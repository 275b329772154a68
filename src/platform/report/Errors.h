#pragma once
// Exception families of the report engine. Preparation collects most problems
// in the report's error list instead of throwing; these reach callers of the
// loader, the parsers and the exporters.
#include "platform/base/Exception.h"

namespace report {

CORVEXA_DECLARE_EXCEPTION(ReportException, corvexa::Exception);
// A layout document that cannot be read (message carries line and column).
CORVEXA_DECLARE_EXCEPTION(LayoutException, ReportException);
// An expression or script that cannot be parsed or fails while running.
CORVEXA_DECLARE_EXCEPTION(ScriptException, ReportException);

}  // namespace report
