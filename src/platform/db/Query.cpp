/*
 * Turns SQL text with macros and parameters into a statement the database can run, and its result
 * into columns held in memory. A text change rebuilds the macro list and then the parameter list;
 * a new macro value rebuilds the parameters alone. Opening expands the macros, writes each
 * parameter as "?", adds the row window and reads rows through StoreReader, which follows the
 * routes RouteColumns sets up once the columns are known. Rows arrive all at once, or in batches
 * from a cursor kept in forward_. Both ways go through ReadRows, which empties the storage before
 * each attempt.
 */
#include "platform/db/Query.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <firebird/Interface.h>

#include "platform/base/Text.h"
#include "platform/db/Attachment.h"
#include "platform/db/ColumnStore.h"
#include "platform/db/SqlScanner.h"

namespace db {
namespace {

bool SameName(std::string_view a, std::string_view b) { return corvexa::EqualsIgnoringCase(a, b); }

FieldType KindOf(const Value& v) {
    // The cases follow the order of the alternatives in Value, so a change there must be mirrored
    // here. Null falls to the default and gives Unknown.
    switch (v.index()) {
        case 1: return FieldType::Boolean;
        case 2: return FieldType::Integer;
        case 3: return FieldType::LargeInt;
        case 4: return FieldType::Float;
        case 5: return FieldType::Decimal;
        case 6: return FieldType::String;
        case 7: return FieldType::Blob;
        case 8: return FieldType::Date;
        case 9: return FieldType::Time;
        case 10: return FieldType::DateTime;
        default: return FieldType::Unknown;
    }
}

// Appends one value of a result column, in its own type, to a column.
void AppendNative(Column& target, const OutColumn& c, const unsigned char* message, Attachment& attachment) {
    if (*reinterpret_cast<const short*>(message + c.nullOffset)) {
        target.AppendNull();
        return;
    }
    const unsigned char* data = message + c.offset;
    switch (c.sqlType) {
        case SQL_TEXT: {
            // "AB   " with length 5 is stored as "AB", and an all-blank value as an empty string,
            // not as null.
            std::size_t length = c.length;
            // CHAR columns come padded with blanks.
            while (length > 0 && data[length - 1] == ' ') --length;
            target.AppendBytes(reinterpret_cast<const char*>(data), length);
            break;
        }
        case SQL_VARYING: {
            unsigned short length;
            std::memcpy(&length, data, 2);
            target.AppendBytes(reinterpret_cast<const char*>(data + 2), length);
            break;
        }
        case SQL_SHORT: { std::int16_t v; std::memcpy(&v, data, 2); target.AppendInt(v); break; }
        case SQL_LONG: { std::int32_t v; std::memcpy(&v, data, 4); target.AppendInt(v); break; }
        case SQL_INT64: { std::int64_t v; std::memcpy(&v, data, 8); target.AppendInt(v); break; }
        case SQL_FLOAT: { float v; std::memcpy(&v, data, 4); target.AppendDouble(v); break; }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: { double v; std::memcpy(&v, data, 8); target.AppendDouble(v); break; }
        case SQL_TYPE_DATE: { ISC_DATE v; std::memcpy(&v, data, 4); target.AppendInt(v); break; }
        case SQL_TYPE_TIME: { ISC_TIME v; std::memcpy(&v, data, 4); target.AppendInt(v); break; }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP v;
            std::memcpy(&v, data, sizeof v);
            // Date and time become one tick count: day 2 with time 5 is stored as 2 * kTicksPerDay
            // + 5. The cast makes the product 64 bits wide.
            target.AppendInt(static_cast<std::int64_t>(v.timestamp_date) * kTicksPerDay + v.timestamp_time);
            break;
        }
        case SQL_BOOLEAN: target.AppendInt(*data ? 1 : 0); break;
        case SQL_BLOB: {
            // The row message carries only the blob's id; the content takes a separate read on the
            // attachment for each non-null value.
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            std::string content = attachment.ReadBlob(id);
            target.AppendBytes(content.data(), content.size());
            break;
        }
        // An unhandled type still adds an entry, so that the column stays as long as the others.
        default: target.AppendNull(); break;
    }
}

}  // namespace

// Where each result column goes: a store column (read as is, or converted to
// the field's type) or nowhere.
struct ColumnRoute {
    // -1 means that the result column is stored nowhere.
    int target = -1;
    bool direct = true;
    Column scratch;   // conversion path: the value in its own type first
};

