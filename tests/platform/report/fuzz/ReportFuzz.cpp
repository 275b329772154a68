// libFuzzer target over what the engine reads from outside: layout
// documents (prepared when they load), memo expressions and scripts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/report/Errors.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs above 64 KiB are skipped, which keeps single runs short.
    if (size > 64 * 1024) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A ReportException is the accepted way to refuse input. An exception of another type leaves
    // the function and counts as a finding.
    try {
        report::ParseTemplate(text);
    } catch (const report::ReportException&) {
    }
    try {
        report::Script::Parse(text);
    } catch (const report::ReportException&) {
    }
    report::Report r;
    try {
        r.LoadFromXml(text);
    } catch (const report::ReportException&) {
        return 0;
    }
    // Built on the first input that loads and shared by all later ones. The static pointer keeps
    // it alive for every Report that uses it.
    static report::MemoryDataSet* principal = [] {
        auto* ds = new report::MemoryDataSet({{"ID", report::FieldType::Integer}, {"TITULO", report::FieldType::Text}});
        ds->AddRow({report::Value::Integer(1), report::Value::Text("Primeiro")});
        ds->AddRow({report::Value::Integer(2), report::Value::Text("Segundo título um pouco mais longo")});
        return ds;
    }();
    r.AddDataSet("Principal", *principal);
    r.SetLimits({.maxPages = 30, .maxSteps = 3000});
    // No catch surrounds these last calls, so an exception leaving them ends the run as a finding.
    r.Prepare();
    r.SaveToXml();
    return 0;
}
