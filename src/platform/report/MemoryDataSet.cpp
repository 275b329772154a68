#include "platform/report/MemoryDataSet.h"

#include <algorithm>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"

namespace report {

IDataSet::~IDataSet() = default;

int IDataSet::FieldIndex(std::string_view name) const {
    for (int i = 0, n = FieldCount(); i < n; ++i)
        if (NamesEqual(FieldName(i), name)) return i;
    return -1;
}

void IDataSet::AddListener(IDataSetListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void IDataSet::RemoveListener(IDataSetListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void IDataSet::NotifyScrolled() {
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->DataSetScrolled(*this);
}

void IDataSet::NotifyGone() {
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (IDataSetListener* l : listeners) l->DataSetGone(*this);
}

const Value MemoryDataSet::kNull;

MemoryDataSet::MemoryDataSet(std::vector<Field> fields) : fields_(std::move(fields)) {}

MemoryDataSet::~MemoryDataSet() {
    NotifyGone();
    if (master_) master_->RemoveListener(this);
}

void MemoryDataSet::AddRow(std::vector<Value> values) {
    if (values.size() > fields_.size())
        throw ReportException("Row has " + std::to_string(values.size()) + " values for " +
                              std::to_string(fields_.size()) + " fields");
    values.resize(fields_.size());
    rows_.push_back(std::move(values));
    indexBuilt_ = false;
}

void MemoryDataSet::LinkToMaster(IDataSet& master, std::vector<std::pair<std::string, std::string>> masterToDetail) {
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
        key.push_back('\x1f');
    }
    return key;
}

void MemoryDataSet::Refilter() {
    visible_.clear();
    position_ = 0;
    if (!master_ || master_->Eof()) return;
    if (!indexBuilt_) {
        index_.clear();
        for (size_t r = 0; r < rows_.size(); ++r) index_[LinkKey(rows_[r])].push_back(r);
        indexBuilt_ = true;
    }
    std::string key;
    for (const auto& link : links_) {
        master_->FieldValue(link.first).AppendText(key);
        key.push_back('\x1f');
    }
    if (auto it = index_.find(key); it != index_.end()) visible_ = it->second;
}

void MemoryDataSet::DataSetScrolled(IDataSet&) {
    Refilter();
    NotifyScrolled();
}

void MemoryDataSet::DataSetGone(IDataSet&) {
    master_ = nullptr;
    links_.clear();
    visible_.clear();
}

const Value& MemoryDataSet::FieldValue(int index) const {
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

namespace {

// Splits CSV text into records of fields; quoted fields may hold separators,
// quotes ("") and line breaks.
std::vector<std::vector<std::string>> SplitCsv(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool inQuotes = false, quotedField = false, any = false;
    size_t i = 0;
    auto endField = [&] {
        record.push_back(std::move(field));
        field.clear();
        quotedField = false;
    };
    auto endRecord = [&] {
        endField();
        bool blank = record.size() == 1 && record[0].empty();
        if (!blank) records.push_back(std::move(record));
        record.clear();
        any = false;
    };
    while (i < text.size()) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') { field.push_back('"'); i += 2; continue; }
                inQuotes = false;
                ++i;
                continue;
            }
            field.push_back(c);
            ++i;
            continue;
        }
        if (c == '"' && field.empty() && !quotedField) { inQuotes = true; quotedField = true; any = true; ++i; continue; }
        if (c == separator) { endField(); any = true; ++i; continue; }
        if (c == '\r' || c == '\n') {
            endRecord();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            continue;
        }
        field.push_back(c);
        any = true;
        ++i;
    }
    if (inQuotes) throw ReportException("CSV text ends inside a quoted field");
    if (any || !field.empty() || !record.empty()) endRecord();
    return records;
}

FieldType TypeOf(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Integer: return FieldType::Integer;
    case Value::Kind::Number: return FieldType::Number;
    case Value::Kind::Date: return FieldType::Date;
    case Value::Kind::DateTime: return FieldType::DateTime;
    case Value::Kind::Bool: return FieldType::Boolean;
    default: return FieldType::Text;
    }
}

}  // namespace

std::unique_ptr<MemoryDataSet> ReadCsvDataSet(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t lineEnd = text.find_first_of("\r\n");
    std::string_view header = text.substr(0, lineEnd);
    char separator = header.find(';') != std::string_view::npos ? ';' : ',';
    auto records = SplitCsv(text, separator);
    if (records.empty()) throw ReportException("CSV text has no header line");
    std::vector<MemoryDataSet::Field> fields;
    for (std::string& name : records[0]) {
        if (name.empty()) throw ReportException("CSV header has an empty field name");
        fields.push_back({std::move(name), FieldType::Unknown});
    }
    std::vector<std::vector<Value>> rows;
    rows.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() > fields.size())
            throw ReportException("CSV line " + std::to_string(r + 1) + " has " + std::to_string(records[r].size()) +
                                  " fields; the header has " + std::to_string(fields.size()));
        std::vector<Value> row;
        row.reserve(fields.size());
        for (size_t f = 0; f < records[r].size(); ++f) {
            Value v = records[r][f].empty() ? Value::Null() : ParseTypedText(records[r][f]);
            if (!v.IsNull()) {
                FieldType t = TypeOf(v);
                FieldType& declared = fields[f].type;
                if (declared == FieldType::Unknown) declared = t;
                else if (declared != t) {
                    bool numeric = (declared == FieldType::Integer || declared == FieldType::Number) &&
                                   (t == FieldType::Integer || t == FieldType::Number);
                    declared = numeric ? FieldType::Number : FieldType::Text;
                }
            }
            row.push_back(std::move(v));
        }
        rows.push_back(std::move(row));
    }
    // A column that mixes kinds is text throughout, so that it prints as given.
    for (size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].type == FieldType::Unknown) fields[f].type = FieldType::Text;
        if (fields[f].type != FieldType::Text) continue;
        for (size_t r = 1; r < records.size(); ++r)
            if (f < rows[r - 1].size() && !rows[r - 1][f].IsNull() && !rows[r - 1][f].IsText())
                rows[r - 1][f] = Value::Text(records[r][f]);
    }
    auto dataSet = std::make_unique<MemoryDataSet>(std::move(fields));
    for (auto& row : rows) dataSet->AddRow(std::move(row));
    return dataSet;
}

}  // namespace report