namespace {

bool ReadsDirectly(const Field& field, const OutColumn& c) {
    // Decimals are stored as whole numbers, so their scales must agree: 1234 is 12.34 at scale 2
    // but 1.234 at scale 3. The database gives the scale as a negative power of ten, hence the
    // sign change.
    if (field.DataType() == c.fieldType)
        return c.fieldType != FieldType::Decimal || field.Scale() == -c.scale;
    if (StorageOf(field.DataType()) == Storage::Bytes && StorageOf(c.fieldType) == Storage::Bytes) return true;
    return field.DataType() == FieldType::LargeInt &&
           (c.fieldType == FieldType::Integer || c.fieldType == FieldType::SmallInt);
}

// Reads the rows of a select into the dataset's columns.
class StoreReader : public RowReader {
public:
    // The callbacks tie the reader to its dataset: begin runs when the columns are known and must
    // fill routes and unfilled, store gives the target for each row, and rowDone runs after a row
    // is complete.
    StoreReader(Attachment& attachment, std::function<void(const std::vector<OutColumn>&)> begin,
                std::function<ColumnStore&()> store, std::function<void()> rowDone)
        : attachment_(attachment), begin_(std::move(begin)), store_(std::move(store)), rowDone_(std::move(rowDone)) {}

    std::vector<ColumnRoute> routes;
    std::vector<int> unfilled;   // store columns no result column fills (calculated)

    void Columns(const std::vector<OutColumn>& columns) override {
        // Only the address is kept, so the list must outlive the Row calls that follow.
        columns_ = &columns;
        begin_(columns);
    }

    void Row(const unsigned char* message) override {
        ColumnStore& store = store_();
        const auto& columns = *columns_;
        // Each store column has to gain exactly one entry per row, through a route or the unfilled
        // list. Otherwise an index would no longer mean the same row in all columns.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            ColumnRoute& route = routes[i];
            if (route.target < 0) continue;
            Column& target = store.columns[route.target];
            if (route.direct) {
                AppendNative(target, columns[i], message, attachment_);
            } else {
                route.scratch.Clear();
                AppendNative(route.scratch, columns[i], message, attachment_);
                // The null makes room for the new row; Set then overwrites that last entry with
                // the converted value.
                target.AppendNull();
                target.Set(target.nulls.size() - 1, ConvertValue(route.scratch.Get(0), target.type, target.scale));
            }
        }
        for (int index : unfilled) store.columns[index].AppendNull();
        ++store.rows;
        rowDone_();
    }

private:
    Attachment& attachment_;
    std::function<void(const std::vector<OutColumn>&)> begin_;
    std::function<ColumnStore&()> store_;
    std::function<void()> rowDone_;
    const std::vector<OutColumn>* columns_ = nullptr;
};

// "select first n ..." or "select skip n ..." (blanks, line breaks and case aside).
bool StartsWithFirstOrSkip(const std::string& sql) {
    std::string words;
    for (char c : sql) {
        // The longest prefix tested below has 13 characters, so the scan can stop early on a long
        // statement.
        if (words.size() > 16) break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += corvexa::LowerAscii(c);
        }
    }
    if (!words.empty() && words.front() == ' ') words.erase(0, 1);
    return words.rfind("select first ", 0) == 0 || words.rfind("select skip ", 0) == 0;
}

// A row window is added after the statement, so a closing semicolon would cut the result in two.
// "select 1 ; ;" becomes "select 1".
std::string TrimStatementEnd(std::string sql) {
    while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';')) sql.pop_back();
    return sql;
}

}  // namespace

// ---------------------------------------------------------------- SqlLines

void SqlLines::Add(const std::string& line) {
    lines_.push_back(line);
    changed_();
}

void SqlLines::Add(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    changed_();
}

void SqlLines::Clear() {
    lines_.clear();
    changed_();
}

void SqlLines::SetText(const std::string& text) {
    lines_.clear();
    std::size_t start = 0;
    // With "a\nb" the starts are 0 and 2, giving two lines. With "a\n" the second start equals the
    // size, and the empty rest after the final break is not kept; "a\n\n" does keep one empty
    // line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!(end == text.size() && line.empty() && start == text.size() && start != 0)) lines_.push_back(line);
        start = end + 1;
    }
    // Empty text passes the loop once and adds an empty line, which is taken out here so that
    // Count() is 0.
    if (text.empty()) lines_.clear();
    changed_();
}

std::string SqlLines::Text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += '\n';
        text += lines_[i];
    }
    return text;
}

