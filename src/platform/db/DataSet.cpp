/*
 * Holds rows in column storage and shows them through view_, a list of store row numbers that
 * ApplyView rebuilds from the master link, the filter and the sort order. position_ points into
 * view_, and fields read and write the store at the row it selects. During loading, RowArrived
 * handles a row just stored and EndRows makes the dataset active. Moving ends in Scrolled, through
 * which open details rebuild their views for the new master row. When rows are read forward in
 * portions, rowsBefore_ counts those ahead of the ones held, and operations that need the whole
 * set call NeedAllRows first.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "platform/base/Text.h"
#include "platform/db/ColumnStore.h"

namespace db {
namespace {

bool SameName(std::string_view a, std::string_view b) { return corvexa::EqualsIgnoringCase(a, b); }

// Blank pieces are dropped, so "A; B,,C" gives A, B and C, and a text of separators alone gives an
// empty list.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::string current;
    auto flush = [&] {
        if (!corvexa::IsBlank(current, corvexa::Blanks::SpaceAndTab))
            names.push_back(corvexa::Trim(current, corvexa::Blanks::SpaceAndTab));
        current.clear();
    };
    for (char c : text) {
        if (c == ';' || c == ',') flush();
        else current += c;
    }
    // The last name has no separator behind it and would be lost without this call.
    flush();
    return names;
}

// Text is not parsed, even if it holds digits, and null is no number either; out is then left
// unset. A boolean counts as 1 or 0.
bool NumericValue(const Value& v, double& out) {
    if (auto* i = std::get_if<std::int32_t>(&v)) { out = *i; return true; }
    if (auto* l = std::get_if<std::int64_t>(&v)) { out = static_cast<double>(*l); return true; }
    if (auto* d = std::get_if<double>(&v)) { out = *d; return true; }
    if (auto* m = std::get_if<Decimal>(&v)) { out = m->ToDouble(); return true; }
    if (auto* b = std::get_if<bool>(&v)) { out = *b; return true; }
    return false;
}

// Orders values of one column for sorting and compares for Locate/links.
int Compare(const Value& a, const Value& b) {
    // Null sorts before every value and equals another null, so a null master value links to
    // detail rows that are null in that field.
    if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b) ? 0 : (IsNull(a) ? -1 : 1);
    double x, y;
    // Numbers of different types compare by value: an integer 2 equals a decimal 2.00, though
    // their texts may differ.
    if (NumericValue(a, x) && NumericValue(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
    if (a.index() == b.index()) {
        if (auto* d = std::get_if<Date>(&a)) { auto& e = std::get<Date>(b); return *d < e ? -1 : (e < *d ? 1 : 0); }
        if (auto* t = std::get_if<Time>(&a)) { auto& e = std::get<Time>(b); return *t < e ? -1 : (e < *t ? 1 : 0); }
        if (auto* t = std::get_if<DateTime>(&a)) { auto& e = std::get<DateTime>(b); return *t < e ? -1 : (e < *t ? 1 : 0); }
    }
    // Texts and mixed types end up here and compare character by character, with regard to case:
    // "10" comes before "9".
    std::string s = ValueToText(a), u = ValueToText(b);
    return s.compare(u) < 0 ? -1 : (s == u ? 0 : 1);
}

bool NumericType(FieldType type) {
    switch (type) {
        case FieldType::Boolean:
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Decimal: return true;
        default: return false;
    }
}

// Appends a value's part of an index key. Values that Compare finds equal
// always get the same part: numbers (when both sides are numbers) by their
// value, everything else by its text, which a date-time shares with others
// differing in fractions only — the candidates are compared once more.
void AppendKey(std::string& key, const Value& value, bool numeric) {
    if (IsNull(value)) {
        key += 'z';
        return;
    }
    double number = 0;
    if (numeric && NumericValue(value, number)) {
        if (number == 0) number = 0;  // -0 and 0 are one key
        char bytes[sizeof number];
        std::memcpy(bytes, &number, sizeof number);
        key += 'n';
        key.append(bytes, sizeof bytes);
        return;
    }
    const std::string text = ValueToText(value);
    // The length in front keeps neighbouring parts apart: without it the column values "ab", "c"
    // and "a", "bc" would run together into one key. The letters z, n and t likewise separate
    // null, number and text.
    const auto length = static_cast<std::uint32_t>(text.size());
    char bytes[sizeof length];
    std::memcpy(bytes, &length, sizeof length);
    key += 't';
    key.append(bytes, sizeof bytes);
    key += text;
}

}  // namespace

// Groups store rows by the key of their linked fields, so a scrolling master costs one lookup
// instead of a pass over all detail rows. LinkedRows builds it on demand and replaces it when the
// store version, the columns or the kind of key no longer match.
struct DataSet::LinkIndex {
    std::vector<int> columns;          // store columns of the linked fields
    std::vector<bool> numeric;         // per column: keyed by number, else by text
    std::uint64_t version = 0;         // the store's version it was built from
    std::unordered_map<std::string, std::vector<std::size_t>> rows;   // in store order
};

// ---------------------------------------------------------------- Field

Alignment Field::GetAlignment() const {
    if (alignment_ != Alignment::Default) return alignment_;
    switch (type_) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Decimal: return Alignment::Right;
        default: return Alignment::Left;
    }
}

bool Field::IsNull() const { return owner_->Store().columns[index_].IsNull(owner_->CurrentRow()); }

// The store is asked anew on each call, so one Field object follows the dataset as it moves.
// Without a current row CurrentRow throws.
Value Field::GetValue() const { return owner_->Store().columns[index_].Get(owner_->CurrentRow()); }

std::string Field::AsString() const { return ValueToText(GetValue()); }

// Null reads as 0, as the other typed getters return their zero or empty value; a caller that must
// tell null from 0 asks IsNull.
std::int32_t Field::AsInteger() const {
    Value v = GetValue();
    if (db::IsNull(v)) return 0;
    return std::get<std::int32_t>(ConvertValue(v, FieldType::Integer, 0));
}

std::int64_t Field::AsLargeInt() const {
    Value v = GetValue();
    if (db::IsNull(v)) return 0;
    return std::get<std::int64_t>(ConvertValue(v, FieldType::LargeInt, 0));
}

double Field::AsFloat() const {
    Value v = GetValue();
    if (db::IsNull(v)) return 0;
    return std::get<double>(ConvertValue(v, FieldType::Float, 0));
}

Decimal Field::AsDecimal() const {
    Value v = GetValue();
    if (db::IsNull(v)) return Decimal{0, scale_};
    if (auto* d = std::get_if<Decimal>(&v)) return *d;
    // A decimal field keeps its own scale; a field of another type, such as a float, is converted
    // with scale 4.
    return std::get<Decimal>(ConvertValue(v, FieldType::Decimal, type_ == FieldType::Decimal ? scale_ : 4));
}

bool Field::AsBoolean() const {
    Value v = GetValue();
    if (db::IsNull(v)) return false;
    return std::get<bool>(ConvertValue(v, FieldType::Boolean, 0));
}

Date Field::AsDate() const {
    Value v = GetValue();
    if (db::IsNull(v)) return Date{};
    return std::get<Date>(ConvertValue(v, FieldType::Date, 0));
}

Time Field::AsTime() const {
    Value v = GetValue();
    if (db::IsNull(v)) return Time{};
    return std::get<Time>(ConvertValue(v, FieldType::Time, 0));
}

DateTime Field::AsDateTime() const {
    Value v = GetValue();
    if (db::IsNull(v)) return DateTime{};
    return std::get<DateTime>(ConvertValue(v, FieldType::DateTime, 0));
}

std::string Field::AsBytes() const {
    const Column& c = owner_->Store().columns[index_];
    std::size_t row = owner_->CurrentRow();
    if (c.IsNull(row)) return {};
    // Byte columns are copied straight from the store, without the detour through ValueToText. The
    // result is a copy and does not depend on the row staying.
    if (c.storage == Storage::Bytes) return std::string(c.Bytes(row));
    return ValueToText(c.Get(row));
}

void Field::SetValue(const Value& value) {
    // A calculated field stays writable even when marked read-only, since the calculation handler
    // has to fill it through this same method.
    if (readOnly_ && !calculated_)
        throw EDataSetError("Field '" + name_ + "' of '" + owner_->Name() + "' cannot be modified");
    // Converted before the store is touched, so a value that does not fit the type throws and
    // leaves the old one in place.
    Value converted = ConvertValue(value, type_, scale_);
    owner_->Store().columns[index_].Set(owner_->CurrentRow(), converted);
    owner_->ValueChanged(index_);
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(std::string name) : name_(std::move(name)), store_(std::make_unique<ColumnStore>()) {}

// Master and details know each other by plain pointers, so both directions are undone here;
// otherwise the survivor would later follow a pointer to a destroyed dataset.
DataSet::~DataSet() {
    if (master_) {
        auto& siblings = master_->details_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (DataSet* detail : details_) detail->master_ = nullptr;
}

void DataSet::Close() {
    active_ = false;
    ResetStorage();
}

// Drops all rows. With fields defined by AddField the field objects survive and get fresh empty
// columns in the same order; otherwise the fields go too and are defined again at the next
// opening.
void DataSet::ResetStorage() {
    RowsChanged();
    if (fixedFields_) {
        // The defined fields stay; only their rows go.
        store_ = std::make_unique<ColumnStore>();
        for (auto& f : fields_) {
            Column column;
            column.type = f->type_;
            column.scale = f->scale_;
            column.storage = StorageOf(f->type_);
            store_->columns.push_back(std::move(column));
        }
        view_.clear();
        position_ = 0;
        rowsBefore_ = 0;
        eof_ = bof_ = true;
        return;
    }
    // Fields are set aside, one per name, before the list is cleared, so that DefineField can give
    // a field of the same name its label, format, visibility and alignment back after reopening.
    for (auto& f : fields_) {
        auto saved = std::find_if(savedDisplay_.begin(), savedDisplay_.end(),
                                  [&](const auto& s) { return SameName(s->name_, f->name_); });
        if (saved != savedDisplay_.end()) *saved = std::move(f);
        else savedDisplay_.push_back(std::move(f));
    }
    fields_.clear();
    store_ = std::make_unique<ColumnStore>();
    view_.clear();
    position_ = 0;
    rowsBefore_ = 0;
    eof_ = bof_ = true;
}

ColumnStore& DataSet::Store() { return *store_; }
const ColumnStore& DataSet::Store() const { return *store_; }

Field& DataSet::DefineField(const FieldDef& def, bool calculated, bool readOnly, std::string origin) {
    std::string name = def.name;
    // Duplicate names get a numeric suffix, as "COUNT", "COUNT_1".
    for (int n = 1; FindField(name); ++n) name = def.name + "_" + std::to_string(n);
    auto field = std::make_unique<Field>();
    field->owner_ = this;
    // A field's index is also its column number in the store. That holds because fields_ and
    // store_->columns grow together at the end of this method.
    field->index_ = static_cast<int>(fields_.size());
    field->name_ = name;
    field->type_ = def.type;
    field->size_ = def.size;
    field->scale_ = def.scale;
    field->required_ = def.required;
    field->readOnly_ = readOnly;
    field->calculated_ = calculated;
    field->origin_ = std::move(origin);
    for (const auto& saved : savedDisplay_) {
        if (SameName(saved->name_, name)) {
            field->displayLabel_ = saved->displayLabel_;
            field->displayFormat_ = saved->displayFormat_;
            field->visible_ = saved->visible_;
            field->alignment_ = saved->alignment_;
            if (saved->readOnly_ != readOnly && calculated) field->readOnly_ = saved->readOnly_;
        }
    }
    Column column;
    column.type = def.type;
    column.scale = def.scale;
    column.storage = StorageOf(def.type);
    // A field defined when rows already exist gets nulls for them, so every column has as many
    // entries as the store has rows.
    for (std::size_t r = 0; r < store_->rows; ++r) column.AppendNull();
    store_->columns.push_back(std::move(column));
    fields_.push_back(std::move(field));
    return *fields_.back();
}

Field& DataSet::Fields(std::size_t index) {
    if (index >= fields_.size())
        throw EDataSetError("Field index " + std::to_string(index) + " out of range in '" + name_ + "'");
    return *fields_[index];
}

Field* DataSet::FindField(const std::string& name) {
    for (auto& f : fields_)
        if (SameName(f->name_, name)) return f.get();
    return nullptr;
}

Field& DataSet::FieldByName(const std::string& name) {
    if (Field* f = FindField(name)) return *f;
    throw EDataSetError("Field '" + name + "' not found in '" + name_ + "'");
}

std::vector<std::string> DataSet::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : fields_) names.push_back(f->name_);
    return names;
}

Field& DataSet::AddField(const FieldDef& def, bool calculated) {
    if (active_) throw EDataSetError("Field '" + def.name + "' must be added before '" + name_ + "' opens");
    if (FindField(def.name)) throw EDataSetError("Field '" + def.name + "' already defined in '" + name_ + "'");
    if (!calculated && !fixedFields_) {
        // The first defined data field fixes the list: earlier calculated
        // fields stay, in their order.
        fixedFields_ = true;
    }
    // Remembered because ResetStorage clears the fields of a dataset without a fixed list;
    // BeginRows then puts the calculated ones back from here.
    if (calculated) calcDefs_.push_back(def);
    return DefineField(def, calculated, false);
}

void DataSet::BeginRows() {
    if (fixedFields_) return;
    // Calculated fields come after the data fields.
    for (const FieldDef& def : calcDefs_) {
        bool present = false;
        // Without this check DefineField would not refuse a field that is already there but add it
        // a second time under a suffixed name.
        for (auto& f : fields_)
            if (f->calculated_ && SameName(f->name_, def.name)) present = true;
        if (!present) DefineField(def, true, false);
    }
}

std::uint64_t DataSet::StoredBytes() const {
    if (!store_) return 0;
    std::uint64_t bytes = 0;
    // Counts capacity, not size: memory the vectors have reserved is in use even where no value is
    // stored yet.
    for (const Column& c : store_->columns)
        bytes += c.ints.capacity() * sizeof(std::int64_t) + c.doubles.capacity() * sizeof(double) +
                 c.offsets.capacity() * sizeof(std::uint64_t) + c.lengths.capacity() * sizeof(std::uint32_t) +
                 c.pool.capacity() + c.nulls.capacity();
    return bytes;
}

// Expects the new row to be in the store already, as the last one. onRowsStored_ is called at
// multiples of rowsStoredStep_, which must not be 0: with a step of 500 it runs at 500, 1000 and
// so on.
void DataSet::RowArrived() {
    RowsChanged();
    if (onRowsStored_ && store_->rows % rowsStoredStep_ == 0) onRowsStored_(*this);
    if (!onCalcFields_) return;
    // The new row is current while the handler runs.
    std::vector<std::size_t> saved;
    // The view is exchanged for one holding just the new row, so fields used by the handler
    // resolve to it. inCalc_ lets CurrentRow work before the dataset is active and keeps
    // RecordCount and NeedAllRows from reading more rows in the middle of loading.
    saved.swap(view_);
    view_.push_back(store_->rows - 1);
    std::size_t savedPosition = position_;
    bool savedEof = eof_, savedBof = bof_;
    position_ = 0;
    eof_ = bof_ = false;
    inCalc_ = true;
    try {
        onCalcFields_(*this);
    } catch (...) {
        inCalc_ = false;
        view_.swap(saved);
        throw;
    }
    inCalc_ = false;
    view_.swap(saved);
    position_ = savedPosition;
    eof_ = savedEof;
    bof_ = savedBof;
}

void DataSet::EndRows() {
    // Reports the final count whether or not it is a multiple of the step.
    if (onRowsStored_) onRowsStored_(*this);
    // Must come before ApplyView: a filter reads fields, and CurrentRow refuses an inactive
    // dataset.
    active_ = true;
    ApplyView();
    if (afterOpen_) afterOpen_(*this);
}

// Narrows by master first, then filters, then sorts, so the later steps handle fewer rows. Ends on
// the first row and passes the change on through Scrolled. It works on the rows in the store,
// which is why the setters call NeedAllRows beforehand.
void DataSet::ApplyView() {
    view_.clear();
    std::vector<std::pair<int, Value>> links;
    bool noMasterRow = false;
    if (master_) {
        // An open detail of a closed or empty master shows no rows at all. RecordCount may read
        // the rest of the master's rows.
        if (!master_->active_ || master_->RecordCount() == 0) {
            noMasterRow = true;
        } else {
            const auto values = MasterValues();
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string& name = values[i].first;  // a plain reference: lambdas may capture it
                // Only links named in narrowOn_ narrow the view, unless narrowAll_ is set. If none
                // is left, the detail shows all its rows.
                if (!narrowAll_ && std::find_if(narrowOn_.begin(), narrowOn_.end(), [&](const std::string& n) {
                                              return SameName(n, name);
                                          }) == narrowOn_.end())
                    continue;
                if (Field* f = FindField(DetailField(i))) links.emplace_back(f->index_, values[i].second);
            }
        }
    }
    if (!noMasterRow) {
        if (links.empty()) {
            view_.resize(store_->rows);
            for (std::size_t row = 0; row < store_->rows; ++row) view_[row] = row;
        } else {
            LinkedRows(links, view_);
        }
    }
    if (filter_) {
        std::vector<std::size_t> all;
        all.swap(view_);
        std::vector<std::size_t> kept;
        // The predicate receives the dataset, not a row, so each candidate in turn becomes the
        // only, current row while it is judged.
        for (std::size_t row : all) {
            view_.assign(1, row);
            position_ = 0;
            eof_ = bof_ = false;
            if (filter_(*this)) kept.push_back(row);
        }
        view_.swap(kept);
    }
    if (!indexFieldNames_.empty()) {
        std::vector<int> keys;
        for (const std::string& name : SplitNames(indexFieldNames_)) keys.push_back(FieldByName(name).index_);
        // Stable, so rows equal in all key fields keep their store order, in which both ways of
        // filling the view deliver them.
        std::stable_sort(view_.begin(), view_.end(), [&](std::size_t a, std::size_t b) {
            for (int k : keys) {
                int c = Compare(store_->columns[k].Get(a), store_->columns[k].Get(b));
                if (c != 0) return c < 0;
            }
            return false;
        });
    }
    position_ = 0;
    eof_ = bof_ = true;
    if (!view_.empty()) eof_ = false;
    Scrolled();
}

void DataSet::LinkedRows(const std::vector<std::pair<int, Value>>& links, std::vector<std::size_t>& rows) {
    std::vector<int> columns;
    std::vector<bool> numeric;
    for (const auto& [index, value] : links) {
        double number = 0;
        columns.push_back(index);
        // Keys are numeric only if both sides are. An integer column linked to the text "5" is
        // keyed by text on both sides, as Compare would compare them.
        numeric.push_back(NumericType(store_->columns[index].type) && NumericValue(value, number));
    }
    if (!linkIndex_ || linkIndex_->version != storeVersion_ || linkIndex_->columns != columns ||
        linkIndex_->numeric != numeric) {
        auto index = std::make_unique<LinkIndex>();
        index->columns = columns;
        index->numeric = numeric;
        index->version = storeVersion_;
        std::string key;
        for (std::size_t row = 0; row < store_->rows; ++row) {
            key.clear();
            for (std::size_t c = 0; c < columns.size(); ++c)
                AppendKey(key, store_->columns[columns[c]].Get(row), numeric[c]);
            index->rows[key].push_back(row);
        }
        linkIndex_ = std::move(index);
    }
    std::string key;
    for (std::size_t c = 0; c < links.size(); ++c) AppendKey(key, links[c].second, numeric[c]);
    auto found = linkIndex_->rows.find(key);
    if (found == linkIndex_->rows.end()) return;
    for (std::size_t row : found->second) {
        bool keep = true;
        // Sharing a key does not prove equality, so each candidate has to pass Compare for every
        // linked field.
        for (auto& [index, value] : links)
            if (Compare(store_->columns[index].Get(row), value) != 0) { keep = false; break; }
        if (keep) rows.push_back(row);
    }
}

// The index depends on the linked columns alone; writing to another field leaves it usable, which
// matters when a handler fills many rows.
void DataSet::ValueChanged(int fieldIndex) {
    if (linkIndex_ && std::find(linkIndex_->columns.begin(), linkIndex_->columns.end(), fieldIndex) !=
                          linkIndex_->columns.end())
        RowsChanged();
}

// Returns a row number of the store, not a position: with view_ holding 4, 7, 9 and position_ 1
// the result is 7.
std::size_t DataSet::CurrentRow() const {
    if (!active_ && !inCalc_) throw EDataSetError("Dataset '" + name_ + "' is not open");
    if (view_.empty() || position_ >= view_.size() || (eof_ && !inCalc_ && position_ + 1 > view_.size()))
        throw EDataSetError("Dataset '" + name_ + "' has no current row");
    return view_[position_];
}

void DataSet::First() {
    // The rows before the held ones are no longer in the store, so the first row can only be
    // reached by reading again.
    if (rowsBefore_ > 0) {
        ReadFromStart();
        return;
    }
    position_ = 0;
    bof_ = true;
    eof_ = view_.empty();
    Scrolled();
}

// At the end position_ stays on the last row and only eof_ changes, so fields still read that row.
// Before that, a dataset that reads forward is asked for more rows, and Next is done if some
// arrive.
void DataSet::Next() {
    if (view_.empty() || position_ + 1 >= view_.size()) {
        if (!view_.empty() && !eof_ && ReadsForward() && ReadNextRows()) return;
        eof_ = true;
        return;
    }
    ++position_;
    bof_ = false;
    Scrolled();
}

void DataSet::Prior() {
    if (position_ == 0 && rowsBefore_ > 0) NeedAllRows();
    // Tested afresh, since fetching the earlier rows above can put rows in front of the current
    // one.
    if (position_ == 0) {
        bof_ = true;
        return;
    }
    --position_;
    eof_ = false;
    Scrolled();
}

void DataSet::Last() {
    NeedAllRows();
    position_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = view_.empty();
    bof_ = view_.empty();
    Scrolled();
}

bool DataSet::Eof() const { return eof_ || view_.empty(); }
bool DataSet::Bof() const { return bof_; }
std::size_t DataSet::RecordCount() const {
    // Counting rows not read yet means reading them.
    if (!inCalc_ && ReadsForward()) const_cast<DataSet*>(this)->ReadAllRows();
    return rowsBefore_ + view_.size();
}
// Counts from 1 over the whole result, not just the held rows: rowsBefore_ 200 and position_ 4
// give 205. An empty view gives 0.
int DataSet::RecNo() const { return view_.empty() ? 0 : static_cast<int>(rowsBefore_ + position_) + 1; }
std::size_t DataSet::RowsRead() const { return rowsBefore_ + (store_ ? store_->rows : 0); }

void DataSet::NeedAllRows() {
    if (!inCalc_ && (rowsBefore_ > 0 || ReadsForward())) ReadAllRows();
}

void DataSet::SetRecNo(int recNo) {
    NeedAllRows();
    if (recNo < 1 || static_cast<std::size_t>(recNo) > view_.size())
        throw EDataSetError("Record " + std::to_string(recNo) + " out of range in '" + name_ + "'");
    position_ = static_cast<std::size_t>(recNo - 1);
    eof_ = bof_ = false;
    Scrolled();
}

// Searches the view, so rows hidden by the filter or the master link are not found. The first
// match in view order becomes current; without one the position is left alone. A null value finds
// the first null.
bool DataSet::Locate(const std::string& fieldName, const Value& value) {
    NeedAllRows();
    Field& field = FieldByName(fieldName);
    for (std::size_t i = 0; i < view_.size(); ++i) {
        if (Compare(store_->columns[field.index_].Get(view_[i]), value) == 0) {
            position_ = i;
            eof_ = bof_ = false;
            Scrolled();
            return true;
        }
    }
    return false;
}

void DataSet::SetFilter(std::string text, std::function<bool(const DataSet&)> predicate) {
    filterText_ = predicate ? std::move(text) : std::string();
    // Remaining rows are read before the new predicate is installed, so ApplyView then judges the
    // complete set.
    if (active_) NeedAllRows();
    filter_ = std::move(predicate);
    if (active_) ApplyView();
}

void DataSet::SetIndexFieldNames(const std::string& names) {
    // Looks up each name just for the exception: an unknown field is refused before the current
    // order is replaced. On a closed dataset the names are checked when it opens and ApplyView
    // sorts.
    if (active_)
        for (const std::string& n : SplitNames(names)) FieldByName(n);
    if (active_) NeedAllRows();
    indexFieldNames_ = names;
    if (active_) ApplyView();
}

void DataSet::SetMasterSource(DataSet* master, const std::string& masterFields, const std::string& detailFields) {
    // Walks up the chain of masters. A loop would make Scrolled and ApplyView call each other
    // without end.
    for (DataSet* m = master; m; m = m->master_)
        if (m == this) throw EDataSetError("Dataset '" + name_ + "' cannot be its own master");
    if (master_) {
        auto& siblings = master_->details_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A master's details follow each of its rows; a dataset that follows a
    // master is narrowed among all its rows.
    if (master && master->active_) master->NeedAllRows();
    if (active_) NeedAllRows();
    master_ = master;
    masterFields_ = master ? SplitNames(masterFields) : std::vector<std::string>{};
    detailFields_ = master ? SplitNames(detailFields) : std::vector<std::string>{};
    if (!detailFields_.empty() && detailFields_.size() != masterFields_.size())
        throw EDataSetError("Dataset '" + name_ + "' links " + std::to_string(detailFields_.size()) +
                            " fields to " + std::to_string(masterFields_.size()) + " of its master");
    linkIndex_.reset();
    if (master_) master_->details_.push_back(this);
    if (active_) MasterChanged();
}

// Reads the master's current row and throws if there is none, so ApplyView checks for rows before
// calling it.
std::vector<std::pair<std::string, Value>> DataSet::MasterValues() const {
    std::vector<std::pair<std::string, Value>> values;
    if (!master_) return values;
    for (const std::string& name : masterFields_) values.emplace_back(name, master_->FieldByName(name).GetValue());
    return values;
}

const std::string& DataSet::DetailField(std::size_t index) const {
    // Without detail names the link uses the same field name on both sides.
    return detailFields_.empty() ? masterFields_.at(index) : detailFields_.at(index);
}

void DataSet::MasterChanged() { ApplyView(); }

// Reaches deeper levels too: a detail's ApplyView ends in its own Scrolled, which notifies the
// details below it. Closed details are skipped and build their view when they open.
void DataSet::NotifyDetails() {
    for (DataSet* detail : details_)
        if (detail->active_) detail->MasterChanged();
}

void DataSet::Scrolled() {
    if (controlsDisabled_ > 0) return;
    NotifyDetails();
    if (afterScroll_ && active_) afterScroll_(*this);
}

void DataSet::DisableControls() { ++controlsDisabled_; }

// Calls nest: after two DisableControls only the second EnableControls takes effect. Details then
// catch up once with the current row, however many moves were made meanwhile; the scroll handler
// is not called for them.
void DataSet::EnableControls() {
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0 && active_) NotifyDetails();
}

// The new row holds nulls and becomes current at the end of the view, whatever filter or order is
// set. It takes its sorted place, or disappears, when ApplyView next runs.
void DataSet::Append() {
    if (!active_) throw EDataSetError("Dataset '" + name_ + "' is not open");
    NeedAllRows();
    store_->AppendNullRow();
    RowsChanged();
    view_.push_back(store_->rows - 1);
    position_ = view_.size() - 1;
    eof_ = bof_ = false;
}

void DataSet::Delete() {
    NeedAllRows();
    // The row number is taken before anything is erased; the columns and the view must both lose
    // this same row.
    std::size_t row = CurrentRow();
    for (Column& c : store_->columns) c.Erase(row);
    --store_->rows;
    RowsChanged();
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(position_));
    // Erasing closes the gap in the store, so later rows move down by one. With view_ 2, 5, 3 and
    // row 3 deleted, the view becomes 2, 4.
    for (std::size_t& r : view_)
        if (r > row) --r;
    // After deleting the last row of the view, the one before it becomes current.
    if (position_ >= view_.size() && !view_.empty()) position_ = view_.size() - 1;
    eof_ = view_.empty();
    Scrolled();
}

// Removes the rows but keeps the fields and leaves the dataset open, unlike Close.
void DataSet::EmptyRows() {
    NeedAllRows();
    for (Column& c : store_->columns) c.Clear();
    store_->rows = 0;
    RowsChanged();
    rowsBefore_ = 0;
    view_.clear();
    position_ = 0;
    eof_ = bof_ = true;
    Scrolled();
}

}  // namespace db
