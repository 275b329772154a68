#pragma once
// An in-memory dataset: rows of typed values, optionally the detail of a
// master dataset (rows whose link fields equal the master's current values).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/report/DataSet.h"

namespace report {

class MemoryDataSet final : public IDataSet, private IDataSetListener {
public:
    struct Field {
        std::string name;
        FieldType type = FieldType::Text;
    };

    explicit MemoryDataSet(std::vector<Field> fields);
    ~MemoryDataSet() override;
    MemoryDataSet(const MemoryDataSet&) = delete;
    MemoryDataSet& operator=(const MemoryDataSet&) = delete;

    // Appends a row; missing trailing values are Null, extra ones are an error.
    void AddRow(std::vector<Value> values);

    // Makes this dataset the detail of `master`: only rows whose `detailField`
    // equals the master's `masterField` (for every pair) are visible, and the
    // dataset returns to its first such row whenever the master moves. The
    // master must outlive the link or be destroyed first (it tells us).
    void LinkToMaster(IDataSet& master, std::vector<std::pair<std::string, std::string>> masterToDetailFields);

    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    const std::string& FieldName(int index) const override { return fields_.at(static_cast<size_t>(index)).name; }
    FieldType TypeOfField(int index) const override { return fields_.at(static_cast<size_t>(index)).type; }
    const Value& FieldValue(int index) const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    std::int64_t RecordCount() const override;

private:
    void DataSetScrolled(IDataSet& source) override;
    void DataSetGone(IDataSet& source) override;
    void Refilter();
    size_t RowAt(size_t position) const { return master_ ? visible_[position] : position; }
    size_t VisibleCount() const { return master_ ? visible_.size() : rows_.size(); }
    std::string LinkKey(const std::vector<Value>& row) const;

    std::vector<Field> fields_;
    std::vector<std::vector<Value>> rows_;
    size_t position_ = 0;
    IDataSet* master_ = nullptr;
    std::vector<std::pair<int, int>> links_;  // master field index, detail field index
    std::vector<size_t> visible_;
    std::unordered_map<std::string, std::vector<size_t>> index_;  // link key → rows
    bool indexBuilt_ = false;
    static const Value kNull;
};

// Reads CSV text: the first line holds the field names; ';' or ',' separated
// (whichever the first line uses); fields may be quoted with '"'. Values that
// read as an integer, a decimal with '.', an ISO date or date-time are typed
// as such, anything else is text. Throws ReportException on malformed input.
std::unique_ptr<MemoryDataSet> ReadCsvDataSet(std::string_view text);

}  // namespace report