void SqlLines::SetLine(std::size_t index, const std::string& line) {
    lines_.at(index) = line;
    changed_();
}

// ---------------------------------------------------------------- Macro, Param

void Macro::SetValue(const std::string& value) {
    // The value must be stored first, because the owner expands the macros again to look for
    // parameters. The macro list itself is not rebuilt, so this object stays where it is.
    value_ = value;
    if (owner_) owner_->MacrosChanged();
}

bool Param::IsNull(std::size_t index) const { return db::IsNull(GetValue(index)); }

Value Param::GetValue(std::size_t index) const {
    if (index >= values_.size())
        throw EDataSetError("Parameter '" + name_ + "': row " + std::to_string(index) + " is outside the array size " +
                            std::to_string(values_.size()));
    return values_[index];
}

void Param::SetValue(std::size_t index, const Value& value) {
    if (index >= values_.size())
        throw EDataSetError("Parameter '" + name_ + "': row " + std::to_string(index) + " is outside the array size " +
                            std::to_string(values_.size()));
    values_[index] = value;
    // Setting null keeps the type of the earlier value.
    if (!db::IsNull(value)) type_ = KindOf(value);
}

// ---------------------------------------------------------------- Query

Query::Query() : sql_([this] { TextChanged(); }) {}

Query::Query(Connection* connection, std::string name)
    : DataSet(std::move(name)), connection_(connection), sql_([this] { TextChanged(); }) {}

Query::~Query() = default;

void Query::TextChanged() {
    std::vector<Macro> found;
    ScanSql(
        sql_.Text(),
        [&](SqlMarker, const std::string& name) {
            bool known = std::any_of(found.begin(), found.end(), [&](const Macro& m) { return SameName(m.name_, name); });
            if (!known) {
                Macro macro;
                macro.name_ = name;
                macro.owner_ = this;
                for (const Macro& old : macros_)
                    if (SameName(old.name_, name)) macro.value_ = old.value_;
                found.push_back(std::move(macro));
            }
            return std::string();
        },
        SqlMarker::Macro);
    // The new macros must be in place before the parameters are scanned, since that scan runs on
    // the expanded text. Pointers and references to the earlier Macro objects end here.
    macros_ = std::move(found);
    RescanParams();
}

void Query::MacrosChanged() { RescanParams(); }

std::string Query::ExpandedSQL() const {
    return ScanSql(
        sql_.Text(),
        [&](SqlMarker, const std::string& name) {
            for (const Macro& m : macros_)
                if (SameName(m.name_, name)) return m.value_;
            return std::string();
        },
        SqlMarker::Macro);
}

void Query::RescanParams() {
    // Names are matched through an index (not by scanning the lists), so that
    // a statement with n parameters is scanned in time linear in n.
    const std::unordered_map<std::string, std::size_t>& oldIndex = paramIndex_;
    std::vector<Param> found;
    std::unordered_map<std::string, std::size_t> foundIndex;
    ScanSql(
        ExpandedSQL(),
        [&](SqlMarker, const std::string& name) {
            std::string key = corvexa::Upper(name);
            if (foundIndex.count(key)) return std::string();
            auto old = oldIndex.find(key);
            if (old != oldIndex.end()) {
                // Copied, not moved, so that params_ is still whole if the scan throws.
                found.push_back(params_[old->second]);
            } else {
                Param param;
                param.name_ = name;
                param.values_.assign(arraySize_, Value{});
                found.push_back(std::move(param));
            }
            foundIndex.emplace(std::move(key), found.size() - 1);
            return std::string();
        },
        SqlMarker::Param);
    params_ = std::move(found);
    // The index is replaced together with the list it points into, and only after the scan, which
    // reads the old one through oldIndex. Param pointers taken earlier are no longer valid.
    paramIndex_ = std::move(foundIndex);
}

Macro* Query::FindMacro(const std::string& name) {
    for (Macro& m : macros_)
        if (SameName(m.name_, name)) return &m;
    return nullptr;
}

Macro& Query::MacroByName(const std::string& name) {
    if (Macro* m = FindMacro(name)) return *m;
    throw EDataSetError("Macro '" + name + "' not found in '" + Name() + "'");
}

Param* Query::FindParam(const std::string& name) {
    auto found = paramIndex_.find(corvexa::Upper(name));
    return found == paramIndex_.end() ? nullptr : &params_[found->second];
}

Param& Query::ParamByName(const std::string& name) {
    if (Param* p = FindParam(name)) return *p;
    throw EDataSetError("Parameter '" + name + "' not found in '" + Name() + "'");
}

