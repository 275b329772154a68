/*
 * Keeps a report's layout, data bindings and messages between calls, and leaves the page building
 * to PrepareReport. Prepare collects the pages in memory, while PrepareInto passes them to the
 * caller's sink.
 */
#include "platform/report/Report.h"

#include "platform/report/LayoutXml.h"

namespace report {

Report::Report() = default;
Report::~Report() = default;

void Report::LoadFromXml(std::string_view text) {
    std::vector<std::string> warnings;
    // Read into locals first, so a document that throws leaves the previous layout and messages as
    // they were.
    Layout loaded = ReadLayoutXml(text, warnings);
    layout_ = std::move(loaded);
    loadWarnings_ = std::move(warnings);
    errors_.clear();
    warnings_ = loadWarnings_;
}

std::string Report::SaveToXml() const { return WriteLayoutXml(layout_); }

void Report::AddDataSet(std::string userName, IDataSet& dataSet) {
    for (auto& d : dataSets_)
        if (NamesEqual(d.name, userName)) {
            // A name already bound, as NamesEqual compares, is pointed at the new dataset, so
            // names stay unique.
            d.dataSet = &dataSet;
            return;
        }
    dataSets_.push_back({std::move(userName), &dataSet});
}

void Report::ClearDataSets() { dataSets_.clear(); }

void Report::SetVariable(std::string name, Value value) {
    for (auto& v : variables_)
        if (NamesEqual(v.name, name)) {
            v.value = std::move(value);
            return;
        }
    variables_.push_back({std::move(name), std::move(value)});
}

void Report::SetGetValue(GetValueCallback callback) { getValue_ = std::move(callback); }

PreparedReport Report::Prepare() {
    PreparedReport prepared;
    CollectingPageSink collector(prepared.pages);
    PreparedSummary summary = PrepareReport(*this, collector);
    // Pages finished before the error are dropped; title and author are still filled in.
    if (!errors_.empty()) prepared.pages.clear();
    prepared.title = std::move(summary.title);
    prepared.author = std::move(summary.author);
    return prepared;
}

PreparedSummary Report::PrepareInto(PageSink& sink) { return PrepareReport(*this, sink); }

std::string Report::ErrorText() const {
    std::string text;
    for (const std::string& e : errors_) text += e + "\r\n";
    return text;
}

// Datasets, variables, the callback, limits and scratch folder stay for the next layout.
void Report::Clear() {
    layout_ = Layout();
    loadWarnings_.clear();
    errors_.clear();
    warnings_.clear();
}

}  // namespace report
