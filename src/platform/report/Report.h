#pragma once
// The report engine as the service uses it: load a layout document, bind
// datasets and variables, prepare pages, export them.
//
//   report::Report r;
//   r.LoadFromXml(layoutText);                       // LayoutException if unreadable
//   r.AddDataSet("Principal", principal);            // any report::IDataSet
//   r.SetGetValue([&](std::string_view name, report::Value& v) {
//       if (name == "Usuario") v = report::Value::Text(user);
//   });
//   report::PreparedReport pages = r.Prepare();
//   if (!r.Errors().empty()) throw ...(r.ErrorText());
//   std::string pdf = report::Export(pages, report::ExportFormat::Pdf);
//
// A report belongs to one thread; several reports may be prepared at once
// on different threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Cancellation.h"
#include "platform/base/ScratchFile.h"
#include "platform/report/DataSet.h"
#include "platform/report/Errors.h"
#include "platform/report/Functions.h"
#include "platform/report/Layout.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/Value.h"

namespace report {

class Report;

// What a preparation into a page sink gives besides the pages.
struct PreparedSummary {
    int pages = 0;           // 0 when the preparation failed
    std::string title;       // report name, for document properties
    std::string author;
    double exportSeconds = 0;  // of PrepareAndExport: time spent in the exporter
};

PreparedSummary PrepareReport(Report& report, PageSink& sink);

// Asked for report variables: the layout's variables without a value of
// their own, and names the layout does not declare. Leave `value` Null to
// say "not mine".
using GetValueCallback = std::function<void(std::string_view name, Value& value)>;

// Bounds on one preparation, so that a layout from outside (a band printed a
// billion times, a band of no height) cannot run for ever or fill memory.
struct PrepareLimits {
    int maxPages = 20000;
    const char* maxPagesName = nullptr;  // the setting behind maxPages, named in the error
    std::int64_t maxSteps = 20'000'000;   // rows read and bands built
    // Raised when nobody waits for the report any more: the preparation
    // stops at its next row or band with corvexa::RequestCancelled.
    std::shared_ptr<const corvexa::Cancellation> stop = nullptr;
};

// A dataset by the user name expressions use, and a fixed variable: what a
// report hands the band engine besides its layout.
struct NamedDataSet {
    std::string name;
    IDataSet* dataSet;
};
struct FixedVariable {
    std::string name;
    Value value;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Replaces the layout (pages, bands, objects, script, variables).
    // Throws LayoutException for a document that cannot be read; objects of
    // unknown classes are skipped and noted in Warnings().
    void LoadFromXml(std::string_view text);
    std::string SaveToXml() const;

    Layout& GetLayout() { return layout_; }
    const Layout& GetLayout() const { return layout_; }

    // Datasets by the user name expressions use ("Principal"); not owned,
    // they must outlive Prepare().
    void AddDataSet(std::string userName, IDataSet& dataSet);
    void ClearDataSets();
    // A fixed value for a variable, ahead of the get-value callback.
    void SetVariable(std::string name, Value value);
    void SetGetValue(GetValueCallback callback);
    void SetLimits(PrepareLimits limits) { limits_ = limits; }

    // Prepares the pages. Problems with the layout, its expressions, its
    // script or the data end preparation and are listed in Errors(); the
    // result is then empty. Never throws for them.
    PreparedReport Prepare();
    // The same, handing each page to `sink` as soon as it is finished, so
    // that the pages are never all in memory. After errors the sink may have
    // had some pages: they are to be thrown away.
    PreparedSummary PrepareInto(PageSink& sink);
    // Where pages wait when a preparation must see every page before handing
    // any on (page totals): a temporary file in this folder. Empty keeps
    // them in memory (the default).
    void SetScratchFolder(std::string folder) { scratchFolder_ = std::move(folder); }

    const std::vector<std::string>& Errors() const { return errors_; }
    // What prints otherwise than the layout stores it (a rich text read as
    // plain text, a chart we cannot read drawn as an empty box). Warnings
    // never fail a report; they are kept apart from Errors() for that.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // The error list as one text, each line ended by CR LF.
    std::string ErrorText() const;
    void Clear();

private:
    friend class BandEngine;
    friend PreparedSummary PrepareReport(Report& report, PageSink& sink);
    Layout layout_;
    std::vector<NamedDataSet> dataSets_;
    std::vector<FixedVariable> variables_;
    GetValueCallback getValue_;
    PrepareLimits limits_;
    std::string scratchFolder_;
    std::vector<std::string> loadWarnings_;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
};

enum class ExportFormat { Pdf, Png, Xls, XmlSpreadsheet, Csv };

// Exports prepared pages with the service's settings for each format: PDF
// with author "Norvale"; XLS with data bands only, no page breaks, no empty
// lines, styles, numbers as numbers; XML spreadsheet with everything in one
// sheet; CSV with ";" in Windows-1252. `pageIndex` is for PNG only.
std::string Export(const PreparedReport& prepared, ExportFormat format, int pageIndex = 0);

// Prepares `report` and exports it with the same settings into a temporary
// file in `scratchFolder` (see corvexa::ScratchFile), page by page for PDF,
// CSV and XML spreadsheet: each page is exported as soon as it is finished
// and dropped, and pages that must wait for the page total wait in a
// temporary file, not in memory. The bytes equal Export's of Prepare's pages.
// When the preparation fails, `summary.pages` is 0, Errors() says why and
// the file is to be thrown away.
//
//   report::PreparedSummary summary;
//   corvexa::ScratchFile file = report::PrepareAndExport(r, report::ExportFormat::Pdf, folder, summary);
//   if (!r.Errors().empty()) throw ...(r.ErrorText());
//   auto body = corvexa::ScratchFile::IntoStream(std::move(file));
//
// `afterPage`, when set, is called after each page went to the exporter (a
// caller watching its memory throws from it to stop).
using PageObserver = std::function<void()>;
corvexa::ScratchFile PrepareAndExport(Report& report, ExportFormat format, const std::string& scratchFolder,
                                      PreparedSummary& summary, const PageObserver& afterPage = {});

}  // namespace report