void Query::SetArraySize(std::size_t size) {
    arraySize_ = size;
    // Going from 1 to 3 keeps row 0 and adds null rows 1 and 2; shrinking drops the rows past the
    // new size.
    for (Param& p : params_) p.values_.resize(std::max<std::size_t>(size, 1));
    if (size == 0)
        for (Param& p : params_) p.values_.assign(1, Value{});
}

// The statement with "?" for each parameter, and the parameters in order.
static std::string PositionalSql(const std::string& expanded, std::vector<std::string>& order) {
    return ScanSql(
        expanded,
        [&](SqlMarker, const std::string& name) {
            // Names repeat here as often as they occur: "a = :x or b = :x" gives two "?" and the
            // order x, x.
            order.push_back(name);
            return std::string("?");
        },
        SqlMarker::Param);
}

std::string Query::StatementText(std::vector<std::string>* order) const {
    std::vector<std::string> names;
    std::string sql = TrimStatementEnd(PositionalSql(ExpandedSQL(), names));
    if (corvexa::IsBlank(sql))
        throw EDataSetError("Query '" + Name() + "' has no SQL text");
    if (maxRows_ > 0 || skipRows_ > 0) {
        // ROWS counts from 1 and includes both ends. Skipping 10 with a maximum of 5 gives 11 TO
        // 15; a maximum of 50 alone gives 1 TO 50; a skip alone runs to INT64_MAX.
        std::int64_t first = std::max<std::int64_t>(skipRows_, 0) + 1;
        std::int64_t last = maxRows_ > 0 ? first + maxRows_ - 1 : INT64_MAX;
        // ROWS cannot join FIRST/SKIP in one select: such a statement becomes a derived table.
        if (StartsWithFirstOrSkip(sql)) sql = "select * from (\n" + sql + "\n)";
        // The line break keeps ROWS effective when the statement ends in a "--" comment.
        sql += "\nROWS " + std::to_string(first) + " TO " + std::to_string(last);
    }
    if (order) *order = std::move(names);
    return sql;
}

void Query::Open(const std::string& sql) {
    Close();
    sql_.SetText(sql);
    Open();
}

void Query::Close() {
    forward_.reset();
    DataSet::Close();
}

void Query::Open() {
    if (!connection_) throw EDataSetError("Query '" + Name() + "' has no connection");
    // A detail takes its parameters from its master's current row.
    narrowAll_ = Master() == nullptr;
    narrowOn_.clear();
    if (Master()) {
        bool masterHasRow = Master()->Active() && Master()->RecordCount() > 0;
        for (auto& [name, value] : masterHasRow ? MasterValues() : std::vector<std::pair<std::string, Value>>{}) {
            if (Param* p = FindParam(name)) p->SetValue(value);
            else narrowOn_.push_back(name);
        }
        if (!masterHasRow)
            for (const std::string& name : MasterFields())
                if (!FindParam(name)) narrowOn_.push_back(name);
    }
    std::vector<std::string> order;
    const std::string sql = StatementText(&order);
    std::vector<Value> values;
    values.reserve(order.size());
    // One value per "?", in the order of the text, so a name used twice is sent twice. Opening
    // uses array row 0.
    for (const std::string& name : order) values.push_back(ParamByName(name).GetValue(0));
    forward_.reset();
    // Each condition that needs the complete result turns forward reading down. allRowsWanted_
    // stays set after ReadAllRows, so later opens read everything too.
    if (forwardOnly_ && !allRowsWanted_ && !Master() && Details().empty() && !Filtered() && IndexFieldNames().empty()) {
        OpenForward(sql, values);
        return;
    }

    ReadRows([&](Attachment& attachment) {
        // The column callback needs the reader's routes but is passed to its constructor, so it
        // goes through a pointer that is set before Select runs.
        StoreReader* readerPointer = nullptr;
        StoreReader reader(
            attachment,
            [&](const std::vector<OutColumn>& columns) { RouteColumns(columns, readerPointer->routes, readerPointer->unfilled); },
            [&]() -> ColumnStore& { return Store(); }, [&] { RowArrived(); });
        readerPointer = &reader;
        attachment.Select(sql, values, reader);
    });
    EndRows();
}

