#pragma once
// Sample data for a layout when no real data is at hand: a few rows for every
// dataset the layout names (its dataset list, bands, bound views, cross-tabs
// and [DS."FIELD"] references anywhere in the document, scripts and
// conditions included), each with the fields the layout reads, also those a
// script reads through the dataset (DS.FieldByName('F'), DS.FieldValues['F'],
// by the user name or the component's). Fields that are summed, compared
// with or shown as numbers get numbers, dates where the layout formats dates,
// text otherwise; group conditions get values shared by neighbouring rows, and a
// detail band's rows follow its master band's. Variables the layout asks for
// get their own name as a value, or a number where a view shows them as one.
//
//   report::Report r;
//   r.LoadFromXml(text);
//   report::SampleData sample(text, r.GetLayout());
//   sample.BindTo(r);                  // sample must outlive r.Prepare()
//   report::PreparedReport pages = r.Prepare();
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/DataSet.h"
#include "platform/report/Layout.h"
#include "platform/report/MemoryDataSet.h"

namespace report {

class Report;

class SampleData {
public:
    // `layoutText` is the document `layout` was read from: references kept
    // only in attributes the model does not hold are found there.
    SampleData(std::string_view layoutText, const Layout& layout, int rowsPerDataSet = 4);
    SampleData(const SampleData&) = delete;
    SampleData& operator=(const SampleData&) = delete;

    // Adds the datasets and a get-value callback for variables to `report`.
    void BindTo(Report& report);

    struct Field {
        std::string name;
        FieldType type = FieldType::Text;
        bool grouped = false;   // in a group condition: neighbouring rows share a value
        bool digits = false;    // printed as a barcode: digits only, an even count
    };
    struct DataSet {
        std::string name;
        std::vector<Field> fields;
        std::string master;     // the dataset of the band this one is the detail of
        std::unique_ptr<MemoryDataSet> rows;
    };
    const std::vector<DataSet>& DataSets() const { return dataSets_; }

private:
    DataSet& Named(std::string_view name);
    Field& FieldOf(DataSet& dataSet, std::string_view field);
    void Collect(std::string_view layoutText, const Layout& layout);
    void Fill(int rowsPerDataSet);

    std::vector<DataSet> dataSets_;
};

}  // namespace report
