/*
 * Rows are kept in memory and walked with a cursor, and a dataset can follow a master by listening
 * to it. A move of the master reaches DataSetScrolled, which picks the matching rows through an
 * index of link keys and then tells this dataset's own listeners, so chains of details update from
 * the top down. While a master is set, positions count within the visible rows, otherwise within
 * all rows. CSV text is loaded into the same class once its column types are settled.
 */
#include "platform/report/MemoryDataSet.h"

#include <algorithm>

#include "platform/report/Csv.h"
#include "platform/report/Errors.h"
#include "platform/report/Layout.h"

namespace report {

IDataSet::~IDataSet() = default;

// The first match wins when names repeat; -1 means there is no such field.
int IDataSet::FieldIndex(std::string_view name) const {
    for (int i = 0, n = FieldCount(); i < n; ++i)
        if (NamesEqual(FieldName(i), name)) return i;
    return -1;
}

void IDataSet::AddListener(IDataSetListener* listener) {
    // Registering twice has no effect, so a listener hears of each move once.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void IDataSet::RemoveListener(IDataSetListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void IDataSet::NotifyScrolled() {
    // Going by index keeps the loop valid if a listener registers another one during the call and
    // the vector reallocates.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->DataSetScrolled(*this);
}

void IDataSet::NotifyGone() {
    // The list is emptied before the calls, so a listener that removes itself in DataSetGone does
    // not disturb this loop.
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (IDataSetListener* l : listeners) l->DataSetGone(*this);
}

const Value MemoryDataSet::kNull;

MemoryDataSet::MemoryDataSet(std::vector<Field> fields) : fields_(std::move(fields)) {}

MemoryDataSet::~MemoryDataSet() {
    // Done here and not in the base destructor, because listeners receive this object while its
    // overrides still work.
    NotifyGone();
    if (master_) master_->RemoveListener(this);
}

void MemoryDataSet::AddRow(std::vector<Value> values) {
    if (values.size() > fields_.size())
        throw ReportException("Row has " + std::to_string(values.size()) + " values for " +
                              std::to_string(fields_.size()) + " fields");
    values.resize(fields_.size());
    rows_.push_back(std::move(values));
    // The new row is not in the index yet; the next Refilter rebuilds it.
    indexBuilt_ = false;
}

void MemoryDataSet::LinkToMaster(IDataSet& master, std::vector<std::pair<std::string, std::string>> masterToDetail) {
    // All names are resolved before anything changes, so a throw leaves an existing link as it
    // was.
    std::vector<std::pair<int, int>> links;
    for (const auto& [masterField, detailField] : masterToDetail) {
        int m = master.FieldIndex(masterField);
        int d = FieldIndex(detailField);
        if (m < 0) throw ReportException("Master dataset has no field \"" + masterField + "\"");
        if (d < 0) throw ReportException("Detail dataset has no field \"" + detailField + "\"");
        links.emplace_back(m, d);
    }
    if (master_) master_->RemoveListener(this);
    master_ = &master;
    links_ = std::move(links);
    indexBuilt_ = false;
    master.AddListener(this);
    Refilter();
}

std::string MemoryDataSet::LinkKey(const std::vector<Value>& row) const {
    std::string key;
    for (const auto& link : links_) {
        row[static_cast<size_t>(link.second)].AppendText(key);
        // The separator keeps neighbouring values apart: without it "ab", "c" and "a", "bc" would
        // give the same key.
        key.push_back('\x1f');
    }
    return key;
}

void MemoryDataSet::Refilter() {
    visible_.clear();
    position_ = 0;
    // A master past its last row has no current values, so no detail row is visible.
    if (!master_ || master_->Eof()) return;
    if (!indexBuilt_) {
        index_.clear();
        // Rows are added in ascending order, so the matches for a key keep the order in which they
        // were appended.
        for (size_t r = 0; r < rows_.size(); ++r) index_[LinkKey(rows_[r])].push_back(r);
        indexBuilt_ = true;
    }
    std::string key;
    // Must build the key exactly as LinkKey does, in the same order and with the same separator.
    // Values are compared by their text.
    for (const auto& link : links_) {
        master_->FieldValue(link.first).AppendText(key);
        key.push_back('\x1f');
    }
    if (auto it = index_.find(key); it != index_.end()) visible_ = it->second;
}

void MemoryDataSet::DataSetScrolled(IDataSet&) {
    // Filtering comes first, so that listeners already read the new first row.
    Refilter();
    NotifyScrolled();
}

void MemoryDataSet::DataSetGone(IDataSet&) {
    // The master is going away and has dropped its listeners, so there is nothing to unregister.
    // With no master, all rows count as visible again.
    master_ = nullptr;
    links_.clear();
    visible_.clear();
}

const Value& MemoryDataSet::FieldValue(int index) const {
    // Reading past the end or with a bad index, such as the -1 of FieldIndex, yields Null instead
    // of failing.
    if (Eof() || index < 0 || index >= FieldCount()) return kNull;
    return rows_[RowAt(position_)][static_cast<size_t>(index)];
}

void MemoryDataSet::First() {
    position_ = 0;
    NotifyScrolled();
}

void MemoryDataSet::Next() {
    if (position_ < VisibleCount()) ++position_;
    NotifyScrolled();
}

bool MemoryDataSet::Eof() const { return position_ >= VisibleCount(); }

std::int64_t MemoryDataSet::RecordCount() const { return static_cast<std::int64_t>(VisibleCount()); }

std::unique_ptr<MemoryDataSet> ReadCsvDataSet(std::string_view text) {
    const char separator = CsvSeparator(text);
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TextBuffer buffer(text);
    CsvRecords records(buffer, separator);
    std::vector<std::string> record;
    if (!records.Next(record)) throw ReportException("CSV text has no header line");
    std::vector<MemoryDataSet::Field> fields;
    for (std::string& name : record) {
        if (name.empty()) throw ReportException("CSV header has an empty field name");
        fields.push_back({std::move(name), FieldType::Unknown});
    }
    CsvColumnTypes types(fields.size());
    std::vector<std::vector<Value>> rows;
    std::vector<std::vector<std::string>> texts;  // of the rows, for columns that end up text
    // Records are numbered from 2 because the header is the first.
    for (std::int64_t number = 2; records.Next(record); ++number) {
        types.CheckWidth(record, number);
        std::vector<Value> row;
        row.reserve(fields.size());
        for (std::size_t f = 0; f < record.size(); ++f) row.push_back(types.Note(f, record[f]));
        rows.push_back(std::move(row));
        texts.push_back(std::move(record));
    }
    // A column that mixes kinds is text throughout, so that it prints as given.
    for (std::size_t f = 0; f < fields.size(); ++f) {
        fields[f].type = types.Final(f);
        if (fields[f].type != FieldType::Text) continue;
        // Only values typed as something else are replaced by their original text; Null stays
        // Null. The row may be shorter than the header, hence the width check.
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (f < rows[r].size() && !rows[r][f].IsNull() && !rows[r][f].IsText()) rows[r][f] = Value::Text(texts[r][f]);
    }
    auto dataSet = std::make_unique<MemoryDataSet>(std::move(fields));
    for (auto& row : rows) dataSet->AddRow(std::move(row));
    return dataSet;
}

}  // namespace report