// Reads the rows on the connection's attachment; once more on a fresh one
// when the attachment was lost, the manager's auto-reconnect is on and no
// explicit transaction would be lost with it.
void Query::ReadRows(const std::function<void(Attachment&)>& read) {
    // At most two passes: a lost attachment on pass 0 may be replaced and the read repeated, while
    // a loss on pass 1 is thrown to the caller.
    for (int attempt = 0;; ++attempt) {
        active_ = false;
        // Rows that an interrupted pass had already stored must go, or the second pass would add
        // them again.
        ResetStorage();
        try {
            read(connection_->CurrentAttachment());
            return;
        } catch (const EDatabaseError& e) {
            // The cursor is released before the attachment it was opened on is replaced.
            forward_.reset();
            ResetStorage();
            if (attempt == 0 && e.IsConnectionLost() && connection_->AutoReconnect() && !connection_->InTransaction()) {
                connection_->ReplaceBrokenAttachment();
                continue;
            }
            throw;
        } catch (...) {
            forward_.reset();
            ResetStorage();
            throw;
        }
    }
}

// The open cursor of a query read forward only, and where its rows go.
struct Query::ForwardRows {
    // Declared first and so destroyed last: the reader holds the address of the column list taken
    // from this cursor.
    std::unique_ptr<SelectCursor> cursor;
    std::unique_ptr<StoreReader> reader;
};

bool Query::ReadsForward() const { return forward_ && !forward_->cursor->Finished(); }

void Query::OpenForward(const std::string& sql, const std::vector<Value>& values) {
    ReadRows([&](Attachment& attachment) {
        auto rows = std::make_unique<ForwardRows>();
        // The plain pointer stays good after rows is moved into forward_, because the object
        // itself does not move.
        ForwardRows* at = rows.get();
        rows->reader = std::make_unique<StoreReader>(
            attachment,
            [this, at](const std::vector<OutColumn>& columns) { RouteColumns(columns, at->reader->routes, at->reader->unfilled); },
            [this]() -> ColumnStore& { return Store(); }, [this] { RowArrived(); });
        rows->cursor = attachment.OpenCursor(sql, values);
        // The columns are reported by hand here, since the routes have to exist before the first
        // row arrives.
        rows->reader->Columns(rows->cursor->Columns());
        // FetchForward works through forward_, so it is set first. The first batch is fetched
        // inside ReadRows, so a lost attachment can still get its second try.
        forward_ = std::move(rows);
        FetchForward();
    });
    EndRows();
}

void Query::FetchForward() {
    ColumnStore& store = Store();
    // The batch about to be dropped is counted before its row count is cleared; rowsBefore_ thus
    // grows by 256 with each full batch.
    rowsBefore_ += store.rows;
    for (Column& column : store.columns) column.Clear();
    store.rows = 0;
    forward_->cursor->Fetch(*forward_->reader, kForwardRows);
}

bool Query::ReadNextRows() {
    if (!ReadsForward()) return false;
    FetchForward();
    // The cursor can turn out to have nothing left, for example when the result ended exactly with
    // the last batch.
    if (Store().rows == 0) return false;
    ApplyView();
    return true;
}

void Query::ReadAllRows() {
    if (!active_) return;
    // The row to come back to, counted from the first; at the end, the end.
    const bool atEnd = Eof() && RowsRead() > 0;
    const int recNo = RecNo();
    allRowsWanted_ = true;
    Open();
    if (atEnd) {
        // Next() from the last row brings back the end position.
        Last();
        Next();
    } else if (recNo > 1 && static_cast<std::size_t>(recNo) <= RecordCount()) {
        // The new run may return fewer rows; a position past them is dropped and the query stays
        // where Open() left it.
        SetRecNo(recNo);
    }
}

void Query::ReadFromStart() { Open(); }

std::vector<FieldDef> Query::DescribeColumns() {
    if (!connection_) throw EDataSetError("Query '" + Name() + "' has no connection");
    const std::string sql = StatementText();
    const std::vector<OutColumn> columns =
        connection_->Reconnecting([&](Attachment& attachment) { return attachment.Describe(sql); });
    std::vector<FieldDef> defs;
    defs.reserve(columns.size());
    for (const OutColumn& c : columns)
        defs.push_back(FieldDef{c.name, c.fieldType, c.size, c.fieldType == FieldType::Decimal ? -c.scale : 0,
                                !c.nullable});
    return defs;
}

void Query::RouteColumns(const std::vector<OutColumn>& columns, std::vector<ColumnRoute>& routes,
                         std::vector<int>& unfilled) {
    // Starting over clears the targets of an earlier pass, which would otherwise look like columns
    // already taken.
    routes.assign(columns.size(), ColumnRoute{});
    unfilled.clear();
    if (!HasDefinedDataFields()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const OutColumn& c = columns[i];
            Field& field = DefineField(FieldDef{c.name, c.fieldType, c.size,
                                                c.fieldType == FieldType::Decimal ? -c.scale : 0, !c.nullable},
                                       false, true, c.origin);
            routes[i].target = field.Index();
        }
        BeginRows();
        // Fields past the result columns have no source, so Row gives them nulls. This relies on
        // the new fields holding the first columns.size() indexes.
        for (std::size_t f = columns.size(); f < FieldCount(); ++f) unfilled.push_back(static_cast<int>(f));
        return;
    }
    for (std::size_t f = 0; f < FieldCount(); ++f) {
        Field& field = Fields(f);
        if (field.Calculated()) {
            unfilled.push_back(static_cast<int>(f));
            continue;
        }
        // Fields are matched by name, not position. Only the first result column of a given name
        // is found, and two fields cannot share one: the second meets a target already set and
        // raises the error below. Result columns that no field names keep target -1.
        auto column = std::find_if(columns.begin(), columns.end(),
                                   [&](const OutColumn& c) { return SameName(c.name, field.FieldName()); });
        if (column == columns.end() || routes[column - columns.begin()].target >= 0)
            throw EDataSetError("Field '" + field.FieldName() + "' not found in the result of '" + Name() + "'");
        ColumnRoute& route = routes[column - columns.begin()];
        route.target = static_cast<int>(f);
        route.direct = ReadsDirectly(field, *column);
        // The scratch column takes the result column's type, so the value is read as sent and
        // converted to the field's type afterwards.
        route.scratch.type = column->fieldType;
        route.scratch.scale = column->fieldType == FieldType::Decimal ? -column->scale : 0;
        route.scratch.storage = StorageOf(column->fieldType);
    }
}

void Query::MasterChanged() {
    if (!active_) return;
    bool masterHasRow = Master() && Master()->Active() && Master()->RecordCount() > 0;
    bool changed = false;
    if (masterHasRow) {
        // Open() assigns the new values itself, so this loop only compares them with those of the
        // last run.
        for (auto& [name, value] : MasterValues()) {
            Param* p = FindParam(name);
            if (p && !(p->GetValue(0) == value)) changed = true;
        }
    }
    // With the same values the statement is not run again and only the view over the rows in
    // memory is redone. Without a master row this second way is the one taken.
    if (changed) Open();
    else ApplyView();
}

std::int64_t Query::ExecSQL() {
    if (!connection_) throw EDataSetError("Query '" + Name() + "' has no connection");
    std::vector<std::string> order;
    // The row window is not added here.
    std::string sql = TrimStatementEnd(PositionalSql(ExpandedSQL(), order));
    std::vector<Value> values;
    for (const std::string& name : order) values.push_back(ParamByName(name).GetValue(0));
    rowsAffected_ = connection_->Reconnecting([&](Attachment& attachment) { return attachment.Execute(sql, {values}); });
    return rowsAffected_;
}

std::int64_t Query::Execute(std::size_t count, std::size_t offset) {
    if (!connection_) throw EDataSetError("Query '" + Name() + "' has no connection");
    // An array size of 0 counts as one row. With size 10 and offset 8, a count of 2 fits and a
    // count of 3 is refused.
    if (offset + count > std::max<std::size_t>(arraySize_, 1))
        throw EDataSetError("Query '" + Name() + "': rows " + std::to_string(offset) + ".." +
                            std::to_string(offset + count) + " exceed the array size " + std::to_string(arraySize_));
    // Cleared before the run, so that a failure or an empty batch does not leave the count of an
    // earlier run.
    rowsAffected_ = 0;
    if (count == 0) return 0;
    std::vector<std::string> order;
    std::string sql = TrimStatementEnd(PositionalSql(ExpandedSQL(), order));
    std::vector<Param*> bound;
    // Looked up once instead of for each row; nothing below changes the text or a macro, so the
    // pointers stay valid.
    for (const std::string& name : order) bound.push_back(&ParamByName(name));
    std::vector<std::vector<Value>> rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        rows[r].reserve(bound.size());
        // With offset 2 and count 3, rows 0 to 2 take array values 2 to 4.
        for (Param* p : bound) rows[r].push_back(p->values_[offset + r]);
    }
    rowsAffected_ = connection_->Reconnecting([&](Attachment& attachment) { return attachment.Execute(sql, rows); });
    return rowsAffected_;
}

}  // namespace db
